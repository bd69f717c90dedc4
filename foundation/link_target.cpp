/*
 * Turns symlinks and open descriptors into absolute paths. GetLinkTargetPath first checks the path
 * itself without following it, then resolves the whole chain; target is cleared beforehand, so a
 * failure leaves it empty.
 */
#include "foundation/link_target.h"

#include "platform/posix_file.h"

namespace corvasta {

bool GetLinkTargetPath(const QString& path, QString& target)
{
    target.clear();
    TPosixStat st;
    if (PosixStat(path, false, st) != ERROR_SUCCESS || !st.IsSymlink()) return false;
    QString resolved;
    if (PosixRealPath(path, resolved) != ERROR_SUCCESS || resolved.isEmpty()) return false;
    target = resolved;
    return true;
}

QString GetLinkTarget(const QString& path)
{
    QString target;
    GetLinkTargetPath(path, target);
    return target;
}

bool GetHandlePath(int fd, QString& path)
{
    return PosixHandlePath(fd, path) == ERROR_SUCCESS && !path.isEmpty();
}

}  // namespace corvasta
