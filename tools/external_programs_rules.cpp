/*
 * Stateless rules that judge an external program by its path text and, for the last check, by the
 * file system.
 */
#include "tools/external_programs_rules.h"

#include <QFileInfo>

namespace corvasta {

QString CompareOptionsFor(const QString& Program)
{
    if (Program.contains(QLatin1String("winmerge"), Qt::CaseInsensitive)) return QStringLiteral("/e /x /s /u /wl /wr");
    return QString();
}

QString ProgramStartFolder(const QString& Current)
{
    if (Current.trimmed().isEmpty()) return QStringLiteral("/usr/bin");
    return QFileInfo(Current).absolutePath();
}

bool IsRunnableProgram(const QString& Path)
{
    const QFileInfo info(Path);
    // Folders carry the execute bit too, so isExecutable alone would let them pass.
    return info.isFile() && info.isExecutable();
}

}  // namespace corvasta
