// The run as a whole: start, password, header, the protected block of
// destination and sources; its end and report are in backup_run_end.cpp.
#include "run/backup_run_impl.h"

#include "engine/copy_error_msg.h"
#include "engine/deflate_pool.h"
#include "foundation/date_format.h"
#include "foundation/display_texts.h"
#include "foundation/exceptions.h"
#include "foundation/keep_awake.h"
#include "foundation/lock_file.h"
#include "foundation/long_path.h"
#include "foundation/path_names.h"
#include "foundation/placeholders.h"
#include "foundation/safe_format.h"
#include "foundation/system_errors.h"
#include "foundation/string_utils.h"
#include "foundation/system_services.h"
#include "foundation/upload_parts.h"
#include "platform/folder_links.h"
#include "platform/translation.h"
#include "run/backup_cycle.h"
#include "run/backup_run_parts.h"
#include "run/time_stamp_file.h"
#include "run/zip_destination.h"
#include "services/connection_params.h"
#include "platform/file_locks.h"
#include "task/task_checks.h"

#include <cmath>
#include <thread>

namespace corvasta {

using namespace backup_run_parts;

namespace {

// The key mode of the task's encryption setting: 2 AES-128, 3 AES-256,
// automatic by the password's length.
int EncKeyMode(int encrypt, const QString& password)
{
    // Settings 2 and 3 ignore the password's length. Any other value goes by QString::size, which
    // counts UTF-16 units: 16 or more give 3, so a password of 15 gets 1.
    if (encrypt == 2) return 1;
    if (encrypt == 3) return 3;
    return password.size() >= 16 ? 3 : 1;
}

}  // namespace

QString RunTitle(int Nr, const QString& runPath, const TRunContext& ctx)
{
    // ShownTask, when set, replaces the path in the title only; log lines and the lock file go on
    // using the request's own TaskPath.
    const QString& taskPath = ctx.ShownTask ? *ctx.ShownTask : runPath;
    if (Nr >= 1) {
        const QString name = ctx.Slot ? ctx.Slot->TaskName : DeleteExt(ExtractFileName(taskPath));
        return SafeFormat(Tr("Automatic backup %u: "), Nr) + name;
    }
    if (taskPath.isEmpty()) return Tr("New backup task");
    QString name = taskPath;
    // A task outside the task folder keeps its full path, so two files of the same name in
    // different places stay apart in the log.
    if (!ctx.TaskFolder.isEmpty() && IsInDir(ctx.TaskFolder, name))
        name = MakeRelativePath(AddPathDelimiter(ctx.TaskFolder), name);
    return Tr("Backup task") + QLatin1String(": ") + name;
}

int MergeExitCode(int current, int code)
{
    // With 6 already set, a later 4 leaves 6; with 4 set, a later 5 gives 5. A code other than 4
    // replaces whatever stands, even by 0.
    if (code == 4 && current != 0) return current;
    return code;
}

QString UnsupportedTaskFeature(const TTaskSettings& task)
{
    // The layouts are compared by their order: dmZipOrg is the highest one accepted, so a layout
    // added above it is refused until this limit moves too.
    if (task.DestMode > dmZipOrg) return Tr("Unknown destination layout");
    return QString();
}

QString InvalidTaskReason(const TTaskSettings& task, const VolumeResolver& volumes, const QString& buDir,
                          const QString& zipName)
{
    // Names of folders and archives below the destination: a ".." part
    // would write the backup beside it, where clearing and synchronisation
    // then reach what is no backup.
    const QString zip = zipName.isEmpty() ? task.ZipName : zipName;
    // Checked on the raw values, before placeholders are expanded, so that the message quotes what
    // stands in the task.
    for (const auto& [key, value] : {std::pair{"DriveId", task.DriveId}, std::pair{"ZipName", zip}})
        if (ClimbsOutOfFolder(value))
            return SafeFormat(Tr("Invalid value \"%s\" of \"%s\" in section [%s]"), value, QString::fromLatin1(key),
                              QStringLiteral("Global"));
    // A copy, because the destination and the FTP user name are changed below for the check alone;
    // the run's task must keep its own.
    TTaskSettings checked = task;
    if (!checked.FtpBackup) {
        const QString volume = task.Sources.empty() ? QString() : task.Sources.front().VName;
        // The same two steps as for baseDest_ in RunSteps, the mode placeholder first and the
        // names after it. The mode here is the one of the task's own settings.
        checked.Destination = ExpandNamePlaceholders(
            ReplaceModePlaceholder(task.Destination, BackupModeIndex(task.ClearDest, task.ArchBit, task.UseArch)),
            volume, task.BackupCount);
        // A full path in buDir replaces the destination, a relative one is put below it: "/mnt/b"
        // with "mon" is checked as "/mnt/b/mon".
        if (!buDir.isEmpty())
            checked.Destination = IsFullPath(buDir) ? buDir : JoinPath(checked.Destination, buDir);
    }
    // The editor asks for a user name; a run given none logs in as
    // "anonymous" (ftp_prepare.cpp).
    if (checked.FtpBackup && checked.FtpPar.Username.isEmpty()) checked.FtpPar.Username = QStringLiteral("anonymous");
    // 0 passes; negative sizes and those from 1 up to just below MinZipSegmentSize are refused.
    if (task.ZipSize < 0 || (task.ZipSize > 0 && task.ZipSize < MinZipSegmentSize))
        return SafeFormat(Tr("Invalid value \"%s\" of \"%s\" in section [%s]"), QString::number(task.ZipSize),
                          QStringLiteral("ZipSize"), QStringLiteral("Global"));
    const TVolumeDriveQuery drives(volumes);
    // Nobody is asked anything here: the options that delete files were
    // confirmed when the task was saved.
    const TDestCheck check = ValidateTask(checked, drives, QString(), [](const QString&) { return true; });
    if (check.Verdict == TDestVerdict::Ok) return QString();
    QString reason = check.Message;
    // The reason ends up in a single log line, so the message's line breaks become blanks.
    reason.replace(QLatin1String("\r\n"), QLatin1String(" "));
    // An empty string would tell the caller that the task is valid, so a verdict without a message
    // gets a general text.
    return reason.isEmpty() ? Tr("Invalid task configuration") : reason;
}

TRunOutcome RunBackup(const TRunRequest& request, const TRunServices& services)
{
    // Without a log nothing is run: the caller gets a default outcome, and the constructor below
    // may dereference Log unchecked.
    if (!services.Log) return TRunOutcome{};
    // "Reduce CPU usage": the run's workers keep to one core.
    const TLoadLimit load(!request.Task.MaxLoad);
    // Declared after load and so destroyed before it: copies still pending are abandoned while the
    // limit is in force.
    TBackupRun run(request, services);
    return run.Run();
}

// --- construction ------------------------------------------------------------------

TBackupRun::TBackupRun(const TRunRequest& request, const TRunServices& services)
    : req_(request), task_(req_.Task), log_(*services.Log), c_(out_.Counters)
{
    // Each service is either the caller's, which must outlive the run, or a default owned by the
    // matching own... member. The plain pointers are set in both cases, so the other methods use
    // them without a null check. Only an observer from the caller sets statusShown_.
    if (services.Observer) {
        observer_ = services.Observer;
        statusShown_ = true;
    } else {
        ownObserver_ = std::make_unique<TRunObserver>();
        observer_ = ownObserver_.get();
    }
    if (services.Interaction) {
        interaction_ = services.Interaction;
    } else {
        ownInteraction_ = std::make_unique<TNonInteractive>();
        interaction_ = ownInteraction_.get();
    }
    if (services.Presenter) {
        presenter_ = services.Presenter;
    } else {
        ownPresenter_ = std::make_unique<THeadlessPresenter>(req_.Cmd.BuAction);
        presenter_ = ownPresenter_.get();
    }
    if (services.Control) {
        control_ = services.Control;
    } else {
        ownControl_ = std::make_unique<TRunControl>();
        control_ = ownControl_.get();
    }
    if (services.Sync) {
        sync_ = services.Sync;
    } else {
        ownSync_ = MakeDestinationSync();
        sync_ = ownSync_.get();
    }
    if (services.Mail) {
        mail_ = services.Mail;
    } else {
        ownMail_ = std::make_unique<IRunMailReport>();
        mail_ = ownMail_.get();
    }
    destEnv_ = services.Destinations ? services.Destinations() : DefaultDestinationEnv();
    event_ = services.ReportEvent;
    // Tested through the member, so an empty function in the services counts as none and gets the
    // default.
    if (!event_) {
        event_ = [](uint32_t id, const QStringList& strings) {
            WriteEventLog(QLatin1String(EventSource), EVENTLOG_ERROR_TYPE, EventCategory, id, strings);
        };
    }
    sleep_ = services.Sleep;
    if (!sleep_) sleep_ = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    // Changes the run's own copy of the request; from here on Now() can call it without a check.
    if (!req_.Ctx.Now) req_.Ctx.Now = [] { return corvasta::Now(); };
    // Starts from the status of what ran before, whereas ownExitCode_ takes in just the codes this
    // run sets.
    exitCode_ = req_.Ctx.ExitStatusSoFar;
    // A steady clock, so that ClockMs does not jump when the system time is changed during the
    // run.
    runClock_ = std::chrono::steady_clock::now();
    // The user's key, read before a temporary is named: what this run
    // leaves, a later one knows for the program's own.
    PartMarkKey();
    runStartNs_ = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
    sourceName_ = DeleteExt(ExtractFileName(req_.TaskPath));
    // Last, because the archive destination is handed this object while it is still being built. A
    // non-null zip_ is also how the later steps tell an archive layout from separate files.
    if (IsZipDestMode(task_.DestMode)) zip_ = std::make_unique<TZipDestination>(*this);
}

// Release has usually abandoned the copies by now, so AbandonCopies must bear being called twice.
TBackupRun::~TBackupRun()
{
    // Copies still pending when the run left early: their workers are let go.
    AbandonCopies();
}

TDateTime TBackupRun::Now() const
{
    return req_.Ctx.Now();
}

int64_t TBackupRun::ClockMs() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - runClock_)
        .count();
}

