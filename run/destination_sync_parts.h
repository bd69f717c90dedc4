#pragma once
// What the destination's synchronisation shares with its removals: the type
// extensions of copies, the write time their suffixes are dated by, and
// what an entry of an open folder is. Not for other users of it.
#include "foundation/file_times.h"
#include "platform/posix_file.h"

#include <QString>
#include <QStringList>

namespace corvasta::destination_sync_parts {

inline const QStringList& TypeExts()
{
    static const QStringList exts{QString(), QStringLiteral(".gz"), QStringLiteral(".gze"), QStringLiteral(".zip"),
                                  QStringLiteral(".enc")};
    return exts;
}

// The local write time of a file system entry, as a local file time for
// the date placeholders of suffixes.
inline FILETIME LocalWriteFileTime(const QString& path)
{
    TPosixStat st;
    if (PosixStat(path, false, st) != ERROR_SUCCESS) return 0;
    const FILETIME utc = UnixNsToFileTime(st.WriteTimeNs);
    FILETIME local = utc;
    FileTimeToLocalFileTime(utc, local);
    return local;
}

// What an entry read from an open folder is to a walk of the destination:
// a folder of its own (not a link to one), one where another volume is
// mounted, anything else (taken as a file), or gone before its status could
// be read. Only folders, and entries of a type the folder does not tell,
// cost a status query.
enum class TEntryKind { Gone, File, Dir, MountedDir };
inline TEntryKind KindAt(const TPosixDir& d, const TPosixDirEntry& e)
{
    if (e.Type == peFile || e.Type == peSymlink || e.Type == peOther) return TEntryKind::File;
    TPosixStat st;
    if (d.StatAt(e.RawName, false, st) != ERROR_SUCCESS) return TEntryKind::Gone;
    if (!st.IsDirectory() || st.IsSymlink()) return TEntryKind::File;
    return st.MountRoot ? TEntryKind::MountedDir : TEntryKind::Dir;
}

}  // namespace corvasta::destination_sync_parts
