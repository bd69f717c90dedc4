#include "app/logon_start.h"

#include "app/auto_backups.h"
#include "app/autostart_entry.h"
#include "app/broken_run.h"
#include "app/program_start.h"
#include "app/staying_slots.h"
#include "app/update_service.h"
#include "app/headless_starts.h"
#include "app/held_session_end.h"
#include "app/program_init.h"
#include "foundation/date_format.h"
#include "foundation/display_texts.h"
#include "foundation/lock_file.h"
#include "foundation/program_vocabulary.h"
#include "foundation/safe_format.h"
#include "foundation/system_errors.h"
#include "foundation/system_services.h"
#include "foundation/time_limit_stop.h"
#include "platform/translation.h"
#include "run/log_service.h"
#include "run/run_guard.h"
#include "tools/mail_report.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <optional>
#include <thread>

namespace corvasta {

namespace {

// Set by EndWaiting: asked for while no loop ran (taken by one of the
// start's own rounds of events), the end would be lost and the program
// would wait for ever.
std::atomic<bool> endAsked{false};

// Ends the wait of a program that stays. Not quit(): in the control
// panel's program that asks its hidden window to close first, which it
// may refuse (it goes to the notification area instead).
void EndWaiting()
{
    endAsked = true;
    QCoreApplication::exit(0);
}

// SIGINT, SIGTERM and SIGHUP, taken by a thread of their own: a running
// backup is cancelled with all that would follow it, and the program ends
// as soon as the run has. SIGTERM and SIGHUP are also how the end of the
// session reaches the program (at logout and at shutdown): while backups
// due at logoff hold the end, those two hand it to the session's end
// instead, which runs them to their end before the program ends. SIGINT,
// a person at the terminal, always cancels.
class TLogonSignals {
public:
    explicit TLogonSignals(TRunControl& control) : control_(control)
    {
        sigemptyset(&set_);
        sigaddset(&set_, SIGINT);
        sigaddset(&set_, SIGTERM);
        sigaddset(&set_, SIGHUP);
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

    // The end of the session while the program stays for backups due at
    // logoff.
    THeldSessionEnd& SessionEnd() { return sessionEnd_; }

    // A signal, taken here or by the canceller of a run in its window.
    void Take(int sig)
    {
        if (sig != SIGINT && sessionEnd_.Take()) return;
        ending_ = true;
        TakeTimeLimitMark();
        control_.Cancel(true);
        // A run in its window is cancelled, and the program ends after it:
        // quitting under it would return its window's loops at once and
        // leave it working.
        if (PassSignalToRun()) return;
        QMetaObject::invokeMethod(QCoreApplication::instance(), EndWaiting, Qt::QueuedConnection);
    }

private:
    void Watch()
    {
        const timespec tick{0, 200'000'000};
        while (!done_) {
            const int sig = sigtimedwait(&set_, nullptr, &tick);
            if (sig <= 0 || done_) continue;
            Take(sig);
        }
    }

    TRunControl& control_;
    sigset_t set_;
    std::atomic<bool> done_{false};
    std::atomic<bool> ending_{false};
    THeldSessionEnd sessionEnd_;
    std::thread thread_;
};

// The receiver of what starts with windows hand over, set while the logon
// start may be taken over.
class TTakeOverReceiver {
public:
    TTakeOverReceiver(TInstanceServer* server, std::function<void(const THandOver&)> receiver) : server_(server)
    {
        if (server_) server_->SetReceiver(std::move(receiver));
    }
    ~TTakeOverReceiver()
    {
        if (server_) server_->SetReceiver({});
    }
    TTakeOverReceiver(const TTakeOverReceiver&) = delete;
    TTakeOverReceiver& operator=(const TTakeOverReceiver&) = delete;

private:
    TInstanceServer* server_;
};

void WriteToDefaultLog(TLogService& log, const QString& line)
{
    const SysError err = log.OpenLogFile(lmShort, QString(), false);
    if (IsError(err)) return;
    log.InitLog(Tr("Data backup"));
    log.WriteToLog(QStringLiteral("   *** ") + line);
    log.CloseLogFile(false);
}

// A note of the logon start where an unattended user looks: standard
// output and the default log.
void Note(TLogService& log, const QString& text)
{
    QString line = text;
    line.replace(QLatin1String("\r\n"), QLatin1String(" "));
    PrintLine(line);
    WriteToDefaultLog(log, line);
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
// learns of it before the due backups run. On a desktop a broken-off task
// that no slot runs is offered to be caught up (CatchUp runs it); without
// one nobody can be asked, so it is named and not caught up (as the quiet
// modes answer).
void ReportLastFailures(TLogService& log, TMainWindowState& state, TStartNotifier* notifier,
                        const std::function<void(const QString& file)>& catchUp)
{
    const TQxStartSettings& start = ProgramSettings.StartSettings;
    const auto tell = [&](const QString& text) {
        Note(log, text);
        if (notifier) notifier->Inform(text);
    };
    if (!start.FailNotification || state.LastError < 1) {
        const std::optional<TBrokenRun> run = TakeBrokenRun();
        if (!run) return;
        const QString& file = run->TaskFile;
        const QString broken = Tr("Due to a system error, the following backup could not be completed:");
        const int slot = SlotOfTask(state.AutoTasks, file);
        if (slot >= 0) {
            // The slot's own schedule makes the backup up.
            if (start.FailNotification)
                tell(broken + QStringLiteral("\r\n") + SafeFormat(Tr("Automatic backup %u: "), slot + 1) + file);
            return;
        }
        if (notifier) {
            const QString question = CatchUpQuestion(file, run->StartTime);
            Note(log, question);
            if (notifier->Ask(question)) catchUp(file);
            return;
        }
        Note(log, broken + QLatin1Char(' ') + file + QLatin1String(" (") + DateTimeToStr(run->StartTime) +
                      QLatin1String(") - ") +
                      Tr("it is not caught up without a user to ask."));
        return;
    }
    tell(Tr("There were errors during backup on last logoff/shutdown:") + QStringLiteral("\r\n") +
         SafeFormat(Tr("Automatic backup %u: "), state.LastError / 100) + BackupErrorText(state.LastError % 100) +
         QLatin1Char('!'));
    state.LastError = 0;
    TProgramSettingsFile& store = ProgramSettingsStore();
    store.WriteLastError();
    ReportSettingsProblems(store.TakeProblems());
}

// The last balloon stays readable a while before the program, and its
// icon, ends; a signal to end cuts it short.
void ShowBalloonAWhile(const TLogonSignals& stop)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until && !stop.Ending()) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// One logon start, in the steps a reader follows: refuse a second start,
// hand the host its hooks, wait the start-up delay, run the slots due at
// logon, and stay for those still to come. The members carry what the
// steps share.
class TLogonStart {
public:
    TLogonStart(const TParsedCommandLine& command, TLogonInstance* instance);
    int Run();

private:
    int RefusedStart(const TRunGuard& guard);
    void TakeOver();
    void HandOver();
    bool TakenOverNow();
    void Announce();
    bool WaitStartupDelay();
    TBackupJobResult RunJob(int nr, TInteraction x, TThreadPriority priority, const QString& file,
                            const std::optional<TRunSlot>& slot);
    TBackupJobResult RunJobHere(int nr, TInteraction x, TThreadPriority priority, const QString& file,
                                const std::optional<TRunSlot>& slot);
    int RunSlots();
    int Stay(TStayingSlots& autoSlots, std::function<void()>& holdEnd, std::function<void()>& sessionCloses,
             std::unique_ptr<TAutoUpdateCheck>& updates, int& lastStatus);

