#pragma once
// Writes below a folder that was checked stay in that folder: it is held
// open, and every folder below it is opened from the one above without ever
// passing a symbolic link. A folder on the way swapped for a link (or the
// volume taken away) after the check can then no longer send a write
// elsewhere. Restores, backups and synchronisation all write this way.
#include "platform/posix_file.h"
#include "platform/sys_errors.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace corvasta {

// One folder held open (a path descriptor: nothing is read through it).
class TFolderHandle {
public:
    explicit TFolderHandle(int fd) : fd_(fd) {}
    ~TFolderHandle();
    TFolderHandle(const TFolderHandle&) = delete;
    TFolderHandle& operator=(const TFolderHandle&) = delete;

    int Fd() const { return fd_; }
    // A path for name in the held folder that every call taking a path
    // resolves through the descriptor (the process's own /proc/self/fd
    // entry), never through the folder's path again: the calls that have no
    // descriptor-relative form (times, attributes, extended attributes,
    // permissions) and the copy workers reach the held folder with it.
    QString Anchored(const QString& name) const;
    // The held folder itself, for the calls that take a path.
    QString Self() const { return Anchored(QStringLiteral(".")); }
    SysError Stat(TPosixStat& out) const { return PosixStatFd(fd_, out); }

private:
    int fd_;
};
using TFolderHandlePtr = std::shared_ptr<const TFolderHandle>;

// Opens a folder the user named (a link there is followed: it is the
// user's choice).
SysError OpenFolder(const QString& path, TFolderHandlePtr& out);

// Whether path still leads to the folder held: false once the volume that
// held it was unmounted, or the folder was removed or replaced.
bool StillAt(const TFolderHandle& held, const QString& path);

// The rights of a folder made at level (0 the first below `from`); none:
// the default rights. The bits the umask took are given back once it is
// made.
using TFolderModeOf = std::function<std::optional<uint32_t>(int level)>;

// Opens the folder parts (names, no "." or "..") below from, level by
// level, never through a symbolic link. A link on the way gives
// ERROR_CANT_RESOLVE_FILENAME with linkAt its path (fromPath joined with
// the parts up to it), something else than a folder ERROR_DIRECTORY. With
// make, missing levels are made; one that another program made meanwhile is
// taken when it is a real folder. made tells whether a level was made.
SysError OpenFolderBelow(const TFolderHandle& from, const QString& fromPath, const QStringList& parts, bool make,
                         const TFolderModeOf& modeOf, TFolderHandlePtr& out, QString& linkAt, bool* made = nullptr);

// Makes one folder name in the held folder; an existing real folder (made
// meanwhile by someone else) is success, a link or file there is not.
SysError MakeFolderAt(const TFolderHandle& in, const QString& name, uint32_t rights = 0777);
// Renames within or between held folders; an existing target is replaced
// with replace, else never (ERROR_ALREADY_EXISTS).
SysError RenameAt(const TFolderHandle& fromDir, const QString& from, const TFolderHandle& toDir, const QString& to,
                  bool replace);
// Removes a file or link (directory false) or an empty folder.
SysError RemoveAt(const TFolderHandle& in, const QString& name, bool directory);

}  // namespace corvasta
