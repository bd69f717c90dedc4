#include "platform/trash.h"

#include <QFile>
#include <QFileInfo>

namespace corvasta {

SysError MoveToTrash(const QString& path)
{
    const QFileInfo info(path);
    // A dangling link does not "exist", but can go to the trash like any link.
    if (!info.exists() && !info.isSymLink()) return ERROR_FILE_NOT_FOUND;
    QFile file(path);
    if (file.moveToTrash()) return ERROR_SUCCESS;
    if (!QFileInfo(info.absolutePath()).isWritable()) return ERROR_ACCESS_DENIED;
    // No trash folder can be made on that volume: the file stays where it is.
    return ERROR_NOT_SUPPORTED;
}

}  // namespace corvasta