// --- log helpers -------------------------------------------------------------------

void TBackupRun::Log(int level, const QString& text)
{
    log_.WriteToLog(level, text);
}

// The mail gets the line whatever the level, also when the log's mode leaves it out.
void TBackupRun::LogMail(int level, const QString& text)
{
    log_.WriteToLog(level, text);
    mail_->AddToMail(text);
}

void TBackupRun::SendReport(TDateTime end, const QString& body, const QString& status, bool isError)
{
    // A mail that fails with a standard exception costs one log line: exit code and outcome stay
    // as they are, and the caller's remaining steps still run.
    try {
        mail_->SendMail(task_, startTime_, end, req_.TaskPath, Tr("Backup on "), body, status, isError,
                        req_.Interaction);
    } catch (const std::exception& e) {
        Log(lmShort, QLatin1String("  *** ") + Tr("Sending mail") + QLatin1String(" (") +
                         QString::fromLocal8Bit(e.what()) + QLatin1Char(')'));
    }
}

// Writes to the log and counts nothing; a caller whose failure must show in the outcome raises
// c_.ErrorCount itself.
void TBackupRun::Error(const QString& group, const QString& text, SysError code, int level)
{
    log_.WriteErrorToLog(level, group, text, code);
}

void TBackupRun::ErrorText(const QString& group, const QString& text, const QString& detail, int level)
{
    log_.WriteErrorToLog(level, group, text, detail);
}

