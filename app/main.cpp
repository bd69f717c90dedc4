#include "app/command_line.h"
#include "app/first_instance.h"
#include "app/instance_check.h"
#include "app/logon_start.h"
#include "app/forms/window_start.h"
#include "app/headless_starts.h"
#include "app/program_start.h"
#include "engine/copy_thread.h"
#include "foundation/system_info.h"
#include "foundation/safe_format.h"
#include "foundation/side_failures.h"
#include "platform/beside_program.h"
#include "platform/translation.h"
#include "scheduler/task_folder_follow.h"
#include "scheduler/task_gate.h"
#include "scheduler/wake_up_tasks.h"
#include "services/network_shares.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

#include <malloc.h>

namespace {

using namespace corvasta;

// A display the user can see: not the offscreen stand-in of starts without one.
bool WindowsAvailable()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    return HasDisplay() && platform != "offscreen" && platform != "minimal";
}

// The signals that end the program, blocked in the calling thread and so in
// every thread it starts afterwards. A logon start also takes SIGHUP: the
// session's end reaches it that way. before receives the mask that was in
// force.
bool BlockEndingSignals(bool withHangUp, sigset_t* before = nullptr)
{
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGTERM);
    if (withHangUp) sigaddset(&ending, SIGHUP);
    return pthread_sigmask(SIG_BLOCK, &ending, before) == 0;
}

// SIGINT and SIGTERM of a start with a window system: blocked from before
// the window system is loaded and starts its threads, so that every thread
// keeps them blocked and a batch run's canceller receives them instead of
// the program ending in the middle of a copy; any other start takes them
// back.
class TStartSignals {
public:
    void Block() { blocked_ = BlockEndingSignals(false, &old_); }
    void Release()
    {
        if (blocked_) pthread_sigmask(SIG_SETMASK, &old_, nullptr);
        blocked_ = false;
    }

private:
    sigset_t old_{};
    bool blocked_ = false;
};

// The windows module beside the program (the folder of the program's own
// file, wherever it was started from). It stays loaded to the end of the
// process. Null when it is missing or unusable; Error then says why.
const TWindowStart* LoadWindowStart(std::string& Error)
{
    using TEntry = const TWindowStart* (*)();
    const auto entry = reinterpret_cast<TEntry>(LoadBesideProgram(WindowsModuleName, WindowStartEntry, Error));
    const TWindowStart* start = entry ? entry() : nullptr;
    if (entry && !start) Error = std::string(WindowsModuleName) + ": " + WindowStartEntry;
    return start;
}

// With a display the program gets a window system. Without one, or when the
// windows cannot be loaded, it runs without windows; batch runs go on.
std::unique_ptr<QCoreApplication> CreateApplication(int& argc, char** argv, TStartSignals& startSignals,
                                                    const TWindowStart*& windows, std::string& loadError)
{
    if (WindowsAvailable()) {
        startSignals.Block();
        windows = LoadWindowStart(loadError);
        if (windows) return windows->CreateApplication(argc, argv);
        startSignals.Release();
    }
    return std::make_unique<QCoreApplication>(argc, argv);
}

// A copy worker given up on after a time-out may still be blocked in a
// read of a stalled source. The program's own clean-up at exit (libraries'
// destructors) would pull the ground from under it when it wakes, so with
// such a worker left the program ends without that clean-up: the run's
// files and log are closed by then.
int EndProgram(int code)
{
    // Work that failed beside the run (a log not printed, old logs left)
    // was told as it happened; a caller that reads only the code learns it too.
    code = ExitCodeWithSideFailures(code);
    if (TCopyThread::AbandonedCount() > 0) {
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(code);
    }
    return code;
}

}  // namespace

