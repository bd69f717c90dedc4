// Zip archives as the destination of a run: their names, their creation
// in the source loop, and the finishing of an archive: central directory,
// read-back, replacement of the previous archive, and only then what the
// backup does to the archive's sources. The files the directory engine adds
// to them are in zip_destination_folders.cpp.
#include "run/zip_destination.h"

#include "engine/aes_stream.h"
#include "engine/copy_error_msg.h"
#include "engine/zip_read.h"
#include "engine/zip_write.h"
#include "foundation/display_texts.h"
#include "foundation/file_attributes.h"
#include "foundation/long_path.h"
#include "foundation/path_names.h"
#include "foundation/placeholders.h"
#include "foundation/safe_format.h"
#include "foundation/string_utils.h"
#include "platform/file_locks.h"
#include "platform/posix_file.h"
#include "platform/trash.h"
#include "platform/translation.h"
#include "run/backup_run_impl.h"
#include "run/log_indent.h"
#include "run/zip_destination_parts.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace corvasta {

using namespace zip_destination_parts;

namespace {

// The writer's key mode for the task's encryption setting: 2 AES-128,
// 3 AES-256, otherwise by the password's length.
int ZipKeyMode(int encrypt)
{
    // The setting and the writer's mode are numbered differently: 2 becomes 1, 3 stays 3, and any
    // other value becomes 0. Create and CarryOver both go through here, so the new archive and the
    // previous one are opened with the same mode.
    if (encrypt == 2) return 1;
    if (encrypt == 3) return 3;
    return 0;
}

}  // namespace

// --- Names ------------------------------------------------------------------------

QString ZipRootArchiveName(const QString& ZipText, const QString& RelPath, const QString& DriveFolder,
                           const QString& Volume, int BackupCount)
{
    // The dash is looked for in the unexpanded pattern, so one that a placeholder expands to does
    // not start the tail. With ZipText "Backup-full" and RelPath "Users/docs/" the tail is "-full"
    // and the head "docs", which gives "docs-full.zip"; a pattern without a dash gives "docs.zip".
    const qsizetype dash = ZipText.indexOf(QLatin1Char('-'));
    const QString tail = dash < 0 ? QString() : ExpandNamePlaceholders(ZipText.mid(dash), Volume, BackupCount);
    const QString rel = ExcludeTrailingPathDelimiter(RelPath);
    const QString head = rel.isEmpty() ? ExcludeTrailingPathDelimiter(DriveFolder) : GetLastDirName(rel);
    return AddExt(head + tail, QStringLiteral(".zip"), 0);
}

QString TemporaryZipName(const QString& Archive)
{
    // The extension is taken from the file name alone, so a dot in a folder name is not mistaken
    // for one. A name without an extension gets ".tmp" at its end: "Backup" becomes "Backup.tmp".
    const QString ext = ExtractExt(ExtractFileName(Archive));
    if (ext.isEmpty()) return Archive + QLatin1String(".tmp");
    return ChangeExt(Archive, QStringLiteral("tmp.") + ext);
}

QString RunTemporaryZipName(const QString& Archive)
{
    const QString tag = QStringLiteral("tmp-") + QString::number(QCoreApplication::applicationPid());
    const QString ext = ExtractExt(ExtractFileName(Archive));
    if (ext.isEmpty()) return Archive + QLatin1Char('.') + tag;
    return ChangeExt(Archive, tag + QLatin1Char('.') + ext);
}

void DeleteStaleTemporaries(const QString& Archive)
{
    // Both parts of the name are escaped, since characters such as "+" or "(" in an archive name
    // would otherwise act as pattern syntax and match other files or none.
    const QString name = ExtractFileName(Archive);
    const QString base = QRegularExpression::escape(DeleteExt(name));
    const QString ext = QRegularExpression::escape(ExtractExt(name));
    // For "Backup.zip" this matches "Backup.tmp.zip", "Backup.tmp-4711.zip" and
    // "Backup.tmp-4711.z01", but neither "Backup.zip" itself nor its finished segments such as
    // "Backup.z01", because ".tmp" must follow the base name.
    const QRegularExpression stale(QStringLiteral("^") + base + QStringLiteral("\\.tmp(-[0-9]+)?\\.(") + ext +
                                   QStringLiteral("|z[0-9]{2,})$"));
    const QDir dir(ExtractFileDir(Archive));
    for (const QString& file : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (stale.match(file).hasMatch()) XlDeleteFileIfExists(dir.filePath(file), false);
    }
}

// --- Archive files ------------------------------------------------------------------

