#include "platform/file_locks.h"

#include "platform/posix_file.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace corvasta {

namespace {

struct flock WholeFile(short type)
{
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;  // to the end, however far the file grows
    return fl;
}

// File systems without locks (some network and FUSE file systems) answer
// with one of these; a lock that cannot exist cannot be held either.
bool LocksUnsupported(int err)
{
    return err == ENOLCK || err == EOPNOTSUPP || err == ENOSYS;
}

}  // namespace

bool PosixWriteLockHeld(const QString& path)
{
    int fd = -1;
    if (PosixOpenFile(path, 0, fd) != ERROR_SUCCESS) return false;
    struct flock fl = WholeFile(F_WRLCK);
    const bool held = fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
    PosixClose(fd);
    return held;
}

SysError PosixTryWriteLock(int fd)
{
    struct flock fl = WholeFile(F_WRLCK);
    if (fcntl(fd, F_OFD_SETLK, &fl) == 0) return ERROR_SUCCESS;
    const int err = errno;
    if (err == EAGAIN || err == EACCES) return ERROR_LOCK_VIOLATION;
    if (LocksUnsupported(err)) return ERROR_SUCCESS;
    return ErrnoToSysError(err);
}

int PosixClaimFile(const QString& path)
{
    const QByteArray name = EncodeFileName(path);
    if (name.isEmpty()) return -1;
    const int fd = open(name.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    if (PosixTryWriteLock(fd) != ERROR_SUCCESS) {
        PosixClose(fd);
        return -1;
    }
    return fd;
}

SysError PosixSetAppend(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_APPEND) != 0) return ErrnoToSysError(errno);
    return ERROR_SUCCESS;
}

SysError PosixSyncData(int fd)
{
    if (fdatasync(fd) != 0 && errno != EINVAL) return ErrnoToSysError(errno);
    return ERROR_SUCCESS;
}

SysError PosixSyncFile(const QString& path)
{
    int fd = -1;
    if (const SysError err = PosixOpenFile(path, 0, fd)) return err;
    const SysError err = PosixSyncData(fd);
    const SysError closed = PosixClose(fd);
    return err != ERROR_SUCCESS ? err : closed;
}

SysError PosixSyncFileSystem(const QString& path)
{
    const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_DIRECTORY);
    if (fd < 0) return ErrnoToSysError(errno);
    const SysError err = syncfs(fd) == 0 ? ERROR_SUCCESS : ErrnoToSysError(errno);
    close(fd);
    return err;
}

SysError PosixHoldLockFile(const QString& path, int& fd)
{
    fd = -1;
    // A holder removes the file while it still holds it: a lock taken on a
    // file that has lost its name meanwhile guards nothing, so the name is
    // opened again until the locked file is the one it stands for.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int opened = open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (opened < 0) return ErrnoToSysError(errno);
        if (const SysError err = PosixTryWriteLock(opened)) {
            close(opened);
            return err;
        }
        TPosixStat held, named;
        if (PosixStatFd(opened, held) == ERROR_SUCCESS && PosixStat(path, false, named) == ERROR_SUCCESS &&
            held.SameFileAs(named)) {
            fd = opened;
            return ERROR_SUCCESS;
        }
        close(opened);
    }
    return ERROR_LOCK_VIOLATION;
}

void PosixReleaseLockFile(const QString& path, int fd)
{
    if (fd < 0) return;
    TPosixStat held, named;
    if (PosixStatFd(fd, held) == ERROR_SUCCESS && PosixStat(path, false, named) == ERROR_SUCCESS &&
        held.SameFileAs(named))
        unlink(QFile::encodeName(path).constData());
    close(fd);
}

}  // namespace corvasta
