/*
 * Decides whether a folder can be reached from a root without crossing a symbolic link, and makes
 * or changes nothing. CheckFolderBelow first compares the two paths as text, then asks the kernel
 * for the whole way with one openat2 call. Only when that fails in a way the walk can explain does
 * WalkLevels go down level by level to name the obstacle. ClimbsOutOfFolder is a test on the text
 * alone.
 */
#include "platform/folder_links.h"

#include "platform/posix_file.h"

#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace corvasta {

namespace {

// Owns one descriptor, -1 for none; it is not copyable, since two owners would close the same
// number twice.
class TFd {
public:
    explicit TFd(int fd = -1) : fd_(fd) {}
    ~TFd()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    void Reset(int fd)
    {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    int Get() const { return fd_; }

private:
    int fd_;
};

// A lone "/" is kept, while "/mnt/d//" becomes "/mnt/d".
QString WithoutTrailingDelimiters(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
    return path;
}

// The levels below root one by one, never following a link: the first link
// or non-folder on the way, or success once a level is missing.
SysError WalkLevels(int rootFd, const QString& root, const QStringList& parts, QString& linkAt)
{
    TFd cur(::fcntl(rootFd, F_DUPFD_CLOEXEC, 0));
    if (cur.Get() < 0) return ErrnoToSysError(errno);
    // For the root "/" the start is empty, so the first level reads "/a" and not "//a".
    QString reached = root == QLatin1String("/") ? QString() : root;
    for (const QString& part : parts) {
        reached += QLatin1Char('/') + part;
        const QByteArray name = EncodeFileName(part);
        if (name.isEmpty()) return ERROR_INVALID_NAME;
        struct stat st{};
        if (::fstatat(cur.Get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) return ERROR_SUCCESS;
            return ErrnoToSysError(errno);
        }
        if (S_ISLNK(st.st_mode)) {
            linkAt = reached;
            return ERROR_CANT_RESOLVE_FILENAME;
        }
        if (!S_ISDIR(st.st_mode)) return ERROR_DIRECTORY;
        // The entry may change after the look, so the open refuses links by itself.
        const int next = ::openat(cur.Get(), name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            // Swapped for a link since the look.
            if (errno == ELOOP || errno == ENOTDIR) {
                linkAt = reached;
                return ERROR_CANT_RESOLVE_FILENAME;
            }
            if (errno == ENOENT) return ERROR_SUCCESS;
            return ErrnoToSysError(errno);
        }
        // Closes the level above, which is no longer needed once next is open.
        cur.Reset(next);
    }
    return ERROR_SUCCESS;
}

}  // namespace

bool ClimbsOutOfFolder(const QString& name, bool dotToo)
{
    QString text = name;
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QStringList parts = text.split(QLatin1Char('/'));
    // Whole parts are compared: "a\..\b" counts, "a..b" does not.
    return parts.contains(QLatin1String("..")) || (dotToo && parts.contains(QLatin1String(".")));
}

SysError CheckFolderBelow(const QString& root, const QString& path, QString& linkAt)
{
    linkAt.clear();
    const QString top = WithoutTrailingDelimiters(root);
    const QString folder = WithoutTrailingDelimiters(path);
    if (top.isEmpty() || folder == top) return ERROR_SUCCESS;
    // The delimiter at the end keeps "/mnt/data2" from passing as a folder below "/mnt/data".
    const QString prefix = top == QLatin1String("/") ? top : top + QLatin1Char('/');
    if (!folder.startsWith(prefix)) return ERROR_SUCCESS;
    const QString rel = folder.mid(prefix.size());
    QStringList parts;
    for (const QString& part : rel.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        // "/mnt/d/../x" starts with the prefix "/mnt/d/" and yet lies outside it, so ".." is
        // refused.
        if (part == QLatin1String("..")) return ERROR_INVALID_NAME;
        if (part != QLatin1String(".")) parts << part;
    }
    if (parts.isEmpty()) return ERROR_SUCCESS;

    const QByteArray rootName = EncodeFileName(top);
    if (rootName.isEmpty()) return ERROR_INVALID_NAME;
    TFd rootFd(::open(rootName.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (rootFd.Get() < 0) {
        // Nothing below a folder that is not there yet.
        if (errno == ENOENT) return ERROR_SUCCESS;
        return ErrnoToSysError(errno);
    }
    const QByteArray relName = EncodeFileName(parts.join(QLatin1Char('/')));
    if (relName.isEmpty()) return ERROR_INVALID_NAME;
    struct open_how how{};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
    const long fd = ::syscall(SYS_openat2, rootFd.Get(), relName.constData(), &how, sizeof how);
    if (fd >= 0) {
        ::close(static_cast<int>(fd));
        return ERROR_SUCCESS;
    }
    // A link, a missing level or something else than a folder: the walk
    // tells which and where. So does it where openat2 is not there.
    const int err = errno;
    // These include openat2 missing or barred (ENOSYS, EPERM) and a race with a rename (EAGAIN);
    // another error, such as EACCES, is returned without a walk.
    if (err != ELOOP && err != ENOENT && err != ENOTDIR && err != EXDEV && err != ENOSYS && err != EPERM &&
        err != E2BIG && err != EAGAIN)
        return ErrnoToSysError(err);
    return WalkLevels(rootFd.Get(), top, parts, linkAt);
}

}  // namespace corvasta
