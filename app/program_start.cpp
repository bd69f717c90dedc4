#include "app/program_start.h"

#include "app/batch_instances.h"
#include "app/earlier_folders.h"
#include "app/end_actions.h"
#include "app/headless_starts.h"
#include "app/program_init.h"
#include "app/start_dispatcher.h"
#include "corvasta_version.h"
#include "foundation/destinations.h"
#include "foundation/own_folders.h"
#include "foundation/program_identity.h"
#include "foundation/safe_format.h"
#include "foundation/path_names.h"
#include "foundation/program_vocabulary.h"
#include "foundation/settings_folder.h"
#include "foundation/translation_setup.h"
#include "foundation/system_services.h"
#include "foundation/time_limit_stop.h"
#include "platform/snapshot_job.h"
#include "platform/translation.h"
#include "run/log_service.h"

#include <atomic>
#include <mutex>
#include <csignal>
#include <cstdio>
#include <thread>
#include <ctime>

#include <unistd.h>

#include <QSettings>

namespace corvasta {

namespace {

QString& Title()
{
    static QString title;
    return title;
}

}  // namespace

namespace {
// No settings file was there at this start.
bool firstStart = false;
}  // namespace

bool IsFirstStart()
{
    return firstStart;
}

QString ProgramTitle()
{
    return Title();
}

bool HasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

void PrepareDisplay()
{
    if (!HasDisplay() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
}

TParsedCommandLine StartProgram(const QStringList& params, bool withWindows)
{
    // Folders of an earlier build are taken over before anything reads them.
    const TTakeOverResult takeOver = TakeOverEarlierFolders(CurrentEarlierFolders());
    for (const QString& moved : takeOver.Moved)
        std::fprintf(stderr, "%s\n", SafeFormat(Tr("Taken over: %s"), moved).toUtf8().constData());
    for (const QString& file : takeOver.Rewritten)
        std::fprintf(stderr, "%s\n", SafeFormat(Tr("Rewritten for the moved task folder: %s"), file).toUtf8().constData());
    for (const QString& problem : takeOver.Problems) std::fprintf(stderr, "%s\n", problem.toUtf8().constData());
    InitTranslation(GetIniPath(OwnSubFolder()), ProgramBaseName() + QStringLiteral(".cfg"),
                    ProgramTextDomains());
    // Before anything formats a date for the user.
    InitDateTimeFormats();
    QString dateText;
    InitProgramInfo(QString::fromLatin1(ProgramName), QString::fromLatin1(VersionText), QString(), 3, Title(), dateText);

    const TCommandLineContext context = CurrentCommandLineContext();
    const TParsedCommandLine command = ParseCommandLineItems(ExpandOptionFiles(params, context), context);
    const TCommandLineOptions& o = command.Options;
    StartedBy = o.StartedBy;
    CurrentUser = GetCurrentUserName();

    const TSettingsLocation location = DetermineSettingsLocation(CurrentSettingsEnvironment(), o.IniName);
    // The toolkit's file dialog keeps its last folder in a settings file of
    // the toolkit's name in the user's configuration folder: it is kept with
    // the program's settings instead, where a user looks for what the
    // program wrote. (A start without windows has no such dialog and leaves
    // the toolkit's settings code unloaded.)
    if (withWindows && !location.SettingsDir.isEmpty())
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, location.SettingsDir);
    // What is wrong with the settings file is said before anything runs.
    const TProgramInit init = InitProgramSettings(o, location, context.CurrentDir);
    firstStart = init.FirstStart;
    ReportSettingsProblems(init.Problems, init.Notes);
    // Snapshots outlive a run that was killed; they are removed before
    // anything else can take a new one.
    RemoveStaleSnapshots(SettingsDir);
    return command;
}

namespace {

// Set once a run's canceller took SIGINT or SIGTERM: the signal was meant
// for the whole program, and a program that waits for more work ends too.
std::atomic<bool> endRequested{false};

// SIGINT and SIGTERM are taken by a thread of their own (sigwait), so the
// cancel reaches the run's control object outside any signal handler.
// While an end action counts down, they stop the countdown instead. A
// program that waits for work takes them too (on its event loop): whoever
// takes one while a run works hands it to the run's canceller, so that the
// run is cancelled rather than left working under a program that was told
// to end.
class TSignalCanceller;
std::mutex activeMutex;
TSignalCanceller* activeCanceller = nullptr;

class TSignalCanceller {
public:
    explicit TSignalCanceller(TRunControl& control) : control_(control)
    {
        sigemptyset(&set_);
        sigaddset(&set_, SIGINT);
        sigaddset(&set_, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &set_, nullptr);
        {
            const std::lock_guard<std::mutex> lock(activeMutex);
            outer_ = activeCanceller;
            activeCanceller = this;
        }
        thread_ = std::thread([this] { Watch(); });
    }
    ~TSignalCanceller()
    {
        {
            const std::lock_guard<std::mutex> lock(activeMutex);
            activeCanceller = outer_;
        }
        // The watcher is woken with one of its own signals, so that the end
        // of a run never waits for its next tick.
        done_ = true;
        pthread_kill(thread_.native_handle(), SIGTERM);
        thread_.join();
    }

    void StopOnSignal(TEndActionCountdown* countdown) { countdown_ = countdown; }

