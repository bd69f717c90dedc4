#include "app/forms/window_start.h"

#include "app/forms/window_prompts.h"
#include "app/program_start.h"
#include "corvasta_version.h"
#include "foundation/display_texts.h"
#include "foundation/program_identity.h"
#include "foundation/system_info.h"
#include "foundation/windows_api_utils.h"
#include "run/forms/gui_run.h"

#include <QApplication>

namespace corvasta {

namespace {

std::unique_ptr<QCoreApplication> CreateWindowApplication(int& argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "wayland;offscreen" : "xcb;offscreen");
    return std::make_unique<QApplication>(argc, argv);
}

bool ShowsWindows()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) &&
           QGuiApplication::platformName() != QLatin1String("offscreen");
}

int RunBatchBackupsInWindow(const TParsedCommandLine& command)
{
    const TCommandLineOptions& o = command.Options;
    TZeigFortschritt window;
    window.LoadFromIni(SettingsFile);
    window.WriteVersion(GetVersionText(3, QString::fromLatin1(VersionText)), UserNameText());
    InstallWindowPrompts(window);
    window.SoundOn = o.SoundOn;
    window.InstanceNr = o.QxInstance;
    window.ShowOnTop = o.StatusStyle == ssOnTop ||
                       (o.StatusStyle == ssDefault && ProgramSettings.ViewSettings.StatusOnTop);
    return RunBatchBackups(command, [&window](int Nr, TInteraction InterAct, TThreadPriority Priority,
                                              const QString& TaskPath, const TBackupJobEnv& Env) {
        return RunBackupJobInWindow(window, Nr, InterAct, Priority, TaskPath, Env);
    });
}

constexpr TWindowStart WindowStart{CreateWindowApplication, ShowsWindows, RunBatchBackupsInWindow};

}  // namespace

}  // namespace corvasta

extern "C" const corvasta::TWindowStart* CorvastaWindowStart()
{
    return &corvasta::WindowStart;
}
