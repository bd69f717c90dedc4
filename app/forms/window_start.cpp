/*
 * Holds the windowed side of the program's starts and offers it as a table of functions through
 * CorvastaWindowStart. CreateWindowApplication comes first, as it sets up the translator, the
 * openers and the prompts the later windows use. Backup starts go through RunBatchBackups with a
 * callback that runs each job in one progress window and then offers its log. Tool starts run on a
 * worker thread beside a notification icon. The log and help functions at the end also serve
 * callers outside the table.
 */
#include "app/forms/window_start.h"

#include "app/forms/desktop_open.h"
#include "app/forms/main_window_start.h"
#include "app/forms/start_icons.h"
#include "app/forms/task_editor_start.h"
#include "app/forms/window_prompts.h"
#include "app/headless_starts.h"
#include "app/main_window_rules.h"
#include "app/menu_commands.h"
#include "app/program_start.h"
#include "corvasta_version.h"
#include "foundation/display_texts.h"
#include "foundation/forms/control_helpers.h"
#include "foundation/forms/help_key.h"
#include "foundation/forms/message_dialogs.h"
#include "foundation/forms/qt_translator.h"
#include "foundation/forms/show_text_window.h"
#include "foundation/forms/text_printing.h"
#include "foundation/printer_settings.h"
#include "foundation/settings_folder.h"
#include "foundation/string_utils.h"
#include "foundation/program_identity.h"
#include "foundation/system_info.h"
#include "foundation/system_services.h"
#include "platform/translation.h"
#include "run/forms/editor_run_services.h"
#include "run/forms/gui_run.h"
#include "run/forms/log_viewer.h"
#include "run/log_service.h"
#include "tools/forms/mail_sending_window.h"
#include "platform/translation.h"

#include <QApplication>
#include <QDesktopServices>
#include <QUrl>
#include <QEventLoop>
#include <QThread>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <algorithm>

namespace corvasta {

namespace {

std::unique_ptr<QCoreApplication> CreateWindowApplication(int& argc, char** argv)
{
    // Has to be set before QApplication is constructed, which picks the platform then. Qt tries
    // the names in order: without DISPLAY it is Wayland, then offscreen, so the program still
    // starts where no display can be reached. A value set by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "wayland;offscreen" : "xcb;offscreen");
    auto app = std::make_unique<QApplication>(argc, argv);
    // Before any window exists, so that every layout's texts come from the
    // catalogues.
    InstallGettextTranslator();
    InstallHelpKey(OpenHelpTopic);
    InstallDesktopOpener();
    InstallProcessWindows();
    InstallPlaceholderButtons();
    InstallEditorRunServices();
    // Printed where the log is closed: painting on a printer is allowed
    // off the window thread, and that thread may be waiting for the run.
    SetLogPrinter([](const QString& fileName, QString& error) {
        return PrintTextFile(fileName, LoadPrinterSettings(SettingsFile, QStringLiteral("Printer")), 0, error);
    });
    return app;
}

// The cast gives null when there is no application or only a QCoreApplication. The offscreen
// platform, the last choice in CreateWindowApplication, counts as showing no windows.
bool ShowsWindows()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) &&
           QGuiApplication::platformName() != QLatin1String("offscreen");
}

int ShowLogInWindow(const TCommandLineOptions& options)
{
    SetShowHintsEverywhere(ProgramSettings.ViewSettings.ShowToolTips);
    return ShowLogStart(options, [](const QString& logName) { return ShowLogFileInWindow(logName, true); });
}

// The tool's run has no window: it works on a thread of its own while this
// one keeps the icon moving and its balloon shown.
int RunBatchToolsWithIcon(const TParsedCommandLine& command)
{
    const TRunIcon icon(nullptr, BatchToolFrames(command.Options), command.Options.CmdTasks);
    // Written by the worker and read only after wait, so it needs no lock.
    int code = 0;
    std::unique_ptr<QThread> worker(QThread::create([&] { code = RunBatchTools(command); }));
    worker->setObjectName(QStringLiteral("ToolStart"));
    QEventLoop loop;
    // Queued, so that a worker finishing before loop.exec still ends the loop: the quit waits in
    // the event queue. Called directly before exec, quit would have no effect and the loop would
    // not end.
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    worker->start();
    loop.exec();
    // The finished signal comes while the thread is still winding up, and destroying a QThread
    // that is still running aborts the program.
    worker->wait();
    return code;
}

