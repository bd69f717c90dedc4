#include "app/logon_start.h"

#include "app/auto_backups.h"
#include "app/daily_timer.h"
#include "app/headless_starts.h"
#include "app/program_init.h"
#include "app/system_events.h"
#include "foundation/date_format.h"
#include "foundation/display_texts.h"
#include "foundation/lock_file.h"
#include "foundation/program_vocabulary.h"
#include "foundation/safe_format.h"
#include "foundation/system_errors.h"
#include "foundation/windows_api_utils.h"
#include "platform/translation.h"
#include "run/log_service.h"

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

namespace corvasta {

namespace {

// SIGINT and SIGTERM, taken by a thread of their own: a running backup is
// cancelled with all that would follow it, and the program ends as soon as
// the run has.
class TLogonSignals {
public:
    explicit TLogonSignals(TRunControl& control) : control_(control)
    {
        sigemptyset(&set_);
        sigaddset(&set_, SIGINT);
        sigaddset(&set_, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &set_, nullptr);
        thread_ = std::thread([this] { Watch(); });
    }
    ~TLogonSignals()
    {
        done_ = true;
        pthread_kill(thread_.native_handle(), SIGTERM);
        thread_.join();
    }
    bool Ending() const { return ending_.load(); }

private:
    void Watch()
    {
        const timespec tick{0, 200'000'000};
        while (!done_) {
            if (sigtimedwait(&set_, nullptr, &tick) > 0 && !done_) {
                ending_ = true;
                control_.Cancel(true);
                QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::quit(); },
                                          Qt::QueuedConnection);
            }
        }
    }

    TRunControl& control_;
    sigset_t set_;
    std::atomic<bool> done_{false};
    std::atomic<bool> ending_{false};
    std::thread thread_;
};

// A note of the logon start where an unattended user looks: standard
// output and the default log.
void Note(TLogService& log, const QString& text)
{
    QString line = text;
    line.replace(QLatin1String("\r\n"), QLatin1String(" "));
    PrintLine(line);
    const SysError err = log.OpenLogFile(lmShort, QString(), false);
    if (IsError(err)) return;
    log.InitLog(Tr("Data backup"));
    log.WriteToLog(QStringLiteral("   *** ") + line);
    log.CloseLogFile(false);
}