    const TCommandLineOptions& o;
    TLogonInstance* const instance;
    TRunControl control;
    TLogonSignals stopSignals;
    TLogService log;
    TConsoleInteraction console;
    TMainWindowState& state;

    // A start with windows that reaches the control panel's program this
    // start runs in takes it over: this start ends its part as soon as no
    // run works (while it stays, at once). Without windows there is
    // nothing to show.
    bool takenOver = false;
    bool running = false;
    bool staying = false;
    // A signal that the canceller of a run in its window took was meant for
    // this start too.
    bool signalPassed = false;
    TStartNotifier* notifier = nullptr;
    // Every automatic run sends the report its task asks for; one that
    // cannot be delivered counts in the run's exit status.
    TMailReport* mail = nullptr;
};

TLogonStart::TLogonStart(const TParsedCommandLine& command, TLogonInstance* instance)
    : o(command.Options), instance(instance), stopSignals(control), log(TLogEnvironment::FromProgramSettings()),
      state(MainWindowState())
{
    log.CmdProtMode = o.Pm;
    ExitStatus = 0;
}

int TLogonStart::Run()
{
    // One logon start per user at a time: a second one would run every due
    // slot once more beside the first.
    const TRunGuard guard(QStringLiteral("auto.lock"));
    if (const int refused = RefusedStart(guard)) return refused;

    TInstanceServer* server = instance && instance->HandedOver ? instance->Server : nullptr;
    const TTakeOverReceiver receiver(server, [this](const THandOver& message) {
        instance->HandedOver(message);
        TakeOver();
    });
    // The host's icon acts on this start only while it runs.
    struct THostHooks {
        TLogonInstance* Instance;
        ~THostHooks()
        {
            if (!Instance) return;
            Instance->TakeOver = {};
            Instance->End = {};
            Instance->HoldSlots = {};
        }
    } const hooks{instance};
    if (instance) {
        instance->TakeOver = [this] { TakeOver(); };
        // As Ctrl+C at the terminal: whatever would still run does not.
        instance->End = [this] { stopSignals.Take(SIGINT); };
    }

    Announce();
    if (!WaitStartupDelay()) return 5;
    return RunSlots();
}

// The exit code of a start that may not run beside another; 0 when it may.
// The program that is the session's instance (the control panel) runs the
// slots as well.
int TLogonStart::RefusedStart(const TRunGuard& guard)
{
    if (guard.State() == TRunGuard::rgBusy || (instance && instance->OtherInstance)) {
        const QString text = Tr("The automatic backups are already being run by another start of the program");
        PrintError(text);
        WriteToDefaultLog(log, text);
        return ExitAlreadyRunning;
    }
    if (guard.State() == TRunGuard::rgUnavailable) {
        const QString text = RunNotGuardedText(guard.Error());
        PrintError(text);
        WriteToDefaultLog(log, text);
        return ExitNotGuarded;
    }
    return 0;
}

void TLogonStart::TakeOver()
{
    takenOver = true;
    if (staying && !running) EndWaiting();
}

void TLogonStart::HandOver()
{
    instance->TakenOver = true;
    PrintLine(QLatin1String(EventSource) + QLatin1Char(' ') + Tr("hands the automatic backups to the control panel"));
}

// What came while a run worked.
bool TLogonStart::TakenOverNow()
{
    QCoreApplication::processEvents();
    return takenOver;
}

void TLogonStart::Announce()
{
    // The entry that started this program follows the slots as they are
    // now (gone when none is active any more), unless the start asks to
    // leave it alone.
    if (!o.NoAutoMenu) {
        const QString error = RefreshAutostartEntry(state);
        if (!error.isEmpty()) PrintError(error);
    }

    WriteEventLog(QLatin1String(EventSource), EVENTLOG_INFORMATION_TYPE, EventCategory, EventLogonStart, {});
    // On a desktop the icon stays in the notification area while the start
    // runs, and its balloons say what the terminal's lines say.
    notifier = instance ? instance->Notifier : nullptr;
    if (notifier) notifier->ShowIcon(ProgramNameText(true));
    TellLogonNews(lnChecking, notifier);
}

// The desktop comes up first: the backups wait the start-up delay. False
// when a signal to end came meanwhile.
bool TLogonStart::WaitStartupDelay()
{
    const int delay = std::max(0, ProgramSettings.StartSettings.StartupDelay);
    if (delay > 0)
        PrintLine(SafeFormat(Tr("The first check follows the start-up delay of %d seconds (Ctrl+C ends the wait)"),
                             delay));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(delay);
    while (std::chrono::steady_clock::now() < until && !stopSignals.Ending()) {
        // The icon and its balloon are drawn meanwhile, and the control
        // panel that a start asked for works.
        if (notifier) {
            QEventLoop pause;
            QTimer::singleShot(50, &pause, &QEventLoop::quit);
            pause.exec();
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    return !stopSignals.Ending();
}

// A run in the host's window, or here with the terminal's interaction.
TBackupJobResult TLogonStart::RunJob(int nr, TInteraction x, TThreadPriority priority, const QString& file,
                                     const std::optional<TRunSlot>& slot)
{
    if (!instance || !instance->RunJob) return RunJobHere(nr, x, priority, file, slot);
    TBackupJobResult job;
    if (stopSignals.Ending()) {
        job.ExitCode = ExitStatus = 5;
        return job;
    }
    running = true;
    job = instance->RunJob(nr, x, priority, file, slot);
    running = false;
    if (EndRequestedBySignal() && !signalPassed) {
        signalPassed = true;
        if (!stopSignals.Ending()) stopSignals.Take(SIGTERM);
    }
    // The runs after it do not start.
    if (stopSignals.Ending())
        QMetaObject::invokeMethod(QCoreApplication::instance(), EndWaiting, Qt::QueuedConnection);
    return job;
}

TBackupJobResult TLogonStart::RunJobHere(int nr, TInteraction x, TThreadPriority priority, const QString& file,
                                         const std::optional<TRunSlot>& slot)
{
    TBackupJobEnv env;
    env.Ctx = CurrentRunContext();
    env.Ctx.ExitStatusSoFar = ExitStatus;
    env.Ctx.Slot = slot;
    env.CmdProtMode = o.Pm;
    env.Services.Log = &log;
    env.Services.Control = &control;
    env.Services.Interaction = &console;
    env.Services.Mail = mail;
    log.LastLogFile.clear();
    const TBackupJobResult job = DoBackupJob(nr, x, priority, file, env);
    PrintRunEnd(job.Outcome, env.Services.Mail ? env.Services.Mail->DeliveryError() : QString(), log, job.ExitCode);
    return job;
}

// The slots due at logon, then, while some slot is still to come, the
// program stays for it. The exit status of what ran.
int TLogonStart::RunSlots()
{
    TMailReport report(log, TMailReportEnv::FromProgram());
    mail = &report;
    TStayingSlotsServices slotServices;
    slotServices.Run = [this](int nr, TInteraction x, TThreadPriority priority, const QString& file,
                              const TRunSlot& slot) { return RunJob(nr, x, priority, file, slot); };
    // The broken-off task, when the user wants it caught up: run as the
    // start's own tasks run, with no slot; in its window it shows its
    // progress and closes by itself, as a batch start's runs do.
    ReportLastFailures(log, state, notifier, [&](const QString& file) {
        RunJob(1, o.InterActiveMode == iaNone && instance && instance->RunJob ? iaDelay : o.InterActiveMode, tpNormal,
               file, std::nullopt);
    });
    int lastStatus = 0;
    // Set once the program stays: what a look of the timer and the closing
    // session then do.
    std::function<void()> holdEnd;
    std::function<void()> sessionCloses;
    slotServices.Note = [this](const QString& text) { Note(log, text); };
    slotServices.AfterTick = [this, &lastStatus, &holdEnd](int ran) {
        if (ran > 0) lastStatus = ExitStatus;
        if (holdEnd) holdEnd();
        // Taken over while the look's runs worked.
        if (staying && takenOver) EndWaiting();
    };
    slotServices.SessionCloses = [&sessionCloses] {
        if (sessionCloses) sessionCloses();
    };
    slotServices.LogoffDone = [&lastStatus] { lastStatus = ExitStatus; };
    slotServices.StopWaiting = [this] { return stopSignals.Ending(); };
    // The weekly update check of a program that stays, again after each
    // wake-up; a check still under way when the program ends is broken off.
    std::unique_ptr<TAutoUpdateCheck> updates;
    slotServices.Woken = [this, &updates] {
        updates.reset();
        updates = StartAutoUpdateCheck(o);
    };
    TStayingSlots autoSlots(state, std::move(slotServices));
    const TBuResult result = autoSlots.Engine().LogonPass();
    const int passStatus = ExitStatus;
    // The main window's engine goes on from the state this pass left.
    if (!stopSignals.Ending() && TakenOverNow()) {
        HandOver();
        return passStatus;
    }
    // The scheduled tasks that run on waking up are started by the program
    // that stays: it stays for them as for a slot still to come.
    if (stopSignals.Ending() || (result != brWait && !o.StayRun && !WakeUpTasksRegistered())) {
        if (!stopSignals.Ending()) {
            TellLogonNews(lnClosing, notifier);
            // The balloon is read before the icon goes.
            if (notifier) ShowBalloonAWhile(stopSignals);
        }
        return passStatus;
    }
    lastStatus = passStatus;
    return Stay(autoSlots, holdEnd, sessionCloses, updates, lastStatus);
}

// The program stays for the slots still to come until it is told to end or
// taken over.
int TLogonStart::Stay(TStayingSlots& autoSlots, std::function<void()>& holdEnd, std::function<void()>& sessionCloses,
                      std::unique_ptr<TAutoUpdateCheck>& updates, int& lastStatus)
{
    // The end of the session waits for the backups due at logoff as long as
    // some slot runs at logoff and they have not run yet.
    THeldSessionEnd& held = stopSignals.SessionEnd();
    const auto hold = [&] { held.Hold(autoSlots.HoldsEnd()); };
    const auto endOfSession = [&] {
        autoSlots.EndOfSession(Tr("logoff"));
        hold();
        EndWaiting();
    };
    // What the stay set up refers to what ends with it: none of it acts
    // once the stay is over, whichever way it ends.
    struct TStayScope {
        THeldSessionEnd& Held;
        std::function<void()>& HoldEnd;
        std::function<void()>& SessionCloses;
        TLogonInstance* Instance;
        ~TStayScope()
        {
            Held.End();
            HoldEnd = {};
            SessionCloses = {};
            if (Instance) Instance->HoldSlots = {};
        }
    } const stayScope{held, holdEnd, sessionCloses, instance};
    held.Begin(endOfSession);
    holdEnd = hold;
    sessionCloses = endOfSession;
    if (!autoSlots.Start())
        Note(log, Tr("The backups due at logoff cannot hold back a shutdown: logind does not take the lock. They run "
                     "when the program is told to end, for as long as the system lets it."));
    hold();
    if (instance) instance->HoldSlots = [&autoSlots](bool hold) { autoSlots.Hold(hold); };
    updates = StartAutoUpdateCheck(o);
    // Said once the end of the session is watched for.
    TellLogonNews(lnStaying, notifier);
    staying = true;
    // Taken over while the backups at logon ran or since.
    if (!TakenOverNow() && !endAsked) QCoreApplication::exec();
    staying = false;
    // A signal from now on ends the program as at any other time.
    held.Hold(false);
    if (!stopSignals.Ending() && takenOver) HandOver();
    return lastStatus;
}

}  // namespace

QString LogonNewsText(TLogonNews News)
{
    // The program is each sentence's subject: a balloon carries it only in
    // its title, which a desktop may leave out.
    const char* text = News == lnChecking ? N_("%s is checking for pending backups!")
                       : News == lnStaying ? N_("%s will remain active to perform scheduled backups!")
                                           : N_("%s is closed because there are no more pending backups this day!");
    return SafeFormat(Tr(text), QLatin1String(EventSource));
}

void TellLogonNews(TLogonNews News, TStartNotifier* Notifier)
{
    const QString text = LogonNewsText(News);
    PrintLine(text);
    if (Notifier) Notifier->Balloon(QLatin1String(EventSource), text);
}

int RunLogonStart(const TParsedCommandLine& command, TLogonInstance* instance)
{
    endAsked = false;
    TLogonStart start(command, instance);
    return start.Run();
}

}  // namespace corvasta
