// The source loop of a run: each selected source folder made available,
// logged, given its destination folder, cleared when the task asks, handed
// to the directory engine, and its destination folder tidied.
#include "run/backup_run_impl.h"

#include "engine/copy_error_msg.h"
#include "foundation/display_texts.h"
#include "foundation/drive_info.h"
#include "foundation/file_attributes.h"
#include "foundation/links_and_folders.h"
#include "foundation/long_path.h"
#include "foundation/path_names.h"
#include "foundation/safe_format.h"
#include "foundation/string_utils.h"
#include "foundation/system_errors.h"
#include "platform/translation.h"
#include "run/zip_destination.h"
#include "task/dir_filters.h"
#include "task/source_selection_text.h"

#include <cmath>

namespace corvasta {

namespace {

// Whether two folders overlap: one is the other or lies inside it.
bool FoldersOverlap(const QString& a, const QString& b)
{
    // Symmetric on purpose: ClearDestFolder must refuse both a folder inside an earlier
    // destination and one that contains it.
    return SameDir(a, b) || IsInDir(a, b) || IsInDir(b, a);
}

// The medium of a source found by its label is not there.
QString VolumeMissingText(const TExtensionList& src)
{
    // The break between the two sentences suits a dialog; CheckSource turns it into a blank before
    // the text goes to the log.
    return SafeFormat(Tr("Volume %s not found!\r\nPlease insert medium!"),
                      QLatin1Char('"') + src.VName + QLatin1String("\" (") + src.SPath + QLatin1Char(')'));
}

}  // namespace

// Returns 0 when the source can be reached, otherwise an error code. Two codes carry an answer
// rather than a fault: 1223 (cancelled) makes CheckSource stop the run, 1246 (skipped) keeps it
// from showing a second dialog. On failure the output values may be only partly filled: relPath
// can still be empty although the source is a subfolder.
int TBackupRun::CheckSourceDir(const TExtensionList& src, bool prompt, QString& sourceDir, QString& drive,
                               QString& relPath)
{
    sourceDir = AddPathDelimiter(src.SPath);
    relPath.clear();
    drive.clear();
    if (sourceDir.isEmpty()) return ERROR_PATH_NOT_FOUND;
    VolumeResolver volumes = destEnv_.Volumes();
    if (!src.VName.isEmpty() && !task_.NoVolumeCheck) {
        // A removable source is found by its label wherever it is mounted.
        QString root = FindDriveByLabel(src.VName, volumes);
        // Left only by finding the label or by a return. The volumes are read anew after each
        // prompt, since a medium inserted meanwhile does not show in the resolver fetched before
        // it.
        while (root.isEmpty()) {
            if (!prompt || task_.SkipUnavailDir) return 15;
            const TVolumeAnswer answer = interaction_->InsertVolume(VolumeMissingText(src));
            if (answer == TVolumeAnswer::Skip) return 1246;
            if (answer == TVolumeAnswer::Cancel) return 1223;
            volumes = destEnv_.Volumes();
            root = FindDriveByLabel(src.VName, volumes);
        }
        // The part below the volume comes from the recorded path, the root from where the label
        // was found. With rel "docs" and root "/mnt/usb", sourceDir becomes "/mnt/usb/docs/",
        // whatever mount point the task recorded.
        const QString rel = PathBelowLabelledVolume(src.SPath, src.VName, volumes);
        sourceDir = AddPathDelimiter(JoinPath(root, rel));
        // The two layouts that build the destination from the drive get the label instead of the
        // mount point, so the backup lands in the same folder wherever the medium is mounted.
        drive = (task_.DestMode == dmDrives || task_.DestMode == dmZipDir) ? src.VName : root;
        relPath = rel;
    } else {
        int kind = ClassifyPathDrive(src.SPath, volumes);
        // A successful reconnection can change the classification, so both the resolver and the
        // kind are fetched again before the checks below use them.
        if (kind == 0 && destEnv_.Shares && destEnv_.Shares->CanReconnectPath(src.SPath)) {
            volumes = destEnv_.Volumes();
            kind = ClassifyPathDrive(src.SPath, volumes);
        }
        if (kind == 0) return 15;
        // Files are read through the local path of the share, while drive and relPath are still
        // derived from the recorded path further down. The connection may ask the person only if
        // prompts are allowed and the task does not skip unavailable folders.
        if (kind == 4) {
            if (!destEnv_.Shares) return ERROR_BAD_NETPATH;
            // The task's account serves its shares, sources as well as the
            // destination.
            const int err = destEnv_.Shares->ConnectToShareEx(src.SPath, CurrentUser, task_.UserAccount.Username,
                                                              task_.UserAccount.Password, true,
                                                              prompt && !task_.SkipUnavailDir);
            if (err != 0) return err;
            sourceDir = AddPathDelimiter(destEnv_.Shares->LocalPath(src.SPath));
        } else if (kind == 3) {
            // The label itself is not used: being able to read it is the test that a medium is
            // present.
            QString label;
            if (!GetVolumeLabel(src.SPath, label, volumes)) return 15;
        }
        const TPathDrive d = GetPathDrive(src.SPath, volumes);
        drive = d.Drive;
        relPath = d.Rel;
    }
    // A source whose volume is missing is an empty folder on the file system
    // above it: not available, never an empty source.
    if (!IsPathVolumeMounted(sourceDir, QString(), nullptr, volumes)) return 15;
    return 0;
}

QString TBackupRun::SourceDestFolder(const QString& drive, const QString& relPath) const
{
    // The qualified name is needed: inside the class the plain name finds the member functions
    // first and hides the free function.
    return corvasta::SourceDestFolder(task_.DestMode, baseDir_, task_.DriveId, drive, relPath, task_.ChangeNames);
}

// Empties a destination folder before its source is written. True means it was cleared or there
// was nothing to do; false means it was refused or failed, which has then been logged and counted.
// The test for an identical folder must stay ahead of the overlap test, because FoldersOverlap is
// also true for equal folders and would report a shared destination as an error.
bool TBackupRun::ClearDestFolder(int index, const QString& folder)
{
    // Sources that share one destination folder (one folder for all of
    // them): it was cleared before the first of them wrote into it, and now
    // holds their new backup.
    for (const QString& done : processedDestFolders_)
        if (SameDir(done, folder)) return true;
    // Never a folder that holds or lies in the backup of another source of
    // this run, nor one the source list overlaps.
    for (int i = 0; i < index; ++i) {
        // Only sources listed before this one are compared, whether selected or not: for index 2
        // these are entries 0 and 1.
        const TExtensionList& other = task_.Sources[static_cast<size_t>(i)];
        if (IsInDir(other.SPath, task_.Sources[static_cast<size_t>(index)].SPath) ||
            SameDir(other.SPath, task_.Sources[static_cast<size_t>(index)].SPath)) {
            mail_->AddToMail(QLatin1String("   *** ") + SafeFormat(Tr("Overlapping directory was not deleted: \"%s\""), folder));
            Error(QStringLiteral("B"), SafeFormat(Tr("Overlapping directory was not deleted: \"%s\""), folder), 0);
            ++c_.ErrorCount;
            return false;
        }
    }
    // Equal folders have already returned above, so a hit here means nesting. With "/b/x" already
    // written, clearing "/b" would delete the new backup in it; with "/b" written, clearing "/b/x"
    // would delete a part of it.
    for (const QString& done : processedDestFolders_) {
        if (FoldersOverlap(done, folder)) {
            mail_->AddToMail(QLatin1String("   *** ") + SafeFormat(Tr("Overlapping directory was not deleted: \"%s\""), folder));
            Error(QStringLiteral("B"), SafeFormat(Tr("Overlapping directory was not deleted: \"%s\""), folder), 0);
            ++c_.ErrorCount;
            return false;
        }
    }
    // Only the whole parts of the two times count. With lastTsTime_ at 45000.2, a run started at
    // 45000.9 leaves the folder as it is, while one started at 45001.1 goes on to clear it.
    if (task_.UseArch && std::floor(startTime_) <= std::floor(lastTsTime_)) return true;
    if (!XlDirectoryExists(folder)) return true;
    // Nothing is cleared on a volume that is not there.
    if (!IsPathVolumeMounted(folder, QString(), nullptr, destEnv_.Volumes())) {
        Error(QStringLiteral("B"), SafeFormat(Tr("Error deleting contents of directory: \"%s\""), folder), 15);
        ++c_.ErrorCount;
        return false;
    }
    observer_->Prompt(ssDir, Tr("is being deleted"), folder, 0);
    // Counted beforehand, as nothing is left to count afterwards. The number enters the total only
    // if the whole deletion succeeds.
    const int files = CountFiles(folder, true, QString());
    const TTreeDeletion done = DeleteDirectory(folder, false);
    const bool ok = done.Done();
    if (ok) {
        c_.ClearedFiles += files;
        // The status line shows the total of all folders cleared so far in the run; the log line
        // below gives the count of this folder alone.
        observer_->StatusLine(2, FormatCountText(Tr("No files deleted"), Tr("1 file deleted"), Tr("%u files deleted"),
                                                 c_.ClearedFiles, true));
        // A folder that held no files, perhaps just empty subfolders, is cleared without a line in
        // log or mail.
        if (files > 0) {
            const QString text = QLatin1String("  ->  ") +
                                 SafeFormat(Tr("Contents of directory was deleted: \"%s\""), folder);
            mail_->AddToMail(text);
            Log(lmShort, text + QLatin1String(" (") + FileCountText(files) + QLatin1Char(')'));
        }
    } else {
        const QString text = SafeFormat(Tr("Error deleting contents of directory: \"%s\""), folder);
        mail_->AddToMail(QLatin1String("   *** ") + text + QStringLiteral(" (") + done.FirstFailure + QLatin1Char(')'));
        ErrorText(QStringLiteral("B"), text, done.FirstFailure);
        ++c_.ErrorCount;
    }
    return ok;
}

// Turns the code from CheckSourceDir into what the loop does next: skip an unselected source, stop
// the run, pass over a missing source, or go on. Only a missing source sets the exit code and
// counts as an error.
TBackupRun::TSourceCheck TBackupRun::CheckSource(int i, QString& sourceDir, QString& drive, QString& relPath)
{
    TExtensionList& src = task_.Sources[static_cast<size_t>(i)];
    if (!src.Selected) {
        Log(lmLong, QLatin1String("  ") + OrdinalText(i + 1) + Tr("Directory") + QLatin1String(": ") +
                        SafeFormat(Tr("Not selected: \"%s\""), src.SPath));
        return scSkip;
    }
    // The two LockStatus calls are a pair around the check, which may wait for a person. Keep the
    // second one ahead of every return, including the one for a cancelled prompt.
    observer_->LockStatus(1);
    const int check = CheckSourceDir(src, mediumPrompts_, sourceDir, drive, relPath);
    observer_->LockStatus(0);
    // Leaves before the availability is stored: a cancelled prompt says nothing about the source,
    // so its earlier state stays.
    if (check == 1223) return scStop;
    int code = check;
    if (code == 0) {
        SysError err = ERROR_SUCCESS;
        // A reachable volume does not mean the folder can be opened. If access fails without a
        // system error, a code is put in its place, because 0 would let the source pass as ready.
        if (!XlCanAccessDir(sourceDir, err)) code = static_cast<int>(err != ERROR_SUCCESS ? err : static_cast<SysError>(ERROR_PATH_NOT_FOUND));
    }
    // The availability goes to three places that must agree: the task in memory, the outcome of
    // the run and the observer.
    src.IsAvailable = code == 0;
    out_.Sources[static_cast<size_t>(i)].IsAvailable = src.IsAvailable;
    observer_->SourceAvailability(i, src.IsAvailable);
    if (code == 0) return scReady;
    const QString text = SafeFormat(DirErrorText(code), src.SPath);
    SetExitCode(3);
    // "Not found" is its own cause; any other failure says what the system
    // refused, which the person cannot learn from the folder's name alone.
    const bool causeShown = code == 2 || code == 3;
    // Someone who has just chosen to skip the medium is not told again in a dialog. The failure is
    // still logged, mailed and counted below.
    if (errorPrompts_ && check != 1246 && !task_.SkipUnavailDir)
        interaction_->ShowError(causeShown ? text
                                           : text + QLatin1String("\r\n") +
                                                 SystemErrorMessage(static_cast<SysError>(code)));
    mail_->AddToMail(QLatin1String("  *** ") + text);
    Error(QStringLiteral("B"), text, static_cast<SysError>(code));
    // Without anyone to ask, the log says which medium was missing.
    if (code == 15 && !src.VName.isEmpty() && !task_.NoVolumeCheck &&
        FindDriveByLabel(src.VName, destEnv_.Volumes()).isEmpty())
        LogMail(lmShort, QLatin1String("  *** ") +
                             VolumeMissingText(src).replace(QLatin1String("\r\n"), QLatin1String(" ")));
    ++c_.ErrorCount;
    return scMissing;
}

void TBackupRun::LogSourceLines(int ordinal, const TExtensionList& src, const QString& sourceDir,
                                const QString& relPath)
{
    // Times stay off for the whole heading of a source until LogDestLine turns them on again, so
    // that call has to come after this one.
    log_.LogTime = false;
    if (log_.CurrentLogMode() >= lmVerbose) Log(lmShort, QString());
    Log(lmShort, QLatin1String("  ") + OrdinalText(ordinal) + Tr("Directory") + QLatin1String(": "));
    // A source with a label is shown by label first, then by the folder in use: label "Photos",
    // relPath "2024" and sourceDir "/mnt/usb/2024/" give ":Photos:/2024 (/mnt/usb/2024/)".
    QString shown = src.SPath;
    if (!src.VName.isEmpty())
        shown = QLatin1Char(':') + src.VName + QLatin1String(":/") + relPath + QLatin1String(" (") + sourceDir +
                QLatin1Char(')');
    mail_->AddToMail(QLatin1String("  ") + Tr("Source: ") + shown);
    Log(lmShort, QLatin1String("    ") + Tr("Source: ") + shown);
    // Where the files of this source are read from, when not from the
    // live folder.
    if (const QString read = ReadName(sourceDir); read != sourceDir)
        Log(lmShort, MakeBlanks((QLatin1String("  ") + Tr("Source: ")).size() + 2) + QLatin1Char('(') + read +
                         QLatin1Char(')'));
    Log(lmLong, QLatin1String("    ") + SafeFormat(Tr("Filter: %s"), GetDirSelectionText(src)));
}

void TBackupRun::LogDestLine(const QString& shownDest)
{
    mail_->AddToMail(QLatin1String("  ") + Tr("Dest.: ") + shownDest);
    Log(lmShort, QLatin1String("    ") + Tr("Dest.: ") + shownDest);
    // The work on the source's files follows: each line says when.
    log_.LogTime = true;
}

// Takes the sources in list order, one complete cycle each. A problem with one source or its
// destination folder leads to the next source; a cancelled prompt, an archive that cannot be
// begun, a stop or a status other than bsOK ends the loop. The members set for the current source
// (sourceType_, dstIgnore_, curDir_, curSrcRoot_) are renewed in each cycle before the engine
// starts.
void TBackupRun::ProcessSources()
{
    const int n = static_cast<int>(task_.Sources.size());
    int ordinal = 0;
    for (int i = 0; i < n && !Stopped(); ++i) {
        TExtensionList& src = task_.Sources[static_cast<size_t>(i)];
        QString sourceDir, drive, relPath;
        const TSourceCheck check = CheckSource(i, sourceDir, drive, relPath);
        if (check == scSkip) continue;
        if (check == scStop) break;
        // Numbers the selected sources only, missing ones included. If the second of three is not
        // selected, the third is logged as number 2 although its index is also 2 and its list
        // position 3.
        ++ordinal;
        if (check == scMissing) {
            // The check may have failed before relPath was known; it is then derived from the
            // recorded path.
            if (zip_) zip_->SourceUnavailable(relPath.isEmpty() ? GetPathDrive(src.SPath, destEnv_.Volumes()).Rel : relPath);
            continue;
        }
        // A medium found by its label elsewhere than recorded: its tagged
        // subfolders must be looked for there.
        if (!SameDir(sourceDir, src.SPath)) MoveSourceFolder(src, sourceDir);

        const VolumeResolver volumes = destEnv_.Volumes();
        // Kept in a member because TidyDestFolder consults it again when it decides on copying
        // permissions.
        sourceType_ = GetFileSystem(sourceDir, volumes);
        dstIgnore_ = task_.IgnoreDst;
        // Values 0 and 1 pass unchanged; from 2 up the value is decided per source. Different file
        // systems with a FAT type on either side give 3, every other pair gives 2. Plain FAT to
        // extended FAT also gives 3, as the two types differ.
        if (dstIgnore_ >= 2) {
            const bool fat = [](TFileSystem f) { return f == fsFat || f == fsExtFat; }(sourceType_) ||
                             targetType_ == fsFat || targetType_ == fsExtFat;
            dstIgnore_ = (sourceType_ != targetType_ && fat) ? 3 : 2;
        }

        LogSourceLines(ordinal, src, sourceDir, relPath);
        if (task_.CopyPermissions && (sourceType_ == fsFat || sourceType_ == fsExtFat))
            Log(lmLong, QLatin1String("  *** ") +
                            SafeFormat(Tr("The file system at the %s does not support file permissions!"), Tr("source")));

        // Layouts 4 and 5 write into an archive in the destination itself.
        const bool archivePerSource = zip_ && zip_->SourceArchives();
        // With an archive per source this stays the base folder, and the steps below that need a
        // destination folder work on that.
        QString destFolder = baseDir_;
        if (archivePerSource) {
            if (!zip_->BeginSource(sourceDir, drive, relPath)) break;
        } else {
            destFolder = SourceDestFolder(drive, relPath);
            observer_->Destination(baseDir_ + cycleText_);
            LogDestLine(ShownDestPath(destFolder));
        }

        // Nothing is cleared, synchronised or written through a link planted
        // above the source's folder in the destination.
        if (!DestFolderSafe(destFolder)) {
            ++c_.ErrorCount;
            continue;
        }
        // The result does not hold up the backup: if clearing was refused or failed, the source is
        // still written into the folder with its old contents.
        if (task_.ClearDest && !zip_) ClearDestFolder(i, destFolder);

        // The source folder's attributes and times for its copy.
        TFileTimestamps dirTimes;
        // Read before the engine works on the source and applied to the copy by TidyDestFolder at
        // the end. A volume's root has an empty relPath; nothing is read for it and the plain
        // directory attribute is used.
        uint32_t dirAttr = faDirectory;
        if (!relPath.isEmpty()) {
            const int a = XlFileGetAttr(sourceDir, true);
            if (a >= 0) dirAttr = static_cast<uint32_t>(a);
            dirTimes = XlGetDirTimestamps(sourceDir, true);
        }
        if (Stopped()) break;
        // In the layout with one folder for all sources, the folder belongs to no single source,
        // so none is passed along with it.
        if (!ForceDestDir(destFolder, QStringLiteral("B"), true, task_.DestMode == dmOneDir ? QString() : sourceDir)) {
            ++c_.ErrorCount;
            continue;
        }

        // ClearDest rules out both synchronisation steps, this one and the one after the backup.
        // SyncBefore picks which of the two runs.
        if (syncApplies_ && !task_.ClearDest && task_.SyncBefore) SyncStep(i, sourceDir, destFolder);
        if (syncApplies_ && !task_.ClearDest) LogMail(lmShort, QLatin1String("  ->  ") + Tr("Data backup"));

        // Taken after clearing and the early synchronisation, so their errors are in the run's
        // total but not in this source's status line.
        const TSourceMark mark = MarkSource();
        curDir_ = destFolder;
        destNamesValid_ = false;
        curSrcRoot_ = ExcludeTrailingPathDelimiter(sourceDir);
        TDirLevel top;
        top.SrcRoot = curSrcRoot_;
        top.DestRoot = destFolder;
        top.DirTimes = dirTimes;
        top.DirAttr = dirAttr;
        // The order matters: reading ahead starts before the engine runs, the reader goes once the
        // engine returns, and pending work is finished before EndSource takes the differences of
        // the counters.
        StartReadingAhead();
        BackupDirectory(top, src);
        reader_.reset();
        FinishPending();
        EndSource(i, mark);

        if (syncApplies_ && buStatus_ == bsOK && !task_.SyncBefore && !task_.ClearDest && !Stopped())
            SyncStep(i, sourceDir, destFolder);

        // Comes after the late synchronisation, because deleting entries in a folder changes its
        // modification time and would undo the time set here.
        if (!archivePerSource) TidyDestFolder(sourceDir, destFolder, relPath, dirTimes, dirAttr);

        // Bit 2 of DeleteDirs asks for the source folder itself to go. The relPath test keeps a
        // volume's root from being removed. With an archive per source the removal is handed to
        // zip_, and this must happen before its EndSource call.
        if (task_.DeleteFile && (task_.DeleteDirs & 2) && XlDirectoryExists(sourceDir) && !relPath.isEmpty() &&
            archivePerSource) {
            zip_->DeferRemoveDir(sourceDir, dirAttr);
        } else if (task_.DeleteFile && (task_.DeleteDirs & 2) && XlDirectoryExists(sourceDir) && !relPath.isEmpty()) {
            RemoveEmptiedSourceDir(sourceDir, dirAttr, QStringLiteral("      "));
        }
        if (archivePerSource) zip_->EndSource();
        // ClearDestFolder relies on this list to protect what the run has already written, so a
        // folder is entered even if the source ended with a bad status.
        processedDestFolders_ << destFolder;
        // The snapshot descriptor is placed by the drive of this source, and not at all while the
        // index is negative.
        lastSourceIndex_ = i;
        lastSourceDest_ = destFolder;
        curSrcRoot_.clear();
        if (buStatus_ != bsOK) break;
        if (task_.BakFiles) SecCopies().DeleteOldSecurityFolders(destFolder);
    }
}

// Remembers the run's totals at the start of a source; EndSource subtracts them to get the share
// of that source.
TBackupRun::TSourceMark TBackupRun::MarkSource() const
{
    return TSourceMark{c_.ProcessedFiles, c_.ProcessedBytes, c_.CopiedFiles, c_.ErrorCount};
}

void TBackupRun::EndSource(int index, const TSourceMark& mark)
{
    // A cancellation is taken over only while the status is still good, so an earlier cause such
    // as bsFull is not overwritten.
    if (buStatus_ == bsOK && control_->CancelStatus() != bsOK) buStatus_ = control_->CancelStatus();
    // What the task file is given after the run (its counters, and whether
    // the run moves its last backup on): one record for every kind of
    // destination, or a destination kind that skipped it would never count
    // as backed up.
    TSourceOutcome& so = out_.Sources[static_cast<size_t>(index)];
    if (buStatus_ == bsOK || buStatus_ == bsFull) {
        TExtensionList& src = task_.Sources[static_cast<size_t>(index)];
        // With 120 files processed at the mark and 150 now, the source is given 30. A full
        // destination still records its counts, but is not marked as processed below.
        so.ICount = c_.ProcessedFiles - mark.ProcessedFiles;
        so.IBytes = c_.ProcessedBytes - mark.ProcessedBytes;
        src.ICount = so.ICount;
        src.IBytes = so.IBytes;
    }
    // Errors on single files do not prevent this; only a status other than bsOK or a stop does.
    so.Processed = buStatus_ == bsOK && !Stopped();
    LogSourceStatus(mark.CopiedFiles, mark.ErrorCount);
}

void TBackupRun::LogSourceStatus(int copiedBefore, int errorsBefore)
{
    QString status = QLatin1String("      => ") + Tr("Status: ") +
                     FormatCountText(Tr("No files copied"), Tr("1 file copied"), Tr("%u files copied"),
                                     c_.CopiedFiles - copiedBefore, true);
    if (task_.Verify) status += Tr(" and verified");
    // The mail gets the line before the error count is appended, so that count appears only in the
    // log.
    mail_->AddToMail(status);
    if (c_.ErrorCount > errorsBefore)
        status += QLatin1String(" (") +
                  FormatCountText(QString(), Tr("1 error"), Tr("%u errors"), c_.ErrorCount - errorsBefore, true) +
                  QLatin1Char(')');
    Log(lmShort, status);
}

// The attributes serve the error text only. They were read before the backup, not at the time of
// the removal.
void TBackupRun::RemoveEmptiedSourceDir(const QString& dir, uint32_t attr, const QString& indent)
{
    // Only an empty folder goes: what a filter left in it stays, and says so.
    const SysError err = XlRemoveDir(dir);
    if (err == ERROR_SUCCESS)
        Log(lmVerbose, indent + SafeFormat(Tr("Empty directory was deleted: \"%s\""), dir));
    else
        Error(QStringLiteral("B"),
              SafeFormat(Tr("Error deleting directory: \"%s\""), dir) + QLatin1String(" (") +
                  FileAttrToStr(static_cast<int>(attr)) + QLatin1Char(')'),
              err);
}

void TBackupRun::SyncStep(int index, const QString& sourceDir, const QString& destFolder)
{
    // Nothing is synchronised against a volume that is not there: its
    // mount point would look like an empty folder.
    const VolumeResolver volumes = destEnv_.Volumes();
    // Both sides are tested: with the source's volume gone, its files would all seem deleted and
    // their copies would look superfluous.
    if (!IsPathVolumeMounted(sourceDir, QString(), nullptr, volumes) ||
        !IsPathVolumeMounted(destFolder, QString(), nullptr, volumes)) {
        Error(QStringLiteral("S"), Tr("Synchronize") + QLatin1String(" - ") + SafeFormat(DirErrorText(15), destFolder), 15);
        ++c_.ErrorCount;
        syncError_ = true;
        return;
    }
    // Deletions are added to the total even if the step fails, since some may have been made
    // before the failure.
    int deleted = 0;
    if (!sync_->SyncSource(task_, index, sourceDir, destFolder, deleted)) syncError_ = true;
    c_.SyncDeleted += deleted;
    NoteSyncCount(index, sync_->Examined());
}

void TBackupRun::NoteSyncCount(int index, int examined)
{
    // A negative number means there is no count, and the earlier one stays. Without this test the
    // cast would store -1 as 4294967295.
    if (examined < 0) return;
    task_.Sources[static_cast<size_t>(index)].SyncCount = static_cast<uint32_t>(examined);
    out_.Sources[static_cast<size_t>(index)].SyncCount = examined;
}

// Finishes a destination folder once its contents are settled. An empty one is removed if the task
// asks for it, together with parents that become empty; any other gets the attributes, mode, times
// and permissions of its source, as far as layout and options allow.
void TBackupRun::TidyDestFolder(const QString& sourceDir, const QString& destFolder, const QString& relPath,
                                const TFileTimestamps& times, uint32_t attr)
{
    if (IsRootDir(destFolder) || !XlDirectoryExists(destFolder)) return;
    if (XlIsEmptyDir(destFolder)) {
        if (!task_.EmptyDirs) return;
        QString dir = destFolder;
        // Climbs towards the base folder but never removes it. With base "/b" and folder "/b/x/y",
        // "y" goes first, then "x" if nothing else is in it, and the climb ends at "/b". A parent
        // that is not empty is the normal end and is not logged.
        while (!SameDir(dir, baseDir_) && !IsRootDir(dir) && !DeletionForbidden(dir, true)) {
            const SysError err = RemoveEmptyDestDir(dir);
            if (err == ERROR_DIR_NOT_EMPTY) break;
            if (err != ERROR_SUCCESS) {
                Log(lmVerbose, QLatin1String("      ") + SafeFormat(Tr("Error deleting directory: \"%s\""), dir) +
                                   QLatin1String(" (") + FileAttrToStr(XlFileGetAttr(dir, false)) + QLatin1Char(')'));
                Log(lmVerbose, QLatin1String("      => ") + SafeFormat(Tr("System error: %s"), SystemErrorMessage(err)));
                break;
            }
            Log(lmVerbose, QLatin1String("      ") + SafeFormat(Tr("Empty directory was deleted: \"%s\""), dir));
            dir = GetParentDir(ExcludeTrailingPathDelimiter(dir));
        }
        return;
    }
    if (!task_.CopyNoAttributes && task_.DestMode != dmOneDir)
        SetDestAttributes(destFolder, static_cast<int>(attr), false, QStringLiteral("B"));
    if (task_.DestMode != dmOneDir) KeepDestDirMode(destFolder, sourceDir);
    if (times.Valid) {
        const SysError err = XlSetDirTimestamps(destFolder, times, false, task_.CreationTime);
        if (err != ERROR_SUCCESS) {
            Error(QStringLiteral("B"), GetCopyErrorMsg(EngineCode(errWarning, errTimestamp)) + QLatin1String(": ") + destFolder,
                  err, lmWarning);
        } else {
            Log(lmVerbose, QLatin1String("      ") + SafeFormat(Tr("Set timestamp: \"%s\" => %s"), destFolder,
                                                                 FileTimeToStr(times.LastWriteTime)));
            // Only these layouts repeat the source's parent folders in the destination, so only
            // there do the two chains of parents match.
            if (task_.DestMode == dmDrives || task_.DestMode == dmOrigin || task_.DestMode == dmZipDir ||
                task_.DestMode == dmZipOrg) {
                // The parents of the copy get the times of the source's parents.
                QString s = GetParentDir(ExcludeTrailingPathDelimiter(sourceDir));
                QString d = GetParentDir(destFolder);
                QString rel = relPath;
                // For relPath "a/b/c" the first pass sets the times of "a/b", the second those of
                // "a"; then rel is "a", has no slash left, and the loop ends before the folder
                // that stands for the drive.
                while (!rel.isEmpty() && rel.contains(QLatin1Char('/')) && !IsRootDir(s) && !SameDir(d, baseDir_)) {
                    const TFileTimestamps t = XlGetDirTimestamps(s, true);
                    if (t.Valid) XlSetDirTimestamps(d, t, false, task_.CreationTime);
                    rel = GetParentDir(rel);
                    s = GetParentDir(s);
                    d = GetParentDir(d);
                }
            }
        }
    }
    // Skipped for FAT sources, which have no permissions to copy, and for a volume's root.
    if (task_.CopyPermissions && sourceType_ != fsFat && sourceType_ != fsExtFat && !relPath.isEmpty()) {
        const SysError err = XlCopyFilePermissions(sourceDir, destFolder);
        if (err != ERROR_SUCCESS)
            Error(QStringLiteral("B"), GetCopyErrorMsg(EngineCode(errWarning, errPermissions)) + QLatin1String(": ") + destFolder,
                  err, lmWarning);
    }
}

}  // namespace corvasta