SysError DeleteZipFiles(const QString& Archive)
{
    // The count ends at the first segment that does not exist, so with z01, z02 and z04 present
    // the last one stays. The archive file goes last: when a segment cannot be deleted it is still
    // there.
    for (int32_t i = 0;; ++i) {
        const QString segment = ZipSegmentName(Archive, i);
        if (!XlFileExists(segment, false)) break;
        if (const SysError err = XlDeleteFileIfExists(segment, false)) return err;
    }
    return XlDeleteFileIfExists(Archive, false);
}

// --- The run's archives ---------------------------------------------------------------

TZipDestination::TZipDestination(TBackupRun& run) : r_(run)
{
    const TTaskSettings& t = r_.task_;
    // A name given with the request takes precedence over the task's own. The volume name comes
    // from the first source in the list, selected or not, and is empty for a task without sources.
    zipText_ = r_.req_.ZipName.isEmpty() ? t.ZipName : r_.req_.ZipName;
    volume_ = t.Sources.empty() ? QString() : t.Sources.front().VName;
    zipName_ = MakeZipName(zipText_, volume_, t.BackupCount);
}

TZipDestination::~TZipDestination()
{
    // A run that ends without finishing its archives still leaves no temporary files and no held
    // lock behind.
    Abort();
}

QString TZipDestination::ProgramZipName() const
{
    const TTaskSettings& t = r_.task_;
    // Outside layout 5 the answer is the run's archive name. In layout 5 it is the name
    // BeginSource stored last; only while that is empty is the name worked out below from the
    // first selected source, and it is empty when none is selected.
    if (t.DestMode != dmZipRoot || !sourceZipName_.isEmpty()) return t.DestMode == dmZipRoot ? sourceZipName_ : zipName_;
    for (const TExtensionList& s : t.Sources) {
        if (!s.Selected) continue;
        const TPathDrive d = GetPathDrive(s.SPath, r_.destEnv_.Volumes());
        return ZipRootArchiveName(zipText_, d.Rel, DriveFolderName(t.DriveId, d.Drive), volume_, t.BackupCount);
    }
    return QString();
}

bool TZipDestination::SourceArchives() const
{
    return r_.task_.DestMode == dmOneZip || r_.task_.DestMode == dmZipRoot;
}

bool TZipDestination::ReadBack() const
{
    // Sources deleted after the backup are trusted only to an archive that
    // was read back.
    return r_.task_.Verify || r_.task_.DeleteFile;
}

bool TZipDestination::Create(TArchive& a, const QString& baseDir, QString& failure, int& code)
{
    const TTaskSettings& t = r_.task_;
    // An archive of an earlier source or folder that was never finished.
    if (a.Writer) Discard(a);
    // The two TArchive objects are reused, run_ for each source of layout 5 and folder_ for one
    // folder after another, so what an earlier archive collected must go before the new one starts
    // counting.
    a.Failed = false;
    a.Actions.clear();
    a.Missing.clear();
    a.MissingFolders.clear();
    a.CopiedFiles = 0;
    a.CopiedBytes = 0;
    if (&a == &run_) sourcesIn_.clear();
    // The lock comes before any file is touched, because the repair and the clean-up below would
    // otherwise hit the temporary files of a run still writing here. Code 0 tells the caller that
    // the reason is in the text and not an engine code.
    if (!LockDestination(failure)) {
        code = 0;
        return false;
    }
    // A replacement a run broke off is settled before anything else looks
    // at the previous archive.
    if (const SysError err = RepairZipReplace(a.Path))
        r_.Error(kB, SafeFormat(Tr("Error renaming %s: \"%s\" to \"%s\""), Tr("File"), ReplacedZipName(a.Path), a.Path),
                 err);
    // What runs that broke off left under temporary names goes next, or
    // their surplus segments would end up beside this archive.
    DeleteStaleTemporaries(a.Path);
    DeleteZipFiles(a.Temp);
    try {
        const QByteArray password = r_.encrypt_ ? PasswordBytes(r_.actPwd_) : QByteArray();
        a.Writer = std::make_unique<TZipWrite>(a.Temp, baseDir, t.ZipSize, password, ZipKeyMode(t.Encrypt),
                                               t.BufferSize);
    } catch (const EZipError& e) {
        // The engine code goes back for the caller's message, and the system's text is preferred
        // as the reason; the exception's own text stands in when there is none.
        code = e.ZipError;
        failure = e.SysErrorMsg.isEmpty() ? e.Message() : e.SysErrorMsg;
        a.Writer.reset();
        return false;
    } catch (const Exception& e) {
        code = 0;
        failure = e.Message();
        a.Writer.reset();
        return false;
    }
    TZipWrite& w = *a.Writer;
    w.SetTempDir(r_.req_.Ctx.TempDir);
    w.SetEncryptNames(t.EncryptFilenames);
    w.SetThreadPriority(r_.req_.CopyPriority);
    // The progress function keeps its own reference to the link, so the link stays valid for a
    // late report after link_ was reset. Discard marks it Detached under its mutex before letting
    // go of it.
    link_ = std::make_shared<TProgressLink>();
    link_->Run = &r_;
    const TFileProgressEvent progress = [link = link_](TFileAction action, int64_t count, bool speedLimit) {
        TBackupRun::ProgressHandler(link, action, count, speedLimit);
    };
    w.OnProgress = progress;
    // The read-back reports per entry; its workers report again through
    // the writer's progress, so a long entry is not taken for a stall.
    w.OnVerifyProgress = [this, progress](TFileAction action, int64_t count, bool) {
        if (current_ && current_->Writer) current_->Writer->OnProgress = progress;
        // Each report of the read-back restarts the time-out that WorkerGivesUp measures. Only
        // negative counts are passed on to the observer as an action.
        r_.lastProgressMs_ = r_.ClockMs();
        if (count < 0) r_.observer_->Action(action);
    };
    w.OnTimeout = [this] { return WorkerGivesUp(); };
    // WorkerGivesUp finds the writer through current_. The two flags describe what this writer's
    // worker was told, so a new writer starts with neither a cancel nor a pause sent.
    current_ = &a;
    cancelSent_ = false;
    suspended_ = false;
    return true;
}

