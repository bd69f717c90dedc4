/*
 * Removes from an FTP destination what its source no longer has, and frames the backup of each
 * source with that step or with a full clearing. The walk goes depth first: a level's source and
 * server listings are read, then its subfolders, its files and finally the emptied folder itself
 * are dealt with, each leftover being deleted or renamed to a security copy. destRel_ anchors the
 * server paths, and a lost connection is passed on once through a callback. The run calls
 * FtpSourceBefore, copies, then calls FtpSourceAfter, whose list of processed folders keeps later
 * sources from clearing what earlier ones wrote.
 */
#include "run/ftp_sync.h"

#include "run/backup_run_impl.h"

#include "foundation/display_texts.h"
#include "foundation/drive_info.h"
#include "foundation/file_times.h"
#include "foundation/log_names.h"
#include "foundation/long_path.h"
#include "foundation/path_names.h"
#include "foundation/safe_format.h"
#include "foundation/string_utils.h"
#include "platform/translation.h"
#include "run/log_indent.h"
#include "task/sec_copy_settings.h"

#include <algorithm>
#include <cmath>

namespace corvasta {

namespace {

// An empty dir adds no slash, so the result stays relative to the server's base folder: "" and "a"
// give "a", "Data" and "a" give "Data/a".
QString JoinRel(const QString& dir, const QString& name)
{
    return dir.isEmpty() ? name : dir + QLatin1Char('/') + name;
}

}  // namespace

// lost is called when the connection is gone, at most once for each SyncFtpSource call. It may be
// empty; ServerFailed tests it first.
TFtpDestinationSync::TFtpDestinationSync(TSyncEnv env, IFtpBackupTarget& target,
                                         std::function<void(const QString& error)> lost)
    : TDestinationSync(std::move(env)), target_(target), onLost_(std::move(lost))
{
}

// Two forms of each path run side by side: the one with BaseDir in front is for the log and
// messages, the one starting at destRel is what the server calls take.
bool TFtpDestinationSync::SyncFtpSource(const TTaskSettings& task, int sourceIndex, const QString& sourceDir,
                                        const QString& destRel, int& deleted)
{
    // Set before SyncSource, because ServerRel builds on it. lost_ is reset so that a loss during
    // this source is reported even if the object was used before.
    destRel_ = destRel;
    lost_ = false;
    return SyncSource(task, sourceIndex, sourceDir, JoinRel(target_.BaseDir(), destRel), deleted);
}

bool TFtpDestinationSync::SyncTop(const TLevel& top, int& deleted, int& examined)
{
    return FtpSyncDir(top, deleted, examined);
}

// With destRel_ "Data", the level "a/b" gives "Data/a/b". The top level has an empty DstSub and
// gives "Data" itself, without a trailing slash.
QString TFtpDestinationSync::ServerRel(const TLevel& level) const
{
    return level.DstSub.isEmpty() ? destRel_ : JoinRel(destRel_, level.DstSub);
}

// Returns false in both cases, so that callers can return its result directly. After a lost
// connection the text is dropped and only the callback hears of it, since a failure at each level
// on the way up would otherwise repeat the same news.
bool TFtpDestinationSync::ServerFailed(const QString& text, const QString& error)
{
    if (target_.Lost()) {
        if (!lost_ && onLost_) onLost_(error);
        lost_ = true;
        return false;
    }
    FailedText(text, error);
    return false;
}

// Adds to count without resetting it, one listing per folder. On failure count holds only a part,
// so the caller must not use it.
bool TFtpDestinationSync::CountServerFiles(const QString& rel, int& count)
{
    QStringList dirs;
    QHash<QString, TFtpTargetEntry> files;
    QString error;
    if (!target_.ListDirAt(rel, dirs, files, error))
        return ServerFailed(Tr("Error reading directory list from FTP server - directory: ") +
                                JoinRel(target_.BaseDir(), rel),
                            error);
    count += static_cast<int>(files.size());
    for (const QString& d : dirs)
        if (!CountServerFiles(JoinRel(rel, d), count)) return false;
    return true;
}

// removed is set to true only when this folder itself was deleted and is otherwise left alone, so
// the caller initialises it. The top level passes none, as it is not deleted here.
bool TFtpDestinationSync::FtpSyncDir(const TLevel& level, int& deleted, int& examined, bool* removed)
{
    if (Broken()) return false;
    TSourceFolder src;
    // As locally: a source that cannot be read is never taken for an empty one.
    if (const std::optional<bool> done = ReadLevelSource(level, src)) return *done;

    const QString rel = ServerRel(level);
    QStringList dirs;
    QHash<QString, TFtpTargetEntry> files;
    QString error;
    if (!target_.ListDirAt(rel, dirs, files, error))
        return ServerFailed(Tr("Error reading directory list from FTP server - directory: ") + level.DstDir, error);
    // Both lists are sorted because a hash has no fixed order; the folders are then handled and
    // logged in the same order from run to run.
    dirs.sort();
    QStringList names = files.keys();
    names.sort();

    const int mode = task_->SyncMode;
    bool subOk = true;
    int dirsLeft = 0;
    for (const QString& x : dirs) {
        if (Broken()) break;
        // Found by the server's name, but the source path is built from the stored value. Without
        // a match the server's name stands in, as the checks on the source path still need one.
        const auto it = src.Dirs.constFind(x);
        const bool exists = it != src.Dirs.constEnd();
        TLevel child;
        child.SrcDir = JoinPath(level.SrcDir, exists ? *it : x);
        child.DstDir = JoinPath(level.DstDir, x);
        child.DstSub = JoinRel(level.DstSub, x);
        child.Force = level.Force;
        // Whether the folder is listed in the source's selection is looked up only for the modes
        // from sySelectedRetain on; for the others the decision is given false. The selection of
        // this level is handed down through level.Selected.
        const TSyncDirDecision what = DecideSyncDir(
            *task_, *source_, exists, mode >= sySelectedRetain && IsSubDirListed(*source_, child.SrcDir),
            level.Selected);
        child.Selected = what.Selected;
        bool ok = true;
        bool gone = false;
        if (what.Recurse) {
            Log(lmVerbose, kLogIndent + SafeFormat(Tr("Scanning FTP subdirectory: \"%s\""), child.DstDir));
            ok = FtpSyncDir(child, deleted, examined, &gone);
            // The folder is listed again because the recursion may have removed subfolders. If
            // none is left, the folder goes with whatever files it still holds.
            if (ok && !gone && what.RemoveIfLeafAfter) {
                QStringList subDirs;
                QHash<QString, TFtpTargetEntry> subFiles;
                if (!target_.ListDirAt(ServerRel(child), subDirs, subFiles, error))
                    ok = ServerFailed(
                        Tr("Error reading directory list from FTP server - directory: ") + child.DstDir, error);
                else if (subDirs.isEmpty())
                    ok = RemoveFtpDir(level, src, x, dirs, deleted, examined, gone);
            }
        } else if (what.Remove) {
            // A folder missing at the source goes only if SourceTrusted agrees that it is really
            // missing. A refusal makes ok false, and this level then leaves its files alone as
            // well.
            ok = (exists || SourceTrusted(child.SrcDir)) && RemoveFtpDir(level, src, x, dirs, deleted, examined, gone);
        }
        // A folder renamed to a security copy is not gone: it still lies at this level and keeps
        // the parent from counting as empty.
        if (!gone) ++dirsLeft;
        subOk = subOk && ok;
    }
    if (Broken()) return false;

    // Starts from the full listing, and only files that left the folder are taken off. Files that
    // are skipped, kept or renamed in place therefore protect the folder from removal.
    int filesLeft = static_cast<int>(names.size());
    // Files are looked at only after the subfolders all went well, and below the top only in a
    // selected folder.
    if (subOk && (level.Top || level.Selected)) {
        Log(lmVerbose, kLogIndent + SafeFormat(Tr("Scan for files in \"%s\""), level.DstDir));
        if (env_.Observer) env_.Observer->Prompt(ssDir, Tr("is being synchronized"), level.DstDir, 0);
        for (const QString& n : names) {
            if (Broken()) return false;
            bool gone = false;
            ExamineFtpFile(level, src, n, files.value(n), files, deleted, examined, gone);
            if (gone) --filesLeft;
        }
    }
    if (Broken()) return false;

    // A folder the synchronisation emptied has nothing left to keep.
    if (!level.Top && subOk && dirsLeft == 0 && filesLeft == 0) {
        // The counters rest on a listing taken before the changes, so the server is asked once
        // more and the folder goes only if it now shows neither folders nor files. A folder that
        // was empty from the start meets the same test.
        QStringList nowDirs;
        QHash<QString, TFtpTargetEntry> nowFiles;
        if (target_.ListDirAt(rel, nowDirs, nowFiles, error) && nowDirs.isEmpty() && nowFiles.isEmpty()) {
            if (target_.RemoveDirAt(rel, error)) {
                if (removed) *removed = true;
                Log(lmVerbose, kLogIndent + SafeFormat(Tr("Empty directory was deleted: \"%s\""), level.DstDir));
            } else {
                ServerFailed(SafeFormat(Tr("Error deleting directory: \"%s\""), level.DstDir), error);
            }
        } else if (target_.Lost()) {
            // The text can be empty because ServerFailed does not use it once the connection is
            // lost.
            ServerFailed(QString(), error);
        }
    }
    return subOk && !Broken();
}

// gone stays false unless the file has left this folder; the caller's count of remaining files
// depends on that.
bool TFtpDestinationSync::ExamineFtpFile(const TLevel& level, const TSourceFolder& src, const QString& name,
                                         const TFtpTargetEntry& entry, const QHash<QString, TFtpTargetEntry>& files,
                                         int& deleted, int& examined, bool& gone)
{
    // The program's own files and link files are never leftovers.
    if (level.Top && (name.compare(QLatin1String("$TimeStamp.qxu"), Qt::CaseInsensitive) == 0 ||
                      name.compare(QLatin1String("VssBackupDoc.xml"), Qt::CaseInsensitive) == 0))
        return true;
    // Link files are passed over at any depth, the two names above only at the top. Neither kind
    // counts as examined.
    if (ExtractExt(name).compare(QLatin1String("qxlink"), Qt::CaseInsensitive) == 0) return true;
    ++examined;
    const bool verbose = env_.Log->CurrentLogMode() >= lmVerbose;
    if (verbose) {
        Log(lmVerbose, kLogIndent + SafeFormat(Tr("File at FTP destination is being examined: \"%s\""),
                                       JoinPath(level.DstDir, name)));
        Log(lmVerbose, QLatin1String("        ") + SizeStr(entry.Size) + QLatin1Char(' ') +
                           DateTimeToStr(entry.Modified));
    }

    // Takes the name on the server back to the source's name, noting whether packing or encryption
    // was part of it. An empty srcName then means that the source has no such file.
    const TDerivedName derived = DeriveSourceName(name, *task_);
    const QString srcName = SourceNameFor(src, name, derived);
    // A copy of a kind the task no longer makes goes even when its source is
    // there: a plain file in an encrypted backup, an uncompressed one in a
    // compressed backup (unless its type is one copied plainly).
    QString ext;
    // Called for the extension it fills in; whether the type is selected does not matter here.
    IsExtSelected(derived.Name, *source_, &ext);
    const bool plain = !derived.Zip && !derived.Gz;
    // In an encrypting task a bare "a.txt" is a stray. In a compressing task a file neither zipped
    // nor gzipped is one, even if encrypted, unless its extension is in NoCompress, which is
    // searched in upper case.
    const bool stray = (state_.Encrypting && plain && !derived.Enc) ||
                       (task_->Compress && plain && !state_.NoCompress.contains(ext.toUpper()));
    const bool remove = SyncRemovesFile(*task_, *source_, stray, srcName.isEmpty(),
                                        SyncSelects(level, derived, srcName), level.Top, level.Force);
    bool ok = true;
    if (!remove) {
        LogExistingSource(level, srcName, verbose);
    } else {
        ok = RemoveFtpFile(level, src, name, entry, derived, files, deleted, gone);
    }
    Progress(examined);
    return ok;
}

// Either renames the file to a security copy (SyncFiles) or deletes it. Both count in deleted, but
// gone becomes true only if the file is no longer in this folder. A true result can also mean that
// the file was left as it was.
bool TFtpDestinationSync::RemoveFtpFile(const TLevel& level, const TSourceFolder& src, const QString& name,
                                        const TFtpTargetEntry& entry, const TDerivedName& derived,
                                        const QHash<QString, TFtpTargetEntry>& files, int& deleted, bool& gone)
{
    const QString rel = ServerRel(level);
    const QString path = JoinPath(level.DstDir, name);
    QString error;
    if (task_->SyncFiles) {
        const TSecSettings& ss = task_->SyncSec;
        // A synchronisation security copy already: it stays as it is.
        if (ss.DirMode == sdNone &&
            !HasNoSyncSuffix(name, ss.FileSuffix, derived.Zip, derived.Gz, derived.Enc, env_.Defaults))
            return true;
        // The suffix goes on the source's name and the type ending follows it, so the copy still
        // ends like the file it was made from.
        const QString newName = AddSyncSuffix(derived.Name, ss.FileSuffix, DateTimeToFileTime(entry.Modified),
                                              env_.Now()) +
                                derived.TypeExt;
        QString targetName = newName;
        QString targetRel = JoinRel(rel, newName);
        bool targetExists = false;
        if (ss.DirMode == sdNone) {
            // Must come before the target is cleared: the listing contains the file's own name, so
            // it would count as an existing target and be deleted.
            if (newName == name) return true;
            targetExists = files.contains(newName);
            // Tested before anything is deleted, since the name may be held by the backup of a
            // file that still exists at the source.
            if (src.Files.contains(newName)) {
                FailedText(SafeFormat(Tr("Error renaming %s: \"%s\" to \"%s\""), Tr("File"), path,
                                      JoinPath(level.DstDir, newName)),
                           Tr("The name belongs to the copy of a source file"));
                return false;
            }
        } else {
            // On a server the security folder is always beside the copy.
            const QString folder = ss.DirPrefix + env_.Defaults.SyncSuffix;
            const QString folderRel = JoinRel(rel, folder);
            QStringList dirs;
            QHash<QString, TFtpTargetEntry> inside;
            // The folder is made first so that it can be listed; the listing tells whether the
            // copy's name is already taken.
            if (!target_.MakeDirAt(folderRel, error) || !target_.ListDirAt(folderRel, dirs, inside, error))
                return ServerFailed(SafeFormat(Tr("Could not create directory: \"%s\""),
                                               JoinPath(level.DstDir, folder)),
                                    error);
            targetExists = inside.contains(newName);
            // The rename wants the target as seen from the file's folder, the deletion wants it
            // from the base. With rel "Data" and folder "S", a file "a" is "S/a" for the one and
            // "Data/S/a" for the other.
            targetName = folder + QLatin1Char('/') + newName;
            targetRel = JoinRel(folderRel, newName);
        }
        const QString shownTarget = JoinPath(level.DstDir, targetName);
        // Cleared beforehand because FTP servers differ in whether a rename replaces an existing
        // file. If the deletion fails, the leftover keeps its name.
        if (targetExists && !target_.DeleteFileAt(targetRel, error))
            return ServerFailed(SafeFormat(Tr("Error deleting file: \"%s\""), shownTarget), error);
        if (!target_.RenameAt(rel, name, targetName, error))
            return ServerFailed(SafeFormat(Tr("Error renaming %s: \"%s\" to \"%s\""), Tr("File"), path, shownTarget),
                                error);
        ++deleted;
        // A copy renamed in place still occupies the folder; one moved to the security folder does
        // not.
        gone = ss.DirMode != sdNone;
        Log(lmLong, LogIndent(env_.Log->CurrentLogMode()) +
                        SafeFormat(Tr("%s was renamed: \"%s\" to \"%s\""), Tr("File"), path, shownTarget));
        return true;
    }
    if (!target_.DeleteFileAt(JoinRel(rel, name), error))
        return ServerFailed(SafeFormat(Tr("Error deleting file: \"%s\""), path), error);
    ++deleted;
    gone = true;
    LogDeleted(Tr("File was deleted: \"%s\""), path);
    return true;
}

// With SyncFiles the folder is renamed as a whole, otherwise its tree is deleted. gone is set only
// by the deletion, and folders kept for their security copies return true.
bool TFtpDestinationSync::RemoveFtpDir(const TLevel& level, const TSourceFolder& src, const QString& name,
                                       const QStringList& dirs, int& deleted, int& examined, bool& gone)
{
    const QString rel = JoinRel(ServerRel(level), name);
    const QString path = JoinPath(level.DstDir, name);
    const QString keptText = SafeFormat(Tr("Directory \"%s\" contains security copies and was not deleted"), path);
    QString error;
    if (task_->SyncFiles) {
        // Renaming spares both kinds of security folder, while the deletion further down spares
        // only those of the backup.
        if (IsSyncSecurityFolderName(name) || IsBakSecurityFolderName(name)) {
            Log(lmVerbose, kLogIndent + keptText);
            return true;
        }
        const TSecSettings& ss = task_->SyncSec;
        const QString newName = ss.DirPrefix + name + ExpandSyncDirSuffixNow(ss.DirSuffix, env_.Now());
        // Needed before the search in dirs: the folder would find itself there and be deleted as
        // its own older copy.
        if (newName == name) return true;
        const QString shownTarget = JoinPath(level.DstDir, newName);
        const QString renameText = SafeFormat(Tr("Error renaming %s: \"%s\" to \"%s\""), Tr("Directory"), path,
                                              shownTarget);
        if (src.Dirs.contains(newName)) {
            FailedText(renameText, Tr("The name belongs to the copy of a source folder"));
            return false;
        }
        if (dirs.contains(newName)) {
            // An older copy of the same name is replaced.
            int old = 0;
            // The files of the replaced copy go into old only, not into the run's count of deleted
            // files.
            if (!target_.DeleteTreeAt(JoinRel(ServerRel(level), newName), false, old, error))
                return ServerFailed(SafeFormat(Tr("Error deleting directory: \"%s\""), shownTarget), error);
        }
        int files = 0;
        // Counted before the rename, while rel still names the folder. If the count fails, the
        // folder is not renamed.
        if (!CountServerFiles(rel, files)) return false;
        if (!target_.RenameAt(ServerRel(level), name, newName, error)) return ServerFailed(renameText, error);
        deleted += files;
        examined += files;
        LogDirRenamed(path, shownTarget, files);
        return true;
    }
    if (IsBakSecurityFolderName(name)) {
        Log(lmVerbose, kLogIndent + keptText);
        return true;
    }
    int count = 0;
    const bool ok = target_.DeleteTreeAt(rel, false, count, error);
    // Added before the result is checked, so that files deleted before a failure are counted too.
    deleted += count;
    examined += count;
    if (!ok) return ServerFailed(SafeFormat(Tr("Error deleting directory: \"%s\""), path), error);
    gone = true;
    LogDeleted(Tr("Directory was deleted: \"%s\""), path, count);
    return true;
}


// --- the run's steps around the backup of a source -----------------------------------

void TBackupRun::FtpSourceBefore(int index, const QString& sourceDir, const QString& destRel)
{
    // With ClearDest neither synchronisation step runs, here or in FtpSourceAfter. The result of
    // the clearing is not used: only a stop or a broken status keeps the source from going on.
    if (task_.ClearDest) ClearFtpDestFolder(index, destRel);
    if (Stopped() || buStatus_ == bsBroken) return;
    if (syncApplies_ && !task_.ClearDest && task_.SyncBefore) SyncFtpStep(index, sourceDir, destRel);
    if (syncApplies_ && !task_.ClearDest) LogMail(lmShort, QLatin1String("  ->  ") + Tr("Data backup"));
}

void TBackupRun::FtpSourceAfter(int index, const QString& sourceDir, const QString& destRel)
{
    // Only after a backup with status bsOK, so that one that broke off does not go on to remove
    // files from the server.
    if (syncApplies_ && buStatus_ == bsOK && !task_.SyncBefore && !task_.ClearDest && !Stopped())
        SyncFtpStep(index, sourceDir, destRel);
    // Noted whatever the status, because files may have been written all the same. It must come
    // after this source's own clearing, which would otherwise find its folder in the list and skip
    // it.
    processedDestFolders_ << JoinPath(ftp_->BaseDir(), destRel);
    // An empty destRel stands for the base folder itself, which is not searched for empty folders.
    if (!task_.EmptyDirs || destRel.isEmpty() || buStatus_ != bsOK || Stopped()) return;
    observer_->Prompt(ssDir, Tr("Deleting empty directories"), JoinPath(ftp_->BaseDir(), destRel), 0);
    Log(lmLong, QLatin1String("   => ") + Tr("Deleting empty directories"));
    int count = 0;
    QString error;
    // The callback lets a stop or cancel end the search early. Of the failures only a lost
    // connection is acted on, and the count reached is logged in either case.
    if (!ftp_->DeleteEmptyDirsAt(destRel, count, [this] { return Stopped() || control_->CancelStatus() != bsOK; },
                                 error) &&
        ftp_->Lost())
        FtpConnectionLost(error);
    Log(lmVerbose, QLatin1String("      ") + FormatCountText(Tr("No directory deleted"), Tr("1 directory deleted"),
                                                            Tr("%u directories deleted"), count, true));
}

// Checks that both sides can be reached before anything is compared. Failures set syncError_,
// except a connection lost on entering the folder, which goes to FtpConnectionLost alone.
void TBackupRun::SyncFtpStep(int index, const QString& sourceDir, const QString& destRel)
{
    // Nothing is synchronised against a source volume that is not there:
    // its mount point would look like an empty folder.
    if (!IsPathVolumeMounted(sourceDir, QString(), nullptr, destEnv_.Volumes())) {
        Error(QStringLiteral("S"),
              Tr("Synchronize") + QLatin1String(" - ") + SafeFormat(DirErrorText(15), sourceDir), 15);
        ++c_.ErrorCount;
        syncError_ = true;
        return;
    }
    // Made where missing, as before the copies: a first run has nothing
    // there yet.
    QString error;
    if (!ftp_->EnterDir(destRel, error)) {
        if (ftp_->Lost()) {
            FtpConnectionLost(error);
            return;
        }
        ErrorText(QStringLiteral("S"),
                  Tr("Error changing to subdirectory on FTP server: ") + JoinPath(ftp_->BaseDir(), destRel), error);
        ++c_.ErrorCount;
        syncError_ = true;
        return;
    }
    // A new object for each source, so Examined() below speaks for this source only.
    TFtpDestinationSync sync(SyncEnv(), *ftp_, [this](const QString& error) { FtpConnectionLost(error); });
    int deleted = 0;
    if (!sync.SyncFtpSource(task_, index, sourceDir, destRel, deleted)) syncError_ = true;
    // Added even after a failure, as files may already have been removed by then.
    c_.SyncDeleted += deleted;
    NoteSyncCount(index, sync.Examined());
}

// Returns true also when there was nothing to clear or the day's earlier backup is kept, and false
// for an overlap or a failed deletion.
bool TBackupRun::ClearFtpDestFolder(int index, const QString& destRel)
{
    const QString folder = JoinPath(ftp_->BaseDir(), destRel);
    // Sources sharing one destination folder: it was cleared before the
    // first of them wrote into it, and now holds their new backup.
    for (const QString& done : processedDestFolders_)
        if (done == folder) return true;
    for (int i = 0; i < index; ++i) {
        const QString& earlier = task_.Sources[static_cast<size_t>(i)].SPath;
        const QString& self = task_.Sources[static_cast<size_t>(index)].SPath;
        bool overlap = IsInDir(earlier, self) || SameDir(earlier, self);
        // The added slash limits the match to whole folder names: with "/b/Data" done, "/b/Data/x"
        // overlaps but "/b/Data2" does not. Both directions count, since clearing a parent would
        // take the earlier source's files along.
        for (const QString& done : processedDestFolders_)
            overlap = overlap || done.startsWith(folder + QLatin1Char('/')) || folder.startsWith(done + QLatin1Char('/'));
        if (overlap) {
            const QString text = SafeFormat(Tr("Overlapping directory was not deleted: \"%s\""), folder);
            mail_->AddToMail(QLatin1String("   *** ") + text);
            Error(QStringLiteral("B"), text, 0);
            ++c_.ErrorCount;
            return false;
        }
    }
    // Whole days are compared. A start at 45000.8 and a last backup at 45000.3 both give 45000, so
    // the folder is kept; a last backup at 44999.9 gives 44999 and it is cleared. Without a time
    // stamp the value is 0, which also clears.
    if (task_.UseArch && std::floor(startTime_) <= std::floor(lastTsTime_)) return true;
    observer_->Prompt(ssDir, Tr("is being deleted"), folder, 0);
    int files = 0;
    QString error;
    // The folder is entered (made where missing) first, so that a folder
    // that is not there yet is an empty one, not a failure.
    const bool ok = ftp_->EnterDir(destRel, error) && ftp_->DeleteTreeAt(destRel, true, files, error);
    // Added before ok is looked at, so a partial deletion counts. The status line shows the run's
    // total, the log line below only this folder's files.
    c_.ClearedFiles += files;
    observer_->StatusLine(2, FormatCountText(Tr("No files deleted"), Tr("1 file deleted"), Tr("%u files deleted"),
                                             c_.ClearedFiles, true));
    if (ok) {
        // A folder that was new or already empty is cleared without a line in the log or mail.
        if (files > 0) {
            const QString text =
                QLatin1String("  ->  ") + SafeFormat(Tr("Contents of directory was deleted: \"%s\""), folder);
            mail_->AddToMail(text);
            Log(lmShort, text + QLatin1String(" (") + FileCountText(files) + QLatin1Char(')'));
        }
    } else if (ftp_->Lost()) {
        FtpConnectionLost(error);
        return false;
    } else {
        const QString text = SafeFormat(Tr("Error deleting contents of directory: \"%s\""), folder);
        mail_->AddToMail(QLatin1String("   *** ") + text);
        ErrorText(QStringLiteral("B"), text, error);
        ++c_.ErrorCount;
    }
    // Made again whatever happened: the copies go there next.
    if (!ftp_->EnterDir(destRel, error) && ftp_->Lost()) FtpConnectionLost(error);
    // Speaks for the deletion alone; entering the folder again does not change it.
    return ok;
}

}  // namespace corvasta
