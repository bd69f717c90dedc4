/*
 * Connects the task editor to the rest of the program. ProgramEditorServices fills a table of
 * callbacks through which the editor runs tasks, handles schedule slots, shows logs and reaches
 * help; EditTaskInWindow and NewTaskInWindow hand such a table to a fresh editor. EditTaskStart is
 * the command-line path: it resolves the file, offers to catch up broken runs, then opens the
 * editor and yields the exit code. The schedule code works on the one state behind
 * MainWindowState().
 */
#include "app/forms/task_editor_start.h"

#include "app/auto_slots.h"
#include "app/autostart_entry.h"
#include "app/broken_run.h"
#include "app/first_instance.h"
#include "foundation/date_format.h"
#include "app/forms/auto_backups_page.h"
#include "app/forms/main_menus.h"
#include "app/forms/main_window_start.h"
#include "app/menu_commands.h"
#include "app/program_settings.h"
#include "app/start_dispatcher.h"
#include "app/update_service.h"
#include "foundation/display_texts.h"
#include "foundation/forms/control_helpers.h"
#include "foundation/forms/message_dialogs.h"
#include "foundation/log_names.h"
#include "foundation/path_names.h"
#include "foundation/program_identity.h"
#include "foundation/program_vocabulary.h"
#include "foundation/safe_format.h"
#include "foundation/settings_folder.h"
#include "foundation/string_utils.h"
#include "platform/translation.h"
#include "run/run_guard.h"
#include "scheduler/forms/scheduled_task_entry.h"
#include "task/task_file.h"
#include "tools/forms/verify_dialog.h"

#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QUrl>

#include <cstdio>

namespace corvasta {

namespace {

// Waits for the window it watches to close.
class TCloseWatch : public QObject {
public:
    explicit TCloseWatch(QEventLoop& loop) : loop_(loop) {}
    // Returning false leaves the close itself to the page; the watch only ends the loop.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Close) loop_.quit();
        return false;
    }

private:
    QEventLoop& loop_;
};

void TellSettingsProblems()
{
    // Each problem gets its own line on standard error, but the user sees a single box with them
    // all, or none if the list is empty.
    const QStringList problems = ProgramSettingsStore().TakeProblems();
    for (const QString& text : problems) std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    if (!problems.isEmpty()) ErrorDialog(problems.join(QLatin1Char('\n')));
}

}  // namespace

// Returns the slot's index, or -1 when there is no file, the user declines or no slot is left.
int AddTaskSchedule(const QString& taskFile, QPoint at, bool ask)
{
    if (taskFile.isEmpty()) return -1;
    if (ask && !ConfirmDialogAt(at, Tr("Add new schedule for this backup?"))) return -1;
    TMainWindowState& state = MainWindowState();
    // Copied before AddScheduleSlot touches the state, as the save below needs the old values to
    // tell what changed.
    const TMainWindowState before = state;
    const int slot = AddScheduleSlot(state.AutoTasks, taskFile);
    if (slot < 0) {
        ErrorDialogAt(at, Tr("The maximum number of 16 backup schedules is exceeded!"));
        return -1;
    }
    UpdateAutoFlags(state);
    // In the file at once: the slot is the task's whether or not its start
    // is set now. Only what changed here: another instance's changes stay.
    if (!ProgramSettingsStore().SaveChangesToIni(ProgramSettings, before)) TellSettingsProblems();
    return slot;
}

void EditSlotInWindow(int slot)
{
    // The page stays on the stack until the function returns, so SaveSlots can still use it after
    // it has closed.
    TAutoBackupsPage page;
    page.setWindowTitle(ProgramWindowTitle(Tr("Automatic backups")));
    page.ShowAutoTask(slot);
    page.UpdateSchedules();
    page.setWindowModality(Qt::ApplicationModal);
    // A nested loop makes the call wait for the close; the filter goes on before show(), so no
    // close is missed.
    QEventLoop loop;
    TCloseWatch watch(loop);
    page.installEventFilter(&watch);
    page.show();
    page.raise();
    page.activateWindow();
    loop.exec();
    if (!page.SaveSlots()) TellSettingsProblems();
}

