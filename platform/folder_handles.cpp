/*
 * Opens, makes, renames and removes folders and entries relative to a descriptor instead of a full
 * path. OpenFolder yields the first handle from a path; OpenFolderBelow derives further ones from
 * it, and MakeFolderAt, RenameAt and RemoveAt act on single names inside a handle. OpenFolderBelow
 * first tries the whole way in one openat2 call and falls back to OpenLevel for each level, which
 * is also where missing folders are made. Where a handle is returned through out, it is set only
 * on success.
 */
#include "platform/folder_handles.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace corvasta {

namespace {

// O_PATH with O_NOFOLLOW alone would open a symbolic link itself; O_DIRECTORY turns that into a
// failure, which OpenLevel then looks into.
constexpr int LevelFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The level name at dirFd opened as a folder, never through a link; a link
// or something else there is told apart by a look at the entry itself.
SysError OpenLevel(int dirFd, const QByteArray& name, int& fd, bool& isLink)
{
    isLink = false;
    fd = ::openat(dirFd, name.constData(), LevelFlags);
    if (fd >= 0) return ERROR_SUCCESS;
    // Kept at once, since the fstatat below may overwrite errno.
    const int err = errno;
    if (err != ELOOP && err != ENOTDIR) return ErrnoToSysError(err);
    struct stat st{};
    if (::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
        isLink = true;
        return ERROR_CANT_RESOLVE_FILENAME;
    }
    return ERROR_DIRECTORY;
}

QString Joined(const QString& base, const QString& name)
{
    return base.endsWith(QLatin1Char('/')) ? base + name : base + QLatin1Char('/') + name;
}

}  // namespace

TFolderHandle::~TFolderHandle()
{
    if (fd_ >= 0) ::close(fd_);
}

QString TFolderHandle::Anchored(const QString& name) const
{
    // With descriptor 7 and "a.txt" this is "/proc/self/fd/7/a.txt". It is good only while this
    // handle lives, as a closed number may be given to another file.
    return QStringLiteral("/proc/self/fd/%1/").arg(fd_) + name;
}

