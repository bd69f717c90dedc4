#pragma once
// Deletes the selected candidates of a clean-up, into the trash or for
// good, and then the folders it emptied. Nothing outside the clean-up
// folder is touched. Deleting for good, every folder is reached from the
// root one level at a time, never through a link nor onto another volume,
// and every name is removed relative to the folder that holds it: a folder
// swapped since the scan is left alone, and a name swapped for a link goes
// as the link, never as what it points to. The trash takes paths checked
// against the resolved root.
#include "run/log_service.h"
#include "run/run_interfaces.h"
#include "tools/file_transfer_list.h"

#include "platform/posix_file.h"
#include "platform/sys_errors.h"

#include <QByteArray>
#include <QString>

#include <functional>

#include <atomic>
#include <cstddef>

#include <cstdint>
#include <memory>

namespace corvasta {

struct TCleanupCounts {
    uint32_t Files = 0;
    uint32_t Dirs = 0;
    uint32_t Errors = 0;
};

class TCleanupDeleter {
public:
    // Told, on the deleting thread, after each file or selected folder was
    // handled (deleted or failed): the counts so far and its path below
    // the clean-up folder; empty: nobody.
    std::function<void(const TCleanupCounts& counts, const QString& rel)> Progress;

    // Root: the clean-up folder. EmptyDirs: remove the folders left empty;
    // EmptyRoot: the clean-up folder's own emptied folders at the top too.
    TCleanupDeleter(const QString& Root, bool Recycle, bool EmptyDirs, bool EmptyRoot, TLogService& Log,
                    TRunControl* Control);
    TCleanupDeleter(const TCleanupDeleter&) = delete;
    TCleanupDeleter& operator=(const TCleanupDeleter&) = delete;

    // The selected files of List, then the folders left empty.
    void DeleteSelectedFiles(const TFileTransferList& List, TCleanupCounts& Counts);
    // The selected files of the lines List still holds (those it let go
    // were done before), logged in its order: a run that lets the list's
    // lines go while its scan goes on calls it for each part the scan
    // handed over, the files of a folder all in one part, and then
    // RemoveEmptiedDirs once.
    void DeleteFiles(const TFileTransferList& List, TCleanupCounts& Counts);
    // The folders left empty, when the task asks for it and the run was
    // not stopped.
    void RemoveEmptiedDirs(TCleanupCounts& Counts);
    void DeleteSelectedDirs(const TFileTransferList& List, TCleanupCounts& Counts);

    // Whether Path lies inside the clean-up folder with no link on the way
    // (the last part itself is not resolved).
    bool InsideRoot(const QString& Path) const;

private:
    // A selected file; Err and Tried tell what its deletion did.
    struct TCandidate {
        int Index;
        QString Folder;
        QByteArray Name;  // the last part of its name, encoded
        SysError Err = 0;
        bool Tried = false;
    };
    // Folders worked on at once; the files of one folder are deleted in
    // turn by one thread. An unlink mostly waits on the disk (the freed
    // blocks are discarded before it returns on some mounts): eight in
    // flight took clearly less time than four on such a disk, where sixteen
    // gained nothing more.
    static constexpr size_t DeleteThreads = 8;

    // Deletes the files [First, End) of one folder, until Stop is set or
    // the run is stopped (which sets Stop).
    void DeleteGroup(const TFileTransferList& List, TCandidate* First, TCandidate* End, std::atomic<bool>& Stop) const;
    // Removes the emptied folders in Dir (the folder Sub below the root),
    // and Dir itself by RawName in Parent when DeleteSelf; true when
    // nothing was left in it.
    bool RemoveEmptyDirs(TPosixDir& Dir, const QString& Sub, bool DeleteSelf, const TPosixDir* Parent,
                         const QByteArray& RawName, TCleanupCounts& Counts);
    // Deletes what Dir (the folder Sub below the selected folder Base)
    // holds, and Dir itself by RawName in Parent when DeleteSelf.
    bool DeleteDirTree(TPosixDir& Dir, const QString& Base, const QString& Sub, bool DeleteSelf,
                       const TPosixDir* Parent, const QByteArray& RawName, TCleanupCounts& Counts);
    QString Rel(const QString& Path) const;
    // Folder (the root or a folder below it) opened by going down from the
    // root one level at a time, never through a link nor onto another
    // volume; null with Err otherwise. Whatever is swapped in on the way
    // later cannot lead out: the names deleted are taken relative to it.
    std::unique_ptr<TPosixDir> OpenBelowRoot(const QString& Folder, SysError& Err) const;
    bool Stopped() const { return control_ && control_->Stopped(); }
    void Told(const TCleanupCounts& Counts, const QString& Rel) const
    {
        if (Progress) Progress(Counts, Rel);
    }

    QString root_;       // cleaned, no trailing "/"
    QString realRoot_;   // with links resolved
    uint64_t device_ = 0;
    // The root as it was when the deletion began, opened once.
    TPosixDir rootDir_;
    TPosixStat rootStat_;
    SysError rootErr_ = 0;
    bool recycle_;
    bool emptyDirs_;
    bool emptyRoot_;
    TLogService& log_;
    TRunControl* control_;
};

}  // namespace corvasta
