#include "app/forms/main_window_start.h"

#include "app/broken_run.h"
#include "app/headless_starts.h"
#include "app/staying_slots.h"
#include "app/update_service.h"
#include "app/first_instance.h"
#include "app/forms/backup_tasks_page.h"
#include "app/forms/main_form.h"
#include "app/forms/auto_backups_page.h"
#include "app/forms/main_tray.h"
#include "app/forms/scheduler_page.h"
#include "app/forms/start_dialog.h"
#include "app/forms/start_icons.h"
#include "app/forms/start_screen.h"
#include "app/forms/task_editor_start.h"
#include "app/forms/tools_page.h"
#include "app/forms/window_prompts.h"
#include "app/main_window_rules.h"
#include "app/program_init.h"
#include "app/program_start.h"
#include "app/start_dispatcher.h"
#include "app/task_list_commands.h"
#include "foundation/display_texts.h"
#include "foundation/forms/control_helpers.h"
#include "foundation/forms/message_dialogs.h"
#include "foundation/log_names.h"
#include "foundation/path_names.h"
#include "foundation/program_identity.h"
#include "foundation/program_vocabulary.h"
#include "foundation/string_utils.h"
#include "foundation/system_services.h"
#include "platform/translation.h"
#include "run/forms/progress_window.h"
#include "run/forms/run_tray.h"
#include "task/forms/backup_form.h"
#include "tools/forms/cleanup_dialog.h"
#include "tools/forms/restore_dialog.h"
#include "tools/forms/verify_dialog.h"

#include <QApplication>

#include <algorithm>
#include <QEventLoop>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>

#include <cstdio>
#include <deque>
#include <functional>
#include <memory>

namespace corvasta {

namespace {

void SaveSettings()
{
    if (ProgramSettingsStore().SaveToIni()) return;
    for (const QString& text : ProgramSettingsStore().TakeProblems())
        std::fprintf(stderr, "%s\n", text.toUtf8().constData());
}

// What must still happen before a program told to end by a signal ends
// (the backups due at logoff); set while the main window serves.
std::function<void()> beforeSignalEnd = [] {};

// A signal taken by a run's canceller was meant for the program too.
void EndIfSignalled()
{
    if (!EndRequestedBySignal()) return;
    beforeSignalEnd();
    // As EndOnSignal: no window's question holds the end.
    QCoreApplication::exit(0);
}

// A run of a task file as it stands.
TEditorRun FileRun(const QString& file)
{
    TEditorRun run;
    run.TaskFile = file;
    return run;
}

// One task run here, in the progress window, with the icon moving meanwhile.
// The page waits meanwhile: its window stays responsive, but a second run
// from it would meet the first one's lock.
int RunTaskHere(TBuMainForm& form, const TEditorRun& run)
{
    form.BackupPage()->setEnabled(false);
    int code = 0;
    RunWithMovingIcon(form, RunFramesBackup, EditorRunTaskList(run), [&] { code = RunEditorTaskInWindow(run); });
    form.BackupPage()->setEnabled(true);
    form.BackupPage()->SelectCurrentTask();
    EndIfSignalled();
    return code;
}

}  // namespace

void RunWithMovingIcon(TBuMainForm& form, char frames, const QString& tasks, const std::function<void()>& run)
{
    const QString action = RunIconAction(frames);
    if (TMainTray* tray = form.Tray()) tray->StartAnimation(TaskInfoText(ProgramNameText(true), action, tasks), frames);
    {
        const TRunTrayScope tip([&form, action](const QString& name, int percent) {
            if (TMainTray* tray = form.Tray())
                tray->SetTip(TrayProgressText(ProgramNameText(true), action, name, percent));
        });
        run();
    }
    if (TMainTray* tray = form.Tray()) tray->StopAnimation();
}

TRunIconMover PanelRunIcon(TBuMainForm& form)
{
    return [&form](char frames, const QString& tasks, const std::function<void()>& run) {
        RunWithMovingIcon(form, frames, tasks, run);
    };
}

namespace {

// Calls Shown whenever the window is shown.
class TShowWatch : public QObject {
public:
    TShowWatch(QWidget& window, std::function<void()> shown) : shown_(std::move(shown))
    {
        window.installEventFilter(this);
    }

private:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) shown_();
        return QObject::eventFilter(watched, event);
    }
    std::function<void()> shown_;
};