TEditorServices ProgramEditorServices(std::function<int(const TEditorRun& run)> runTask)
{
    TEditorServices services;
    services.RunTask = runTask ? std::move(runTask) : [](const TEditorRun& run) { return RunEditorTaskInWindow(run); };
    // A run of what the editor shows stands for the task's file: no other
    // run of that file starts meanwhile, and none that runs is run beside.
    services.RunTask = [runIt = std::move(services.RunTask)](const TEditorRun& run) {
        if (run.StandsFor.isEmpty()) return runIt(run);
        // Held until runIt returns, so the file's names stay taken for the whole run.
        const TRunGuard guard(TaskGuardNames(run.StandsFor), TRunGuard::grAccount);
        if (guard.State() == TRunGuard::rgBusy) {
            const QString text = TaskAlreadyRunningText(run.StandsFor, guard.Holder(), guard.HolderEnded());
            std::fprintf(stderr, "%s\n", text.toUtf8().constData());
            ErrorDialog(text);
            return ExitAlreadyRunning;
        }
        return runIt(run);
    };
    services.InAlternatingCycle = [](const QString& taskFile) {
        return !taskFile.isEmpty() && CheckSchedule(MainWindowState().AutoTasks, taskFile);
    };
    services.SlotsOfTask = [](const QString& taskFile) {
        std::vector<int> slotList;
        const std::vector<TAutoTask>& tasks = MainWindowState().AutoTasks;
        // Each search resumes one past the last hit: with the task in slots 2 and 5, the next
        // searches start at 3 and 6, and the list becomes {2, 5}.
        for (int i = AutoTaskIndexOf(tasks, taskFile); i >= 0; i = AutoTaskIndexOf(tasks, taskFile, i + 1))
            slotList.push_back(i);
        return slotList;
    };
    services.MoveSlots = [](const std::vector<int>& slotList, const QString& newFile) {
        std::vector<TAutoTask>& tasks = MainWindowState().AutoTasks;
        for (int i : slotList) {
            if (i < 0 || i >= static_cast<int>(tasks.size())) continue;
            tasks[static_cast<size_t>(i)].TaskPath = newFile;
            // completeBaseName drops only the last extension: /tasks/home.daily.buj gives
            // home.daily.
            tasks[static_cast<size_t>(i)].TaskName = QFileInfo(newFile).completeBaseName();
        }
        if (ProgramSettingsStore().SaveToIni()) return;
        for (const QString& text : ProgramSettingsStore().TakeProblems())
            std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    };
    services.FreeAutoSlot = [] {
        // The list may be shorter than AutoTaskCount; it is filled up first so that places not yet
        // in it count in the search too. This grows the shared state but saves nothing.
        std::vector<TAutoTask>& tasks = MainWindowState().AutoTasks;
        while (tasks.size() < AutoTaskCount) tasks.push_back(TAutoTask::Create(QString()));
        return GetFreeAutoTask(tasks);
    };
    services.SetAutoTask = [](const TBackupTask& task) {
        TMainWindowState& state = MainWindowState();
        if (!SetWizardSlot(state.AutoTasks, task, Now())) return;
        UpdateAutoFlags(state);
        // A failed save does not stop the autostart refresh; either failure leads to the one box
        // below.
        bool saved = ProgramSettingsStore().SaveToIni();
        for (const QString& text : ProgramSettingsStore().TakeProblems())
            std::fprintf(stderr, "%s\n", text.toUtf8().constData());
        // A slot with a start needs the program at logon.
        const QString autostart = RefreshAutostartEntry(state);
        if (!autostart.isEmpty()) std::fprintf(stderr, "%s\n", autostart.toUtf8().constData());
        // AutoNr counts from zero and the message from one: AutoNr 0 is shown as 1.
        if (!saved || !autostart.isEmpty())
            ErrorDialog(SafeFormat(Tr("The automatic backup (%s) could not be stored in the settings file."),
                                   QString::number(task.AutoNr + 1)));
    };
    services.ShowHelp = [](const QString& topic) { return OpenHelpTopic(topic.isEmpty() ? HelpTopicFile(0) : topic); };
    services.ShowVersion = [] { ShowVersionBox(); };
    services.HomePageOffered = [] { return !ConfiguredDownloadPage().isEmpty(); };
    services.OpenHomePage = [] {
        const QUrl url = ProgramWebPage(ConfiguredDownloadPage(), false);
        // An empty or invalid address is not handed to the desktop; it gives the same box as a
        // failed opening.
        if (url.isEmpty() || !url.isValid() || !QDesktopServices::openUrl(url))
            ErrorDialog(SafeFormat(Tr("Cannot open \"%s\""), url.toString()));
    };
    // Its failures are told where the program was started, as the program's
    // other failures are.
    services.ReportFailure = [](const QString& text) { std::fprintf(stderr, "%s\n", text.toUtf8().constData()); };
    // Beside the editor, not modal: a run started from the editor shows its
    // lines there; the editor closes it as it closes.
    services.ShowLog = [](const QString& taskFile) { ShowLogFileInWindow(GetBackupTaskLogFile(taskFile), false); };
    services.ShowOtherLog = [] {
        TLogViewContext context = ProgramLogViewContext(QString(), false);
        ViewLogFileItemClick(context);
    };
    services.DeleteLog = [](const QString& taskFile) {
        TLogViewContext context = ProgramLogViewContext(GetBackupTaskLogFile(taskFile), false);
        ProtDelClick(context);
    };
    services.VerifyBackup = [](const QString& taskFile) { TVerifyDialog::NewFromBackup(taskFile); };
    // Without the main window, the slot's page comes as a window of its own.
    services.ScheduleTask = [](const QString& taskFile, QPoint at, bool ask) {
        const int slot = AddTaskSchedule(taskFile, at, ask);
        // False tells the editor that the task got no slot; true comes only after the slot's page
        // has closed.
        if (slot < 0) return false;
        EditSlotInWindow(slot);
        return true;
    };
    services.ShowAutoSlot = [](int slot) { EditSlotInWindow(slot); };
    services.AutoTaskSlots = [] { return AutoTaskSlotsText(MainWindowState().AutoTasks); };
    services.SchedulerMissing = [] {
        QString reason;
        // An empty result means that the scheduler is there; otherwise the text carries the reason
        // on a second line when one was given.
        if (ProgramTaskScheduler(reason)) return QString();
        return Tr("Scheduled tasks are not available on this computer!") +
               (reason.isEmpty() ? QString() : QLatin1Char('\n') + reason);
    };
    return services;
}