bool TZipDestination::WorkerGivesUp()
{
    // True means that the wait for the worker is given up. Without an open writer there is nothing
    // to give up.
    TZipWrite* w = current_ ? current_->Writer.get() : nullptr;
    if (!w) return false;
    TRunControl& control = *r_.control_;
    if (control.Stopped()) {
        // The worker ends at its next block; it is waited for.
        if (!cancelSent_) {
            cancelSent_ = true;
            w->Cancel();
        }
        return false;
    }
    const bool paused = control.Paused();
    // Suspend and Resume are sent only when the state changes, as this function is asked again and
    // again during one pause.
    if (paused != suspended_) {
        suspended_ = paused;
        if (paused) w->Suspend();
        else w->Resume();
    }
    if (paused) {
        // The clock is moved along while the run is paused, so a pause longer than the time-out
        // does not count as a stall once the run goes on.
        r_.lastProgressMs_ = r_.ClockMs();
        return false;
    }
    // The task's time-out is in seconds and is widened before the multiplication, so a large value
    // cannot overflow. With 30 the worker is given up after more than 30000 ms without progress;
    // with 0 or less it is waited for without limit.
    const int64_t timeoutMs = static_cast<int64_t>(r_.task_.Timeout) * 1000;
    return timeoutMs > 0 && r_.ClockMs() - r_.lastProgressMs_.load() > timeoutMs;
}

void TZipDestination::Abort()
{
    // The lock is released only after both temporary archives are deleted. In the other order a
    // run starting in between could meet files that are just being removed.
    for (TArchive* a : {&run_, &folder_}) {
        if (a->Writer) Discard(*a);
    }
    ReleaseDestination();
}

bool TZipDestination::LockDestination(QString& failure)
{
    // Every Create asks for the lock, but it is taken once and then held. A refusal is remembered
    // as well, so later archives of the run fail at once without another attempt.
    if (lockFd_ >= 0) return true;
    const QString inUse = SafeFormat(Tr("The destination is in use by another backup run: %s"), r_.baseDir_);
    if (lockRefused_) {
        failure = inUse;
        return false;
    }
    // The lock file lies in the destination's base folder, so runs of different tasks exclude each
    // other when they write to the same folder.
    lockPath_ = JoinPath(r_.baseDir_, QStringLiteral(".corvasta-run.lock"));
    const SysError err = PosixHoldLockFile(lockPath_, lockFd_);
    if (err == ERROR_SUCCESS) return true;
    lockRefused_ = true;
    failure = err == ERROR_LOCK_VIOLATION ? inUse : FormatSysError(err);
    if (err == ERROR_LOCK_VIOLATION) r_.finalText_ = inUse;
    return false;
}

void TZipDestination::ReleaseDestination()
{
    PosixReleaseLockFile(lockPath_, lockFd_);
    lockFd_ = -1;
}

SysError TZipDestination::Discard(TArchive& a)
{
    // The order matters: pending adds still refer to this archive and are accounted first, then
    // the writer is freed, and only then are its files deleted. current_ is cleared so that
    // WorkerGivesUp cannot reach the freed writer.
    Drain();
    a.Writer.reset();
    if (current_ == &a) current_ = nullptr;
    if (link_) {
        std::lock_guard lock(link_->Mutex);
        link_->Detached = true;
    }
    link_.reset();
    const SysError err = DeleteZipFiles(a.Temp);
    // What waited for the archive is dropped before the counters are corrected. The returned error
    // is that of the deletion, which FinishRun logs.
    DropActions(a);
    Uncount(a);
    return err;
}

