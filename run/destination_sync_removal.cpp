// What the synchronisation of a destination removes: a file without its
// source (with its security copies, or moved to a security folder), a
// folder without its source, and a whole tree, never following a link.
#include "run/destination_sync.h"

#include "foundation/deletion_guard.h"
#include "foundation/display_texts.h"
#include "foundation/drive_info.h"
#include "foundation/file_attributes.h"
#include "foundation/file_times.h"
#include "foundation/links_and_folders.h"
#include "foundation/log_names.h"
#include "foundation/long_path.h"
#include "foundation/path_names.h"
#include "foundation/safe_format.h"
#include "foundation/string_utils.h"
#include "platform/mount_table.h"
#include "platform/posix_file.h"
#include "platform/trash.h"
#include "platform/translation.h"
#include "run/destination_sync_parts.h"
#include "run/log_indent.h"
#include "run/security_copies.h"
#include "task/sec_copy_settings.h"

#include <algorithm>
#include <vector>

namespace corvasta {

using namespace destination_sync_parts;

// Returns true also where the file is left as it is, false once a failure has been reported;
// deleted goes up by one only when the file was renamed or discarded. With SyncFiles the file
// lives on under a security name and its older backup copies are not touched. Without it those
// copies go first, then the file.
bool TDestinationSync::RemoveFile(const TLevel& level, const TSourceFolder& src, const QString& name,
                                  const TDerivedName& derived, int& deleted)
{
    const QString path = JoinPath(level.DstDir, name);
    if (task_->SyncFiles) {
        // Only in mode sdNone do the copies lie beside the files, where this synchronisation meets
        // them again. Without the test a copy would be taken for a file without a source and get a
        // second suffix.
        const TSecSettings& ss = task_->SyncSec;
        // A synchronisation security copy already: it stays as it is.
        if (ss.DirMode == sdNone && !HasNoSyncSuffix(name, ss.FileSuffix, derived.Zip, derived.Gz, derived.Enc,
                                                     env_.Defaults))
            return true;
        // The copy is renamed, and an older one of its name deleted, by
        // their names in the folders held: a folder swapped for a link on
        // the way can send neither elsewhere.
        SysError holdErr = ERROR_SUCCESS;
        const TFolderHandlePtr from = HeldDir(level.DstDir, false, holdErr);
        if (holdErr != ERROR_SUCCESS) {
            Failed(SafeFormat(DirErrorText(static_cast<int>(holdErr)), level.DstDir), holdErr);
            return false;
        }
        // The handle may be null without an error; the full path is used then, here and for the
        // target below.
        const QString fromAt = from ? from->Anchored(name) : path;
        // The copy keeps the name it had, the security copies of the backup
        // included, so that two never take the same name.
        const QString newName =
            AddSyncSuffix(derived.Name, ss.FileSuffix, LocalWriteFileTime(fromAt), env_.Now()) + derived.TypeExt;
        // In mode sdNone both ends of the rename share the folder and its handle. Otherwise the
        // security folder replaces them, made on the way if it is not there yet.
        QString folder = level.DstDir;
        TFolderHandlePtr to = from;
        if (ss.DirMode != sdNone) {
            folder = SyncSecurityFolder(level);
            bool made = false;
            to = HeldDir(folder, true, holdErr, &made);
            if (holdErr != ERROR_SUCCESS) {
                Failed(SafeFormat(Tr("Could not create directory: \"%s\""), folder), holdErr);
                return false;
            }
            if (made) Log(lmVerbose, kLogIndent + SafeFormat(Tr("Creating subdirectory: \"%s\""), folder));
        }
        const QString target = JoinPath(folder, newName);
        // The new name can come out equal to the old one. This has to be tested before the older
        // copy is cleared away below, which would otherwise delete the very file to be kept.
        if (target == path) return true;
        const QString targetAt = to ? to->Anchored(newName) : target;
        const QString renameText = SafeFormat(Tr("Error renaming %s: \"%s\" to \"%s\""), Tr("File"), path, target);
        // Beside the synchronised files the new name may be one a source file's copy uses. Going
        // on would delete that copy as if it were an older security copy, so the file keeps its
        // name and the clash is reported.
        if (SameDir(folder, level.DstDir) && src.Files.contains(newName)) {
            FailedText(renameText, Tr("The name belongs to the copy of a source file"));
            return false;
        }
        if (XlFileExists(targetAt, false)) {
            TPosixStat st;
            // The status is that of the entry itself, so a link under the target name is not
            // regular and is unlinked, leaving what it points to alone. If the old entry cannot be
            // removed, the file has not been renamed yet and stays where it was.
            const bool regular = PosixStat(targetAt, false, st) == ERROR_SUCCESS && st.IsRegular();
            const SysError err = regular ? XlDeleteFile(targetAt, true) : PosixUnlink(targetAt);
            if (err != ERROR_SUCCESS) {
                Failed(SafeFormat(Tr("Error deleting file: \"%s\""), target), err);
                return false;
            }
        }
        // Listed as a file or link: a folder swapped in under its name since
        // stays where it is.
        bool moved = false;
        SysError err = PosixRenameNoFolder(fromAt, targetAt, moved);
        // A rename cannot cross file systems, and the security folder may lie on another one. Just
        // this error leads to the slower move; others are reported as they are.
        if (err == ERROR_NOT_SAME_DEVICE) err = XlMoveFile(fromAt, targetAt);
        if (err != ERROR_SUCCESS) {
            // After a failure the file may be under either name. The flag moved tells which one to
            // read the attributes from for the message.
            Failed(renameText + QLatin1String(" (") + FileAttrToStr(XlFileGetAttr(moved ? targetAt : fromAt, false)) +
                       QLatin1Char(')'),
                   err);
            return false;
        }
        // A rename counts as a deletion: the file is gone from the synchronised names.
        ++deleted;
        Log(lmLong, LogIndent(env_.Log->CurrentLogMode()) +
                        SafeFormat(Tr("%s was renamed: \"%s\" to \"%s\""), Tr("File"), path, target));
        return true;
    }

    // Copies in security folders are looked for by the name without its type extension. What fails
    // there is reported there and neither keeps the file itself from being discarded nor changes
    // the result.
    if (task_->BakFiles && task_->BakSec.DirMode != sdNone) RemoveBakCopies(level, derived.Name);
    const SysError err = Discard(path);
    if (err != ERROR_SUCCESS) {
        Failed(SafeFormat(Tr("Error deleting file: \"%s\""), path), err);
        return false;
    }
    ++deleted;
    LogDeleted(task_->UseRecycler ? Tr("File was moved to the trash: \"%s\"") : Tr("File was deleted: \"%s\""),
               path);
    return true;
}

// Discards the backup copies of one file from each existing security folder. The type extensions
// are handed to the match, so copies made under other compression or encryption settings can be
// found too. These files are not added to the caller's count of deletions.
void TDestinationSync::RemoveBakCopies(const TLevel& level, const QString& fname)
{
    const TSecSettings& bs = task_->BakSec;
    const QString mask = bs.FileSuffix.isEmpty() ? QString() : QLatin1Char('.') + BakSuffixToMask(bs.FileSuffix);
    for (const QString& folder : ExistingBakSecurityFolders(bs, level.DstDir, destRoot_, state_.BaseDir)) {
        QStringList copies;
        TPosixDir d;
        if (d.Open(folder, false) != ERROR_SUCCESS) continue;
        TPosixDirEntry e;
        SysError err = ERROR_SUCCESS;
        while (d.Next(e, err)) {
            TPosixStat st;
            // Names that are no valid text cannot be matched and are left. Folders are left as
            // well, even if their name looks like a copy's.
            if (!e.NameValid || d.StatAt(e.RawName, false, st) != ERROR_SUCCESS || st.IsDirectory()) continue;
            if (IsBakCopyOf(e.Name, fname, mask, TypeExts())) copies << e.Name;
        }
        // The names are gathered before the first one is discarded, so the folder does not change
        // while it is read. Sorting makes the order of deletions and log lines independent of the
        // order the folder gives.
        copies.sort();
        for (const QString& c : copies) {
            const QString path = JoinPath(folder, c);
            const SysError delErr = Discard(path);
            if (delErr != ERROR_SUCCESS) {
                Failed(SafeFormat(Tr("Error deleting file: \"%s\""), path), delErr);
                // One copy that cannot be discarded does not hold up the rest.
                continue;
            }
            LogDeleted(task_->UseRecycler ? Tr("File was moved to the trash: \"%s\"")
                                          : Tr("File was deleted: \"%s\""),
                       path);
        }
    }
}

void TDestinationSync::RemoveEmptyBakFolders(const TLevel& level)
{
    for (const QString& folder : ExistingBakSecurityFolders(task_->BakSec, level.DstDir, destRoot_, state_.BaseDir)) {
        TFolderHandlePtr held;
        SysError err = ERROR_SUCCESS;
        // The handle in held must live as long as the path in at is used, as that path may be
        // relative to the open folder. An empty path means the folder could not be reached; it is
        // passed over without a message.
        const QString at = Reached(folder, held, err);
        if (at.isEmpty() || !XlIsEmptyDir(at)) continue;
        if (PosixRemoveDir(at) == ERROR_SUCCESS)
            Log(lmVerbose, kLogIndent + SafeFormat(Tr("Empty directory was deleted: \"%s\""), folder));
    }
}

// Takes one of three ways: renamed to a security name, moved to the trash, or deleted file by
// file. Both counters rise by the number of files inside, not by one for the folder. True is also
// returned for a folder kept on purpose.
bool TDestinationSync::RemoveDir(const TLevel& level, const TSourceFolder& src, const QString& name, int& deleted,
                                 int& examined)
{
    const QString path = JoinPath(level.DstDir, name);
    const QString keptText = SafeFormat(Tr("Directory \"%s\" contains security copies and was not deleted"), path);
    // Moved aside, trashed or deleted, a folder holding a source would take
    // the source with it.
    if (DeletionForbidden(path, false)) {
        // No system call has failed here: the refusal is given an error code of its own, before
        // any of the ways below has touched the folder.
        Failed(SafeFormat(Tr("Error deleting directory: \"%s\""), path), ERROR_ACCESS_DENIED);
        return false;
    }
    // Another file system mounted somewhere inside is no part of the backup:
    // moved aside or into the trash it would go on living there, under a
    // name that a later deletion takes whole; deleted, its files would go.
    if (const QString mount = MountInsideFolder(path); !mount.isEmpty()) {
        FailedText(SafeFormat(Tr("Error deleting directory: \"%s\""), path),
                   SafeFormat(Tr("a file system is mounted inside it at \"%s\""), mount));
        return false;
    }
    if (task_->SyncFiles) {
        // While security copies are kept, both kinds of security folder stay. Without SyncFiles
        // only the backup's kind does, tested further down, so a synchronisation security folder
        // left from earlier is then removed like other folders.
        if (IsSyncSecurityFolderName(name) || IsBakSecurityFolderName(name)) {
            Log(lmVerbose, kLogIndent + keptText);
            return true;
        }
        const TSecSettings& ss = task_->SyncSec;
        // The suffix can be dated by the folder's own write time, which is 0 if its status cannot
        // be read.
        const QString suffix = ExpandSyncDirSuffix(ss.DirSuffix, LocalWriteFileTime(path), env_.Now());
        QString target;
        if (ss.DirMode == sdNone) {
            target = JoinPath(level.DstDir, ss.DirPrefix + name + suffix);
            if (src.Dirs.contains(ExtractFileName(target))) {
                FailedText(SafeFormat(Tr("Error renaming %s: \"%s\" to \"%s\""), Tr("Directory"), path, target),
                           Tr("The name belongs to the copy of a source folder"));
                return false;
            }
        } else {
            const QString folder = SyncSecurityFolder(level);
            SysError err = ERROR_SUCCESS;
            // Called only to have the security folder made; the handle is dropped at once. The
            // rename takes its own handles further down.
            HeldDir(folder, true, err);
            if (err != ERROR_SUCCESS) {
                Failed(SafeFormat(Tr("Could not create directory: \"%s\""), folder), err);
                return false;
            }
            target = JoinPath(folder, name + suffix);
        }
        // As for files, this must come before the older copy is replaced: DeleteTree would
        // otherwise delete the folder that is to be kept.
        if (target == path) return true;
        TPosixStat st;
        if (PosixStat(target, false, st) == ERROR_SUCCESS) {
            // An older copy of the same name is replaced; what cannot be
            // deleted of it is reported by the deletion.
            int gone = 0;
            // Runs without log lines, and gone is not added to the counters, which are about this
            // folder and not its older copies. If part of the old copy remains, the folder keeps
            // its name.
            if (!DeleteTree(target, target, true, true, gone)) return false;
        }
        // Renamed by their names in the folders held: a folder swapped for
        // a link on the way can send neither elsewhere.
        TFolderHandlePtr from, to;
        SysError holdErr = ERROR_SUCCESS;
        const QString fromAt = Reached(path, from, holdErr);
        // Tried only when the first path was reached, so holdErr still tells the first failure and
        // one test of targetAt covers both. The two handles have to stay open until the move is
        // done.
        const QString targetAt = fromAt.isEmpty() ? QString() : Reached(target, to, holdErr);
        if (targetAt.isEmpty()) {
            Failed(SafeFormat(Tr("Error renaming %s: \"%s\" to \"%s\""), Tr("Directory"), path, target), holdErr);
            return false;
        }
        // Counted before the move, as nothing is left at this path afterwards. A folder with 3
        // files takes deleted from 5 to 8 and examined up by 3.
        const int files = CountFiles(fromAt, true, QString());
        const SysError err = XlMoveFile(fromAt, targetAt);
        if (err != ERROR_SUCCESS) {
            Failed(SafeFormat(Tr("Error renaming %s: \"%s\" to \"%s\""), Tr("Directory"), path, target), err);
            return false;
        }
        deleted += files;
        examined += files;
        LogDirRenamed(path, target, files);
        return true;
    }

    if (IsBakSecurityFolderName(name)) {
        Log(lmVerbose, kLogIndent + keptText);
        return true;
    }
    if (task_->UseRecycler) {
        TFolderHandlePtr held;
        SysError err = ERROR_SUCCESS;
        // A trash function set in the environment gets the plain path, and nothing is held open
        // for it. Otherwise the folder is reached through a handle, and the held path goes along
        // with the plain one only where the two differ.
        const QString at = env_.Trash ? path : Reached(path, held, err);
        const int files = at.isEmpty() ? 0 : CountFiles(at, true, QString());
        if (!at.isEmpty()) err = env_.Trash ? env_.Trash(path) : MoveToTrash(path, at == path ? QString() : at);
        // Covers both failures: if the folder was not reached, no move was tried and err still
        // holds the reason from Reached.
        if (err != ERROR_SUCCESS) {
            Failed(SafeFormat(Tr("Error deleting directory: \"%s\""), path), err);
            return false;
        }
        deleted += files;
        examined += files;
        LogDeleted(Tr("Directory was moved to the trash: \"%s\""), path, files);
        return true;
    }
    int count = 0;
    const bool ok = DeleteTree(path, path, true, false, count);
    // Added also after a failure, since the files removed until then are gone. With 10 files
    // directly in the folder and one that cannot be removed, both counters rise by 9, the result
    // is false and the closing log line is left out.
    deleted += count;
    examined += count;
    if (ok) LogDeleted(Tr("Directory was deleted: \"%s\""), path, count);
    return ok;
}

// --- deleting a tree ----------------------------------------------------------------

bool TDestinationSync::DeleteTree(const QString& dir, const QString& shownRoot, bool deleteRoot, bool noLog,
                                  int& count)
{
    // The root is checked once here. DeleteTreeAt then calls itself for the subfolders without
    // coming back, and relies on KindAt to tell links and mounted volumes from plain folders.
    TFolderHandlePtr held;
    SysError holdErr = ERROR_SUCCESS;
    const QString at = Reached(dir, held, holdErr);
    if (at.isEmpty()) {
        Failed(SafeFormat(Tr("Error deleting directory: \"%s\""), dir), holdErr);
        return false;
    }
    TPosixStat st;
    // Nothing there to delete counts as success and leaves count as it was.
    if (PosixStat(at, false, st) != ERROR_SUCCESS) return true;
    if (DeletionForbidden(dir, !deleteRoot)) {
        Failed(SafeFormat(Tr("Error deleting directory: \"%s\""), dir), ERROR_ACCESS_DENIED);
        return false;
    }
    if (!st.IsDirectory() || st.IsSymlink()) {
        // A link in place of the folder goes itself; what it points to stays.
        const SysError err = PosixUnlink(at);
        if (err != ERROR_SUCCESS) Failed(SafeFormat(Tr("Error deleting file: \"%s\""), dir), err);
        return err == ERROR_SUCCESS;
    }
    // RemoveDir looks for mounts before it comes here, but the older copy it replaces under the
    // target name is checked only by this and by the walk below.
    if (st.MountRoot) {
        Failed(SafeFormat(Tr("Error deleting directory: \"%s\""), dir), ERROR_ACCESS_DENIED);
        return false;
    }
    return DeleteTreeAt(dir, shownRoot, deleteRoot, noLog, count);
}

// Reads the whole folder first, then empties its subfolders, then removes its files and last the
// folder itself. count runs on through all levels, so it is the total of the tree and has to be
// set to zero by the first caller.
bool TDestinationSync::DeleteTreeAt(const QString& dir, const QString& shownRoot, bool deleteRoot, bool noLog,
                                    int& count)
{
    // The folder is opened, and removed at the end, by its name in the
    // folder above held open: no link swapped in on the way leads the
    // deletion elsewhere; what is in it goes relative to it.
    TFolderHandlePtr held;
    SysError err = ERROR_SUCCESS;
    const QString at = Reached(dir, held, err);
    if (at.isEmpty()) {
        Failed(SafeFormat(Tr("Error deleting directory: \"%s\""), dir), err);
        return false;
    }
    TPosixDir d;
    err = d.Open(at, false);
    if (err != ERROR_SUCCESS) {
        Failed(SafeFormat(Tr("Error deleting directory: \"%s\""), dir), err);
        return false;
    }
    // A mounted folder has both flags set: Dir keeps it out of the file loop, Mount keeps the walk
    // from entering it.
    struct Item {
        TPosixDirEntry Entry;
        bool Dir = false;
        bool Mount = false;
    };
    // The list is complete before anything is removed, because reading a folder while its entries
    // vanish may leave out some of them.
    std::vector<Item> items;
    TPosixDirEntry e;
    while (d.Next(e, err)) {
        const TEntryKind kind = KindAt(d, e);
        if (kind == TEntryKind::Gone) continue;
        items.push_back({e, kind != TEntryKind::File, kind == TEntryKind::MountedDir});
    }
    // When reading broke off the list may be incomplete. ok then bars both loops, and nothing in
    // this folder is deleted.
    bool ok = err == ERROR_SUCCESS;
    if (!ok) Failed(SafeFormat(Tr("Error deleting directory: \"%s\""), dir), err);

    // Subfolders first; after the first failure the others are left.
    for (const Item& it : items) {
        if (!it.Dir || !ok) continue;
        // A stop asked for by the user ends the deletion between two entries without an error
        // message; what was deleted until then stays counted.
        if (Stopped()) return false;
        const QString sub = JoinPath(dir, it.Entry.Name);
        // A subfolder is entered by its path as text, so one whose name is no valid text is
        // refused. Files need no such test, as they are removed by their raw name.
        if (it.Mount || !it.Entry.NameValid) {
            Failed(SafeFormat(Tr("Error deleting directory: \"%s\""), sub),
                   it.Mount ? ERROR_ACCESS_DENIED : ERROR_INVALID_NAME);
            ok = false;
            continue;
        }
        // Only the topmost folder can be one that is to stay; those below it are removed with
        // their contents.
        ok = DeleteTreeAt(sub, shownRoot, true, noLog, count);
    }
    // A failure below also spares the files of every folder above it. If c in a/b/c fails, the
    // files lying directly in b and in a are left.
    if (!ok) return false;

    for (const Item& it : items) {
        if (it.Dir) continue;
        if (Stopped()) return false;
        const QString file = JoinPath(dir, it.Entry.Name);
        const SysError rmErr = d.RemoveAt(it.Entry.RawName, false);
        if (rmErr != ERROR_SUCCESS) {
            Failed(SafeFormat(Tr("Error deleting file: \"%s\""), file), rmErr);
            ok = false;
            // Unlike with subfolders, the remaining files are still tried. The failure only keeps
            // the folder itself from being removed.
            continue;
        }
        ++count;
        if (env_.Observer)
            env_.Observer->StatusLine(2, FormatCountText(Tr("No files deleted"), Tr("1 file deleted"),
                                                         Tr("%u files deleted"), count, true));
        if (!noLog)
            Log(lmVerbose, QLatin1String("     -> ") +
                               SafeFormat(Tr("File was deleted: \"%s\""), MakeRelativePath(shownRoot, file)));
    }
    d.Close();
    // With deleteRoot false an emptied folder is already the full success.
    if (!ok || !deleteRoot) return ok;
    // The path is still good after the listing was closed, since held lives until the method
    // returns.
    const SysError rmErr = PosixRemoveDir(at);
    if (rmErr != ERROR_SUCCESS) {
        Failed(SafeFormat(Tr("Error deleting directory: \"%s\""), dir), rmErr);
        return false;
    }
    if (!noLog) Log(lmVerbose, QLatin1String("     -> ") + SafeFormat(Tr("Empty directory was deleted: \"%s\""), dir));
    return true;
}

}  // namespace corvasta