SysError OpenFolder(const QString& path, TFolderHandlePtr& out)
{
    out.reset();
    const QByteArray name = EncodeFileName(path);
    if (name.isEmpty()) return ERROR_INVALID_NAME;
    const int fd = ::open(name.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return ErrnoToSysError(errno);
    out = std::make_shared<TFolderHandle>(fd);
    return ERROR_SUCCESS;
}

bool StillAt(const TFolderHandle& held, const QString& path)
{
    TPosixStat now;
    TPosixStat then;
    // path is resolved anew while held is asked through its descriptor; a failure of either counts
    // as no longer there.
    return PosixStat(path, true, now) == ERROR_SUCCESS && held.Stat(then) == ERROR_SUCCESS && now.SameFileAs(then);
}

SysError OpenFolderBelow(const TFolderHandle& from, const QString& fromPath, const QStringList& parts, bool make,
                         const TFolderModeOf& modeOf, TFolderHandlePtr& out, QString& linkAt, bool* made)
{
    out.reset();
    linkAt.clear();
    if (made) *made = false;
    // All names are checked before anything is opened or made, so a bad last part leaves no new
    // folders behind.
    for (const QString& part : parts)
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..") || part.contains(QLatin1Char('/')))
            return ERROR_INVALID_NAME;
    if (parts.isEmpty()) {
        // A duplicate, so that out closes its own descriptor and from keeps its own.
        const int fd = ::fcntl(from.Fd(), F_DUPFD_CLOEXEC, 0);
        if (fd < 0) return ErrnoToSysError(errno);
        out = std::make_shared<TFolderHandle>(fd);
        return ERROR_SUCCESS;
    }
    // The usual case, a folder that is there without a link on the way, in
    // one call.
    const QByteArray rel = EncodeFileName(parts.join(QLatin1Char('/')));
    if (rel.isEmpty()) return ERROR_INVALID_NAME;
    // openat2 refuses values it does not know or that do not fit the flags, so the fields not set
    // here must be zero.
    struct open_how how{};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
    const long whole = ::syscall(SYS_openat2, from.Fd(), rel.constData(), &how, sizeof how);
    if (whole >= 0) {
        out = std::make_shared<TFolderHandle>(static_cast<int>(whole));
        return ERROR_SUCCESS;
    }
    // A link, a missing level or something else than a folder, or no
    // openat2 here: level by level, which also tells what stands where.
    int cur = ::fcntl(from.Fd(), F_DUPFD_CLOEXEC, 0);
    // cur is a copy because the loop closes it after each level, while from must stay open.
    if (cur < 0) return ErrnoToSysError(errno);
    QString reached = fromPath;
    for (int level = 0; level < parts.size(); ++level) {
        reached = Joined(reached, parts[level]);
        const QByteArray name = EncodeFileName(parts[level]);
        int next = -1;
        bool isLink = false;
        SysError err = OpenLevel(cur, name, next, isLink);
        if (err == ERROR_FILE_NOT_FOUND && make) {
            // Without a mode the folder gets 0777 less the umask. With 0775 and a umask of 022,
            // mkdirat makes 0755 and the chmod below brings it to 0775.
            const std::optional<uint32_t> mode = modeOf ? modeOf(level) : std::nullopt;
            if (::mkdirat(cur, name.constData(), mode.value_or(0777)) == 0) {
                if (made) *made = true;
                err = OpenLevel(cur, name, next, isLink);
                // The rights the umask took, given back through the folder
                // just opened, never through its name.
                if (err == ERROR_SUCCESS && mode)
                    ::chmod(QByteArray("/proc/self/fd/" + QByteArray::number(next)).constData(), *mode);
            } else if (errno == EEXIST) {
                // Made meanwhile by another run: taken when it is a folder.
                err = OpenLevel(cur, name, next, isLink);
            } else {
                err = ErrnoToSysError(errno, true);
            }
        }
        ::close(cur);
        // On failure next is still -1 and cur is closed, so no descriptor is left open; levels
        // made before remain. For "/mnt/d" and the parts "a" and "b", with b a link, linkAt is
        // "/mnt/d/a/b".
        if (err != ERROR_SUCCESS) {
            if (isLink) linkAt = reached;
            return err;
        }
        cur = next;
    }
    out = std::make_shared<TFolderHandle>(cur);
    return ERROR_SUCCESS;
}

SysError MakeFolderAt(const TFolderHandle& in, const QString& name, uint32_t rights)
{
    const QByteArray raw = EncodeFileName(name);
    if (raw.isEmpty()) return ERROR_INVALID_NAME;
    if (::mkdirat(in.Fd(), raw.constData(), rights) == 0) return ERROR_SUCCESS;
    if (errno != EEXIST) return ErrnoToSysError(errno, true);
    struct stat st{};
    if (::fstatat(in.Fd(), raw.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) return ERROR_SUCCESS;
    return ERROR_ALREADY_EXISTS;
}

SysError RenameAt(const TFolderHandle& fromDir, const QString& from, const TFolderHandle& toDir, const QString& to,
                  bool replace)
{
    const QByteArray a = EncodeFileName(from);
    const QByteArray b = EncodeFileName(to);
    if (a.isEmpty() || b.isEmpty()) return ERROR_INVALID_NAME;
    // The kernel checks for the target and renames in one step, so without replace a file that
    // appears meanwhile is not overwritten.
    if (::renameat2(fromDir.Fd(), a.constData(), toDir.Fd(), b.constData(), replace ? 0 : RENAME_NOREPLACE) == 0)
        return ERROR_SUCCESS;
    if (errno == EEXIST) return ERROR_ALREADY_EXISTS;
    return ErrnoToSysError(errno);
}

SysError RemoveAt(const TFolderHandle& in, const QString& name, bool directory)
{
    const QByteArray raw = EncodeFileName(name);
    if (raw.isEmpty()) return ERROR_INVALID_NAME;
    // A symbolic link is removed itself, not its target; a folder given with directory false
    // fails.
    if (::unlinkat(in.Fd(), raw.constData(), directory ? AT_REMOVEDIR : 0) == 0) return ERROR_SUCCESS;
    return ErrnoToSysError(errno);
}

}  // namespace corvasta