void TZipDestination::Uncount(TArchive& a)
{
    // Moves the archive's files from copied to failed. With 3 files of 5000 bytes together,
    // CopiedFiles falls by 3, CopiedBytes by 5000, FailedBytes rises by 5000 and ErrorCount by 3.
    // The archive's own counts are then zeroed, so a second call changes nothing.
    if (a.CopiedFiles == 0 && a.CopiedBytes == 0) return;
    TRunCounters& c = r_.c_;
    c.CopiedFiles -= a.CopiedFiles;
    c.CopiedBytes -= a.CopiedBytes;
    c.FailedBytes += a.CopiedBytes;
    c.ErrorCount += a.CopiedFiles;
    r_.ErrorText(kB,
                 FormatCountText(QString(), Tr("1 file was not backed up"), Tr("%u files were not backed up"),
                                 a.CopiedFiles, true) +
                     QLatin1String(" (") + a.Shown + QLatin1Char(')'),
                 QString());
    a.CopiedFiles = 0;
    a.CopiedBytes = 0;
    StatusLine();
}

bool TZipDestination::InEarlierSource(const QString& path) const
{
    // The last entry is the current source and is left out, so with a single source nothing
    // matches. The added delimiter keeps "/data/docs" from matching a file below "/data/docs2".
    for (qsizetype i = 0; i + 1 < sourcesIn_.size(); ++i)
        if (path.startsWith(AddPathDelimiter(sourcesIn_[i]))) return true;
    return false;
}

void TZipDestination::DropActions(TArchive& a)
{
    if (!a.Actions.empty())
        r_.Log(lmLong, QLatin1String("      => ") + Tr("The archive marks and the files of its sources were left as they were"));
    a.Actions.clear();
}

void TZipDestination::StatusLine()
{
    const TRunCounters& c = r_.c_;
    QString line = FormatCountText(Tr("No files copied"), Tr("1 file copied"), Tr("%u files copied"), c.CopiedFiles, true);
    // Warnings are shown only while there are no errors; with both, the line names the errors
    // alone.
    if (c.ErrorCount > 0)
        line += QLatin1String(" - ") + FormatCountText(QString(), Tr("1 error"), Tr("%u errors"), c.ErrorCount, true);
    else if (c.WarningCount > 0)
        line += QLatin1String(" - ") +
                FormatCountText(QString(), Tr("1 warning"), Tr("%u warnings"), c.WarningCount, true);
    r_.observer_->StatusLine(1, line);
}

// --- source loop ----------------------------------------------------------------------

bool TZipDestination::BeginSource(const QString& SourceDir, const QString& Drive, const QString& RelPath)
{
    // Adds still pending belong to the source before this one, and entryPrefix_ and the archive
    // change below, so they are accounted first.
    Drain();
    const TTaskSettings& t = r_.task_;
    const bool one = t.DestMode == dmOneZip;
    if (one) entryPrefix_ = ExcludeTrailingPathDelimiter(RelPath);
    // Layout 5 opens an archive for every source, layout 4 only while none is open. Once a
    // creation has failed, createError_ makes each later attempt fail without touching the
    // destination again.
    if (!one || !run_.Writer) {
        if (createError_) return false;
        QString name = zipName_;
        if (!one) {
            // A drive root is named after the drive (the label of a removable
            // volume, the share of a network one).
            const QString drive = RelPath.isEmpty() ? GetPathDrive(SourceDir, r_.destEnv_.Volumes()).Drive : Drive;
            name = ZipRootArchiveName(zipText_, RelPath, DriveFolderName(t.DriveId, drive), volume_, t.BackupCount);
            sourceZipName_ = name;
        }
        run_.Path = JoinPath(r_.baseDir_, name);
        run_.Temp = RunTemporaryZipName(run_.Path);
        run_.Shown = run_.Path;
        QString failure;
        int code = 0;
        if (!r_.ForceDestDir(ExtractFileDir(run_.Path), kB, false)) {
            createError_ = true;
            ++r_.c_.ErrorCount;
            return false;
        }
        // The one archive takes in several sources by their paths below the drive, so its base is
        // the drive's root; the archive of a single source starts at the source itself.
        const QString base = one ? GetPathRoot(SourceDir, r_.destEnv_.Volumes()) : SourceDir;
        if (!Create(run_, base, failure, code)) {
            createError_ = true;
            r_.ErrorText(kB, code != 0 ? GetCopyErrorMsg(code) : Tr("Error writing to zip archive"), failure);
            ++r_.c_.ErrorCount;
            return false;
        }
    }
    current_ = &run_;
    // This comes after Create, which empties the list for a new archive. InEarlierSource relies on
    // the current source being the last entry.
    if (one) sourcesIn_ << ExcludeTrailingPathDelimiter(SourceDir);
    r_.observer_->Destination(run_.Path + r_.cycleText_);
    r_.mail_->AddToMail(QLatin1String("  ") + Tr("Dest.: ") + r_.ShownDestPath(run_.Path));
    r_.Log(lmShort, QLatin1String("    ") + Tr("Dest.: ") + r_.ShownDestPath(run_.Path));
    r_.log_.LogTime = true;
    return true;
}