QString TBackupRun::Rel(const QString& path) const
{
    // With no source root set there is nothing to shorten against, and the path comes back whole.
    if (curSrcRoot_.isEmpty()) return path;
    return MakeRelativePath(AddPathDelimiter(curSrcRoot_), path);
}

void TBackupRun::SetExitCode(int code)
{
    // The two can differ: after an earlier status of 5, a 4 from this run leaves exitCode_ at 5
    // while ownExitCode_ goes from 0 to 4.
    exitCode_ = MergeExitCode(exitCode_, code);
    ownExitCode_ = MergeExitCode(ownExitCode_, code);
}

void TBackupRun::ReportEvent(uint32_t id, const QString& text)
{
    if (event_) event_(id, QStringList{text});
}

// --- the run -----------------------------------------------------------------------

QString TBackupRun::Title() const
{
    return RunTitle(req_.Nr, req_.TaskPath, req_.Ctx);
}

TRunOutcome TBackupRun::Run()
{
    // Sleep in the middle of a run would cut its copies and connections
    // short: the system stays awake until the run is over, however it ends.
    const TKeepAwake awake(Title(), task_.AllowDisplayOff);
    // Kept for later, since the log has not begun yet; RunSteps writes the warning once it has.
    keptAwake_ = awake.Held();
    try {
        RunSteps();
    } catch (const std::exception&) {
        // Nothing escapes a run; what was reached is reported as it is.
        SetExitCode(4);
        Release();
    }
    // Filled in after normal ends, early returns and exceptions alike, so each leaves an outcome
    // with what was reached.
    out_.ExitCode = exitCode_;
    out_.OwnExitCode = ownExitCode_;
    out_.Status = buStatus_;
    out_.FinalText = finalText_;
    // The structured reason is passed on only while it still says the same as the text. EndPhase
    // may have added that an external program failed, and then the text stands alone.
    if (!finalReason_.IsEmpty() && finalReason_.Text() == finalText_) out_.FinalReason = finalReason_;
    out_.Heading = heading_;
    out_.StartTime = startTime_;
    out_.EndTime = endTime_;
    // A member is not moved by a plain return, hence the explicit move. It leaves out_ spent, so
    // one TBackupRun serves for one run.
    return std::move(out_);
}

