#pragma once
// The one place where the file layer meets the POSIX file calls: opening,
// reading and writing whole buffers, status queries (statx), renames that
// never overwrite, times, modes, links and directory handles. Every result
// is a program error value (platform/sys_errors.h); nothing here throws.
//
// Rules every caller may rely on:
// - Reads loop until the buffer is full or the file ends (short reads
//   happen on network and FUSE file systems); writes loop until everything
//   is written, and a medium that takes nothing more is ERROR_DISK_FULL.
// - Only regular files are ever opened for data. FIFOs, sockets and devices
//   are refused (ERROR_NOT_SUPPORTED) before anything could block on them,
//   directories with ERROR_ACCESS_DENIED. Symlinks to files are followed.
// - PosixRenameNoReplace never replaces an existing target.
#include "platform/sys_errors.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace corvasta {

// File names cross to the system as bytes, and every name the system has
// must come back as text and go back to the same bytes: a name that is not
// UTF-8 still has to be backed up. Valid UTF-8 is read as its text; every
// byte outside a valid sequence becomes one character U+DC80-U+DCFF, which
// writing turns back into that byte. A text without a byte form of its own
// (any other lone surrogate, or escaped bytes that would read back as other
// text) gives an empty name, which every call refuses.
QByteArray EncodeFileName(const QString& path);
// Decodes a name read from the system; always true now that every byte
// sequence has a text form (kept for callers that check).
bool DecodeFileName(const QByteArray& raw, QString& name);

// What the system knows of one directory entry. Times are nanoseconds since
// 1970-01-01 UTC.
struct TPosixStat {
    uint32_t Mode = 0;  // st_mode: type and permission bits
    uint64_t Device = 0;
    uint64_t Inode = 0;
    uint32_t LinkCount = 0;
    uint32_t Uid = 0;
    uint32_t Gid = 0;
    int64_t Size = 0;
    int64_t AccessTimeNs = 0;
    int64_t WriteTimeNs = 0;
    int64_t ChangeTimeNs = 0;
    // Creation time where the file system keeps one; otherwise none.
    std::optional<int64_t> BirthTimeNs;
    // The entry is the root of a mounted file system.
    bool MountRoot = false;

    bool IsRegular() const;
    bool IsDirectory() const;
    bool IsSymlink() const;
    // The last-write time in whole seconds since 1970, rounded down also
    // before it (as a file time in seconds is read everywhere else).
    int64_t WriteTimeSeconds() const;
    bool SameFileAs(const TPosixStat& other) const { return Device == other.Device && Inode == other.Inode; }
};

// FollowLinks false: the status of a symlink itself.
SysError PosixStat(const QString& path, bool followLinks, TPosixStat& out);
SysError PosixStatFd(int fd, TPosixStat& out);

// Opens an existing regular file. Access: 0 read, 1 write, 2 read and write.
SysError PosixOpenFile(const QString& path, int access, int& fd);
// Opens for reading a file the caller has just seen to be a regular file,
// without looking at its name first; st gets the status of what was opened.
// Should the name meanwhile stand for something else, that is refused as
// PosixOpenFile refuses it (it was opened without blocking, and closed).
SysError PosixOpenRegularFile(const QString& path, int& fd, TPosixStat& st);
// Creates a regular file opened for reading and writing: an existing one is
// emptied, or refused with ERROR_FILE_EXISTS when mustNotExist. Rights are
// the permission bits of a new file (before the umask); 0 means 0666.
SysError PosixCreateFile(const QString& path, bool mustNotExist, uint32_t rights, int& fd);
// A name for a temporary of the program's own beside a file: hidden,
// baseName where it fits, 16 hex digits that carry the program's mark
// (platform/own_marks.h), ".tmp".
QString OwnTempFileName(const QString& baseName);
// Creates a new, empty file named by OwnTempFileName in folder dir, opened
// for reading and writing with the default permissions. The descriptor
// holds a write lock on it until it is closed: a temporary that a living
// writer holds is nobody's leftover (run/stale_temporaries.cpp).
SysError PosixCreateTempFile(const QString& dir, const QString& baseName, int& fd, QString& tempPath);
// Whether name is such a temporary's with this user's mark: what a killed
// run left behind. A user's file of the same form is not.
bool IsOwnTempFileName(const QString& name);

// Reads until count bytes are read or the file ends; done holds the bytes
// read even when an error ends the loop.
SysError PosixReadFully(int fd, void* buffer, int64_t count, int64_t& done);
// Writes all count bytes; done holds the bytes written when it fails.
SysError PosixWriteFully(int fd, const void* buffer, int64_t count, int64_t& done);
// Closes fd (also when it fails). Errors deferred by the file system (a
// network file system's write-back) surface here.
SysError PosixClose(int fd);
SysError PosixSeek(int fd, int64_t offset, int whence, int64_t& position);
SysError PosixTruncate(int fd, int64_t size);
// The path under which an open file was reached (final, absolute).
SysError PosixHandlePath(int fd, QString& path);