// What the main window's start shares between its steps: the window, the
// logon start it runs first, and the runs from its pages and slots, which
// wait for one another.
struct TPanelRuns {
    TPanelRuns(TBuMainForm& form, TMainWindowState& state) : form(form), state(state) {}
    TPanelRuns(const TPanelRuns&) = delete;
    TPanelRuns& operator=(const TPanelRuns&) = delete;

    int RunHere(const TEditorRun& run);
    void AskHandedOver();
    TEditorServices EditorServices();
    TBackupPageServices PageServices();
    TToolsPageServices ToolsServices();
    TBackupJobResult RunSlot(int nr, TInteraction x, TThreadPriority priority, const QString& file,
                             const std::optional<TRunSlot>& slot);
    TBackupJobResult MovingSlotRun(int nr, TInteraction x, TThreadPriority priority, const QString& file,
                                   const std::optional<TRunSlot>& slot);
    TStayingSlotsServices SlotServices(const TCommandLineOptions& options,
                                       std::unique_ptr<TAutoUpdateCheck>& wakeUpdates,
                                       std::function<void()>& endOfSession);
    void AskAbout(const QString& file);
    int OpenToolTask(const QString& file);

    TBuMainForm& form;
    TMainWindowState& state;
    // The logon start this program runs first, if any: the icon's menu
    // acts on it while it runs.
    TLogonInstance logonStart;
    // Asked while the logon start works, the end comes once it is over.
    bool endAsked = false;
    // Task files handed over while a run works wait for its end.
    bool running = false;
    std::deque<QString> handedOver;
    // The slots' timer rests while a run from the page works.
    std::function<void(bool)> holdSlots = [](bool) {};
    int lastCode = 0;
};

int TPanelRuns::RunHere(const TEditorRun& run)
{
    running = true;
    holdSlots(true);
    const int code = RunTaskHere(form, run);
    holdSlots(false);
    running = false;
    AskHandedOver();
    return code;
}

void TPanelRuns::AskHandedOver()
{
    while (!handedOver.empty() && !running) {
        const QString next = handedOver.front();
        handedOver.pop_front();
        AskAbout(next);
    }
}

// The editor's runs are the page's: one at a time, with the slots held.
TEditorServices TPanelRuns::EditorServices()
{
    TEditorServices services = ProgramEditorServices([this](const TEditorRun& run) { return RunHere(run); });
    services.TaskSaved = [this](const QString& file) { form.BackupPage()->AddBackupTask(file); };
    // The wizard's slot shows on the automatic page at once.
    services.SetAutoTask = [set = services.SetAutoTask, this](const TBackupTask& task) {
        set(task);
        form.AutoPage()->ShowAutoTask(task.AutoNr);
        form.AutoPage()->UpdateSchedules();
    };
    // The time schedule's slot shows on the automatic page, where its
    // start is set.
    const auto showSlot = [this](int slot) {
        form.ShowPage(TMainPage::mpAuto);
        form.AutoPage()->ShowAutoTask(slot);
        form.AutoPage()->UpdateSchedules();
    };
    services.ScheduleTask = [showSlot](const QString& taskFile, QPoint at, bool ask) {
        const int slot = AddTaskSchedule(taskFile, at, ask);
        if (slot >= 0) showSlot(slot);
        return slot >= 0;
    };
    services.ShowAutoSlot = showSlot;
    // The automatic page shows what its slots hold now.
    services.MoveSlots = [move = services.MoveSlots, this](const std::vector<int>& slotList, const QString& file) {
        move(slotList, file);
        form.AutoPage()->ShowAutoTask(form.AutoPage()->AutoTaskNr());
    };
    return services;
}

TBackupPageServices TPanelRuns::PageServices()
{
    TBackupPageServices page;
    page.StartHere = [this](const QString& file) { RunHere(FileRun(file)); };
    page.StartInSequence = [](const QStringList& files) {
        QStringList args = BaseStartArguments(false, SettingsFile);
        args += files;
        if (!QProcess::startDetached(QCoreApplication::applicationFilePath(), args))
            std::fprintf(stderr, "%s\n", Tr("The program could not be started for the backups.").toUtf8().constData());
    };
    page.ShowLog = [](const QString& taskFile) { ShowLogFileInWindow(GetBackupTaskLogFile(taskFile), false); };
    page.ListChanged = SaveSettings;
    // The editor is no modal window (its runs show windows of their own):
    // the main window waits for it.
    page.EditTask = [this](const QString& file, int editorPage) {
        form.setEnabled(false);
        const QString edited = EditTaskInWindow(file, EditorServices(), nullptr, editorPage);
        form.setEnabled(true);
        return edited;
    };
    page.NewTask = [this](const QString& folder, bool ftp, const TFtpParams& ftpPar) {
        form.setEnabled(false);
        const QString made = NewTaskInWindow(folder, ftp, ftpPar, EditorServices());
        form.setEnabled(true);
        return made;
    };
    // The task service is asked for once, when the page first shows a task.
    page.SchedulerAvailable = [this] { return form.SchedulerPage()->Connect(); };
    page.AddSchedule = [this](const QString& taskFile, QPoint at) {
        const int slot = AddTaskSchedule(taskFile, at, true);
        if (slot < 0) return;
        form.ShowPage(TMainPage::mpAuto);
        form.AutoPage()->ShowAutoTask(slot);
        form.AutoPage()->UpdateSchedules();
    };
    return page;
}