// A destination and at least one selected source, and nothing this run
// cannot do; false (logged, with its exit code) when the task lacks one.
bool TBackupRun::CheckConfiguration()
{
    bool anySelected = false;
    for (const TExtensionList& s : task_.Sources) anySelected = anySelected || s.Selected;
    // The reasons are gathered from cheap to costly: the layout, then settings the request found
    // invalid, and the full check with its look at the volumes only when nothing was found so far.
    QString unsupported = UnsupportedTaskFeature(task_);
    if (unsupported.isEmpty() && !req_.InvalidSettings.isEmpty())
        unsupported = req_.InvalidSettings.join(QLatin1String("; "));
    const bool noDestination = !task_.FtpBackup && task_.Destination.trimmed().isEmpty();
    if (unsupported.isEmpty() && !noDestination && !task_.Sources.empty())
        unsupported = InvalidTaskReason(task_, destEnv_.Volumes(), req_.Cmd.BuDir, req_.ZipName);
    if (noDestination || task_.Sources.empty() || !anySelected || !unsupported.isEmpty()) {
        // RunSteps begins the log after this check, so a refused task has to begin it here for its
        // lines to have a heading.
        log_.BeginLog(startTime_, title_);
        const QString name = req_.TaskPath.isEmpty() ? title_ : req_.TaskPath;
        Log(lmShort, QLatin1String("  *** ") + Tr("Invalid task configuration") + QLatin1String(": ") + name);
        QString reason = unsupported;
        // A missing destination outranks missing sources, and these outrank a selection that is
        // empty. The reason gathered above is shown only when none of the three applies.
        if (noDestination) reason = Tr("No destination specified");
        else if (task_.Sources.empty()) reason = Tr("No source directory specified");
        else if (!anySelected) reason = Tr("No source directory selected");
        Log(lmShort, QLatin1String("      => ") + reason);
        finalText_ = Tr("Invalid task configuration");
        // The system log gets an entry when no prompts are allowed, that is when nobody may be
        // there to see the failure.
        if (!ErrorPromptsAllowed(req_.Interaction)) ReportEvent(EventRunFailed, Tr("Invalid task configuration") +
                                                                               QLatin1String(": ") + name);
        SetExitCode(6);
        return false;
    }
    return true;
}