int SlotOfTask(const std::vector<TAutoTask>& autoTasks, const QString& file)
{
    for (int i = 0; i < static_cast<int>(autoTasks.size()); ++i) {
        const TAutoTask& t = autoTasks[i];
        if (t.IsActive() && !t.TaskPath.isEmpty() &&
            ExpandTaskName(t.TaskPath, QString::fromLatin1(BackupTaskExt)).compare(file, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// A run broken off by a crash, or a logoff pass that failed: the user
// learns of it before the due backups run. Nobody can be asked here, so a
// broken-off task that no slot runs is not caught up (as the quiet modes
// answer), but named.
void ReportLastFailures(TLogService& log, TMainWindowState& state)
{
    const TQxStartSettings& start = ProgramSettings.StartSettings;
    if (!start.FailNotification || state.LastError < 1) {
        QString file;
        TDateTime time = 0;
        if (!ReadLockFile(SettingsDir, file, time)) return;
        const QString broken = Tr("Due to a system error, the following backup could not be completed:");
        const int slot = SlotOfTask(state.AutoTasks, file);
        if (slot >= 0) {
            // The slot's own schedule makes the backup up.
            if (start.FailNotification)
                Note(log, broken + QLatin1Char(' ') + SafeFormat(Tr("Automatic backup %u: "), slot + 1) + file);
            return;
        }
        Note(log, broken + QLatin1Char(' ') + file + QLatin1String(" (") + DateTimeToStr(time) + QLatin1String(") - ") +
                      Tr("it is not caught up without a user to ask."));
        return;
    }
    Note(log, Tr("There were errors during backup on last logoff/shutdown:") + QLatin1Char(' ') +
                  SafeFormat(Tr("Automatic backup %u: "), state.LastError / 100) +
                  BackupErrorText(state.LastError % 100) + QLatin1Char('!'));
    state.LastError = 0;
    TProgramSettingsFile& store = ProgramSettingsStore();
    store.WriteLastError();
    ReportSettingsProblems(store.TakeProblems());
}

}  // namespace

int RunLogonStart(const TParsedCommandLine& command)
{
    const TCommandLineOptions& o = command.Options;
    TRunControl control;
    TLogonSignals stopSignals(control);
    TLogService log(TLogEnvironment::FromProgramSettings());
    log.CmdProtMode = o.Pm;
    TConsoleInteraction console;
    TMainWindowState& state = MainWindowState();
    TProgramSettingsFile& store = ProgramSettingsStore();
    ExitStatus = 0;

    WriteEventLog(QLatin1String(EventSource), EVENTLOG_INFORMATION_TYPE, EventCategory, EventLogonStart, {});
    PrintLine(QLatin1String(EventSource) + QLatin1Char(' ') + Tr("is checking for pending backups!"));

    // The desktop comes up first: the backups wait the start-up delay.
    const int delay = std::max(0, ProgramSettings.StartSettings.StartupDelay);
    if (delay > 0)
        PrintLine(SafeFormat(Tr("The first check follows the start-up delay of %d seconds (Ctrl+C ends the wait)"),
                             delay));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(delay);
    while (std::chrono::steady_clock::now() < until && !stopSignals.Ending())
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (stopSignals.Ending()) return 5;

    ReportLastFailures(log, state);

    TAutoBackupServices services;
    services.Run = [&](int nr, TInteraction x, TThreadPriority priority, const QString& file, const TRunSlot& slot) {
        TBackupJobEnv env;
        env.Ctx = CurrentRunContext();
        env.Ctx.ExitStatusSoFar = ExitStatus;
        env.Ctx.Slot = slot;
        env.CmdProtMode = o.Pm;
        env.Services.Log = &log;
        env.Services.Control = &control;
        env.Services.Interaction = &console;
        log.LastLogFile.clear();
        const TBackupJobResult job = DoBackupJob(nr, x, priority, file, env);
        PrintRunEnd(job.Outcome, env.Services.Mail ? env.Services.Mail->DeliveryError() : QString(), log,
                    job.ExitCode);
        return job;
    };
    services.WriteState = [&store](int index, int exitStatus, TBuStatus status) {
        store.WriteAutoTaskState(index, exitStatus, status);
        ReportSettingsProblems(store.TakeProblems());
    };
    TAutoBackups engine(state.AutoTasks, std::move(services));
    const TBuResult result = engine.LogonPass();
    const int passStatus = ExitStatus;
    if (stopSignals.Ending() || (result != brWait && !o.StayRun)) {
        if (!stopSignals.Ending())
            PrintLine(QLatin1String(EventSource) + QLatin1Char(' ') +
                      Tr("is closed because there are no more pending backups this day!"));
        return passStatus;
    }

    PrintLine(QLatin1String(EventSource) + QLatin1Char(' ') + Tr("will remain active to perform scheduled backups!"));
    const TDateTime logonTime = GetLogonTime();
    TSessionEndServices endServices;
    endServices.LogoffBackupsPending = [&engine] { return engine.LogOffActive(); };
    endServices.RunLogoffBackups = [&engine, &state, &store, logonTime] {
        engine.LogoffPass(logonTime, state.LastError);
        store.WriteLastError();
        ReportSettingsProblems(store.TakeProblems());
    };
    TSessionEnd sessionEnd(std::move(endServices));
    int lastStatus = passStatus;
    TDailyTimer timer(engine, [&](int ran) {
        if (ran > 0) lastStatus = ExitStatus;
        sessionEnd.Update();
    });
    TPowerEvents power(timer, [] { return ProgramSettings.StartSettings.StartupDelay; });
    const std::unique_ptr<QObject> powerWatch = power.Watch();
    const std::unique_ptr<QObject> sessionWatch = sessionEnd.Watch();
    sessionEnd.Update();
    timer.Start();
    QCoreApplication::exec();
    return lastStatus;
}

}  // namespace corvasta