TToolsPageServices TPanelRuns::ToolsServices()
{
    TToolsPageServices tools;
    // A tool's run from the page waits as a backup run from the page does.
    tools.StartTask = [this](TTaskListKind kind, const QString& file) {
        running = true;
        holdSlots(true);
        const TBuResult result = StartToolFile(kind, file, &form);
        holdSlots(false);
        running = false;
        return result;
    };
    return tools;
}

TBackupJobResult TPanelRuns::RunSlot(int nr, TInteraction x, TThreadPriority priority, const QString& file,
                                    const std::optional<TRunSlot>& slot)
{
    running = true;
    form.BackupPage()->setEnabled(false);
    const TBackupJobResult job = RunSlotJobInWindow(nr, x, priority, file, slot);
    form.BackupPage()->setEnabled(true);
    running = false;
    return job;
}

// Whoever runs the slot, the icon moves and tells the run's progress.
TBackupJobResult TPanelRuns::MovingSlotRun(int nr, TInteraction x, TThreadPriority priority, const QString& file,
                                          const std::optional<TRunSlot>& slot)
{
    TBackupJobResult job;
    RunWithMovingIcon(form, RunFramesBackup, file, [&] { job = RunSlot(nr, x, priority, file, slot); });
    return job;
}

TStayingSlotsServices TPanelRuns::SlotServices(const TCommandLineOptions& options,
                                               std::unique_ptr<TAutoUpdateCheck>& wakeUpdates,
                                               std::function<void()>& endOfSession)
{
    TStayingSlotsServices slotServices;
    slotServices.Run = [this](int nr, TInteraction x, TThreadPriority priority, const QString& file,
                              const TRunSlot& slot) { return MovingSlotRun(nr, x, priority, file, slot); };
    slotServices.Note = PrintLine;
    slotServices.AfterTick = [this](int) {
        // Only once the look is over: the slots after a cancelled one are
        // left alone.
        EndIfSignalled();
        AskHandedOver();
    };
    slotServices.Woken = [&wakeUpdates, &options] {
        wakeUpdates.reset();
        wakeUpdates = StartAutoUpdateCheck(options);
    };
    slotServices.SessionCloses = [&endOfSession] {
        if (endOfSession) endOfSession();
    };
    slotServices.StopWaiting = [] { return EndRequestedBySignal(); };
    return slotServices;
}

// A task file handed over by a start: run, edited or shown as the user
// answers; while a run works it waits for its end.
void TPanelRuns::AskAbout(const QString& file)
{
    if (running) {
        handedOver.push_back(file);
        return;
    }
    switch (ExecuteStartDialog(ProgramNameText(true), file, form.isVisible() ? &form : nullptr)) {
    case saStart: lastCode = RunHere(FileRun(file)); break;
    case saEdit: {
        OfferToCatchUp(CatchUpAsked, [this](const QString& broken) { RunHere(FileRun(broken)); });
        form.setEnabled(false);
        const QString edited = EditTaskInWindow(file, EditorServices());
        form.setEnabled(true);
        if (!edited.isEmpty()) {
            state.CurrentTask = edited;
            form.BackupPage()->AddBackupTask(edited);
        }
        break;
    }
    case saPanel:
        state.CurrentTask = file;
        form.BackupPage()->AddBackupTask(file);
        form.ShowAndActivate();
        break;
    default: break;
    }
}

