#include "app/command_line.h"
#include "app/program_start.h"
#include "app/start_dispatcher.h"
#include "corvasta_version.h"
#include "foundation/display_texts.h"
#include "foundation/program_identity.h"
#include "foundation/system_info.h"
#include "foundation/windows_api_utils.h"
#include "run/forms/gui_run.h"

#include <QApplication>
#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <memory>

namespace {

using namespace corvasta;

// A display the user can see: not the offscreen stand-in of starts without one.
bool WindowsAvailable()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    return HasDisplay() && platform != "offscreen" && platform != "minimal";
}

// SIGINT and SIGTERM of a start with a window system: blocked from before
// the window system starts its threads, so that every thread keeps them
// blocked and a batch run's canceller receives them instead of the program
// ending in the middle of a copy; any other start takes them back.
class TStartSignals {
public:
    void Block()
    {
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGINT);
        sigaddset(&blocked, SIGTERM);
        blocked_ = pthread_sigmask(SIG_BLOCK, &blocked, &old_) == 0;
    }
    void Release()
    {
        if (blocked_) pthread_sigmask(SIG_SETMASK, &old_, nullptr);
        blocked_ = false;
    }

private:
    sigset_t old_{};
    bool blocked_ = false;
};

// With a display the program gets a window system. A display that cannot be
// reached (a stale DISPLAY in an ssh session) falls back to the offscreen
// platform instead of failing the start.
std::unique_ptr<QCoreApplication> CreateApplication(int& argc, char** argv, TStartSignals& startSignals)
{
    if (!WindowsAvailable()) return std::make_unique<QCoreApplication>(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "wayland;offscreen" : "xcb;offscreen");
    startSignals.Block();
    return std::make_unique<QApplication>(argc, argv);
}

bool ShowsWindows()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) &&
           QGuiApplication::platformName() != QLatin1String("offscreen");
}

// Batch starts with a display show each task's run in the progress window.
int RunBatchBackupsInWindow(const TParsedCommandLine& command)
{
    const TCommandLineOptions& o = command.Options;
    TZeigFortschritt window;
    window.LoadFromIni(SettingsFile);
    window.WriteVersion(GetVersionText(3, QString::fromLatin1(VersionText)), UserNameText());
    window.SoundOn = o.SoundOn;
    window.InstanceNr = o.QxInstance;
    window.ShowOnTop = o.StatusStyle == ssOnTop ||
                       (o.StatusStyle == ssDefault && ProgramSettings.ViewSettings.StatusOnTop);
    return RunBatchBackups(command, [&window](int Nr, TInteraction InterAct, TThreadPriority Priority,
                                              const QString& TaskPath, const TBackupJobEnv& Env) {
        return RunBackupJobInWindow(window, Nr, InterAct, Priority, TaskPath, Env);
    });
}

}  // namespace

int main(int argc, char** argv)
{
    PrepareDisplay();
    TStartSignals startSignals;
    const std::unique_ptr<QCoreApplication> app = CreateApplication(argc, argv, startSignals);

    QStringList params = QCoreApplication::arguments();
    params.removeFirst();
    const TParsedCommandLine command = StartProgram(params);
    const TCommandLineOptions& o = command.Options;

    if (o.ForceTask) return ShowsWindows() ? RunBatchBackupsInWindow(command) : RunBatchBackups(command);
    startSignals.Release();
    if (o.RestTask || o.VerifyTask || o.CleanTask || o.ProtTask || o.StartTask) return ReportUnavailableStart();

    std::printf("%s\n%s\n", ProgramTitle().toUtf8().constData(), WindowsVersionText().toUtf8().constData());
    return 0;
}
