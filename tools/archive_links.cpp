/*
 * Judges an archived symbolic link by text alone, without looking at the disk: the mode tells that
 * it is one, then its target is walked part by part against the link's own depth.
 */
#include "tools/archive_links.h"

#include "platform/translation.h"

#include <QList>
#include <QStringList>

#include <sys/stat.h>

namespace corvasta {

bool IsLinkMode(uint16_t unixMode)
{
    // S_IFLNK shares bits with other file types, so the whole type field is compared.
    return (unixMode & S_IFMT) == S_IFLNK;
}

QString ArchiveLinkRefusal(const QString& entryPath, const QByteArray& target)
{
    if (target.isEmpty()) return Tr("the link has no target");
    if (target.contains('\0')) return Tr("the link's target is no path");
    if (target.startsWith('/')) return Tr("the link points to an absolute path");
    // How many folders below the restore folder the link itself lies.
    int level = -1;
    // The link's own name takes the count from -1 to 0: "a/b/link" gives 2, so "../../x" passes
    // and "../../../x" is refused.
    for (const QString& part : entryPath.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        if (part != QLatin1String(".")) ++level;
    const QList<QByteArray> parts = target.split('/');
    bool named = false;
    for (const QByteArray& part : parts) {
        if (part.isEmpty() || part == ".") continue;
        if (part == "..") {
            if (named) return Tr("the link's target goes back up after a name");
            if (--level < 0) return Tr("the link points outside the restored folder");
        } else {
            named = true;
        }
    }
    return QString();
}

}  // namespace corvasta
