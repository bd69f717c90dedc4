#include "app/start_dispatcher.h"

#include "app/auto_backups.h"
#include "app/end_actions.h"
#include "app/parallel_runner.h"
#include "app/program_settings.h"
#include "app/slot_runs.h"
#include "foundation/path_names.h"
#include "foundation/program_vocabulary.h"
#include "foundation/settings_folder.h"
#include "foundation/string_utils.h"
#include "foundation/system_errors.h"
#include "foundation/translation_setup.h"
#include "foundation/system_services.h"
#include "platform/translation.h"
#include "run/run_guard.h"
#include "tools/local_cleanup.h"
#include "tools/local_restore.h"
#include "tools/local_verify.h"
#include "tools/mail_report.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

#include <chrono>
#include <memory>
#include <thread>

namespace corvasta {

namespace {

int FailedTask = 0;

// The program's one mail sender, bound to the log the runs write.
TMailReport& ProgramMailReport(TLogService& log)
{
    static std::unique_ptr<TMailReport> report;
    if (!report || &report->Log() != &log) report = std::make_unique<TMailReport>(log, TMailReportEnv::FromProgram());
    return *report;
}

// A report that could not be delivered leaves its mark on the exit status;
// what the runs did stays as it is.
void MergeMailFailure(const TMailReport& report)
{
    if (report.AnyDeliveryFailed()) SetExitCode(MergeExitCode(ExitStatus, 4), 0);
}

void ReportEvent(const TDispatchServices& services, uint32_t id, const QStringList& strings)
{
    if (services.ReportEvent) services.ReportEvent(id, strings);
    else WriteEventLog(QLatin1String(EventSource), (id & 0xC0000000) == 0xC0000000 ? EVENTLOG_ERROR_TYPE
                                                                                    : EVENTLOG_INFORMATION_TYPE,
                       EventCategory, id, strings);
}

}  // namespace

// A run that cannot start is still reported where an unattended user looks:
// the default log and the system log.
void ReportStartFailure(const TDispatchServices& services, uint32_t eventId, const QString& text, int exitCode)
{
    if (services.Console) services.Console(text);
    TLogService& log = *services.Log;
    const SysError err = log.OpenLogFile(lmShort, QString(), false);
    log.CheckLogError(err, false);
    log.InitLog(Tr("Data backup"));
    log.WriteToLog(QStringLiteral("   *** ") + text);
    SetExitCode(exitCode, 0);
    log.CloseLogFile(true);
    ReportEvent(services, eventId, QStringList{text});
}

namespace {

TBackupJobEnv JobEnv(const TCommandLineOptions& o, const TDispatchServices& services)
{
    TBackupJobEnv env;
    env.Ctx = CurrentRunContext();
    if (o.Wt >= 0) env.Ctx.Settings.ViewSettings.AutoWaitTime = o.Wt;
    env.Ctx.DelTemp = o.DelTemp;
    env.Ctx.StartedBy = o.StartedBy;
    env.Cmd.SpecMode = o.BuM;
    if (o.TimePeriodGiven) env.Cmd.CmdTmPeriod = o.tp;
    env.Cmd.BuDir = o.SubDir;
    env.Cmd.CmdZip = o.AltZip;
    env.Cmd.ReplSourceDir = o.SDir;
    env.Cmd.TaskPriority = o.BuThPrFromTask;
    env.CmdProtMode = o.Pm;
    env.CmdUser = o.User;
    env.CmdPassword = o.Pwd;
    env.Services.Log = services.Log;
    env.Services.Control = services.Control;
    env.Services.ReportEvent = services.ReportEvent;
    env.Services.Mail = &ProgramMailReport(*services.Log);
    return env;
}

// A line after the runs goes to the log the last run wrote (the default log
// when none did).
void AppendToLastLog(TLogService& log, const QString& line)
{
    const SysError err = log.OpenLogFile(lmShort, log.LastLogFile, false);
    if (IsError(err)) return;
    log.WriteToLog(lmShort, line);
    log.CloseLogFile(false);
}

TEndActionHooks EndActionHooks(const TCommandLineOptions& o, const TDispatchServices& services)
{
    TEndActionHooks hooks;
    hooks.Log = [&services](const QString& line) { AppendToLastLog(*services.Log, line); };
    hooks.ShowError = services.ShowError;
    hooks.Console = services.Console;
    hooks.ReportEvent = [&services](uint32_t id, const QStringList& strings) { ReportEvent(services, id, strings); };
    // As long as the end-of-run display would wait; the quiet modes show
    // none.
    const TInteraction mode = o.InterActiveMode == iaNone ? iaDelay : o.InterActiveMode;
    const int seconds = mode == iaQuiet || mode == iaQuietError
                            ? 0
                            : (o.Wt >= 0 ? o.Wt : ProgramSettings.ViewSettings.AutoWaitTime);
    if (services.Countdown && seconds > 0)
        hooks.Countdown = [&services, seconds](const QString& what) { return services.Countdown(what, seconds); };
    return hooks;
}

// Each task file in a child process of its own; returns the exit status
// the children leave.
int RunTasksInParallel(const TCommandLineOptions& o, const TDispatchServices& services)
{
    QStringList childOptions = ParallelOptions(o, SettingsFile);
    if (!SaveLangToConfig && !CurrentLangCode.isEmpty()) childOptions << QStringLiteral("/lang:") + CurrentLangCode;
    TRunTasks runner(services.Program.isEmpty() ? QCoreApplication::applicationFilePath() : services.Program,
                     childOptions);
    for (const QString& file : TaskListFiles(o.CmdTasks)) runner.AddTask(file);
    return runner.Run(
        [&services](const QString& text) {
            if (services.ShowError) services.ShowError(text);
            AppendToLastLog(*services.Log, QStringLiteral("   *** ") + text);
        },
        [&services] { return services.Control && services.Control->Stopped(); });
}

// The whole delay, in steps of a second; a cancel (a signal) ends it.
void WaitStartDelay(int32_t seconds, const TDispatchServices& services)
{
    for (int32_t i = 0; i < seconds; ++i) {
        if (services.Control && services.Control->Stopped()) return;
        if (services.Sleep)
            services.Sleep(1000);
        else
            std::this_thread::sleep_for(std::chrono::seconds(1));
    }
}

}  // namespace

void SetExitCode(int code, int slot)
{
    ExitStatus = code;
    FailedTask = slot;
}

bool EndActionAllowed(int exitStatus, uint32_t noActionOnError)
{
    // The task is being run by another start: the end action is that run's
    // to take, never this one's in the middle of it.
    if (exitStatus == ExitAlreadyRunning) return false;
    if (exitStatus == 5 || noActionOnError == 0) return true;
    uint32_t bit = 0;
    switch (exitStatus) {
    // A run refused for want of a lock never started, as one whose task
    // file is missing.
    case 1:
    case ExitNotGuarded: bit = 1; break;
    case 2: bit = 2; break;
    case 3: bit = 4; break;
    case 6: bit = 8; break;
    case 4: bit = 16; break;
    default: return true;
    }
    return (noActionOnError & bit) == 0;
}

TThreadPriority ThreadPriorityOf(QThread::Priority priority)
{
    switch (priority) {
    case QThread::IdlePriority: return tpIdle;
    case QThread::LowestPriority: return tpLowest;
    case QThread::LowPriority: return tpLower;
    case QThread::HighPriority: return tpHigher;
    case QThread::HighestPriority: return tpHighest;
    case QThread::TimeCriticalPriority: return tpTimeCritical;
    default: return tpNormal;
    }
}

TParsedCommandLine WindowStartCommand(const QString& taskFile, const QString& zipName)
{
    TParsedCommandLine command;
    command.Options.CmdTasks = ListToCommaText({taskFile});
    command.Options.ForceTask = true;
    command.Options.AltZip = zipName;
    command.Options.KeepFailedOnShow = true;
    // The run takes the priority from the task file as it reads it: one
    // read, so that the priority and the rest of the task are of one file.
    command.Options.BuThPrFromTask = true;
    return command;
}

QStringList TaskListFiles(const QString& cmdTasks)
{
    QStringList files;
    for (const QString& entry : CommandLineTasks(cmdTasks)) {
        if (entry.trimmed().isEmpty()) continue;
        // A command-line user names a file as the shell sees it: from the
        // current folder. Names not found there come from the task folder.
        const QFileInfo here(QDir::current(), AddExt(entry, QStringLiteral("buj"), 0));
        if (!QDir::isAbsolutePath(entry) && here.exists())
            files << here.absoluteFilePath();
        else
            files << ExpandTaskName(entry, QStringLiteral("buj"));
    }
    return files;
}

TBuResult RunBackupTaskList(const TCommandLineOptions& o, const TDispatchServices& services, int buAction)
{
    const TBackupJobRunner run = services.Runner ? services.Runner : TBackupJobRunner(DoBackupJob);
    QString taskList = o.CmdTasks;
    SetExitCode(0, 0);

    // One-click backup of a folder: the default task supplies the settings.
    if (!o.SDir.isEmpty() && taskList.isEmpty()) {
        QString defaultTask = ProgramSettings.OtherSettings.DefaultTask;
        if (defaultTask.isEmpty() || !QFileInfo::exists(ExpandTaskName(defaultTask, QStringLiteral("buj")))) {
            // The one chosen now serves the next one-click backups too.
            const QString chosen = services.ChooseDefaultTask ? services.ChooseDefaultTask() : QString();
            if (chosen.isEmpty()) {
                ReportStartFailure(services, EventBackupTaskMissing,
                                   Tr("Until now, no default task for one-click backup was specified!"), 1);
                return brError;
            }
            defaultTask = chosen;
            ProgramSettings.OtherSettings.DefaultTask = chosen;
            TProgramSettingsFile& store = ProgramSettingsStore();
            if (!store.WriteDefaultTask())
                for (const QString& text : store.TakeProblems()) std::fprintf(stderr, "%s\n", text.toUtf8().constData());
        }
        taskList = defaultTask;
    }

    if (taskList.startsWith(QLatin1Char('#'))) {
        int ran = 0;
        const TBuResult autoTasks = RunSlotsOnRequest(
            taskList, o.InterActiveMode,
            [&](int nr, TInteraction x, TThreadPriority priority, const QString& file, const TRunSlot& slot) {
                TBackupJobEnv env = JobEnv(o, services);
                env.Ctx.ExitStatusSoFar = ExitStatus;
                env.Ctx.Slot = slot;
                return run(nr, x, priority, file, env);
            },
            ran);
        // A start that would run nothing is not a success.
        if (ran == 0) {
            ReportStartFailure(services, EventBackupTaskMissing, Tr("No automatic backups configured"), 1);
            return brError;
        }
        return autoTasks;
    }

    const TInteraction interact = o.InterActiveMode == iaNone ? iaDelay : o.InterActiveMode;
    const int nr = o.AllowAction ? -1 : 0;
    TBuResult result = brOK;
    for (const QString& file : TaskListFiles(taskList)) {
        if (services.Closing && services.Closing()) break;
        TBackupJobEnv env = JobEnv(o, services);
        env.Cmd.BuAction = buAction;
        TBackupJobResult job;
        int runs = 0;
        do {
            env.Ctx.ExitStatusSoFar = ExitStatus;
            job = run(nr, interact, ThreadPriorityOf(o.BuThPr), file, env);
        } while (job.Result == brRepeat && ++runs < MaxRepeatRuns);
        if (job.Outcome.Status != bsOK) return result;
        if (result == brOK) result = job.Outcome.EndAction;
    }
    return result;
}

int DispatchBackupStart(const TParsedCommandLine& command, const TDispatchServices& services)
{
    const TCommandLineOptions& o = command.Options;
    SetExitCode(0, 0);
    // A batch start whose option file is missing must not run on without it.
    if (command.HasErrors()) {
        // Its lines were printed one by one already.
        TDispatchServices quiet = services;
        quiet.Console = nullptr;
        ReportStartFailure(quiet, EventBackupTaskMissing, command.ErrorLines().join(QLatin1Char(' ')), 1);
        return ExitStatus;
    }
    TCommandLineOptions options = o;
    if (options.CmdTasks.isEmpty() && options.SDir.isEmpty()) options.CmdTasks = QStringLiteral("#");
    if (IsEventSourceRegistered(QLatin1String(EventSource)))
        ReportEvent(services, EventBatchStart, QStringList{options.CmdTasks});

    TEndActions end(options, services.Power ? *services.Power : SystemPowerService(), EndActionHooks(options, services));
    if (options.LockDown) end.LockSession();
    WaitStartDelay(options.StartDelay, services);
    end.BeginTaskList(options.CmdTasks);
    if (RunsInParallel(options)) {
        // The children take no end action; the command line's follows them.
        SetExitCode(RunTasksInParallel(options, services), 0);
        end.EndProgram(ExitStatus);
        return ExitStatus;
    }
    const TBuResult action = RunBackupTaskList(options, services, end.ActionCode());
    // Closed by another start with an end action of its own: that one ends
    // the session, not this one.
    if (services.Closing && services.Closing()) return ExitStatus;
    if (end.AllowAction()) end.ApplyEndAction(action, ExitStatus);
    end.EndProgram(ExitStatus);
    return ExitStatus;
}

namespace {

// The tool starts differ only in their engine and its services.
template <class Services, class Runner>
int DispatchToolTasks(const TParsedCommandLine& command, const TDispatchServices& services, Runner run)
{
    const TCommandLineOptions& o = command.Options;
    SetExitCode(0, 0);
    Services tool;
    tool.Log = services.Log;
    tool.Control = services.Control;
    tool.ReportEvent = services.ReportEvent;
    tool.RunEnd = services.ToolRunEnd;
    tool.Console = services.Console;
    TMailReport& mail = ProgramMailReport(*services.Log);
    mail.ResetFailures();
    tool.Mail = &mail;
    const TInteraction interact = o.InterActiveMode == iaNone ? iaDelay : o.InterActiveMode;
    // The end: and suspend: options of a tool start act as after backups.
    TEndActions end(o, services.Power ? *services.Power : SystemPowerService(), EndActionHooks(o, services));
    end.BeginTaskList(o.CmdTasks);
    run(CommandLineTasks(o.CmdTasks), end.ActionCode(), interact, tool);
    MergeMailFailure(mail);
    // A cancelled run chooses no end action, as a cancelled backup does not.
    if (end.AllowAction())
        end.ApplyEndAction(ExitStatus == 5 ? brOK : ModalResultToBuResult(ActionToModalResult(end.ActionCode())),
                           ExitStatus);
    end.EndProgram(ExitStatus);
    return ExitStatus;
}

}  // namespace

int DispatchRestoreStart(const TParsedCommandLine& command, const TDispatchServices& services)
{
    return DispatchToolTasks<TRestoreServices>(command, services, RunRestoreTasks);
}

int DispatchVerifyStart(const TParsedCommandLine& command, const TDispatchServices& services)
{
    return DispatchToolTasks<TVerifyServices>(command, services, RunVerifyTasks);
}

int DispatchCleanStart(const TParsedCommandLine& command, const TDispatchServices& services)
{
    return DispatchToolTasks<TCleanupServices>(command, services, RunCleanupTasks);
}

}  // namespace corvasta
