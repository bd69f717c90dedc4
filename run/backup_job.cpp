#include "run/backup_job.h"

#include "foundation/date_format.h"
#include "foundation/display_texts.h"
#include "foundation/file_attributes.h"
#include "foundation/log_names.h"
#include "foundation/path_names.h"
#include "foundation/placeholders.h"
#include "foundation/safe_format.h"
#include "foundation/system_services.h"
#include "foundation/time_limit_stop.h"
#include "platform/translation.h"
#include "run/run_guard.h"
#include "run/source_count_view.h"
#include "task/source_count.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

namespace corvasta {

QString ExpandedDestination(const TTaskSettings& task)
{
    if (task.FtpBackup) return QString();
    const QString volume = task.Sources.empty() ? QString() : task.Sources.front().VName;
    return ExpandNamePlaceholders(task.Destination, volume, task.BackupCount);
}

TRunContext CurrentRunContext()
{
    TRunContext ctx;
    ctx.Settings = ProgramSettings;
    ctx.SettingsDir = AddPathDelimiter(SettingsDir);
    ctx.TempDir = AddPathDelimiter(WorkTempDir.isEmpty() ? ProgramTempDir : WorkTempDir);
    ctx.TaskFolder = TaskFolder;
    ctx.StartedBy = StartedBy;
    ctx.ExitStatusSoFar = ExitStatus;
    return ctx;
}

namespace {

void Event(const TBackupJobEnv& env, uint32_t id, const QStringList& strings)
{
    if (env.Services.ReportEvent) {
        env.Services.ReportEvent(id, strings);
        return;
    }
    // The severity is in the identifier's two top bits.
    const uint32_t severity = id & 0xC0000000;
    const uint16_t type = severity == 0xC0000000   ? EVENTLOG_ERROR_TYPE
                          : severity == 0x80000000 ? EVENTLOG_WARNING_TYPE
                                                   : EVENTLOG_INFORMATION_TYPE;
    WriteEventLog(QLatin1String(EventSource), type, EventCategory, id, strings);
}

// A task that cannot be run is written to the default log.
void LogMissingTask(TLogService& log, const TBackupJobEnv& env, int Nr, TInteraction InterAct,
                    const QString& path, const QString& what)
{
    const SysError err = log.OpenLogFile(lmShort, QString(), false);
    log.CheckLogError(err, ErrorPromptsAllowed(InterAct));
    log.InitLog(Tr("Data backup"));
    const TDateTime now = env.Ctx.Now ? env.Ctx.Now() : Now();
    log.BeginLog(now, RunTitle(Nr, path, env.Ctx));
    log.WriteToLog(lmShort, QLatin1String("   *** ") + DateTimeToStr(now) + QLatin1String(" - ") + what +
                                QLatin1String(": ") + path);
}

}  // namespace

namespace {

// The run's start and own exit status go into the task file for whoever
// looks at the task later; a file that cannot take them is logged. False
// then.
bool RecordRun(TLogService& log, const TBackupJobEnv& env, const QString& taskPath, TDateTime start, int own,
               const QString& reason, const TRunReason& code)
{
    if (start <= 0) start = env.Ctx.Now ? env.Ctx.Now() : Now();
    TTaskFileResult recorded = RecordTaskRun(taskPath, start, own, reason, code);
    // A run of the editor's copy of a saved task is that task's run: the
    // control panel reads it from the task's file (where there still is one).
    if (recorded.Ok && env.Ctx.ShownTask && QFileInfo(*env.Ctx.ShownTask).isFile())
        recorded = CarryRunRecord(taskPath, *env.Ctx.ShownTask);
    if (!recorded.Ok) log.WriteToLog(lmShort, QLatin1String("  *** ") + recorded.Error);
    return recorded.Ok;
}

// The run's end shown to the person: while it waits to be closed, the
// task's guards (the file run, and the task it stands for) say that the run
// has ended, so that a second start is not told the task is running.
class TEndMarkingPresenter : public TEndOfRunPresenter {
public:
    TEndMarkingPresenter(TEndOfRunPresenter& shown, QStringList guardNames)
        : shown_(shown), guardNames_(std::move(guardNames))
    {
    }
    int ShowFinalStatus(TResultStatus status, const QString& title, const QString& text, const QString& status2,
                        int files, int64_t bytes, uint32_t color, int wait) override
    {
        Mark(true);
        const int code = shown_.ShowFinalStatus(status, title, text, status2, files, bytes, color, wait);
        Mark(false);
        return code;
    }
    int Terminate() override { return shown_.Terminate(); }

private:
    void Mark(bool ended) const
    {
        for (const QString& name : guardNames_) MarkTaskRunEnded(name, ended);
    }

