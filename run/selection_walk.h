#pragma once
// How a walk of one source folder decides which folders it enters and which
// files it takes. The backup run's walk and the preview's scan of a source
// both ask these, so that the preview lists exactly what a run copies.
#include "foundation/file_times.h"
#include "foundation/file_attributes.h"
#include "foundation/lock_file.h"
#include "platform/posix_file.h"
#include "task/source_folder.h"
#include "task/task_settings.h"

#include <QString>

namespace corvasta {

// A folder of the walk as it is decided before it is read.
struct TWalkFolder {
    bool Entered = true;         // its own files may be taken
    bool Walk = true;            // its subfolders are looked at
    bool ParentSelected = false; // what its subfolders are told of it
};

// The source folder itself (root) is always entered; a source of single
// files never walks its subfolders. Any other folder follows the subfolder
// selection (SelectSubDir); with "tagged only" its subfolders learn whether
// it was taken.
TWalkFolder DecideFolder(const TExtensionList& list, const QString& dir, bool root, bool parentSelected);

// With "tagged only" the source folder's own files are never taken, only
// those of tagged folders.
bool TakesFolderFiles(const TExtensionList& list, bool root);

// The subfolders are read when the folder was entered, or, with "tagged
// only", to find tagged folders below one that was not (never through a
// link that was not entered).
bool ReadsSubFolders(const TExtensionList& list, const TWalkFolder& folder, bool isLink);

// A folder link is followed only with AllowJunctions and a known target,
// and never when it points back into the folders being walked (the folder
// last reached through a link, lastLink, or the real folder of the link
// itself, realDir).
enum TLinkStep { lsNotFollowed, lsLoops, lsFollowed };
TLinkStep DecideFolderLink(bool allowJunctions, const QString& target, const QString& lastLink, const QString& realDir);

// The archive-bit rule of a task: files without the archive mark are
// skipped when the task uses the mark and copies only marked files, clears
// the destination first, or writes zip archives.
bool ArchiveRuleApplies(const TTaskSettings& task);

// FIFOs, sockets and devices hold no data of their own: a walk never takes
// them (a link to a file stands for its target and is no such entry).
inline bool HoldsNoData(const TPosixStat& status, uint32_t attr, int64_t size)
{
    return size == 0 && !(attr & faReparsePoint) && !status.IsRegular();
}

enum TFileVerdict { fvLockFile, fvNotSelected, fvNoArchiveBit, fvTaken };
// One file of a folder whose files are taken: the run's lock file is never
// taken; then the extension and the file selection of the source, then the
// archive rule when it applies.
TFileVerdict JudgeFile(const TFileInfo& info, const TExtensionList& list, const TSelectionContext& ctx,
                       bool archiveRule);

}  // namespace corvasta