// The run's state before its log begins: the guard of the sources, the
// lock, the prompts, the password and the backup mode. False when no
// password was given for an encrypted backup.
bool TBackupRun::PrepareRun()
{
    QStringList sources;
    // All sources are guarded, the unselected ones too. The destination is added in BackupToFolder
    // once it is known.
    for (const TExtensionList& s : task_.Sources) sources << s.SPath;
    deletionGuard_ = std::make_unique<TDeletionGuardScope>(sources);

    timeOutCount_ = task_.TimeoutMax;
    buStatus_ = bsOK;
    // A task without a file is locked under its title. lockCreated_ tells Release whether there is
    // a lock to give back.
    lockCreated_ = CreateLockFile(req_.Ctx.SettingsDir, req_.TaskPath.isEmpty() ? title_ : req_.TaskPath);

    errorPrompts_ = ErrorPromptsAllowed(req_.Interaction);
    mediumPrompts_ = MediumPromptsAllowed(req_.Interaction);
    waitValue_ = RunWaitValue(req_.Interaction, req_.Ctx.Settings.ViewSettings.AutoWaitTime);

    // Ahead of DetermineBackupMode, which reads the password for the heading, and after
    // errorPrompts_, which decides whether it can be asked for.
    if (task_.Encrypt != 0 && !AskPassword()) return false;
    // The user may have agreed to go on without a password, so the task's setting alone does not
    // mean that this run encrypts.
    encrypt_ = task_.Encrypt != 0 && !actPwd_.isEmpty();
    if (encrypt_ && !IsZipDestMode(task_.DestMode))
        encryption_ = std::make_shared<TEncryption>(PasswordBytes(actPwd_), EncKeyMode(task_.Encrypt, actPwd_),
                                                    task_.BufferSize);

    // Both lists are put in upper case here, so a lookup in noCompress_ must use upper case as
    // well.
    for (const QString& e : CommaTextToList(task_.NoCompTypes.toUpper()) +
                                CommaTextToList(req_.Ctx.Settings.CopySettings.NoCompress.toUpper()))
        noCompress_.insert(e.trimmed());
    // A TDateTime counts in days, so rounding down leaves the date: 45000.75 (18:00) becomes
    // 45000.
    heute_ = std::floor(startTime_);
    selCtx_.Heute = heute_;
    selCtx_.LastBackupTime = task_.LastBackup;
    selCtx_.CmdTmPeriod = req_.Cmd.CmdTmPeriod;

    // In the dmOneDir layout synchronisation needs a task of exactly one source; a second one
    // rules it out even when it is not selected.
    syncApplies_ = task_.SyncMode >= 1 &&
                   (task_.DestMode == dmDrives || task_.DestMode == dmOrigin || task_.DestMode == dmRoot ||
                    (task_.DestMode == dmOneDir && task_.Sources.size() == 1));
    DetermineBackupMode();
    return true;
}

// A time slot from the command line that is invalid or must be asked;
// false (logged and reported) when the run cannot go on without one.
bool TBackupRun::TakeCommandLineTimeSlot()
{
    if (selCtx_.CmdTmPeriod.Mode != tmPrompt && selCtx_.CmdTmPeriod.Mode != tmError) return true;
    // Stays true for tmError and for a prompt that cannot be shown or is dismissed; only a slot
    // given by the user clears it.
    bool cancelled = true;
    QString text = Tr("Invalid time slot from command line!");
    if (selCtx_.CmdTmPeriod.Mode == tmPrompt) {
        // Asked whatever the prompt mode: the start itself asks for it.
        if (!interaction_->CanAskTimeSlot()) {
            text = Tr("The time slot cannot be asked for in a run without a window!");
        } else if (const std::optional<TTimePeriod> p = interaction_->TimeSlot(selCtx_.CmdTmPeriod)) {
            selCtx_.CmdTmPeriod = *p;
            cancelled = false;
        } else {
            text = Tr("Canceled by user");
        }
    }
    if (cancelled) {
        Log(lmShort, QLatin1String("  *** ") + text);
        if (log_.CurrentLogMode() >= lmVerbose) Log(lmShort, QString());
        // EndPhase is not reached on this way out, so the end line, the mail and the event are
        // produced here.
        LogMail(lmShort, QLatin1String("  ==> ") + Tr("End") + QLatin1String(": ") + DateTimeToStr(Now()) +
                             QLatin1String(" - ") + heading_);
        SendReport(Now(), Tr("Backup was canceled!"), Tr("Canceled by user"), true);
        if (!errorPrompts_) ReportEvent(EventRunFailed, text);
        SetExitCode(4);
        return false;
    }
    return true;
}

// The sources backed up onto a server: copied one by one, or the archives
// staged locally and uploaded.
void TBackupRun::BackupToServer()
{
    // Stops at the first failure: archives are staged only when the server is ready, and without
    // zip_ there is nothing to stage.
    destAvailable_ = PrepareFtpDestination() && (!zip_ || StageFtpArchives());
    if (destAvailable_) {
        if (zip_) {
            ProcessSources();
            // The archive must be finished and let go before its files are uploaded.
            zip_->FinishRun();
            zip_->ReleaseDestination();
            UploadFtpArchives();
        } else {
            ProcessFtpSources();
            UploadSnapshotDescriptor();
        }
        log_.WriteErrorSummary();
        FinishFtpDestination();
    }
    // Also done when the preparation failed, so neither the connection nor the local stage
    // outlives this step.
    ftp_.reset();
    ftpStage_.reset();
}

