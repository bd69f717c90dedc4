/*
 * Composes a link file's bytes and name and writes it in one step; callers pass the name in,
 * normally from LinkFileName.
 */
#include "run/link_files.h"

#include "foundation/path_names.h"

#include <QFile>
#include <QSaveFile>

namespace corvasta {

QByteArray LinkFileContent(const QString& target, int linkType)
{
    const QString text = QStringLiteral("# Junction\r\n") + target + QLatin1String("\r\n") +
                         QString::number(linkType) + QLatin1String("\r\n");
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

QString LinkFileName(const QString& destPath)
{
    // Without the trim, "dst/My.Data/" would give "dst/My.Data/.qxlink", inside the folder, not
    // "dst/My.Data.qxlink" beside it.
    return ExcludeTrailingPathDelimiter(destPath) + QLatin1Char('.') + QLatin1String(LinkFileExt);
}

SysError WriteLinkFileData(const QString& fileName, const QString& target, int linkType)
{
    // Bytes go to a temporary file that only commit() renames into place, so a failure keeps any
    // earlier link file whole.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) return ERROR_ACCESS_DENIED;
    const QByteArray bytes = LinkFileContent(target, linkType);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return ERROR_WRITE_FAULT;
    }
    return file.commit() ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

}  // namespace corvasta
