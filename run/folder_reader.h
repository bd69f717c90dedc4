#pragma once
// Reading the folders of a walk: the entries of a source folder with their
// status, the names and status of a destination folder, and a reader that
// does both ahead of the walk on helper threads, so that the walk's own
// thread spends its time on the change test rather than waiting for the
// file system.
#include "foundation/file_search.h"
#include "platform/posix_file.h"
#include "platform/sys_errors.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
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

// Reads folders on helper threads in the order the walk will read them: a
// depth-first walk reads the subfolders of the folder it has just read
// before that folder's later siblings, so folders asked for go before all
// asked for earlier. Only the next `ahead` folders in that order are read;
// listings read and not taken yet are held until the walk takes or passes
// them (at most `ahead` for each level of folders the walk is in).
class TFolderReader {
public:
    TFolderReader(int threads, size_t ahead);
    ~TFolderReader();
    TFolderReader(const TFolderReader&) = delete;
    TFolderReader& operator=(const TFolderReader&) = delete;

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
    enum class TJobState { Queued, Running, Done };
    struct TJob {
        TFolderRequest Request;
        TJobState State = TJobState::Queued;
        bool Read = false;  // Listing holds the folder (once Done)
        TFolderListing Listing;
    };
    // What the reader and its threads share: a thread still in a read when
    // the reader goes (a share that stopped answering, say) is not waited
    // for, and holds this until it returns.
    struct TShared {
        explicit TShared(size_t ahead) : Ahead(ahead) {}
        const size_t Ahead;
        std::mutex Mutex;
        std::condition_variable Changed;
        std::deque<std::shared_ptr<TJob>> Queue;      // walk order
        QHash<QString, std::shared_ptr<TJob>> BySrc;  // the same jobs by folder
        bool Stop = false;
        int Alive = 0;      // threads not ended
        int Reading = 0;    // of them, in a read
        int GivenUp = 0;    // of them, let go while in a read
    };
    // A helper thread's loop; true when it was let go in a read.
    static bool Work(TShared& shared);

    std::shared_ptr<TShared> shared_;
};

}  // namespace corvasta