void TZipDestination::DeferRemoveDir(const QString& Dir, uint32_t Attr)
{
    // The pending adds are accounted first, so the removal is queued behind the actions of the
    // files in that folder. ApplyActions works through the queue in order.
    Drain();
    if (!run_.Writer) return;
    TZipSourceAction act;
    act.Path = Dir;
    act.Folder = true;
    act.Attr = Attr;
    run_.Actions.push_back(act);
}

void TZipDestination::DeferFolderMark(const QString& CurSrcDir, const bool& Kept)
{
    // Kept is a reference because the accounting done here can still change the folder's flag; a
    // copy taken at the call would miss a file that kept its mark.
    Drain();
    TArchive& a = SourceArchives() ? run_ : folder_;
    // A folder's own archive that took in nothing is not kept.
    if (Kept || !a.Writer || (&a == &folder_ && addedInFolder_ == 0)) return;
    TZipSourceAction act;
    act.Path = ExcludeTrailingPathDelimiter(CurSrcDir);
    act.Folder = true;
    act.Mark = true;
    a.Actions.push_back(act);
}

void TZipDestination::EndSource()
{
    Drain();
    if (r_.task_.DestMode != dmZipRoot || !run_.Writer) return;
    // A stopped or failed run discards the source's archive without finishing it, so the previous
    // archive of this source stays.
    if (r_.buStatus_ != bsOK || r_.Stopped()) {
        Discard(run_);
        return;
    }
    int code = 0;
    // After a write failure the directory is not even attempted, and the source fails with the
    // general write code.
    if (run_.Failed || run_.Writer->ErrorFlag()) {
        code = EngineCode(errError, errWrite);
    } else {
        bool empty = false;
        code = Complete(run_, run_.Path, false, empty);
    }
    if (code != 0) {
        Discard(run_);
        r_.ErrorText(kB, SafeFormat(Tr("Zip archive \"%s\" was not created!"), run_.Path), GetCopyErrorMsg(code));
        ++r_.c_.ErrorCount;
        return;
    }
    PutInPlace(run_);
}

void TZipDestination::FinishRun()
{
    Drain();
    if (r_.task_.DestMode != dmOneZip) return;
    // The name shown in messages is the final path without its extension but with ".tmp":
    // "Backup.zip" gives "Backup.tmp.zip" and then "Backup.tmp".
    const QString shown = DeleteExt(TemporaryZipName(run_.Path));
    if (r_.buStatus_ != bsOK || r_.Stopped()) {
        if (run_.Writer) {
            const SysError err = Discard(run_);
            r_.Error(kB, SafeFormat(Tr("Zip archive \"%s\" was not created!"), shown), err);
        }
        return;
    }
    if (createError_) {
        // When the lock was refused, the final text stays as LockDestination left it, since that
        // names the real reason.
        if (!lockRefused_) r_.finalText_ = Tr("Error writing to zip archive");
        return;
    }
    if (!run_.Writer) return;  // no source was available
    QString failure;
    bool empty = false;
    if (run_.Failed || run_.Writer->ErrorFlag()) {
        failure = Tr("Error writing to zip archive");
    } else if (const int code = Complete(run_, shown, true, empty)) {
        failure = (code & errNumberMask) == errVerify ? Tr("Error verifying zip archive!")
                                                      : Tr("Error writing to zip archive");
    }
    if (!failure.isEmpty()) {
        r_.finalText_ = failure;
        const SysError err = Discard(run_);
        r_.Error(kB, SafeFormat(Tr("Zip archive \"%s\" was not created!"), shown), err);
        return;
    }
    if (r_.task_.EmptyDirs && empty) {
        // Nothing to back up: the previous archive stays.
        Discard(run_);
        return;
    }
    runPlaced_ = PutInPlace(run_);
}