// A tool's task file handed over by a start, in its window; the exit
// status of the window's last run.
int TPanelRuns::OpenToolTask(const QString& file)
{
    QWidget* parent = form.isVisible() ? &form : nullptr;
    const QString ext = QFileInfo(file).suffix().toLower();
    // The window's last run sets the exit status the program ends with.
    ExitStatus = 0;
    // The task file the window ended with joins its page's list, and that
    // page comes to the front.
    const auto listed = [this](TTaskListKind kind, const QString& ended) {
        if (ended.isEmpty()) return;
        form.ShowPage(TMainPage::mpTools);
        form.ToolsPage()->AddToolTask(kind, ended);
    };
    if (ext == QLatin1String("vfj")) {
        listed(tlVerify, TVerifyDialog::Edit(file, parent));
    } else if (ext == QLatin1String("cuj")) {
        listed(tlCleanup, TCleanUpDialog::Edit(file, parent));
    } else if (ext == QLatin1String("rsj")) {
        TRestoreDialog& restore = RestoreWindow();
        restore.PrepareProgress = [](TZeigFortschritt& progress) { InstallWindowPrompts(progress); };
        listed(tlRestore, restore.RestoreTask(file));
    } else {
        ShowNotAvailable(parent, QFileInfo(file).fileName());
    }
    return ExitStatus;
}

// The first start's question comes before the window, whose first show may
// ask for a printer the preferences just chose. The staying instance's own
// watch of SIGTERM begins only after it: until then the signal, blocked for
// the whole start, would wait unheard. True when a signal ended it.
bool AskFirstStart(TBuMainForm& form)
{
    bool endAsked = false;
    if (IsFirstStart()) {
        const TQuitOnSignal endOnSignal([&endAsked] { endAsked = true; });
        if (QMessageBox::question(nullptr, ProgramNameText(true),
                                  Tr("The program was started for the first time on your computer.\r\nDo you "
                                     "want to customize the program preferences?")) == QMessageBox::Yes &&
            !endAsked)
            form.EditSettings(3);
    }
    return endAsked;
}