// The sources backed up into a local folder (or archive), the destination
// then synchronised and finished.
void TBackupRun::BackupToFolder()
{
    if (!(destAvailable_ = PrepareDestination())) return;
    // Before the first source is processed, so that the guard knows the destination during all the
    // copying.
    deletionGuard_->SetDestination(baseDir_);
    ProcessSources();
    log_.WriteErrorSummary();
    if (log_.CurrentLogMode() >= lmVerbose) Log(lmShort, QString());
    if (zip_) {
        zip_->FinishRun();
        zip_->ReleaseDestination();
        // An archive that took its place is a complete backup: with whole_ set, EndPhase no longer
        // turns a late cancel into a cancelled run.
        whole_ = zip_->RunArchivePlaced();
    }
    // A destination that went away gets nothing more: what would be written
    // now would land on the disk below its mount point.
    if (!destGone_) {
        SyncDestination();
        CopySnapshotDescriptor();
        FinishDestination();
    }
}

void TBackupRun::RunSteps()
{
    // Failure is the default, so the early returns below need not set a result; EndPhase replaces
    // it when the run earns a better one.
    out_.Result = brError;
    // One entry per source, selected or not, so that an index into the task's sources is valid
    // here too. EndPhase relies on that.
    out_.Sources.resize(task_.Sources.size());
    for (size_t i = 0; i < task_.Sources.size(); ++i) out_.Sources[i].Selected = task_.Sources[i].Selected;
    log_.InitLog(Tr("Data backup"));
    title_ = Title();
    heading_ = title_;
    startTime_ = Now();

    // Returns without Release, since the lock and the password are first taken in PrepareRun.
    if (!CheckConfiguration()) return;

    if (!PrepareRun()) {
        Release();
        return;
    }

    // After PrepareRun, which gives heading_ its mode and encryption suffix; mail and log would
    // otherwise carry the bare title.
    mail_->InitMail(task_.SendMail, startTime_, Tr("Data backup"), heading_);
    log_.BeginLog(startTime_, heading_);
    LogHeaderLines();
    LogSettingsLines();
    if (!keptAwake_) Log(lmLong, QLatin1String("  ### ") + Tr("The system could not be kept awake during the backup"));

    if (!TakeCommandLineTimeSlot()) {
        Release();
        return;
    }

    QString started;
    // Keeps the index inside StartedByCodes; 0 and values outside the table add nothing to the
    // heading.
    if (req_.Ctx.StartedBy >= 1 && req_.Ctx.StartedBy < static_cast<int>(StartedByCodes.size()))
        started = QLatin1String(" - ") + QLatin1String(StartedByCodes[static_cast<size_t>(req_.Ctx.StartedBy)]);
    observer_->Begin(heading_ + started, waitValue_, task_.ClearDest || (syncApplies_ && task_.SyncBefore));

    // front() is valid because CheckConfiguration refuses a task without sources.
    const QString volume = task_.Sources.front().VName;
    // Uses the mode DetermineBackupMode settled on, so a mode from the command line or the slot's
    // cycle shows in the folder name.
    baseDest_ = ExpandNamePlaceholders(ReplaceModePlaceholder(task_.Destination, modeIndex_), volume,
                                       task_.BackupCount);
    if (!RunProgramBefore()) {
        Release();
        return;
    }

    try {
        // Taken after the program before the backup has run, so that the snapshot holds the files
        // as that program left them.
        if (task_.UseVss) TakeSnapshot();

        totalSize_ = 0;
        for (const TExtensionList& s : task_.Sources) {
            if (!s.Selected) continue;
            // totalSize_ holds bytes or files, depending on SizeProgress. Counts of zero or less
            // add nothing: 120, -1 and 30 make 150.
            const int64_t n = req_.Ctx.Settings.ViewSettings.SizeProgress ? s.IBytes : s.ICount;
            if (n > 0) totalSize_ += n;
        }
        observer_->TotalAmount(req_.Ctx.Settings.ViewSettings.SizeProgress ? SizeStr(totalSize_)
                                                                           : FileCountText(static_cast<int>(totalSize_)));

        if (task_.FtpBackup) BackupToServer();
        else BackupToFolder();
    } catch (const Exception& e) {
        // The run is failed before the end phase, so that its status, mail,
        // final report, exit code and the task's last backup time all say so.
        const QString text = Tr("Unexpected error during backup");
        Log(lmShort, QLatin1String("  *** ") + text + QLatin1String(" (") + e.Message() + QLatin1Char(')'));
        // buStatus_ may still be bsOK here; the non-empty text is what makes FinalReport take its
        // "Backup failed" branch.
        finalText_ = text;
        SetExitCode(4);
        EndPhase();
        out_.ClosingCode = closingCode_ & ~mrShowLogFlag;
        Release();
        return;
    }
    EndPhase();
    Release();
}