// The entries are matched with TWindowStart's members by position alone. Two functions of the same
// signature could change places without a compile error.
constexpr TWindowStart WindowStart{CreateWindowApplication, ShowsWindows,     RunBatchBackupsInWindow,
                                     ShowLogInWindow,          RunMainWindow,    EditTaskStart,
                                     CreateTrayNotifier,       RunBatchToolsWithIcon, RunLogonInPanel,
                                     RunSlotJobInWindow};

}  // namespace

// An empty result stands for both a declined question and a cancelled file dialog.
QString ChooseDefaultTaskDialog()
{
    if (!ConfirmDialog(Tr("Until now, no default task for one-click backup was specified!") +
                       QStringLiteral("\r\n") + Tr("Select a task?")))
        return {};
    return DefaultTaskFileDialog(nullptr, QString());
}

QString DefaultTaskFileDialog(QWidget* parent, const QString& start)
{
    // Opened on the task chosen before, when its folder is still there.
    const QFileInfo current(start);
    // With a start of /home/u/tasks/a.buj whose file is gone but whose folder remains, the dialog
    // opens in /home/u/tasks. When the folder is gone too, or start is empty, it opens in
    // TaskFolder.
    const bool inPlace = !start.isEmpty() && current.absoluteDir().exists();
    QFileDialog dialog(parent, Tr("Select default backup task"), inPlace ? current.absolutePath() : TaskFolder);
    dialog.setObjectName(QStringLiteral("DefaultTaskDialog"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("buj"));
    dialog.setNameFilters({Tr("Backup tasks") + QStringLiteral(" (*.buj)"), Tr("all") + QStringLiteral(" (*)")});
    if (!start.isEmpty()) dialog.selectFile(current.fileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}


void OfferRunLog(bool userWantsLog, const QString& lastLogFile)
{
    switch (RunLogOffer(userWantsLog, lastLogFile)) {
    case TRunLogOffer::roNothing: return;
    case TRunLogOffer::roNoLog: InfoDialog(Tr("No log available!")); return;
    case TRunLogOffer::roShow: break;
    }
    // Modal while no other window of the program is shown: a batch start
    // ends after its runs.
    const QWidgetList windows = QApplication::topLevelWidgets();
    // Popups, tool tips and tool windows do not count. A progress window still in sight does, and
    // the log then opens without being modal.
    const bool modal = std::none_of(windows.cbegin(), windows.cend(), [](const QWidget* w) {
        return w->isVisible() && (w->windowType() == Qt::Window || w->windowType() == Qt::Dialog);
    });
    ShowLogFileInWindow(lastLogFile, modal);
}

namespace {

void OfferJobLog(const TBackupJobResult& job, const TBackupJobEnv& env)
{
    // A job without a log service passes an empty name, and RunLogOffer decides what that means
    // for the user.
    OfferRunLog(job.Outcome.UserWantsLog, env.Services.Log ? env.Services.Log->LastLogFile : QString());
}

}  // namespace

namespace {

// The icon's list of tasks for a run of the editor's copy of a task: a
// copy's name in a temporary folder is nothing the user knows.
QString ShownTaskList(const QString& shownTask)
{
    return ListToCommaText({shownTask.isEmpty() ? Tr("New backup task") : shownTask});
}

// shownTask: see TRunContext::ShownTask.
int RunBackupsInWindow(const TParsedCommandLine& command, const std::optional<QString>& shownTask)
{
    // An absent shownTask means the tasks appear under the names in the command. A present but
    // empty one is an editor's task without a name, shown as "New backup task".
    SetShowHintsEverywhere(ProgramSettings.ViewSettings.ShowToolTips);
    const TCommandLineOptions& o = command.Options;
    TZeigFortschritt window;
    window.LoadFromIni(SettingsFile);
    window.WriteVersion(GetVersionText(3, QString::fromLatin1(VersionText)), UserNameText());
    InstallWindowPrompts(window);
    window.SoundOn = o.SoundOn;
    window.KeepFailed = o.KeepFailedOnShow;
    window.InstanceNr = o.QxInstance;
    // A style given on the command line wins over the setting: ssOnTop puts the window on top,
    // ssDefault follows StatusOnTop, and any other style keeps it off the top whatever the setting
    // says.
    window.ShowOnTop = o.StatusStyle == ssOnTop ||
                       (o.StatusStyle == ssDefault && ProgramSettings.ViewSettings.StatusOnTop);
    // The runs' reports show their sending and their failure.
    const TMailSendingScope mailWindows;
    // The notification icon while the tasks run.
    const TRunIcon icon(&window, RunFramesBackup, shownTask ? ShownTaskList(*shownTask) : o.CmdTasks);
    return RunBatchBackups(
        command,
        [&window, &shownTask](int Nr, TInteraction InterAct, TThreadPriority Priority, const QString& TaskPath,
                              const TBackupJobEnv& Env) {
            // Env is const and belongs to the batch, so the shown name goes into a copy that the
            // job and the log offer share.
            TBackupJobEnv env = Env;
            env.Ctx.ShownTask = shownTask;
            const TBackupJobResult job = RunBackupJobInWindow(window, Nr, InterAct, Priority, TaskPath, env);
            OfferJobLog(job, env);
            return job;
        },
        ChooseDefaultTaskDialog);
}

}  // namespace

int RunBatchBackupsInWindow(const TParsedCommandLine& command)
{
    return RunBackupsInWindow(command, std::nullopt);
}

QString EditorRunTaskList(const TEditorRun& run)
{
    return run.ShownCopy ? ShownTaskList(run.StandsFor) : ListToCommaText({run.TaskFile});
}

int RunEditorTaskInWindow(const TEditorRun& run)
{
    return RunBackupsInWindow(WindowStartCommand(run.TaskFile, run.ZipName),
                              run.ShownCopy ? std::optional<QString>(run.StandsFor) : std::nullopt);
}

TBackupJobResult RunSlotJobInWindow(int nr, TInteraction interAct, TThreadPriority priority, const QString& taskPath,
                                    const std::optional<TRunSlot>& slot)
{
    // The batch start brings the log, the run control and the reports; the
    // run itself is the slot's, with its number, priority and schedule.
    TParsedCommandLine command;
    command.Options.CmdTasks = ListToCommaText({taskPath});
    command.Options.InterActiveMode = interAct;
    command.Options.ForceTask = true;
    TZeigFortschritt window;
    window.LoadFromIni(SettingsFile);
    window.WriteVersion(GetVersionText(3, QString::fromLatin1(VersionText)), UserNameText());
    InstallWindowPrompts(window);
    window.ShowOnTop = ProgramSettings.ViewSettings.StatusOnTop;
    // Stays a default result when the batch start ends without calling the callback.
    TBackupJobResult last;
    const TMailSendingScope mailWindows;
    // The number, interaction and priority the batch passes are ignored in favour of the slot's.
    // No chooser for a default task is given, as the command always names one.
    RunBatchBackups(command, [&](int, TInteraction, TThreadPriority, const QString& file, const TBackupJobEnv& env) {
        TBackupJobEnv slotEnv = env;
        slotEnv.Ctx.Slot = slot;
        last = RunBackupJobInWindow(window, nr, interAct, priority, file, slotEnv);
        OfferJobLog(last, slotEnv);
        return last;
    });
    return last;
}

TLogViewContext ProgramLogViewContext(const QString& logName, bool modal)
{
    // Built anew at each call, so nothing carries over from the log shown before.
    TLogViewContext context;
    context.LastLogFile = logName;
    context.DefaultLogName = TLogEnvironment::FromProgramSettings().DefaultLogName;
    context.LogDir = GetLogDir();
    context.ShowModal = modal;
    context.Printer = LoadPrinterSettings(SettingsFile, QStringLiteral("Printer"));
    return context;
}

bool OpenHelpTopic(const QString& topic)
{
    const QUrl url = HelpPageUrl(topic, ProgramFolder());
    // An empty address is not given to the desktop. True says only that the desktop accepted the
    // address, not that the page came up.
    return !url.isEmpty() && QDesktopServices::openUrl(url);
}

bool ShowLogFileInWindow(const QString& logName, bool modal)
{
    TLogViewContext context = ProgramLogViewContext(logName, modal);
    const bool shown = ProtView(false, true, context);
    // After a modal view the shared viewer is no longer needed. Otherwise it may still be on the
    // screen and has to stay.
    if (modal) FreeSharedTextViewer();
    return shown;
}

}  // namespace corvasta

// C linkage keeps the name unmangled, so it can be looked up as written. The table has static
// lifetime, and the caller must not free it.
extern "C" const corvasta::TWindowStart* CorvastaWindowStart()
{
    return &corvasta::WindowStart;
}