bool CatchUpAsked(const QString& question)
{
    return ConfirmDialog(question);
}

QString EditTaskInWindow(const QString& taskFile, const TEditorServices& services, bool* opened, int page)
{
    TBackupForm editor;
    editor.SetServices(services);
    editor.LoadFromIni(SettingsFile);
    const QString result = editor.EditBackupTask(taskFile, page, opened);
    // Written back only if the caller passed opened and the task did open, so a failed load leaves
    // the editor's stored settings as they were.
    if (opened && *opened) editor.SaveToIni(SettingsFile);
    return result;
}

QString NewTaskInWindow(const QString& folder, bool ftp, const TFtpParams& ftpPar, const TEditorServices& services)
{
    TBackupForm editor;
    editor.SetServices(services);
    editor.LoadFromIni(SettingsFile);
    const QString result = editor.NewBackupTask(folder, ftp, ftpPar);
    // Unlike EditTaskInWindow, this saves whatever the result, even an empty one.
    editor.SaveToIni(SettingsFile);
    return result;
}

// Only the first task on the command line counts. A relative entry found in the current folder
// wins; an absolute one, or one not found there, goes to ExpandTaskName.
QString EditStartTaskFile(const TCommandLineOptions& options)
{
    const QString entry = CommandLineTasks(options.CmdTasks).value(0);
    if (entry.isEmpty()) return QString();
    const QFileInfo here(QDir::current(), AddExt(entry, QStringLiteral("buj"), 0));
    return !QDir::isAbsolutePath(entry) && here.exists() ? here.absoluteFilePath()
                                                         : ExpandTaskName(entry, QStringLiteral("buj"));
}

int EditTaskStart(const TCommandLineOptions& options)
{
    SetShowHintsEverywhere(ProgramSettings.ViewSettings.ShowToolTips);
    const TQuitOnSignal endOnSignal({});
    const QString file = EditStartTaskFile(options);
    const TEditorServices services = ProgramEditorServices();
    // Broken runs are offered before the editor opens, and their result has no effect on the exit
    // code.
    OfferToCatchUp(CatchUpAsked, [&services](const QString& broken) {
        TEditorRun run;
        run.TaskFile = broken;
        services.RunTask(run);
    });
    // A file that cannot be read opens nothing; the editor told why, on the
    // screen and on standard error.
    bool opened = false;
    // The returned path is dropped: the exit code tells only whether the editor opened, not
    // whether anything was saved.
    EditTaskInWindow(file, services, &opened);
    return opened ? 0 : 1;
}

}  // namespace corvasta