bool TBackupRun::AskPassword()
{
    // A stored password counts only with FixPassword set; otherwise it is asked for, or the run
    // fails when prompts are not allowed.
    if (task_.FixPassword) actPwd_ = task_.Password;
    if (!actPwd_.isEmpty()) return true;
    QString failure;
    int exitCode = 5;
    if (!errorPrompts_) {
        // Nobody to ask: an unattended run never waits on a dialog. That is
        // the task's configuration, not a cancel.
        failure = Tr("No encryption password specified!") + QLatin1Char(' ') + MissingPasswordText(QStringLiteral("Global"));
        exitCode = 6;
    } else {
        const std::optional<QString> pwd = interaction_->EncryptionPassword(
            Tr("File encryption"), title_ + QLatin1String("\r\n") + Tr("uses file encryption!"),
            req_.Ctx.Settings.OtherSettings.MinPwdLength);
        // No value means the dialog was cancelled, an empty one that nothing was entered.
        // Confirming the latter returns true with actPwd_ still empty, and PrepareRun then leaves
        // encryption off.
        if (!pwd) {
            failure = Tr("Canceled by user");
        } else if (pwd->isEmpty()) {
            if (!interaction_->Confirm(TRunQuestion::ContinueWithoutEncryption,
                                       Tr("No encryption password specified!\r\nContinue backup without encryption?")))
                failure = Tr("Canceled by user");
        } else {
            actPwd_ = *pwd;
        }
    }
    if (failure.isEmpty()) return true;
    // As in CheckConfiguration, the log has not begun yet. It gets title_, because heading_ still
    // lacks its suffix.
    log_.BeginLog(startTime_, title_);
    Log(lmShort, QLatin1String("  *** ") + failure);
    finalText_ = failure;
    buStatus_ = bsCanceled;
    if (!errorPrompts_) ReportEvent(EventRunFailed, failure);
    SetExitCode(exitCode);
    return false;
}

void TBackupRun::DetermineBackupMode()
{
    modeIndex_ = BackupModeIndex(task_.ClearDest, task_.ArchBit, task_.UseArch);
    QString suffix;
    if (syncApplies_) suffix = QStringLiteral(" (S)");
    else if (modeIndex_ == bmFull) suffix = QStringLiteral(" (F)");
    else if (modeIndex_ == bmDiff) suffix = QStringLiteral(" (D)");
    else if (modeIndex_ == bmIncr) suffix = QStringLiteral(" (I)");
    int mode = -1;
    // The two overrides exclude each other by Nr: the command line's mode holds for a task started
    // by itself, the cycle's for an automatic backup.
    if (req_.Nr < 1 && req_.Cmd.SpecMode >= 1) mode = req_.Cmd.SpecMode;
    if (req_.Nr >= 1 && req_.Ctx.Slot && HasBackupCycle(req_.Ctx.Slot->Schedule))
        mode = CycleBackupMode(req_.Ctx.Slot->Schedule);
    if (mode >= 1) {
        // Replaces the suffix as well, so a synchronising task started with bmIncr is headed "
        // (I)" and not " (S)".
        modeIndex_ = mode;
        suffix = mode == bmDiff ? QStringLiteral(" (D)") : mode == bmIncr ? QStringLiteral(" (I)")
                                                                          : QStringLiteral(" (F)");
    }
    modeText_ = BackupModeName(modeIndex_);
    // Gives " (F)+(Encrypted)" with a mode suffix and " (Encrypted)" without one.
    if (!actPwd_.isEmpty()) suffix += (suffix.isEmpty() ? QStringLiteral(" ") : QStringLiteral("+")) +
                                      Tr("(Encrypted)");
    heading_ = title_ + suffix;
}