int TZipDestination::Complete(TArchive& a, const QString& shownName, bool wholeRun, bool& empty)
{
    Drain();
    if (!a.Writer) return EngineCode(errError, errWrite);
    TZipWrite& w = *a.Writer;
    // Entries from the previous archive must be in before the directory is written, as the
    // directory has to list them. If one cannot be taken over the new archive fails, because
    // replacing the old one would lose that file's only backup.
    if (!CarryOver(a)) return EngineCode(errError, errWrite);
    int code = 0;
    if (wholeRun && !r_.snapshotDoc_.isEmpty()) {
        // The snapshot's descriptor travels with the backup it describes.
        try {
            int32_t ratio = -1;
            w.AddFile(r_.snapshotDoc_, QStringLiteral("VssBackupDoc.xml"), ratio, true);
        } catch (const EZipError& e) {
            r_.ErrorText(kB, GetCopyErrorMsg(e.ZipError) + QLatin1String(": VssBackupDoc.xml"), e.SysErrorMsg);
        }
    }
    try {
        // The clock is restarted before the directory and again before the read-back, so time
        // spent on earlier steps is not counted against them.
        r_.lastProgressMs_ = r_.ClockMs();
        w.WriteDirectory();
        // The mode is stored now because PutInPlace frees the writer before it needs it.
        a.Mode = w.ArchiveMode();
        if (ReadBack()) {
            r_.observer_->Prompt(ssZip, QString(), a.Path, 0);
            r_.observer_->Action(acZipVerify);
            r_.lastProgressMs_ = r_.ClockMs();
            w.Verify();
            // A read-back cut short by a cancel has not read everything.
            if (r_.Stopped()) code = EngineCode(errError, errUserBreak);
            else r_.Log(lmLong, kLogIndent + SafeFormat(Tr("Zip archive \"%s\" was verified"), shownName));
        }
        empty = w.IsEmpty();
    } catch (const EZipError& e) {
        // A failure that carries no engine code is turned into the general write code, since 0
        // would tell the caller that the archive is complete.
        code = e.ZipError != 0 ? e.ZipError : EngineCode(errError, errWrite);
        QString text = e.Message();
        if (wholeRun) {
            text += QLatin1String(" (") + shownName + QLatin1Char(')');
            r_.mail_->AddToMail(QLatin1String("  *** ") + text);
        }
        r_.ErrorText(kB, text, e.SysErrorMsg);
    }
    return code;
}

QString TZipDestination::EntryOfFile(const QString& rel) const
{
    // For the file "sub/a.txt" layout 5 uses "sub/a.txt", layout 4 puts the source's path below
    // its drive before it, and the archives of single folders use "a.txt".
    switch (r_.task_.DestMode) {
    case dmOneZip: return JoinEntry(entryPrefix_, rel);
    case dmZipRoot: return rel;
    default: return ExtractFileName(rel);
    }
}

void TZipDestination::FolderUnreadable(const QString& SubDir)
{
    Drain();
    if (!SourceArchives() || !run_.Writer || r_.Stopped()) return;
    run_.MissingFolders << EntryName(SubDir, QString());
}

void TZipDestination::SourceUnavailable(const QString& RelPath)
{
    // Only the one archive mixes sources. In the other layouts an unavailable source has archives
    // of its own, which are not replaced when it is skipped.
    if (r_.task_.DestMode == dmOneZip) unavailable_ << ExcludeTrailingPathDelimiter(RelPath);
}