    TEndOfRunPresenter& shown_;
    QStringList guardNames_;
};

// A large source takes its time to count: the count is shown, and a cancel
// (the count's window, a signal) ends the job before its run. False when it
// was cancelled.
bool CountSources(TTaskSettings& task, const TBackupJobEnv& env, bool quiet)
{
    TCountEnv count;
    count.Context.Heute = std::floor(env.Ctx.Now ? env.Ctx.Now() : Now());
    count.Context.LastBackupTime = task.LastBackup;
    count.Context.CmdTmPeriod = env.Cmd.CmdTmPeriod;
    count.AllowJunctions = task.AllowJunctions;
    if (TRunControl* control = env.Services.Control) count.Stopped = [control] { return control->Stopped(); };
    const bool any = std::any_of(task.Sources.cbegin(), task.Sources.cend(), [&task](const TExtensionList& s) {
        return s.DoUpdate || (task.ScanDirectories && s.Selected);
    });
    ISourceCountView* view = quiet || !any ? nullptr : SourceCountView();
    if (view) {
        count.Progress = [view](const QString& folder) { view->CountFolder(folder); };
        count.Found = [view](int32_t files, int64_t bytes) { view->CountFound(files, bytes); };
        view->CountBegins();
    }
    const bool counted = RescanDirs(task.Sources, task.ScanDirectories, count);
    if (view) view->CountEnds();
    return counted;
}

// Cancelled while its sources were counted: nothing was run, and the task
// keeps its last backup.
void EndCanceledCount(TBackupJobResult& r, TLogService& log, const TBackupJobEnv& env, int Nr,
                      const QString& ATaskPath, int& exitCode)
{
    const QString text = CanceledText();
    const TDateTime now = env.Ctx.Now ? env.Ctx.Now() : Now();
    r.Outcome.Heading = RunTitle(Nr, ATaskPath, env.Ctx);
    r.Outcome.StartTime = r.Outcome.EndTime = now;
    log.InitLog(Tr("Data backup"));
    log.BeginLog(now, r.Outcome.Heading);
    log.WriteToLog(lmShort, QLatin1String("  *** ") + text);
    exitCode = MergeExitCode(exitCode, 5);
    ExitStatus = exitCode;
    r.ExitCode = exitCode;
    r.Outcome.ExitCode = exitCode;
    r.Outcome.Status = env.Services.Control->CancelStatus() == bsOK ? bsCanceled
                                                                    : env.Services.Control->CancelStatus();
    r.Outcome.OwnExitCode = 5;
    r.Outcome.FinalText = text;
    r.Outcome.EndAction = ModalResultToBuResult(ActionToModalResult(env.Cmd.BuAction));
    RecordRun(log, env, ATaskPath, r.Outcome.StartTime, r.Outcome.OwnExitCode, text, CanceledReason());
    log.CloseLogFile(true);
}

// A value that could not be read runs as its default says (a filter as
// none): at every log level, and for a run nobody watches also in the
// system log, so that a backup of more or other files than asked is
// explained.
void TellTaskWarnings(TLogService& log, TRunInteraction& interaction, const TBackupJobEnv& env,
                      const QString& ATaskPath, TInteraction InterAct, const QStringList& warnings,
                      TThreadPriority copyPriority)
{
    for (const QString& w : warnings) {
        log.WriteToLog(lmShort, QLatin1String("  *** ") + w);
        interaction.ShowWarning(ATaskPath + QLatin1String(": ") + w);
    }
    if (copyPriority > tpNormal) {
        // Raising a priority needs rights the program does not ask for: said
        // rather than passed over.
        const QString note = Tr("A copy priority above normal is not available: the copies run at normal priority.");
        log.WriteToLog(lmShort, QLatin1String("  *** ") + note);
        std::fprintf(stderr, "%s\n", note.toUtf8().constData());
    }
    if (!warnings.isEmpty() && !ErrorPromptsAllowed(InterAct))
        Event(env, EventTaskFileWarning, QStringList{ATaskPath} + warnings);
}

// The task file takes the counters of the sources the run went through and
// its start as the last backup. False (said in the log) when it could not
// be written.
bool UpdateTaskAfterRun(TTaskSettings& task, const QString& ATaskPath, const TRunOutcome& outcome, TLogService& log)
{
    for (size_t i = 0; i < task.Sources.size() && i < outcome.Sources.size(); ++i) {
        const TSourceOutcome& so = outcome.Sources[i];
        if (!so.Processed) continue;
        task.Sources[i].ICount = so.ICount;
        task.Sources[i].IBytes = so.IBytes;
        if (so.SyncCount >= 0) task.Sources[i].SyncCount = static_cast<uint32_t>(so.SyncCount);
    }
    const TTaskFileResult upd = UpdateTaskFile(ATaskPath, task, outcome.StartTime);
    if (!upd.Ok) log.WriteToLog(lmShort, QLatin1String("  *** ") + upd.Error);
    return upd.Ok;
}

}  // namespace

TBackupJobResult DoBackupJob(int Nr, TInteraction InterAct, TThreadPriority Priority, const QString& ATaskPath,
                             const TBackupJobEnv& env)
{
    TBackupJobResult r;
    if (!env.Services.Log) return r;
    TLogService& log = *env.Services.Log;
    TNonInteractive quietInteraction;
    TRunInteraction* interaction = env.Services.Interaction ? env.Services.Interaction : &quietInteraction;
    const bool quiet = InterAct == iaQuiet || InterAct == iaQuietError;
    int exitCode = ExitStatus;

    auto fail = [&](int code, const QString& what, const QString& message, uint32_t eventId) {
        exitCode = MergeExitCode(exitCode, code);
        ExitStatus = exitCode;
        LogMissingTask(log, env, Nr, InterAct, ATaskPath, what);
        if (!quiet) {
            const QString prefix = Nr > 0 ? SafeFormat(Tr("Automatic backup %u: "), Nr) : QString();
            interaction->ShowError(prefix + message);
        }
        // Nobody may be there to see a message: the system log keeps it.
        if (!ErrorPromptsAllowed(InterAct)) Event(env, eventId, {ATaskPath});
        log.CloseLogFile(true);
        r.ExitCode = exitCode;
        // No run chose otherwise: the end action asked for stands, for the
        // erractions: mask to decide on.
        r.Outcome.EndAction = ModalResultToBuResult(ActionToModalResult(env.Cmd.BuAction));
        return r;
    };

    if (!FileExists(ATaskPath))
        return fail(1, Tr("File not found"), SafeFormat(Tr("File\r\n\"%s\"\r\nnot found!"), ATaskPath),
                    EventBackupTaskMissing);

    // A second run of the task beside one under way would fight it over
    // every file of the destination: it ends here and leaves the other run
    // (and its end action) alone.
    const TRunGuard guard(TaskGuardNames(ATaskPath), TRunGuard::grAccount);
    if (guard.State() == TRunGuard::rgBusy) {
        const QString running = TaskAlreadyRunningText(ATaskPath, guard.Holder(), guard.HolderEnded());
        // Said where a script looks even when the run was to be quiet.
        if (quiet) std::fprintf(stderr, "%s\n", running.toUtf8().constData());
        return fail(ExitAlreadyRunning,
                    guard.HolderEnded() ? Tr("The last run of the task still waits to be closed")
                                        : Tr("The task is already running"),
                    running, EventRunFailed);
    }
    if (guard.State() == TRunGuard::rgUnavailable) {
        const QString refused = RunNotGuardedText(guard.Error());
        if (quiet) std::fprintf(stderr, "%s\n", refused.toUtf8().constData());
        return fail(ExitNotGuarded, refused, refused, EventRunFailed);
    }

    TTaskSettings task;
    TTaskReadOptions options;
    options.ReplSourceDir = env.Cmd.ReplSourceDir;
    options.SkipUser = !env.CmdUser.isEmpty();
    const TTaskFileResult read =
        ReadTaskFile(ATaskPath, task, options, env.TaskFileEnv ? *env.TaskFileEnv : TTaskFileEnv::Default());
    if (!read.Ok || read.Stopped) {
        const QString why = read.Error.isEmpty() ? Tr("Could not read task file") : read.Error;
        return fail(1, why, why, EventBackupTaskMissing);
    }
    if (!env.CmdUser.isEmpty()) task.UserAccount.Init(env.CmdUser, env.CmdPassword);
    const TThreadPriority copyPriority =
        env.Cmd.TaskPriority && task.Priority >= tpIdle && task.Priority <= tpTimeCritical
            ? static_cast<TThreadPriority>(task.Priority)
            : Priority;
    const bool counted = CountSources(task, env, quiet);

    log.TaskProtMode = task.LogFile;
    log.TaskLogName = task.LogName;
    log.CmdProtMode = env.CmdProtMode;
    const QString logName = BuildBackupLogName(task.LogName, ATaskPath, ExpandedDestination(task));
    const SysError logErr = log.OpenLogFile(task.LogFile, logName, task.SendMail != mmNone);
    log.CheckLogError(logErr, ErrorPromptsAllowed(InterAct));
    if (!counted) {
        EndCanceledCount(r, log, env, Nr, ATaskPath, exitCode);
        return r;
    }
    TellTaskWarnings(log, *interaction, env, ATaskPath, InterAct, read.Warnings, copyPriority);

    TRunRequest req;
    req.Task = task;
    req.TaskPath = ATaskPath;
    req.Nr = Nr;
    req.Interaction = InterAct;
    req.CopyPriority = copyPriority;
    req.ZipName = env.Cmd.CmdZip.isEmpty() ? task.ZipName : env.Cmd.CmdZip;
    req.Cmd = env.Cmd;
    req.Ctx = env.Ctx;
    req.Ctx.ExitStatusSoFar = exitCode;
    req.InvalidSettings = read.Invalid;
    TRunServices services = env.Services;
    services.Interaction = interaction;
    QStringList guardNames = TaskGuardNames(ATaskPath);
    if (env.Ctx.ShownTask && !env.Ctx.ShownTask->isEmpty()) guardNames << TaskGuardNames(*env.Ctx.ShownTask);
    std::optional<TEndMarkingPresenter> marking;
    if (services.Presenter) {
        marking.emplace(*services.Presenter, guardNames);
        services.Presenter = &*marking;
    }
    r.Outcome = RunBackup(req, services);
    exitCode = r.Outcome.ExitCode;
    int own = r.Outcome.OwnExitCode;
    // The backup stands; the exit status tells that its report did not go out.
    if (services.Mail && services.Mail->DeliveryFailed()) {
        exitCode = MergeExitCode(exitCode, 4);
        own = MergeExitCode(own, 4);
    }
    // The same for a log that could not go where the task named it.
    if (!log.RefusedLogName.isEmpty()) {
        exitCode = MergeExitCode(exitCode, 4);
        own = MergeExitCode(own, 4);
    }
    r.Result = r.Outcome.Result;

    // Only a run that backed up everything it was asked to moves the task's
    // last-backup time (and its counters) on.
    bool taskFileFailed = false;
    if (r.Outcome.CompletedWithoutErrors && env.Cmd.ReplSourceDir.isEmpty()) {
        if (UpdateTaskAfterRun(task, ATaskPath, r.Outcome, log)) {
            r.TaskUpdated = true;
        } else {
            exitCode = MergeExitCode(exitCode, 4);
            own = MergeExitCode(own, 4);
            taskFileFailed = true;
        }
    }
    // The run's own words say why it failed (a server's refusal, a full
    // volume, a cancel). Its exit status says it better for a missing source,
    // where the words only count the errors, and for a failure only of its
    // report or log after a run that went well.
    const QString reason = own == r.Outcome.OwnExitCode && own != 3 && r.Outcome.FinalText != Tr("OK")
                               ? r.Outcome.FinalText
                               : QString();
    // A run on another source folder than the task's is not the task's run.
    if (env.Cmd.ReplSourceDir.isEmpty() && !taskFileFailed &&
        !RecordRun(log, env, ATaskPath, r.Outcome.StartTime, own, reason,
                   reason.isEmpty() ? TRunReason() : r.Outcome.FinalReason))
        exitCode = MergeExitCode(exitCode, 4);
    ExitStatus = exitCode;
    r.ExitCode = exitCode;
    log.CloseLogFile(exitCode != 0);
    return r;
}

}  // namespace corvasta
