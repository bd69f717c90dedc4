// The directory engine of a separate-files backup: the recursive walk of
// one source folder (subfolders first, then files) and the change test of
// each selected file; its copies in flight are in copies_in_flight.cpp.
#include "run/backup_run_impl.h"

#include "engine/copy_error_msg.h"
#include "engine/copy_formats.h"
#include "engine/deflate_pool.h"
#include "foundation/display_texts.h"
#include "foundation/drive_info.h"
#include "foundation/ext_file_stream.h"
#include "foundation/file_attributes.h"
#include "foundation/file_search.h"
#include "foundation/links_and_folders.h"
#include "foundation/lock_file.h"
#include "foundation/long_path.h"
#include "foundation/path_names.h"
#include "foundation/safe_format.h"
#include "foundation/string_utils.h"
#include "foundation/system_errors.h"
#include "platform/archive_bit.h"
#include "platform/posix_file.h"
#include "platform/trash.h"
#include "platform/translation.h"
#include "run/link_files.h"
#include "run/log_indent.h"
#include "run/selection_walk.h"
#include "run/zip_destination.h"

#include <QFile>

#include <algorithm>
#include <cmath>

namespace corvasta {

namespace {

// Folders read ahead of the walk (see TFolderReader): a few thousand
// entries held at most in a usual tree.
constexpr size_t FoldersReadAhead = 8;

bool FileSystemKeepsPermissions(TFileSystem fs)
{
    return fs != fsFat && fs != fsExtFat && fs != fsNotAvail;
}

bool CaseInsensitive(TFileSystem fs)
{
    return fs == fsFat || fs == fsExtFat;
}

// Whether the files' local times are looked at: a time period selects them
// (the run's own period, or else the source's), or an archive stores them.
bool NeedsLocalTimes(const TExtensionList& list, const TSelectionContext& ctx, bool archive)
{
    const TTimeMode mode = ctx.CmdTmPeriod.Mode == tmOff ? list.TmPeriod.Mode : ctx.CmdTmPeriod.Mode;
    return archive || mode != tmAll;
}

// The source folder a level of the walk reads, with a trailing delimiter.
QString LevelSrcDir(const TDirLevel& level)
{
    return AddPathDelimiter(level.SubDir.isEmpty() ? level.SrcRoot : JoinPath(level.SrcRoot, level.SubDir));
}

// The destination folder of a level of the walk.
QString LevelDestDir(const TDirLevel& level, TTextChange changeNames)
{
    return level.SubDir.isEmpty() ? level.DestRoot : JoinPath(level.DestRoot, ChangeTextCase(level.SubDir, changeNames));
}

// The level of a subfolder the walk enters from level.
TDirLevel ChildLevel(const TDirLevel& level, const QString& curSrcDir, const TSearchRec& sr)
{
    TDirLevel child;
    child.SrcRoot = level.SrcRoot;
    child.DestRoot = level.DestRoot;
    child.SubDir = level.SubDir.isEmpty() ? sr.Name : level.SubDir + QLatin1Char('/') + sr.Name;
    child.LastLink = level.LastLink;
    child.RealDir = JoinPath(level.RealDir.isEmpty() ? curSrcDir : level.RealDir, sr.Name);
    TimestampsFromFindData(child.DirTimes, sr.FindData);
    child.DirAttr = static_cast<uint32_t>(sr.Attr);
    child.Selected = level.Selected;
    return child;
}

// A name for the log that shows what cannot be shown as text.
QString ShownName(const TSearchRec& sr)
{
    return sr.NameError == ERROR_SUCCESS ? sr.Name : sr.Name + QLatin1String(" (?)");
}

}  // namespace

void TBackupRun::ShowTotalProgress()
{
    const int64_t total = totalSize_.load();
    if (total <= 0) return;
    const double done = req_.Ctx.Settings.ViewSettings.SizeProgress ? static_cast<double>(c_.ProcessedBytes)
                                                                    : static_cast<double>(c_.ProcessedFiles);
    const int pct = static_cast<int>(std::trunc(100.0 / static_cast<double>(total) * done));
    observer_->TrayProgress(sourceName_, pct);
    observer_->TotalProgress(pct);
}

void TBackupRun::WriteLinkFile(const QString& destPath, const QString& target, int linkType)
{
    const QString name = LinkFileName(destPath);
    if (!ForceDestDir(ExtractFileDir(name), QStringLiteral("B"), true)) return;
    const SysError err = WriteLinkFileData(name, target, linkType);
    if (err != ERROR_SUCCESS)
        Error(QStringLiteral("B"), GetCopyErrorMsg(EngineCode(errError, errCreate), name), err);
}

// --- the walk ---------------------------------------------------------------------

void TBackupRun::BackupDirectory(TDirLevel level, const TExtensionList& list)
{
    const QString curSrcDir = LevelSrcDir(level);
    const QString curDestDir = LevelDestDir(level, task_.ChangeNames);

    // Two source folders that meet in one destination folder (or a folder
    // meeting a file's copy): what the earlier one copies there is in place
    // before this one makes, compares or writes anything there.
    if (CopiesInFlightInto(curDestDir)) FinishPending();

    // Folder selection.
    const TWalkFolder folder = DecideFolder(list, curSrcDir, level.SubDir.isEmpty(), level.Selected);
    const bool entered = folder.Entered;
    level.Selected = folder.ParentSelected;

    // A folder made after the snapshot (the snapshot's own among them) is
    // not walked: nothing in it can be read through the snapshot.
    if (!level.SubDir.isEmpty() && MissingFromSnapshot(curSrcDir)) {
        Log(lmVerbose, kLogIndent + SafeFormat(Tr("Not selected: \"%s\""), curSrcDir));
        return;
    }

    bool isLink = false;
    if (!level.SubDir.isEmpty() && (level.DirAttr & faReparsePoint) &&
        !WalkFolderLink(level, list, curSrcDir, curDestDir, entered, isLink))
        return;
    if (!isLink) level.LastLink = curSrcDir;

    // Layouts 4 and 5 have no destination folders, only the archive.
    const bool archivePerSource = zip_ && zip_->SourceArchives();
    // A link planted where this folder's copies go: nothing is written
    // through it, here or below.
    if (!archivePerSource && !DestFolderSafe(curDestDir)) {
        ++c_.ErrorCount;
        return;
    }
    const bool filesOk = EnterFolder(level, list, curSrcDir, curDestDir, entered, archivePerSource);

    const bool readSubDirs = ReadsSubFolders(list, folder, isLink);
    // An archive per folder is made for the source folder itself also when
    // a subfolder selection leaves it no files.
    const bool ownFiles = TakesFolderFiles(list, level.SubDir.isEmpty());
    const bool readFiles = filesOk && (ownFiles || task_.DestMode >= dmZipDir);
    const TScanOptions scan = FolderScanOptions(list);
    TFolderListing listing;
    if ((readSubDirs || readFiles) && !ReadWalkedFolder(level, curSrcDir, scan, listing)) return;

    // B. Subfolders first.
    if (readSubDirs) BackupSubFolders(level, list, curSrcDir, listing.Dirs, scan);
    if (Stopped()) {
        ShowTotalProgress();
        return;
    }
    if (zip_) zip_->BeginFolderFiles();

    // Set while the folder's files are not all backed up with their marks
    // reset; a folder whose own files are left out is never backed up whole.
    const auto keptArchive = std::make_shared<bool>(true);

    // C. The folder's files.
    if (readFiles && (!zip_ || zip_->OpenFolderArchive(curSrcDir, curDestDir, level.SubDir))) {
        *keptArchive = !ownFiles;
        folderKeptArchive_ = keptArchive;
        BackupFolderFiles(level, list, curSrcDir, curDestDir, listing);
    }

    // D. End of the folder: its attributes and times, or its removal when
    // it was left empty, once every copy into it is in place. While copies
    // are in flight the walk goes on to the next folder meanwhile: a folder
    // with one changed file would otherwise hold the walk for that copy
    // alone. Ends still run in walk order (a folder's after its
    // subfolders'), each once the copies launched before it are accounted.
    const TWalkedFolder walked{level, curSrcDir, curDestDir, entered, isLink, archivePerSource, keptArchive};
    DeferFolderEnd([this, walked] { EndFolder(walked); });
    // Copies that go one at a time (their log lines stay with their folder)
    // and archives end the folder before the walk goes on.
    if ((zip_ || CopiesInFlightLimit() <= 1) && !Stopped()) FinishPending();
}

// Links: a symlink to a folder, or a volume mounted inside the source.
bool TBackupRun::WalkFolderLink(TDirLevel& level, const TExtensionList& list, const QString& curSrcDir,
                                const QString& curDestDir, bool entered, bool& isLink)
{
    QString target;
    int linkType = 0;
    isLink = CheckLink(ExcludeTrailingPathDelimiter(curSrcDir), static_cast<int>(level.DirAttr), target, linkType);
    if (!isLink || !entered) return true;
    const QString m =
        SafeFormat(linkType == 1 ? Tr("Symbolic link to a folder: \"%s\" => \"%s\"") : Tr("Symbolic link: \"%s\" => \"%s\""),
                   curSrcDir, target);
    const TLinkStep step = DecideFolderLink(task_.AllowJunctions, target, level.LastLink, level.RealDir);
    if (step == lsNotFollowed) {
        if (!task_.IgnoreJunctions && !target.isEmpty() && !zip_) {
            WriteLinkFile(curDestDir, target, linkType);
            Log(lmVerbose, kLogIndent + m + QLatin1String(" - ") + Tr("write info"));
        } else {
            Log(lmWarning, kLogIndent + m + QLatin1String(" - ") + Tr("ignored"));
        }
        return false;
    }
    // A link back into the folders being walked would never end.
    // A folder left out is named wherever skipped files are.
    if (step == lsLoops) {
        Log(lmWarning, kLogIndent + m + QLatin1String(" - ") + Tr("recursive (skipped)"));
        return false;
    }
    Log(lmLong, kLogIndent + m);
    level.LastLink = target;
    level.RealDir = target;
    if (!task_.FollowJunctions || task_.DestMode != dmDrives) return true;
    // Walked as the folder of the volume it leads to.
    if (!task_.IgnoreJunctions) WriteLinkFile(curDestDir, target, linkType);
    const TPathDrive d = GetPathDrive(target, destEnv_.Volumes());
    level.SrcRoot = ExcludeTrailingPathDelimiter(target);
    level.SubDir.clear();
    level.DestRoot = ExcludeTrailingPathDelimiter(JoinPath(JoinPath(baseDir_, DriveFolderName(task_.DriveId, d.Drive)),
                                                           ChangeTextCase(d.Rel, task_.ChangeNames)));
    const int a = XlFileGetAttr(target, true);
    level.DirAttr = a >= 0 ? static_cast<uint32_t>(a) : faDirectory;
    level.DirTimes = XlGetDirTimestamps(target, true);
    BackupDirectory(level, list);
    return false;
}

bool TBackupRun::EnterFolder(const TDirLevel& level, const TExtensionList& list, const QString& curSrcDir,
                             const QString& curDestDir, bool entered, bool archivePerSource)
{
    const QString attr = QLatin1String(" (") + FileAttrToStr(static_cast<int>(level.DirAttr)) + QLatin1Char(')');
    if (!entered) {
        Log(lmVerbose, kLogIndent +
                           SafeFormat(list.IncludeDirs ? Tr("Not selected: \"%s\"") : Tr("Excluded directory: \"%s\""),
                                      curSrcDir) +
                           attr);
        return false;
    }
    Log(lmVerbose, kLogIndent + SafeFormat(Tr("Current directory: \"%s\""), curSrcDir) + attr);
    if (archivePerSource) {
        zip_->EnterFolder(curSrcDir, level.SubDir);
    } else if (!task_.EmptyDirs && !ForceDestDir(curDestDir, QStringLiteral("B"), true, curSrcDir)) {
        ++c_.ErrorCount;
        return false;
    }
    return true;
}

TScanOptions TBackupRun::FolderScanOptions(const TExtensionList& list) const
{
    // The archive marks of files are read in the scan only where the scan's
    // attributes are used for every file: tasks that use the archive bit or
    // select by it, archives (which store it), and a verbose log (which
    // shows it). Otherwise only the files copied or changed need theirs.
    const bool fileMarks = task_.UseArch || task_.ArchBit || zip_ || list.Attributes.Archive != amIgnore ||
                           log_.CurrentLogMode() >= lmVerbose;
    return TScanOptions{fileMarks, NeedsLocalTimes(list, selCtx_, zip_ != nullptr)};
}

bool TBackupRun::ReadWalkedFolder(const TDirLevel& level, const QString& curSrcDir, TScanOptions scan,
                                  TFolderListing& listing)
{
    if (!Stopped() && !(reader_ && reader_->Take(curSrcDir, scan, listing)))
        listing.Error = ReadFolder(curSrcDir, scan, listing.Dirs, listing.Files);
    if (listing.Error == ERROR_SUCCESS) return true;
    Error(QStringLiteral("B"), SafeFormat(Tr("Error scanning directory: %s"), curSrcDir), listing.Error);
    ++c_.ErrorCount;
    if (zip_) zip_->FolderUnreadable(level.SubDir);
    return false;
}

void TBackupRun::BackupSubFolders(const TDirLevel& level, const TExtensionList& list, const QString& curSrcDir,
                                  const std::vector<TScanEntry>& dirs, TScanOptions scan)
{
    if (reader_) ReadAhead(level, curSrcDir, dirs, list, scan);
    for (const TScanEntry& entry : dirs) {
        const TSearchRec& sr = entry.Rec;
        if (Stopped()) break;
        if (sr.NameError != ERROR_SUCCESS) {
            Error(QStringLiteral("B"), SafeFormat(DirErrorText(ERROR_INVALID_NAME), curSrcDir + ShownName(sr)),
                  sr.NameError);
            ++c_.ErrorCount;
            continue;
        }
        BackupDirectory(ChildLevel(level, curSrcDir, sr), list);
    }
}

void TBackupRun::BackupFolderFiles(const TDirLevel& level, const TExtensionList& list, const QString& curSrcDir,
                                   const QString& curDestDir, TFolderListing& listing)
{
    const std::vector<TScanEntry>& files = listing.Files;
    observer_->Prompt(ssDir, Tr("is being scanned:"), curSrcDir, 0);
    Log(lmVerbose, kLogIndent + SafeFormat(Tr("Scan for files in \"%s\""), curSrcDir));
    // The names of this folder's source files: a copy of one never takes
    // or removes the name of another. Gathered when first asked for
    // (security copies always ask): most folders never need them.
    folderNames_.clear();
    folderCopyNames_.reset();
    folderFiles_ = &files;
    folderNamesDir_ = curDestDir;
    if (task_.BakFiles) FolderNames();
    // Read with the source folder, which held no subfolders.
    readDest_ = std::move(listing.Dest);
    if (!zip_ && !files.empty()) RemoveStaleTemporaries(curDestDir);
    QSet<QString> claimed;
    folderFailed_ = false;
    for (const TScanEntry& entry : files) {
        const int64_t beforePause = ClockMs();
        control_->WaitWhilePaused();
        // Time spent paused is no copy's silence: the copies in flight
        // were held as well.
        if (ClockMs() != beforePause)
            for (TCopyInFlight& copy : inFlight_) copy.Link->LastProgressMs = ClockMs();
        if (Stopped() || folderFailed_) break;
        ProcessFile(level, curSrcDir, curDestDir, entry, list, claimed);
        if (Stopped()) break;
    }
    folderFiles_ = nullptr;
    readDest_.reset();
}

void TBackupRun::EndFolder(const TWalkedFolder& f)
{
    // The folder's own archive mark goes once each of its files is
    // backed up and lost its mark. An archive's files lose theirs only
    // once it is in place: the folder's follows them there.
    const bool clearMark = task_.ArchBit && f.Entered && !f.Level.SubDir.isEmpty() && !Stopped();
    if (zip_ && f.Entered) {
        if (clearMark) zip_->DeferFolderMark(f.SrcDir, *f.KeptArchive);
        zip_->EndFolder(f.Level.SubDir);
    } else if (clearMark && !*f.KeptArchive) {
        ClearSourceFolderMark(f.SrcDir);
    }
    if (f.Entered && !f.Level.SubDir.isEmpty() && !f.ArchivePerSource && XlDirectoryExists(f.DestDir))
        EndDestFolder(f);
    // A link is never removed in place of the emptied folder it stands for.
    if (task_.DeleteFile && (task_.DeleteDirs & 1) && !f.Level.SubDir.isEmpty() && f.Entered && !f.IsLink) {
        // Its files leave only once the archive holding them is in place.
        if (f.ArchivePerSource) zip_->DeferRemoveDir(f.SrcDir, f.Level.DirAttr);
        else RemoveEmptiedSourceDir(f.SrcDir, f.Level.DirAttr, kLogIndent);
    }
    const bool bySize = req_.Ctx.Settings.ViewSettings.SizeProgress;
    const int64_t done = bySize ? c_.ProcessedBytes : c_.ProcessedFiles;
    if (totalSize_.load() < done) {
        totalSize_ = done;
        observer_->TotalAmount(bySize ? SizeStr(done) : FileCountText(static_cast<int>(done)));
    }
}

// The destination folder of a folder walked: removed when the run left it
// empty and empty folders are not kept, else given the source folder's
// attributes, times and rights.
void TBackupRun::EndDestFolder(const TWalkedFolder& f)
{
    const SysError removed = task_.EmptyDirs && !DeletionForbidden(f.DestDir, true) ? RemoveEmptyDestDir(f.DestDir)
                                                                                   : ERROR_DIR_NOT_EMPTY;
    if (removed == ERROR_SUCCESS) {
        Log(lmVerbose, kLogIndent + SafeFormat(Tr("Empty directory was deleted: \"%s\""), f.DestDir));
        return;
    }
    if (removed != ERROR_DIR_NOT_EMPTY) {
        Error(QStringLiteral("B"),
              SafeFormat(Tr("Error deleting directory: \"%s\""), f.DestDir) + QLatin1String(" (") +
                  FileAttrToStr(static_cast<int>(f.Level.DirAttr)) + QLatin1Char(')'),
              removed);
        ++c_.ErrorCount;
        return;
    }
    if (!task_.CopyNoAttributes)
        SetDestAttributes(f.DestDir, static_cast<int>(f.Level.DirAttr), false, QStringLiteral("B"));
    KeepDestDirMode(f.DestDir, f.SrcDir);
    if (f.Level.DirTimes.Valid) {
        const SysError err = XlSetDirTimestamps(f.DestDir, f.Level.DirTimes, true, task_.CreationTime);
        if (err != ERROR_SUCCESS)
            Error(QStringLiteral("B"),
                  GetCopyErrorMsg(EngineCode(errWarning, errTimestamp)) + QLatin1String(": ") + f.DestDir, err,
                  lmWarning);
    }
    if (task_.CopyPermissions && FileSystemKeepsPermissions(sourceType_)) {
        const SysError err = XlCopyFilePermissions(f.SrcDir, f.DestDir);
        if (err != ERROR_SUCCESS)
            Error(QStringLiteral("B"),
                  GetCopyErrorMsg(EngineCode(errWarning, errPermissions)) + QLatin1String(": ") + f.DestDir, err,
                  lmWarning);
    }
}

// --- one file ---------------------------------------------------------------------

void TBackupRun::ProcessFile(const TDirLevel& level, const QString& curSrcDir, const QString& curDestDir,
                             const TScanEntry& entry, const TExtensionList& list, QSet<QString>& claimed)
{
    TSearchRec linkTarget;
    const TSearchRec& sr = LinkTargetRec(entry.Rec, curSrcDir + entry.Rec.Name, linkTarget);
    if (IsLockFileName(sr.Name)) return;
    observer_->StepProgress(0);
    const auto rel = [&] { return level.SubDir.isEmpty() ? sr.Name : level.SubDir + QLatin1Char('/') + sr.Name; };
    TFileInfo info;
    if (NeedsLocalTimes(list, selCtx_, zip_ != nullptr)) {
        SearchRecToFileInfo(info, sr);
    } else {
        // Two time-zone conversions per file that nothing would look at.
        info.Name = sr.Name;
        info.Attr = static_cast<uint32_t>(sr.Attr);
        info.Size = sr.Size;
        info.FileTime = sr.FindData.LastWriteTime;
        info.Res = sr.FindData.Reserved0;
    }
    // Log texts are made only for the lines that are written.
    const auto attrText = [&] { return QLatin1Char(' ') + FileAttrToStr(static_cast<int>(info.Attr)); };

    if (sr.NameError != ERROR_SUCCESS) {
        // A name that is no text cannot be copied under a name of its own.
        Error(QStringLiteral("B"), GetCopyErrorMsg(EngineCode(errError, errOpen)) + QLatin1String(": ") + ShownName(sr),
              sr.NameError);
        ++c_.ErrorCount;
        c_.FailedBytes += info.Size;
        c_.ProcessedBytes += info.Size;
        ++c_.ProcessedFiles;
        KeepFolderArchive();
        return;
    }

    // With a subfolder selection the source folder's own files are never
    // backed up (its archive in layouts 6 and 7 stays empty).
    // A file made after the snapshot is not in this backup: the backup is
    // of the moment the snapshot was taken.
    const TFileVerdict verdict = TakesFolderFiles(list, level.SubDir.isEmpty())
                                     ? JudgeFile(info, list, selCtx_, ArchiveRuleApplies(task_))
                                     : fvNotSelected;
    const bool selected =
        (verdict == fvTaken || verdict == fvNoArchiveBit) && !MissingFromSnapshot(curSrcDir + sr.Name);
    if (selected && verdict == fvNoArchiveBit) {
        c_.ProcessedBytes += info.Size;
        ++c_.ProcessedFiles;
        observer_->Elapsed(ClockMs());
        Log(lmVerbose, kLogIndent + SafeFormat(Tr("Skipped - archive mark not set at source: \"%s\""), rel()));
        return;
    }
    if (!selected) {
        Log(lmVerbose, kLogIndent + SafeFormat(Tr("Not selected: \"%s\""), rel()) + QLatin1String(" (") + SizeStr(info.Size) +
                           attrText() + QLatin1Char(')'));
        return;
    }

    QString destName = ChangeTextCase(sr.Name, task_.ChangeNames);
    if (task_.ReplMode == cpSimple) destName = ReplaceInvalidChars(destName, QChar(task_.ReplChar));
    const bool compressed = task_.Compress && !noCompress_.contains(ExtensionText(sr.Name));
    if (zip_) {
        zip_->AddFile(level, curSrcDir, info, sr, destName, compressed);
        return;
    }
    const QString eName = destName + CopyTypeExtension(compressed, task_.CompressAsZip, encryption_ != nullptr);
    // Two source files must never end as one copy. Names taken over as they
    // are, on a destination that tells case apart, are as distinct as the
    // source's.
    const bool namesAsTheyAre = task_.ChangeNames == TTextChange::tcNone && task_.ReplMode != cpSimple &&
                                !task_.Compress && !task_.CompressAsZip && !encryption_ &&
                                !CaseInsensitive(targetType_);
    const QString key = namesAsTheyAre ? QString() : CaseInsensitive(targetType_) ? eName.toLower() : eName;
    if (!namesAsTheyAre && claimed.contains(key)) {
        NameTaken(JoinPath(curDestDir, eName), rel(), info.Size);
        return;
    }
    if (!namesAsTheyAre) claimed.insert(key);
    TFileTimestamps times;
    TimestampsFromFindData(times, sr.FindData);
    LocalFile(level, curSrcDir, curDestDir, entry, info, times, destName, compressed);
}

void TBackupRun::NameTaken(const QString& destPath, const QString& rel, int64_t size)
{
    Error(QStringLiteral("B"),
          SafeFormat(Tr("Two files would be saved as \"%s\" in the destination: \"%s\" was not copied"), destPath,
                     rel),
          ERROR_ALREADY_EXISTS);
    ++c_.ErrorCount;
    c_.FailedBytes += size;
    c_.ProcessedBytes += size;
    ++c_.ProcessedFiles;
}

std::optional<int64_t> TBackupRun::StoredFileSize(const QString& eName, int64_t destSize, bool compressed) const
{
    try {
        if (task_.CompressAsZip) {
            TExtFileStream stream(eName, fmOpenRead | fmShareDenyNone);
            TZipLocalHeader header;
            if (!ReadSingleZipLocalHeader(stream, header) || !(header.Flag & 0x80)) return std::nullopt;
            return header.USize;
        }
        if (compressed) {
            TGzFileInfo info;
            if (!GetGzFileInfo(eName, info)) return std::nullopt;
            return info.USize;
        }
        if (encryption_) {
            TGzFileInfo info;
            if (!GetEncFileInfo(eName, info)) return std::nullopt;
            return info.USize;
        }
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return destSize;
}

bool TBackupRun::DestEntry(const QString& destName, const QString& typeExt, TFindData& dd) const
{
    // The copy's entry: one status call relative to the open destination
    // folder (its archive mark is of no interest).
    TPosixStat st;
    if (!DestStatus(destName + typeExt, st) || st.IsDirectory()) return false;
    if (st.IsRegular() && !(st.Mode & 0200)) dd.FileAttributes |= faReadOnly;
    if (destName.startsWith(QLatin1Char('.'))) dd.FileAttributes |= faHidden;
    if (st.IsSymlink()) dd.FileAttributes |= faReparsePoint;
    dd.LastWriteTime = UnixNsToFileTime(st.WriteTimeNs);
    dd.FileSize = st.Size;
    return true;
}

TChangeInput TBackupRun::LocalChangeInput(const TFileInfo& info, const TFindData& dd, bool dExist, bool compressed,
                                          const std::function<const QString&()>& eName) const
{
    const bool encrypting = encryption_ != nullptr;
    TChangeInput in;
    in.UseArch = task_.UseArch;
    in.OnlyArch = task_.OnlyArch;
    in.ClearDest = task_.ClearDest;
    in.CopyNoAttributes = task_.CopyNoAttributes;
    in.CompareMode = task_.CompareMode;
    in.Timespan = task_.Timespan;
    in.DstAllowance = (dstIgnore_ & 1) != 0;
    in.CompressAsZip = task_.CompressAsZip;
    in.Compressed = compressed;
    in.TargetIsFat = targetType_ == fsFat || targetType_ == fsNotAvail;
    in.FineTimes = destFineTimes_;
    in.SourceArchive = (info.Attr & faArchive) != 0;
    in.SourceAttr = info.Attr;
    in.SourceTime = info.FileTime;
    in.SourceSize = info.Size;
    in.DestExists = dExist;
    in.DestAttr = dd.FileAttributes;
    in.DestTime = dd.LastWriteTime;
    const int64_t destSize = dd.FileSize;
    in.StoredSize = [this, eName, destSize, compressed] { return StoredFileSize(eName(), destSize, compressed); };
    in.ZipEncryptionChanged = [this, eName, encrypting]() -> bool {
        if (!task_.ChangedEnc) return false;
        try {
            TExtFileStream stream(eName(), fmOpenRead | fmShareDenyNone);
            TZipLocalHeader header;
            if (!ReadSingleZipLocalHeader(stream, header)) return false;
            return (header.KeyMode != 0) != encrypting;
        } catch (const std::exception&) {
            return false;
        }
    };
    return in;
}

// The forms earlier runs with other settings left of a file's copy, unless
// a source file of this folder owns that name. The plain form is the file's
// own name: its own old copy unless another source file (of another name)
// is copied under it.
QStringList TBackupRun::OldCopyForms(const QString& dName, const QString& sourceName, bool compressed,
                                     const QSet<QString>& destNames)
{
    QStringList oldForms;
    const QString plainName = ExtractFileName(dName);
    for (const QString& form : OtherCopyForms(dName, compressed, task_.CompressAsZip, encryption_ != nullptr)) {
        const QString formName = ExtractFileName(form);
        const bool othersCopy = formName == plainName ? formName != sourceName && FolderNames().contains(formName)
                                                      : IsFolderFileCopy(formName, sourceName);
        if (destNames.contains(formName) && !othersCopy) oldForms << form;
    }
    return oldForms;
}

// The verbose log's lines of a file about to be copied: what is copied
// where, and why.
void TBackupRun::LogCopyReason(const TFileInfo& info, const TFindData& dd, const TChangeDecision& dec,
                               const QString& rel, const QString& tName, bool compressed)
{
    const bool encrypting = encryption_ != nullptr;
    Log(lmVerbose, kLogIndent + SafeFormat(CopyActionText(false, compressed, encrypting), rel, SizeStr(info.Size), tName) +
                       QLatin1String(" [") + CopyOptionLetters(compressed, encrypting, task_) + QLatin1Char(']'));
    QString why;
    switch (dec.Reason) {
    case crNotPresent: why = Tr("not present"); break;
    case crArchive: why = Tr("Archive mark is set"); break;
    case crSize: why = QLatin1Char('(') + SizeStr(dd.FileSize) + QLatin1Char(')'); break;
    default: why = FileTimeToStr(dd.LastWriteTime); break;
    }
    Log(lmVerbose, QLatin1String("         ") + FileAttrToStr(static_cast<int>(info.Attr)) + QLatin1Char(' ') +
                       FileTimeToStr(info.FileTime) + QLatin1String(" -> ") + why);
}

// A file whose copy is up to date: its archive mark goes where the task
// clears marks, and the log says so where it names such files.
void TBackupRun::FileUpToDate(const TFileInfo& info, const TFindData& dd, const TChangeDecision& dec,
                              const std::function<const QString&()>& sName, const std::function<const QString&()>& rel)
{
    QString mark;
    if (dec.Reason != crArchive && task_.ArchBit && (info.Attr & faArchive)) {
        const SysError err = XlChangeFileAttr(sName(), static_cast<int>(faArchive), true, true);
        if (err == ERROR_SUCCESS) {
            mark = QStringLiteral(" (A)");
        } else {
            Error(QStringLiteral("B"),
                  GetCopyErrorMsg(EngineCode(errWarning, errAttr)) + QLatin1String(": \"") + sName() +
                      QLatin1String("\" (") + FileAttrToStr(static_cast<int>(info.Attr)) + QLatin1Char(')'),
                  err, lmWarning);
            ++c_.ErrorCount;
            KeepFolderArchive();
        }
    }
    if (dec.Reason == crArchive) {
        Log(lmVerbose, kLogIndent + SafeFormat(Tr("Skipped - archive mark not set at source: \"%s\""), rel()));
    } else if (log_.CurrentLogMode() >= lmVerbose) {
        Log(lmVerbose, kLogIndent + SafeFormat(Tr("File at destination is up to date: \"%s\""), rel()) +
                           QLatin1String(" (") + SizeStr(info.Size) + QLatin1Char(')') + mark);
        Log(lmVerbose, QLatin1String("         ") + FileAttrToStr(static_cast<int>(info.Attr)) + QLatin1Char(' ') +
                           FileTimeToStr(info.FileTime) + QLatin1String(" <-> ") + FileTimeToStr(dd.LastWriteTime));
    } else if (log_.CurrentLogMode() == lmLong && (task_.LogFile & lmWarnings)) {
        Log(lmLong, QLatin1String("      * ") + SafeFormat(Tr("File at destination is up to date: \"%s\""), rel()) +
                        QLatin1String(" (") + SizeStr(info.Size) + QLatin1Char(')') + mark);
    }
}

void TBackupRun::LocalFile(const TDirLevel& level, const QString& curSrcDir, const QString& curDestDir,
                           const TScanEntry& entry, TFileInfo info, const TFileTimestamps& times,
                           const QString& destName, bool compressed)
{
    const bool encrypting = encryption_ != nullptr;
    const QString typeExt = CopyTypeExtension(compressed, task_.CompressAsZip, encrypting);
    // The paths are made when first needed: a file found up to date needs
    // none of them.
    QString sNameText, relText, dNameText, eNameText;
    const auto sName = [&]() -> const QString& {
        if (sNameText.isEmpty()) sNameText = curSrcDir + info.Name;
        return sNameText;
    };
    const auto rel = [&]() -> const QString& {
        if (relText.isEmpty()) relText = level.SubDir.isEmpty() ? info.Name : level.SubDir + QLatin1Char('/') + info.Name;
        return relText;
    };
    const auto dName = [&]() -> const QString& {
        if (dNameText.isEmpty()) dNameText = JoinPath(curDestDir, destName);
        return dNameText;
    };
    const auto eName = [&]() -> const QString& {
        if (eNameText.isEmpty()) eNameText = dName() + typeExt;
        return eNameText;
    };

    const QSet<QString>& destNames = DestNames(curDestDir);
    TFindData dd;
    const bool dExist = DestEntry(destName, typeExt, dd);
    const TChangeDecision dec = LocalChangeTest(LocalChangeInput(info, dd, dExist, compressed, eName));
    const auto sizeText = [&] { return SizeStr(info.Size); };
    const auto attrText = [&] { return FileAttrToStr(static_cast<int>(info.Attr)); };
    // A file copied or given new attributes shows its attributes and carries
    // them on: its archive mark is read now if the scan left it. A regular
    // file's copy outside the verbose log shows none: its worker reads the
    // mark of the file it opens, beside the other copies.
    const bool markToWorker = dec.Copy && entry.Status.IsRegular() && log_.CurrentLogMode() < lmVerbose;
    if (entry.MarkPending && (dec.Copy || dec.FileResult == frAttrDiffer) && !markToWorker &&
        ArchiveBitSet(sName(), entry.Status, false))
        info.Attr |= faArchive;

    if (dec.Copy) {
        // FIFOs, sockets and devices hold no data of their own: never opened,
        // but named, so that nobody takes their absence for a loss.
        if (HoldsNoData(entry.Status, info.Attr, info.Size)) {
            Log(lmWarning, kLogIndent + SafeFormat(Tr("Not selected: \"%s\""), rel()) + QLatin1String(" (") +
                               FileAttrToStr(static_cast<int>(info.Attr)) + QLatin1Char(')'));
            return;
        }
    }
    if (dec.Copy) {
        QString tName = eName();
        if (dExist) {
            tName = eName() + QLatin1String(".tmp");
            if (destNames.contains(ExtractFileName(tName))) tName = eName() + QLatin1String(".~tmp");
        }
        const QStringList oldForms = OldCopyForms(dName(), info.Name, compressed, destNames);
        // Copies in flight go on unless this one writes or removes a name
        // of theirs.
        const QStringList touched = QStringList{eName(), tName} + oldForms;
        if (destListed_)
            for (const QString& name : touched) destTouched_.insert(ExtractFileName(name));
        MakeRoomForCopy(touched);
        if (Stopped()) return;
        if (log_.CurrentLogMode() >= lmVerbose) LogCopyReason(info, dd, dec, rel(), tName, compressed);
        observer_->Prompt(ssFile, QString(), sName(), info.Size);

        for (const QString& form : oldForms)
            if (XlDeleteFile(form, true) == ERROR_SUCCESS) destNames_.remove(ExtractFileName(form));

        if (!SameDir(curDestDir, curDir_)) {
            if (!ForceDestDir(curDestDir, QStringLiteral("B"), true, curSrcDir)) {
                ++c_.ErrorCount;
                c_.FailedBytes += info.Size;
                folderFailed_ = true;
                KeepFolderArchive();
                return;
            }
            // The scan's times of the source folder, unless it is reached
            // through a link (whose own times they are).
            const bool ownTimes = level.DirTimes.Valid && !(level.DirAttr & faReparsePoint);
            StampUpward(curDestDir, curSrcDir, ownTimes ? &level.DirTimes : nullptr);
            curDir_ = curDestDir;
        }
        if (dExist && destNames.contains(ExtractFileName(tName))) XlDeleteFile(tName, true);
        if (!compressed && info.Size >= 0x100000000LL) {
            const int64_t free = GetDiskFreeBytes(curDestDir, destEnv_.Volumes());
            if (free <= info.Size) {
                Error(QStringLiteral("B"),
                      SafeFormat(Tr("Not enough free space on \"%s\" to copy file \"%s\""), curDestDir, eName()) +
                          QLatin1String(" (") + sizeText() + QLatin1Char(')'),
                      ERROR_DISK_FULL);
                ++c_.ErrorCount;
                c_.FailedBytes += info.Size;
                c_.ProcessedBytes += info.Size;
                ++c_.ProcessedFiles;
                KeepFolderArchive();
                return;
            }
        }
        pending_ = TCopyProps{};
        pending_.Valid = true;
        pending_.FolderKeptArchive = folderKeptArchive_;
        pending_.SName = sName();
        pending_.RName = ReadName(sName());
        pending_.DName = dName();
        pending_.EName = eName();
        pending_.TName = tName;
        pending_.DDir = curDestDir;
        pending_.DestRoot = level.DestRoot;
        pending_.RelName = rel();
        pending_.SInfo = info;
        pending_.Timestamps = times;
        pending_.DExist = dExist;
        pending_.LwTime = dExist ? dd.LastWriteTime : 0;
        pending_.Compressed = compressed;
        if (entry.Status.IsRegular()) pending_.SStatus = entry.Status;
        pending_.MarkUnread = entry.MarkPending && markToWorker;
        pending_.TNameFree = !destNames.contains(ExtractFileName(tName));
        LaunchCopy();
    } else if (dec.FileResult == frAttrDiffer && !task_.CopyNoAttributes) {
        Log(lmVerbose, QLatin1String("         ") + attrText() + QLatin1Char(' ') + FileTimeToStr(info.FileTime) +
                           QLatin1String(" -> ") + FileAttrToStr(static_cast<int>(dd.FileAttributes)) +
                           QLatin1Char(' ') + FileTimeToStr(dd.LastWriteTime));
        SetDestAttributes(eName(), static_cast<int>(info.Attr), false, QStringLiteral("B"));
    } else if (dec.FileResult == frTooLarge) {
        Error(QStringLiteral("B"),
              SafeFormat(Tr("File size exceeds maximum of 4GB for FAT32 destinations: \"%s\""), rel()) +
                  QLatin1String(" (") + sizeText() + QLatin1Char(')'),
              ERROR_FILE_TOO_LARGE);
        c_.FailedBytes += info.Size;
        ++c_.ErrorCount;
        KeepFolderArchive();
    } else {
        if (dExist && task_.BakFiles) SecCopies().RemoveAged(dName(), eName(), curDestDir, level.DestRoot);
        FileUpToDate(info, dd, dec, sName, rel);
    }
    observer_->Elapsed(ClockMs());
    c_.ProcessedBytes += info.Size;
    ++c_.ProcessedFiles;
    ShowTotalProgress();
}

const QSet<QString>& TBackupRun::FolderNames()
{
    if (folderFiles_) {
        for (const TScanEntry& entry : *folderFiles_) folderNames_.insert(entry.Rec.Name);
        folderFiles_ = nullptr;
    }
    return folderNames_;
}

bool TBackupRun::IsFolderFileCopy(const QString& destName, const QString& sourceName)
{
    const QSet<QString>& names = FolderNames();
    if (names.contains(destName)) return true;
    if (task_.ChangeNames == TTextChange::tcNone && task_.ReplMode != cpSimple) return false;
    // Names changed on their way to the destination: "Q.zip" is copied as
    // "q.zip", which is no old form of the copy of "q". A file's own name
    // changed is an old form of its own copy.
    if (!folderCopyNames_) {
        folderCopyNames_.emplace();
        for (const QString& name : names) {
            QString d = ChangeTextCase(name, task_.ChangeNames);
            if (task_.ReplMode == cpSimple) d = ReplaceInvalidChars(d, QChar(task_.ReplChar));
            folderCopyNames_->insert(d, name);
        }
    }
    const QStringList owners = folderCopyNames_->values(destName);
    return std::any_of(owners.begin(), owners.end(), [&](const QString& owner) { return owner != sourceName; });
}

const QSet<QString>& TBackupRun::DestNames(const QString& dir)
{
    if (destNamesValid_ && destNamesDir_ == dir) return destNames_;
    destNames_.clear();
    destStatus_.clear();
    destTouched_.clear();
    destNamesDir_ = dir;
    destNamesValid_ = true;
    // Below a guarded destination the folder compared is the one its copies
    // are written into, reached without passing a link: a folder read by
    // its path may have been one swapped in for the moment, whose files
    // would pass for copies that are up to date.
    TFolderHandlePtr held;
    if (destLinks_.Active()) {
        QString message;
        SysError err = ERROR_SUCCESS;
        held = destLinks_.Hold(dir, false, message, err);
        if (!message.isEmpty()) Error(QStringLiteral("B"), message, ERROR_CANT_RESOLVE_FILENAME);
        if (err == ERROR_NOT_READY) DestinationGone();
        if (!held && err != ERROR_SUCCESS) {
            // Not there (yet), or not to be written: nothing is a copy.
            readDest_.reset();
            destDir_.Close();
            destListed_ = false;
            return destNames_;
        }
    }
    const auto heldIs = [&](const TDestListing& listing) {
        TPosixStat st;
        return !held || (held->Stat(st) == ERROR_SUCCESS && st.Device == listing.Device && st.Inode == listing.Inode);
    };
    // A listing read ahead holds unless a folder compared since then is the
    // same folder under another name (names changed in case, a volume that
    // does not tell case apart): its copies are not in the listing.
    destListed_ = readDest_ && readDest_->Dir == dir && heldIs(*readDest_) &&
                  !destSeen_.contains({readDest_->Device, readDest_->Inode});
    if (destListed_) {
        destSeen_.insert({readDest_->Device, readDest_->Inode});
        destNames_ = std::move(readDest_->Names);
        destStatus_ = std::move(readDest_->Status);
        readDest_.reset();
        destDir_.Close();
        return destNames_;
    }
    readDest_.reset();
    // Kept open: the copies' status is taken relative to it.
    if (destDir_.Open(held ? held->Self() : dir, true) == ERROR_SUCCESS) {
        if (TPosixStat self; destDir_.StatSelf(self) == ERROR_SUCCESS) destSeen_.insert({self.Device, self.Inode});
        TPosixDirEntry entry;
        SysError err = ERROR_SUCCESS;
        while (destDir_.Next(entry, err)) destNames_.insert(entry.Name);
    }
    return destNames_;
}

bool TBackupRun::DestStatus(const QString& name, TPosixStat& st) const
{
    // Only names there when the folder was read are looked at, as a copy
    // still in flight may be writing under another one.
    if (!destNames_.contains(name)) return false;
    if (!destListed_) return destDir_.StatAt(EncodeFileName(name), false, st) == ERROR_SUCCESS;
    if (destTouched_.contains(name)) return PosixStat(JoinPath(destNamesDir_, name), false, st) == ERROR_SUCCESS;
    const auto it = destStatus_.constFind(name);
    if (it == destStatus_.constEnd()) return false;
    st = it.value();
    return true;
}

void TBackupRun::ForgetDestListings()
{
    // Listings come only from a reader: a new one holds none.
    if (reader_) StartReadingAhead();
    destNamesValid_ = false;
}

void TBackupRun::StartReadingAhead()
{
    reader_ = std::make_unique<TFolderReader>(TFolderReader::DefaultThreads(), FoldersReadAhead);
    readDest_.reset();
    destSeen_.clear();
}

void TBackupRun::ReadAhead(const TDirLevel& level, const QString& curSrcDir, const std::vector<TScanEntry>& dirs,
                           const TExtensionList& list, TScanOptions scan)
{
    // The subfolders the walk will read, as it will decide: links are
    // looked at on the walk's own thread first, and folders neither
    // selected nor walked through are never read.
    // Security copies move old copies aside while the folder's files are
    // compared: their folders are read as the comparison reaches them.
    const bool destAhead = !zip_ && !task_.BakFiles;
    std::vector<TFolderRequest> ahead;
    for (const TScanEntry& entry : dirs) {
        const TSearchRec& sr = entry.Rec;
        if (sr.NameError != ERROR_SUCCESS || (sr.Attr & faReparsePoint)) continue;
        const TDirLevel child = ChildLevel(level, curSrcDir, sr);
        const QString childSrcDir = LevelSrcDir(child);
        const TWalkFolder folder = DecideFolder(list, childSrcDir, false, child.Selected);
        if (!folder.Entered && !(list.IncludeDirs && folder.Walk)) continue;
        ahead.push_back({childSrcDir, destAhead ? LevelDestDir(child, task_.ChangeNames) : QString(), scan});
    }
    reader_->Request(std::move(ahead));
}

bool TBackupRun::StampUpward(const QString& curDestDir, const QString& curSrcDir, const TFileTimestamps* srcTimes)
{
    // Folders between the new destination folder and the folder last used
    // get the times of their source folders.
    const QString common = GetCommonPath(AddPathDelimiter(curDestDir), AddPathDelimiter(curDir_));
    QString d = ExcludeTrailingPathDelimiter(curDestDir);
    QString s = ExcludeTrailingPathDelimiter(curSrcDir);
    while (!d.isEmpty() && !IsRootDir(d) && !IsRootDir(s) && !SameDir(d, common) && IsInDir(common, d)) {
        const bool known = srcTimes && SameDir(s, curSrcDir);
        const TFileTimestamps t = known ? *srcTimes : XlGetDirTimestamps(s, true);
        if (t.Valid) {
            const SysError err = XlSetDirTimestamps(d, t, false, task_.CreationTime);
            if (err != ERROR_SUCCESS)
                Error(QStringLiteral("B"), GetCopyErrorMsg(EngineCode(errWarning, errTimestamp)) + QLatin1String(": ") + d,
                      err, lmWarning);
            else
                Log(lmVerbose, kLogIndent + SafeFormat(Tr("Set timestamp: \"%s\" => %s"), d, FileTimeToStr(t.LastWriteTime)));
        }
        d = GetParentDir(d);
        s = GetParentDir(s);
    }
    return true;
}

void TBackupRun::ClearSourceFolderMark(const QString& dir)
{
    const QString folder = ExcludeTrailingPathDelimiter(dir);
    const int attr = XlFileGetAttr(folder, true);
    if (attr < 0 || !(attr & faArchive)) return;
    const SysError err = XlChangeFileAttr(folder, static_cast<int>(faArchive), true, true);
    if (err == ERROR_SUCCESS) return;
    Error(QStringLiteral("B"),
          SafeFormat(Tr("Error setting attributes of \"%s\""), folder) + QLatin1String(" (") + FileAttrToStr(attr) +
              QLatin1Char(')'),
          err);
    ++c_.ErrorCount;
}

}  // namespace corvasta