int main(int argc, char** argv)
{
    // One malloc arena for all threads, set before any starts: by default
    // each thread that allocates gets an arena of its own (up to eight per
    // core), each holding pages of its own that the others cannot reuse (a
    // plain backup had twelve). The folder readers and copy workers
    // allocate little per file, and small blocks come from each thread's
    // own cache without the arena's lock.
    mallopt(M_ARENA_MAX, 1);
    PrepareDisplay();
    TStartSignals startSignals;
    const TWindowStart* windows = nullptr;
    std::string loadError;
    const std::unique_ptr<QCoreApplication> app = CreateApplication(argc, argv, startSignals, windows, loadError);

    // Shares are mounted through GVfs; the logon dialog comes with the windows.
    InstallShareService(std::make_shared<TGioShareService>());
    // A program that stays starts the scheduled tasks that run on waking up.
    InstallWakeUpTasks();
    // The scheduled tasks follow a task folder an earlier build's is moved to.
    InstallScheduledTaskFollower();

    QStringList params = QCoreApplication::arguments();
    params.removeFirst();
    const TParsedCommandLine command = StartProgram(params, windows != nullptr);
    const TCommandLineOptions& o = command.Options;
    if (!loadError.empty()) {
        const QString text = SafeFormat(Tr("The windows could not be loaded, the program goes on without them: %s"),
                                        QString::fromLocal8Bit(loadError.c_str()));
        std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    }

    // A missing option file may have held the option that made this start
    // unattended: no start goes on as something else without it.
    if (command.HasErrors()) {
        startSignals.Release();
        return EndProgram(ReportCommandLineErrors(command));
    }
    // The service of a scheduled task asks before it runs the task: no
    // instance, window or run of its own.
    if (o.TaskGate) return EndProgram(RunTaskGate(o.GateTask));
    const bool refused = CommandLineRefused(command);
    if (!refused) PrintCommandLineNotes(command);
    const bool tools = o.CleanTask || o.VerifyTask || o.RestTask;
    // One interactive instance per user: a second one hands its task file
    // over and ends. An interactive start with windows waits for work and
    // so becomes the first instance. A refused command line hands nothing.
    // A logon start is the session's instance too: the one engine of
    // automatic backups is where the main window is asked for.
    // The instance's socket thread starts now: it must not take the signals
    // that the logon start's own thread waits for.
    if (!refused && o.StartTask) BlockEndingSignals(true);
    const TInstanceStart instance =
        refused ? TInstanceStart{} : InstanceCheck(params, o, (windows && IsWaitingStart(o)) || o.StartTask);
    if (instance.Ended) return EndProgram(instance.ExitCode);
    if (!refused && !o.ProtTask && !tools && (o.ForceTask || o.LogOffMode != dmNone || o.SuspendMode != smNone))
        return EndProgram(windows && windows->ShowsWindows() ? windows->RunBatchBackups(command)
                                                             : RunBatchBackups(command));
    if (instance.Server && !o.StartTask && windows->ShowsWindows())
        return EndProgram(windows->RunMainWindow(*instance.Server, o));
    if (instance.Server && !o.StartTask)
        return EndProgram(RunFirstInstance(*instance.Server, o, [windows](const TParsedCommandLine& c) {
            return windows->ShowsWindows() ? windows->RunBatchBackups(c) : RunBatchBackups(c);
        }));
    // The editor's window ends on a signal through its event loop, as the
    // control panel does; it takes them over (EditTaskStart).
    const bool editWindow = !refused && !o.ProtTask && !tools && !o.StartTask && o.DoEdit && windows &&
                            windows->ShowsWindows();
    // A tool start's icon (its bus connection) starts threads: they must
    // leave the signals to the run's canceller, as a backup batch start's do.
    const bool toolIcon = !refused && !o.ProtTask && tools && windows && windows->ShowsWindows();
    if (!editWindow && !toolIcon) startSignals.Release();
    if (refused) return EndProgram(RefuseCommandLine(command));
    if (o.ProtTask) return EndProgram(windows && windows->ShowsWindows() ? windows->ShowLog(o) : ShowLogStart(o));
    if (tools) return EndProgram(toolIcon ? windows->RunBatchTools(command) : RunBatchTools(command));
    if (o.StartTask) {
        const bool withWindows = windows && windows->ShowsWindows();
        // The icon's threads (its bus connection) start with the signal mask
        // in force; they must leave the signals to the start's own watcher,
        // or a SIGTERM that one of them takes ends the program outright.
        if (withWindows) BlockEndingSignals(true);
        const auto logonStart = [&](TLogonInstance& logon) {
            logon.OtherInstance = instance.OtherInstance;
            // The control panel's program gives its own icon.
            std::unique_ptr<TStartNotifier> notifier =
                withWindows && !logon.Notifier ? windows->CreateNotifier() : nullptr;
            if (!logon.Notifier) logon.Notifier = notifier.get();
            if (withWindows && !logon.RunJob) logon.RunJob = windows->RunSlotJob;
            return RunLogonStart(command, &logon);
        };
        if (!withWindows || !instance.Server) {
            TLogonInstance logon;
            logon.Server = instance.Server.get();
            return EndProgram(logonStart(logon));
        }
        // On a desktop the logon start runs in the control panel's program,
        // which goes on as the control panel when a start takes it over.
        TCommandLineOptions panel = o;
        panel.StartTask = false;
        panel.StayRun = false;
        panel.CmdTasks.clear();
        return EndProgram(windows->RunLogonInPanel(*instance.Server, panel, logonStart));
    }
    if (o.DoEdit && windows && windows->ShowsWindows()) return EndProgram(windows->EditTask(o));
    if (!o.CmdTasks.isEmpty() || o.DoEdit) return InteractiveTaskStart(o, windows && windows->ShowsWindows());

    std::printf("%s\n%s\n", ProgramTitle().toUtf8().constData(), OsVersionText().toUtf8().constData());
    return 0;
}