void TBackupRun::LogHeaderLines()
{
    if (req_.Nr < 1) {
        Log(lmVerbose, kIndent + Tr("Filename:") + QLatin1Char(' ') + req_.TaskPath);
        if (req_.Ctx.StartedBy == 1) {
            Log(lmShort, QLatin1String("  ->  ") + Tr("Started by task scheduler"));
        } else if (req_.Ctx.StartedBy >= 2 && req_.Ctx.StartedBy <= 4) {
            Log(lmShort, QLatin1String("  ->  ") + Tr("Started by ") +
                             QLatin1String(StartedByCodes[static_cast<size_t>(req_.Ctx.StartedBy)]));
        }
    } else {
        const QString line = QLatin1String("      ") + Tr("Filename:") + QLatin1Char(' ') + req_.TaskPath;
        log_.WriteToLog(lmLong, line);
        mail_->AddToMail(line);
        if (req_.Ctx.Slot) {
            const TRunSlot& slot = *req_.Ctx.Slot;
            log_.WriteToLog(lmLong, QLatin1String("      ") + Tr("Time schedule") + QLatin1String(": ") +
                                        AutoStartText(slot.StartMode, slot.NextTime, slot.WeekDay, ShortTimeFormat));
        }
    }
    const QString computer = kIndent + Tr("Computer: ") + GetLocalComputerName();
    log_.WriteToLog(lmLong, computer);
    mail_->AddToMail(computer);
    Log(lmShort, kIndent + Tr("Method: ") + DestModeHint(task_.DestMode, task_.ZipSize));
}

void TBackupRun::LogSettingsLines()
{
    if (log_.CurrentLogMode() < lmLong) return;
    QStringList items;
    if (task_.Compress) items << (task_.CompressAsZip ? Tr("Compress files") + QLatin1Char(' ') + Tr("as zip")
                                                      : Tr("Compress files"));
    else if (task_.CompressAsZip) items << Tr("as zip");
    if (task_.CopyAltStreams) items << Tr("Copy extended attributes");
    if (task_.CopyPermissions) items << Tr("Copy file permissions");
    if (task_.CreationTime) items << Tr("Copy creation time");
    if (task_.CopyNoAttributes) items << Tr("Do not copy file attributes");
    // Goes by encrypt_ and not the task's setting, so a run continued without a password does not
    // claim to encrypt.
    if (encrypt_) items << Tr("Encrypt files");
    if (task_.EncryptFilenames) items << Tr("Encrypt file names");
    if (task_.Verify) items << Tr("Verify copied files");
    if (task_.EmptyDirs) items << Tr("Delete empty directories");
    if (task_.DeleteFile) items << Tr("Delete files at source");
    const QString head = kIndent + Tr("Settings: ");
    // The label stands on the first line only; the others get blanks of its length, which keeps
    // the items in one column.
    for (int i = 0; i < items.size(); ++i)
        Log(lmLong, (i == 0 ? head : MakeBlanks(head.size())) + items[i]);
    QStringList options;
    if (task_.SyncMode != syOff) options << Tr("Synchronize") + QLatin1String(" - ") + SyncModeName(task_.SyncMode);
    if (task_.BakFiles || task_.SyncFiles) {
        QStringList kinds;
        if (task_.BakFiles) kinds << Tr("During backup");
        if (task_.SyncFiles) kinds << Tr("During synchronization");
        options << Tr("Security backup of old file versions") + QLatin1String(": ") + kinds.join(Tr(" and "));
    }
    if (task_.SendMail != mmNone) options << Tr("Send mail after backup");
    const QString programs = Tr("External programs: ");
    auto shown = [this](const TExternalProg& p) {
        // With EncryptCommands at 1 the command line must not appear in the log, so a fixed text
        // takes its place.
        return task_.EncryptCommands == 1 ? Tr("Hidden command line") : p.Command;
    };
    if (task_.PreCmd.Enabled()) options << programs + SafeFormat(Tr("before Backup (%s)"), shown(task_.PreCmd));
    if (task_.PostCmd.Enabled())
        options << (task_.PreCmd.Enabled() ? MakeBlanks(programs.size()) : programs) +
                       SafeFormat(Tr("after Backup (%s)"), shown(task_.PostCmd));
    const QString ohead = kIndent + Tr("Options:  ");
    for (int i = 0; i < options.size(); ++i)
        Log(lmLong, (i == 0 ? ohead : MakeBlanks(ohead.size())) + options[i]);
}

}  // namespace corvasta