bool TZipDestination::CarryOver(TArchive& a)
{
    // Unavailable sources are added only now, because Create empties MissingFolders and a source
    // may have been skipped before the archive was opened.
    if (&a == &run_) a.MissingFolders << unavailable_;
    if ((a.Missing.isEmpty() && a.MissingFolders.isEmpty()) || !XlFileExists(a.Path, false)) return true;
    const TTaskSettings& t = r_.task_;
    std::unique_ptr<TZipRead> previous;
    try {
        const QByteArray password = r_.encrypt_ ? PasswordBytes(r_.actPwd_) : QByteArray();
        previous = std::make_unique<TZipRead>(a.Path, password, ZipKeyMode(t.Encrypt), t.BufferSize);
        previous->ReadDirectory();
    } catch (const EZipError& e) {
        // An archive that cannot be read holds no backup to keep.
        r_.ErrorText(kB, SafeFormat(Tr("The previous zip archive could not be read: %s"), a.Path),
                     e.SysErrorMsg.isEmpty() ? e.Message() : e.SysErrorMsg, lmWarning);
        ++r_.c_.WarningCount;
        return true;
    } catch (const Exception& e) {
        r_.ErrorText(kB, SafeFormat(Tr("The previous zip archive could not be read: %s"), a.Path), e.Message(),
                     lmWarning);
        ++r_.c_.WarningCount;
        return true;
    }
    // Maps each file entry to its index; of two entries with one name the later wins. A missing
    // folder "docs" brings in "docs/a.txt" but not "docs2/a.txt", and an empty folder name brings
    // in every file.
    QHash<QString, int> entries;
    for (int i = 0; i < previous->Count(); ++i) {
        if (previous->Entry(i).IsDir) continue;
        const QString& name = previous->EntryName(i);
        entries.insert(name, i);
        for (const QString& folder : a.MissingFolders)
            if (folder.isEmpty() || name.startsWith(folder + QLatin1Char('/'))) a.Missing << name;
    }
    for (const QString& name : a.Missing) {
        const auto found = entries.constFind(name);
        // Never backed up before: nothing to keep.
        if (found == entries.constEnd() || a.Writer->HasEntry(name)) continue;
        try {
            a.Writer->AddStoredEntry(*previous, found.value());
        } catch (const EZipError& e) {
            // A write failure damages the new archive itself and marks it failed. Whatever the
            // cause, the result is false and the previous archive is not replaced.
            if (ArchiveWriteFailure(e.ZipError)) a.Failed = true;
            r_.ErrorText(kB, SafeFormat(Tr("Could not carry over the previous backup of \"%s\""), name),
                         e.SysErrorMsg.isEmpty() ? e.Message() : e.SysErrorMsg);
            ++r_.c_.ErrorCount;
            return false;
        }
        r_.ErrorText(kB, SafeFormat(Tr("The previous backup was kept: \"%s\""), name), QString(), lmWarning);
        ++r_.c_.WarningCount;
    }
    a.Missing.clear();
    a.MissingFolders.clear();
    return true;
}

bool TZipDestination::PutInPlace(TArchive& a)
{
    // The writer is freed first, so nothing can still write to the archive's files while they are
    // given their mode, synced and renamed.
    a.Writer.reset();
    if (current_ == &a) current_ = nullptr;
    const TZipSleepFunc sleep = [this](std::chrono::milliseconds ms) { r_.Sleep(static_cast<int>(ms.count())); };
    // On the medium before it takes the previous archive's place: after a
    // power cut the name must not stand for an archive that never got there.
    QString unsynced;
    // Both steps report the file they failed on through the same variable, and the sync is skipped
    // when setting the mode failed.
    SysError err = SetZipFilesMode(a.Temp, a.Mode, unsynced);
    if (err == ERROR_SUCCESS) err = SyncZipFiles(a.Temp, unsynced);
    if (err != ERROR_SUCCESS) {
        r_.Error(kB, SafeFormat(Tr("Error writing to \"%s\""), unsynced), err);
        ++r_.c_.ErrorCount;
        DeleteZipFiles(a.Temp);
        DropActions(a);
        Uncount(a);
        return false;
    }
    const TZipReplaceResult result =
        ReplaceZipArchive(a.Temp, a.Path, r_.req_.Ctx.Settings.OtherSettings.MaxWaitTime, sleep);
    if (!result.InPlace) {
        r_.Error(kB, SafeFormat(Tr("Error renaming %s: \"%s\" to \"%s\""), Tr("File"), result.Failed, a.Path),
                 result.Code);
        ++r_.c_.ErrorCount;
        DropActions(a);
        Uncount(a);
        return false;
    }
    // For an FTP destination a folder's archive is in place once it is on
    // the server; what waits for it waits for that.
    if (r_.ftp_ && !SourceArchives() && !r_.UploadFtpZipSet(a.Path)) {
        DropActions(a);
        Uncount(a);
        return false;
    }
    // The files now count as copied for good. Zeroing the archive's own counts keeps a later
    // Uncount from taking them back.
    a.CopiedFiles = 0;
    a.CopiedBytes = 0;
    // The new archive is in place even though a code is set: a file left from the replacement
    // could not be deleted, which is only a warning.
    if (result.Code != ERROR_SUCCESS) {
        r_.Error(kB, SafeFormat(Tr("Error deleting file: \"%s\""), result.Failed), result.Code, lmWarning);
        ++r_.c_.WarningCount;
    }
    // An archive of the run or of a source goes to the server at the end
    // of the run: a source is let go only once its archive stands there.
    if (r_.ftp_ && SourceArchives()) {
        // The key is the cleaned path, and ArchiveUploaded cleans its path in the same way, so
        // spellings such as "a//b" and "a/b" meet. An archive without waiting actions is not
        // recorded.
        if (!a.Actions.empty()) awaitingUpload_.emplace_back(QDir::cleanPath(a.Path), std::move(a.Actions));
        a.Actions.clear();
        return true;
    }
    ApplyActions(a.Actions);
    return true;
}

