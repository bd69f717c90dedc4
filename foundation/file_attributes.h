#pragma once
// File attributes as the program reads and compares them: the Windows
// attribute word, computed from what this system keeps.
//
//   0x01 read-only  a regular file whose owner has no write permission
//   0x02 hidden     the name begins with "."
//   0x04 system     never set
//   0x10 directory  a folder, or a symlink to one (like a junction)
//   0x20 archive    "changed since the bit was cleared" (platform/archive_bit.h)
//   0x400 reparse   a symlink (not followed), or a mount point below "/"
//
// Setting: read-only removes every write permission bit (clearing it gives
// the owner write permission back; folders never become read-only); archive
// sets or clears the mark; hidden, system and the rest are accepted and
// change nothing. -1 stands for unreadable attributes.
#include "foundation/time_types.h"
#include "platform/sys_errors.h"

#include <QString>

#include <cstdint>

namespace corvasta {

inline constexpr uint32_t faReadOnly = 0x01;
inline constexpr uint32_t faHidden = 0x02;
inline constexpr uint32_t faSysFile = 0x04;
inline constexpr uint32_t faVolumeID = 0x08;
inline constexpr uint32_t faDirectory = 0x10;
inline constexpr uint32_t faArchive = 0x20;
inline constexpr uint32_t faNormal = 0x80;
inline constexpr uint32_t faTemporary = 0x100;
inline constexpr uint32_t faSymLink = 0x400;
inline constexpr uint32_t faReparsePoint = 0x400;
inline constexpr uint32_t faAnyFile = 0x1FF;

inline constexpr int InvalidFileAttributes = -1;

// Reparse tags of links, as the directory scan reports them: a symlink to
// a folder and a mount point count as junctions, any other symlink as a
// symbolic link.
inline constexpr uint32_t IO_REPARSE_TAG_MOUNT_POINT = 0xA0000003;
inline constexpr uint32_t IO_REPARSE_TAG_SYMLINK = 0xA000000C;

// The standard attribute information of a path. Times are UTC file times;
// the creation time is the file system's birth time where it keeps one,
// else the last-write time. Folders and links have size 0.
struct TFileAttributeData {
    uint32_t FileAttributes = 0;
    FILETIME CreationTime = 0;
    FILETIME LastAccessTime = 0;
    FILETIME LastWriteTime = 0;
    int64_t FileSize = 0;
};

// One directory entry as a search reports it (links not followed).
struct TFindData : TFileAttributeData {
    uint32_t Reserved0 = 0;  // the reparse tag of a link, else 0
    QString FileName;
};

inline int64_t AttrDataFileSize(const TFileAttributeData& data) { return data.FileSize; }
inline int64_t FindDataFileSize(const TFindData& data) { return data.FileSize; }

// Fills data for path. With followLink a symlink gives its final target's
// data; a broken link gives its own data (result 0). Result 0 or the error.
SysError GetFileAttributesData(const QString& path, TFileAttributeData& data, bool followLink);
// The same for the directory entry itself (links never followed), with its
// name and reparse tag.
SysError GetFindData(const QString& path, TFindData& data);

int FileGetAttr(const QString& path, bool followLink = true);
SysError FileSetAttr(const QString& path, int attr, bool followLink = true);
// Removes (clear) or adds bits; 2 when the attributes cannot be read; 0
// without writing anything when nothing changes.
SysError ChangeFileAttr(const QString& path, int bits, bool clear, bool followLink);

// "rahs" with "-" for a bit not set, "L" appended for a reparse point.
QString FileAttrToStr(int attr);

// Links not followed: a symlink to a folder counts as a folder.
bool IsDirectory(const QString& path);
bool IsReparseAttr(int attr);
bool IsReparsePoint(const QString& path);

// A file (anything but a folder) exists. followLink false: a symlink to a
// file counts as existing, a symlink to a folder does not.
bool FileExists(const QString& path, bool followLink = true);
// A folder exists; followLink false: a symlink to a folder counts too.
bool DirectoryExists(const QString& path, bool followLink = true);

}  // namespace corvasta