// The control panel's program; Logon, when given, is the logon start it
// runs first, with the window hidden until a start asks for it.
int ServeMainWindow(TInstanceServer& server, const TCommandLineOptions& options, const TLogonInPanel* logon)
{
    // A window hidden to the notification area, or a prompt closed while
    // the main window is hidden, is no reason to end.
    QApplication::setQuitOnLastWindowClosed(false);
    SetShowHintsEverywhere(ProgramSettings.ViewSettings.ShowToolTips);
    // The start timer: its first tick decides what the start does, once the
    // start screen (unless told not to show) had its time. A logon start
    // has a start-up delay of its own.
    QTimer startTimer;
    startTimer.setSingleShot(true);
    if (!logon) startTimer.start(StartTimerInterval(options, ProgramSettings));
    std::unique_ptr<TStartScreen> startScreen;
    if (!logon && ShowsStartScreen(options, ProgramSettings)) {
        startScreen = std::make_unique<TStartScreen>();
        startScreen->ShowMsg(ProgramNameText(true), ProgramVersionInfo.Copyright, StartScreenHint(options));
    }
    TMainWindowState& state = MainWindowState();
    TBuMainForm form(state);
    const TRunIconScope toolRuns(PanelRunIcon(form));
    form.SetFollowAutostart(!options.NoAutoMenu);
    TPanelRuns panel(form, state);
    form.SetEndProgram([&panel] {
        panel.endAsked = true;
        SaveSettings();
        if (panel.logonStart.End) panel.logonStart.End();
        QCoreApplication::quit();
    });
    form.SetBackupServices(panel.PageServices());
    form.SetToolsServices(panel.ToolsServices());

    // The automatic backups while the program stays, as a logon start that
    // stays runs them: what the automatic page changes counts at the next
    // look. A slot's run waits for a run from the page, and the page waits
    // for it.
    std::unique_ptr<TAutoUpdateCheck> wakeUpdates;
    std::function<void()> endOfSession;
    TStayingSlots autoSlots(state, panel.SlotServices(options, wakeUpdates, endOfSession));
    endOfSession = [&autoSlots] {
        autoSlots.EndOfSession(Tr("logoff"));
        SaveSettings();
        QCoreApplication::quit();
    };
    // While the logon start runs, its timer is the one that looks at the
    // slots (once it stays); the panel's starts when it takes over.
    bool logonRuns = false;
    panel.holdSlots = [&autoSlots, &panel, &logonRuns](bool hold) {
        if (!logonRuns) autoSlots.Hold(hold);
        else if (panel.logonStart.HoldSlots) panel.logonStart.HoldSlots(hold);
    };
    form.SetStartSlots([&](const QString& selection) {
        if (panel.running) return;
        panel.holdSlots(true);
        int ran = 0;
        autoSlots.Engine().RunOnRequest(selection, iaDelay, ran);
        panel.holdSlots(false);
    });
    form.SetLogoffBackups([&] {
        panel.holdSlots(true);
        const TBuResult result = autoSlots.Engine().LogoffPass(GetLogonTime(), state.LastError);
        panel.holdSlots(false);
        return result;
    });
    beforeSignalEnd = [&autoSlots, &form] {
        if (autoSlots.HoldsEnd()) autoSlots.EndOfSession(Tr("logoff"));
        // What the window holds is kept as at any other end.
        form.KeepState();
        SaveSettings();
    };
    // It refers to the window and its slots: gone with them, whichever way
    // this ends (a logon start that ends without being taken over too).
    struct TForgetSignalEnd {
        ~TForgetSignalEnd() { beforeSignalEnd = [] {}; }
    } const forgetSignalEnd;
    if (logon) {
        // The logon start runs its slots as the panel runs them, under the
        // panel's icon and menu; a start that asks for the window meanwhile
        // gets it at once, and what else it hands over waits for the panel.
        // The window shown by any road (the icon's menu, the list of
        // pending backups) takes the start over as such a start does.
        TLogonInstance& logonStart = panel.logonStart;
        logonStart.Server = &server;
        logonStart.RunJob = [&panel](int nr, TInteraction x, TThreadPriority priority, const QString& file,
                                     const std::optional<TRunSlot>& slot) {
            return panel.MovingSlotRun(nr, x, priority, file, slot);
        };
        logonStart.HandedOver = [&server, &form](const THandOver& message) {
            if (message.Kind == THandOver::hoShowMainWindow) form.ShowAndActivate();
            else server.PutBack(message);
        };
        const std::unique_ptr<TStartNotifier> notifier = CreateTrayNotifier(*form.Tray());
        logonStart.Notifier = notifier.get();
        const TShowWatch takeOver(form, [&logonStart] {
            if (logonStart.TakeOver) logonStart.TakeOver();
        });
        logonRuns = true;
        const int code = (*logon)(logonStart);
        logonRuns = false;
        if (!logonStart.TakenOver || panel.endAsked) return code;
    }
    // Nothing runs before the first tick: a slot due at once would hold the
    // window back behind its run.
    if (startTimer.isActive()) {
        QEventLoop firstTick;
        QObject::connect(&startTimer, &QTimer::timeout, &firstTick, &QEventLoop::quit);
        firstTick.exec();
    }
    startScreen.reset();
    autoSlots.Start();

    // The start's own task file comes first: when its prompt leaves no
    // window open, the program has done what it was started for.
    bool ownTask = !CommandLineTasks(options.CmdTasks).isEmpty();
    TFirstInstanceServices services;
    services.ShowMainWindow = [&form] { form.ShowAndActivate(); };
    services.EditorOpen = [] {
        const QWidgetList windows = QApplication::topLevelWidgets();
        return std::any_of(windows.begin(), windows.end(),
                           [](const QWidget* w) { return w->isVisible() && dynamic_cast<const TBackupForm*>(w) != nullptr; });
    };
    services.Error = [](const QString& text) { ErrorDialog(text); };
    services.BeforeSignalEnd = [] { beforeSignalEnd(); };
    // The start's own task done, and with it what came meanwhile: with no
    // window left, the program has done what it was started for.
    bool ownDone = false;
    services.AllDone = [&] {
        if (ownDone && !form.isVisible() && !(form.Tray() && form.Tray()->Shown())) QCoreApplication::quit();
    };
    services.RunBackups = [&](const TParsedCommandLine& command) {
        ownDone = ownDone || ownTask;
        ownTask = false;
        panel.AskAbout(CommandLineTasks(command.Options.CmdTasks).value(0));
        return panel.lastCode;
    };
    services.OpenToolTask = [&](const QString& file) {
        ownDone = ownDone || ownTask;
        ownTask = false;
        return panel.OpenToolTask(file);
    };

    if (!ownTask) {
        if (AskFirstStart(form)) return 0;
        form.show();
    }
    return RunStayingInstance(server, options, services);
}

}  // namespace

int RunMainWindow(TInstanceServer& server, const TCommandLineOptions& options)
{
    return ServeMainWindow(server, options, nullptr);
}

int RunLogonInPanel(TInstanceServer& server, const TCommandLineOptions& options, const TLogonInPanel& logon)
{
    return ServeMainWindow(server, options, &logon);
}

}  // namespace corvasta
