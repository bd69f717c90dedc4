#pragma once
// Reading the folders of a walk: the entries of a source folder with their
// status, the names and status of a destination folder, and a reader that
// does both ahead of the walk on helper threads, so that the walk's own
// thread spends its time on the change test rather than waiting for the
// file system.
#include "foundation/file_search.h"
#include "platform/posix_file.h"
#include "platform/sys_errors.h"
#include "run/read_ahead.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

namespace corvasta {

// A folder entry as the scan read it: the search record and the entry's
// own status (links not followed). MarkPending: a regular file whose
// archive mark was not read, so faArchive in its attributes is not known
// yet.
struct TScanEntry {
    TSearchRec Rec;
    TPosixStat Status;
    bool MarkPending = false;
};

// How a source folder is read: with the archive marks of its files, and
// with their local times.
struct TScanOptions {
    bool FileMarks = false;
    bool LocalTimes = false;
    bool operator==(const TScanOptions&) const = default;
};

// The entries of a folder, folders and files apart, sorted by name so that
// runs and logs repeat. Every name comes back as text that addresses its
// entry (bytes that are not UTF-8 as U+DC80-U+DCFF, see EncodeFileName);
// NameError is only set should one not. The archive marks of files are read only with FileMarks
// (folders' always: there are few of them). A folder that is not there (or
// no folder) is ERROR_PATH_NOT_FOUND.
SysError ReadFolder(const QString& dir, TScanOptions options, std::vector<TScanEntry>& dirs,
                    std::vector<TScanEntry>& files);

// A link to a file is backed up as its target, whose content the copy
// holds: the selection, the change test and the copy's times and size are
// the target's. The link's own would never change with the target, and a
// changed target would never be copied again. Returns sr itself for
// anything else (or a target that cannot be read, which the copy reports);
// for a link to a file, resolved filled with the target's status. The
// attribute word keeps the link's marks (an empty target is not taken for
// a FIFO) and takes the target's read-only mark.
const TSearchRec& LinkTargetRec(const TSearchRec& sr, const QString& path, TSearchRec& resolved);

// What a destination folder holds: every name in it, and the status (links
// not followed) of the entries addressable by their name; which folder was
// read, by its name and its identity on the volume.
struct TDestListing {
    QString Dir;
    uint64_t Device = 0;
    uint64_t Inode = 0;
    QSet<QString> Names;
    QHash<QString, TPosixStat> Status;
};
// None unless the folder was there and read to its end: a folder that is
// missing or could not be read is looked at again when its files are
// compared, never taken for an empty one.
std::optional<TDestListing> ReadDestFolder(const QString& dir);

// A source folder read ahead, and its destination folder when the source
// folder held no subfolders: nothing the walk does before it compares the
// folder's files can then change the destination folder.
struct TFolderListing {
    TScanOptions Options;
    SysError Error = ERROR_SUCCESS;
    std::vector<TScanEntry> Dirs;
    std::vector<TScanEntry> Files;
    std::optional<TDestListing> Dest;
};

// A folder the walk will read, as it will ask for it.
struct TFolderRequest {
    QString SrcDir;   // with a trailing delimiter, as the walk names it
    QString DestDir;  // empty: the walk compares no destination folder
    TScanOptions Options;
};

// Reads folders on helper threads in the order the walk will read them
// (see TReadAhead).
class TFolderReader {
public:
    TFolderReader(int threads, size_t ahead) : queue_(threads, ahead) {}

    // The folders, in walk order, that the walk reads next.
    void Request(std::vector<TFolderRequest> folders);
    // The listing of srcDir read ahead with these options; false when it
    // was not asked for, not begun yet, or read otherwise (the caller then
    // reads it itself). Folders asked for before it and not taken are
    // dropped: the walk went past them.
    bool Take(const QString& srcDir, TScanOptions options, TFolderListing& out);

    // Helper threads a run gives its reader on this machine.
    static int DefaultThreads();

private:
    TReadAhead queue_;
};

}  // namespace corvasta