void TZipDestination::ArchiveUploaded(const QString& path, bool uploaded)
{
    const QString key = QDir::cleanPath(path);
    for (auto it = awaitingUpload_.begin(); it != awaitingUpload_.end(); ++it) {
        if (it->first != key) continue;
        // The actions are moved out before the entry is erased. The iterator is invalid after
        // that, so the function returns without going on with the loop. A path that nothing waits
        // for is ignored.
        std::vector<TZipSourceAction> actions = std::move(it->second);
        awaitingUpload_.erase(it);
        if (uploaded) {
            ApplyActions(actions);
        } else if (!actions.empty()) {
            r_.Log(lmLong, QLatin1String("      => ") +
                               Tr("The archive marks and the files of its sources were left as they were"));
        }
        return;
    }
}

void TZipDestination::ApplyActions(std::vector<TZipSourceAction>& actions)
{
    const TTaskSettings& t = r_.task_;
    // Folders with a file that kept its archive mark keep theirs; a folder's
    // mark comes after its files.
    QSet<QString> keptFolders;
    // Only the folder directly holding the file is remembered. A changed file in "docs/sub" keeps
    // the mark of "docs/sub" but not that of "docs".
    const auto keep = [&keptFolders](const QString& file) { keptFolders.insert(QFileInfo(file).absolutePath()); };
    for (const TZipSourceAction& act : actions) {
        if (act.Folder && act.Mark) {
            if (!keptFolders.contains(QFileInfo(act.Path).absoluteFilePath())) r_.ClearSourceFolderMark(act.Path);
            continue;
        }
        if (act.Folder) {
            const SysError err = XlRemoveDir(act.Path);
            if (err == ERROR_SUCCESS)
                r_.Log(lmVerbose, kLogIndent + SafeFormat(Tr("Empty directory was deleted: \"%s\""), act.Path));
            else
                r_.Error(kB,
                         SafeFormat(Tr("Error deleting directory: \"%s\""), act.Path) + QLatin1String(" (") +
                             FileAttrToStr(static_cast<int>(act.Attr)) + QLatin1Char(')'),
                         err);
            continue;
        }
        // Only the file the archive holds: one that changed after it was
        // added keeps its archive bit and its place for the next backup.
        TPosixStat st;
        const SysError statErr = PosixStat(act.Path, false, st);
        // A file that has gone in the meantime needs neither its mark reset nor a move to the
        // trash, so it passes without a message.
        if (statErr == ERROR_FILE_NOT_FOUND || statErr == ERROR_PATH_NOT_FOUND) continue;
        // A file added with 100 bytes that now has 120 is left alone with a warning, as is one
        // with another write time or a folder now standing in its place. Symbolic links are not
        // compared by size and time.
        if (statErr != ERROR_SUCCESS || st.IsDirectory() ||
            (!st.IsSymlink() && (st.Size != act.Size || UnixNsToFileTime(st.WriteTimeNs) != act.Time))) {
            r_.Error(kB, SafeFormat(Tr("File changed after it was added to the zip archive: \"%s\""), act.Path),
                     statErr, lmWarning);
            keep(act.Path);
            ++r_.c_.WarningCount;
            continue;
        }
        if (t.ArchBit) {
            const int attr = XlFileGetAttr(act.Path, true);
            // A negative value means that the attributes could not be read, and the mark is then
            // left alone. A mark that cannot be reset also holds back the mark of its folder.
            if (attr >= 0 && (attr & faArchive)) {
                const SysError err = XlChangeFileAttr(act.Path, static_cast<int>(faArchive), true, true);
                if (err != ERROR_SUCCESS) {
                    r_.Error(kB,
                             SafeFormat(Tr("Error setting attributes of \"%s\""), act.Path) + QLatin1String(" (") +
                                 FileAttrToStr(attr) + QLatin1Char(')'),
                             err);
                    ++r_.c_.ErrorCount;
                    keep(act.Path);
                }
            }
        }
        if (t.DeleteFile) {
            // Into the trash only, never for good.
            const SysError err = MoveToTrash(act.Path, QString(), TTrashItem::NotFolder);
            if (err == ERROR_SUCCESS) {
                r_.Log(lmVerbose, kLogIndent + SafeFormat(Tr("File was moved to the trash: \"%s\""), act.Path));
            } else {
                r_.Error(kB, Tr("Could not delete source file: ") + act.Path, err);
                ++r_.c_.ErrorCount;
            }
        }
    }
    // Emptied so that the same steps cannot be carried out a second time.
    actions.clear();
}

}  // namespace corvasta
