#pragma once
// The archive attribute of a file, which this system does not have, kept as
// a mark in the extended attribute "user.corvasta.archived": clearing the
// bit records the file's last-write time (ns), size and inode; the bit reads
// set while the mark is missing or no longer matches the file. So any write,
// truncation or replacement of the file sets the bit again, and on a file
// system without user extended attributes the bit always reads set: the
// cost is a copy too many, never a missed change.
//
// A write in the same clock tick as the recorded last-write time would leave
// that time unchanged. Clearing therefore first touches the file's change
// time (a provisional mark) and records the file only when its last-write
// time lies strictly before that moment of the file system's own clock;
// otherwise the bit stays set. Every later write then gets a newer time.
#include "platform/posix_file.h"

namespace corvasta {

inline constexpr char ArchivedXattrName[] = "user.corvasta.archived";

// Whether the bit is set for the entry of path whose status st was read
// with the same link following. Only regular files and folders can carry
// the mark; for anything else the bit reads set.
bool ArchiveBitSet(const QString& path, const TPosixStat& st, bool followLinks);

// Clears the bit (writes the mark). Succeeds without effect where the mark
// cannot be kept (no user extended attributes; a symlink itself). A
// read-only file owned by the caller gets its owner write bit back for the
// moment of the change.
SysError ClearArchiveBit(const QString& path, bool followLinks);

// Sets the bit (removes the mark).
SysError SetArchiveBit(const QString& path, bool followLinks);

}  // namespace corvasta