// Renames a file or folder; an existing target is never replaced
// (ERROR_ALREADY_EXISTS). Across file systems: ERROR_NOT_SAME_DEVICE.
SysError PosixRenameNoReplace(const QString& from, const QString& to);
// PosixRenameNoReplace for an entry listed as a file or link: one that is a
// folder at the look right before the rename stays where it is, and one
// that took the name between that look and the rename is put back;
// ERROR_DIRECTORY_NOT_SUPPORTED for both. moved: the entry is at to (also a
// folder that could not be put back, its name taken meanwhile).
SysError PosixRenameNoFolder(const QString& from, const QString& to, bool& moved);
// Renames replacing an existing target atomically (the last step of a copy
// written under a temporary name).
SysError PosixRenameReplace(const QString& from, const QString& to);

SysError PosixUnlink(const QString& path);
SysError PosixRemoveDir(const QString& path);
// Rights: the permission bits of the new folder (before the umask).
SysError PosixMakeDir(const QString& path, uint32_t rights = 0777);
// Creates a folder with all missing parents; an existing folder is success.
SysError PosixMakeDirs(const QString& path);
SysError PosixSymlink(const QString& target, const QString& linkPath);
// A link made at linkPath, put there in one step in place of a file or link
// of that name (made beside it under a temporary name first); a folder
// there stays and is an error.
SysError PosixPlaceSymlink(const QString& target, const QString& linkPath);
// The text stored in a symlink.
SysError PosixReadLink(const QString& path, QString& target);
// The absolute path with every link resolved.
SysError PosixRealPath(const QString& path, QString& resolved);

// Sets the last-access and last-write times (ns since 1970 UTC); an absent
// value is left as it is.
SysError PosixSetTimes(const QString& path, std::optional<int64_t> accessNs, std::optional<int64_t> writeNs,
                       bool followLinks);
SysError PosixSetTimesFd(int fd, std::optional<int64_t> accessNs, std::optional<int64_t> writeNs);
// Permission bits only (07777).
SysError PosixChmod(const QString& path, uint32_t mode);
SysError PosixChmodFd(int fd, uint32_t mode);
SysError PosixChownFd(int fd, uint32_t uid, uint32_t gid);

// The current time of the real-time clock, ns since 1970 UTC.
int64_t PosixNowNs();
// Permission bits do not bind this thread: it may override them (the
// superuser, unless that power was taken from it).
bool PosixIsSuperUser();
uint32_t PosixEffectiveUid();

// What the directory itself says an entry is, without a status query of
// the entry. Some file systems do not say (peUnknown); then only a status
// query tells.
enum TPosixEntryType : uint8_t { peUnknown, peFile, peDirectory, peSymlink, peOther };

// One entry of a directory, as read.
struct TPosixDirEntry {
    QByteArray RawName;
    QString Name;
    bool NameValid = true;  // Name gives back RawName
    TPosixEntryType Type = peUnknown;
};

// An open directory, read entry by entry, with the *at operations on its
// entries. Entries are addressed by their raw names, so names that are not
// valid text can still be handled, and nothing is reached through a link
// that was swapped in after the check.
class TPosixDir {
public:
    TPosixDir() = default;
    ~TPosixDir();
    TPosixDir(const TPosixDir&) = delete;
    TPosixDir& operator=(const TPosixDir&) = delete;

    // FollowLink false: a symlink in place of the folder is refused. What is
    // not a folder gives ERROR_DIRECTORY.
    SysError Open(const QString& path, bool followLink);
    // Opens a subfolder of parent; never through a symlink.
    SysError OpenAt(const TPosixDir& parent, const QByteArray& rawName);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

    // The next entry other than "." and ".."; false at the end or on an
    // error (then error holds it, else ERROR_SUCCESS).
    bool Next(TPosixDirEntry& entry, SysError& error);

    SysError StatSelf(TPosixStat& out) const;
    SysError StatAt(const QByteArray& rawName, bool followLinks, TPosixStat& out) const;
    // Removes a file or symlink (directory false) or an empty folder.
    SysError RemoveAt(const QByteArray& rawName, bool directory) const;
    SysError ChmodSelf(uint32_t mode) const;
    SysError ChmodAt(const QByteArray& rawName, uint32_t mode) const;
    // A path for name in this folder that resolves through its descriptor
    // (the process's own /proc/self/fd entry), never through its path
    // again: for the calls that take a path.
    QString Anchored(const QString& name) const;

private:
    SysError Adopt(int fd);

    // The entries are read with getdents64 into a buffer of our own: the C
    // library's folder stream takes 32 KiB of heap per open folder, and a
    // backup holds several open at once.
    static constexpr int BufferSize = 4096;
    int fd_ = -1;
    std::unique_ptr<char[]> buffer_;
    int filled_ = 0;  // bytes of buffer_ the last read gave
    int at_ = 0;      // the next entry's offset in them
};

}  // namespace corvasta