    void Take()
    {
        endRequested = true;
        // A stop at the time limit of the scheduled task is told as that.
        TakeTimeLimitMark();
        if (TEndActionCountdown* countdown = countdown_.load())
            countdown->Stop();
        else
            control_.Cancel(true);
    }

private:
    void Watch()
    {
        const timespec tick{0, 200'000'000};
        for (;;) {
            siginfo_t info{};
            const int sig = sigtimedwait(&set_, &info, &tick);
            // Only the wake-up of the destructor is ours (sent by this
            // process, which sends itself no other): a signal from outside
            // that comes with it was still meant for the program.
            const bool ownWake = done_ && info.si_pid == getpid();
            if (sig > 0 && !ownWake) Take();
            if (done_ && (ownWake || sig <= 0)) break;
        }
    }

    TRunControl& control_;
    sigset_t set_;
    std::atomic<bool> done_{false};
    std::atomic<TEndActionCountdown*> countdown_{nullptr};
    TSignalCanceller* outer_ = nullptr;
    std::thread thread_;
};

// Without a window the end action's error boxes go to standard error and
// its wait to standard output, where a signal stops it.
void SetConsoleEndAction(TDispatchServices& services, TSignalCanceller& canceller)
{
    services.ShowError = PrintError;
    services.Console = PrintError;
    services.Countdown = [&canceller](const QString& what, int seconds) {
        TEndActionCountdown countdown(seconds);
        canceller.StopOnSignal(&countdown);
        PrintLine(SafeFormat(Tr("%s in %d seconds (Ctrl+C stops it)"), what, seconds));
        const bool ranOut = countdown.Run();
        canceller.StopOnSignal(nullptr);
        return ranOut;
    };
}

}  // namespace

int RunBatchBackups(const TParsedCommandLine& command, const TBackupJobRunner& runner,
                    std::function<QString()> chooseDefaultTask)
{
    TRunControl control;
    TSignalCanceller canceller(control);
    TLogService log(TLogEnvironment::FromProgramSettings());
    log.CmdProtMode = command.Options.Pm;
    TConsoleInteraction console;

    TDispatchServices services;
    services.Log = &log;
    services.Control = &control;
    services.Closing = BatchCloseRequested;
    services.Runner = runner;
    services.ChooseDefaultTask = std::move(chooseDefaultTask);
    if (!runner) {
        // Without a window: its error boxes on standard error, its end-of-run
        // display on standard output.
        services.Runner = [&log, &console](int Nr, TInteraction InterAct, TThreadPriority Priority,
                                           const QString& TaskPath, const TBackupJobEnv& Env) {
            TBackupJobEnv env = Env;
            env.Services.Interaction = &console;
            log.LastLogFile.clear();
            const TBackupJobResult job = DoBackupJob(Nr, InterAct, Priority, TaskPath, env);
            PrintRunEnd(job.Outcome, env.Services.Mail ? env.Services.Mail->DeliveryError() : QString(), log,
                        job.ExitCode);
            return job;
        };
        SetConsoleEndAction(services, canceller);
    }
    return DispatchBackupStart(command, services);
}

namespace {

// A tool start without windows: its log, and a cancel on SIGINT or SIGTERM.
int RunBatchTool(const TParsedCommandLine& command,
                 int (*dispatch)(const TParsedCommandLine&, const TDispatchServices&))
{
    TRunControl control;
    TSignalCanceller canceller(control);
    TLogService log(TLogEnvironment::FromProgramSettings());
    log.CmdProtMode = command.Options.Pm;
    TDispatchServices services;
    services.Log = &log;
    services.Control = &control;
    SetConsoleEndAction(services, canceller);
    services.ToolRunEnd = [&log](const QString& endLine) { PrintToolRunEnd(endLine, log, ExitStatus); };
    return dispatch(command, services);
}

}  // namespace

bool EndRequestedBySignal()
{
    return endRequested;
}

bool PassSignalToRun()
{
    endRequested = true;
    const std::lock_guard<std::mutex> lock(activeMutex);
    if (!activeCanceller) return false;
    activeCanceller->Take();
    return true;
}

int RunBatchRestores(const TParsedCommandLine& command)
{
    return RunBatchTool(command, DispatchRestoreStart);
}

int RunBatchVerifies(const TParsedCommandLine& command)
{
    return RunBatchTool(command, DispatchVerifyStart);
}

int RunBatchCleanups(const TParsedCommandLine& command)
{
    return RunBatchTool(command, DispatchCleanStart);
}

int RunBatchTools(const TParsedCommandLine& command)
{
    const TCommandLineOptions& o = command.Options;
    if (o.CleanTask) return RunBatchCleanups(command);
    if (o.VerifyTask) return RunBatchVerifies(command);
    return RunBatchRestores(command);
}

char BatchToolFrames(const TCommandLineOptions& options)
{
    if (options.CleanTask) return RunFramesCleanup;
    if (options.VerifyTask) return RunFramesVerify;
    return RunFramesRestore;
}

int ReportCommandLineErrors(const TParsedCommandLine& command)
{
    for (const QString& line : command.ErrorLines()) std::fprintf(stderr, "%s\n", line.toUtf8().constData());
    // The dispatcher refuses a command line with errors and says so where an
    // unattended user looks.
    return RunBatchBackups(command);
}

int ReportUnavailableStart()
{
    const QString text = Tr("This kind of start is not available in this version.");
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    return 4;
}

}  // namespace corvasta
