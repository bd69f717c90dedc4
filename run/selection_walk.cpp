/*
 * Decides, from the settings and facts handed in, which folders a walk enters, which links it
 * follows and which files it takes. DecideFolder's answer feeds ReadsSubFolders, and its
 * ParentSelected is handed on when the subfolders are decided. ArchiveRuleApplies depends on the
 * task alone, so its result can be worked out once and passed to JudgeFile for each file.
 */
#include "run/selection_walk.h"

#include "foundation/file_attributes.h"
#include "foundation/lock_file.h"
#include "foundation/path_names.h"

namespace corvasta {

TWalkFolder DecideFolder(const TExtensionList& list, const QString& dir, bool root, bool parentSelected)
{
    TWalkFolder folder;
    folder.ParentSelected = parentSelected;
    if (root) {
        folder.Walk = list.SubDirMode != sdmFiles;
        return folder;
    }
    const TDirSelection sel = SelectSubDir(list, dir, parentSelected);
    folder.Entered = sel.Selected;
    folder.Walk = sel.Walk;
    // Without IncludeDirs the value passed in goes on to the subfolders unchanged.
    if (list.IncludeDirs) folder.ParentSelected = sel.Selected;
    return folder;
}

bool TakesFolderFiles(const TExtensionList& list, bool root)
{
    return !(list.IncludeDirs && root);
}

bool ReadsSubFolders(const TExtensionList& list, const TWalkFolder& folder, bool isLink)
{
    // With IncludeDirs, Entered false and Walk true, a plain folder is still read but a link is
    // not.
    return ((list.IncludeDirs && !isLink) || folder.Entered) && folder.Walk;
}

TLinkStep DecideFolderLink(bool allowJunctions, const QString& target, const QString& lastLink, const QString& realDir)
{
    if (!allowJunctions || target.isEmpty()) return lsNotFollowed;
    const bool loops = SameDir(target, lastLink) || IsInDir(lastLink, target) || SameDir(target, realDir) ||
                       IsInDir(target, realDir);
    return loops ? lsLoops : lsFollowed;
}

bool ArchiveRuleApplies(const TTaskSettings& task)
{
    return task.UseArch && (task.OnlyArch || task.ClearDest || IsZipDestMode(task.DestMode));
}

TFileVerdict JudgeFile(const TFileInfo& info, const TExtensionList& list, const TSelectionContext& ctx,
                       bool archiveRule)
{
    if (IsLockFileName(info.Name)) return fvLockFile;
    // Every extension passes an empty exclude list: most sources need no
    // extension text.
    const bool extUsed = list.InclMode != buExclude || !list.Exclude.IsEmpty();
    if ((extUsed && !IsExtSelected(info.Name, list)) || !IsFileSelected(info, list, ctx)) return fvNotSelected;
    // Reached only by selected files, so one that fails both tests is reported as fvNotSelected.
    if (archiveRule && !(info.Attr & faArchive)) return fvNoArchiveBit;
    return fvTaken;
}

}  // namespace corvasta
