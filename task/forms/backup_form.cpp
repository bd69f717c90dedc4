/*
 * Shows one backup task in a window of pages and keeps the single copy being edited, task_, in
 * step with them. A task read from a file or made new is pushed into the pages by ShowTaskInPages;
 * a page's Changed signal leads to PageChanged, which takes that page's values back and lets all
 * pages follow. Title, save buttons and menu entries are derived from this state and must be
 * refreshed after it changes. EditBackupTask and NewBackupTask run the window in a local event
 * loop and return the task file's path, or an empty string when no such file exists. LoadFromIni
 * and SaveToIni carry layout and histories from one session to the next.
 */
#include "task/forms/backup_form.h"

#include "ui_backup_form.h"

#include "foundation/display_texts.h"
#include "foundation/exceptions.h"
#include "foundation/forms/control_helpers.h"
#include "foundation/forms/form_geometry.h"
#include "foundation/forms/input_text_dialog.h"
#include "foundation/forms/message_dialogs.h"
#include "foundation/forms/select_dialog.h"
#include "foundation/forms/select_list_items_dialog.h"
#include "foundation/forms/shell_dir_dialog.h"
#include "foundation/forms/show_text_dialog.h"
#include "foundation/forms/history_combo.h"
#include "foundation/history_list.h"
#include "foundation/placeholders.h"
#include "foundation/safe_format.h"
#include "foundation/settings_folder.h"
#include "foundation/unicode_ini_file.h"
#include "platform/translation.h"
#include "scheduler/forms/scheduled_task_entry.h"
#include "task/desktop_shortcut.h"
#include "task/forms/desktop_icon_dialog.h"
#include "task/forms/destination_panel.h"
#include "task/forms/editor_status_session.h"
#include "task/editor_status.h"
#include "task/forms/filter_dialog.h"
#include "task/forms/new_pwd_dialog.h"
#include "task/forms/password_dialog.h"
#include "task/forms/wizard_dialog.h"
#include "task/source_list.h"
#include "task/forms/selection_preview.h"
#include "task/forms/show_file_preview.h"
#include "task/forms/source_tree_panel.h"
#include "task/forms/sources_page.h"
#include "task/zip_name.h"
#include "task/forms/type_lists_panel.h"

#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>

#include <algorithm>
#include <cstdio>

namespace corvasta {

namespace {

constexpr int RecentTasksMax = 25;
// The right panel's share of the width in the design.
constexpr int DesignRightPerMille = 290;
// These names are the sections in the settings file; with another name, the values already stored
// there would no longer be found.
const QString LayoutSection = QStringLiteral("MainWindow");
const QString RecentSection = QStringLiteral("RecentBuTasks");
const QString LastUsedSection = QStringLiteral("Backup");
const QString DestinationSection = QStringLiteral("BDestination");

}  // namespace

// Delegates with an empty page list, so the frame, the menus and task_ are complete before the
// pages are made and filled.
TBackupForm::TBackupForm(QWidget* parent) : TBackupForm(std::vector<TEditorPage>{}, parent)
{
    // The program's own pages, made once the frame exists to own them.
    pages_ = MakeEditorPages(this);
    // The delegated constructor has already called this, but over an empty pages_, so no page is
    // placed or connected twice.
    PlacePages();
    // The lambda reads the label when it is called, so the sources page gets the title of that
    // moment and not the one from construction.
    if (auto* sources = findChild<TSourcesPage*>())
        sources->SetTaskCaption([this] { return ui->laTaskTitle->text(); });
    // Needed again: the call in the delegated constructor had no pages to fill.
    ShowTaskInPages();
}

// Builds the window around the pages handed in, which may be none. The menus must exist before
// ShowTaskInPages and SetEditStatus, because both look up menu entries by name.
TBackupForm::TBackupForm(std::vector<TEditorPage> pages, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::BackupForm>()), pages_(std::move(pages)),
      taskList_(std::make_unique<THistoryList>())
{
    ui->setupUi(this);
    // The caption and the task's title are made of the program's name, the
    // user's and the task's.
    MarkRuntimeTexts(this, {QStringLiteral("title")});
    MarkRuntimeTexts(ui->laTaskTitle, {QStringLiteral("text"), QStringLiteral("toolTip")});
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    taskList_->SetMaxLen(RecentTasksMax);
    task_ = NewTaskSettings(ProgramSettings);
    // Taken right after setupUi, while the window still has its design size. DefaultSizeClick
    // returns to this size, and LoadFromIni uses it when none is stored.
    defWidth_ = width();
    defHeight_ = height();
    pcw_ = DesignRightPerMille;
    // The same 50 that LoadFromIni falls back to for Left and Top, so a missing settings file and
    // a missing key give the same position values.
    formPos_.xprim = formPos_.xmult = formPos_.yprim = formPos_.ymult = 50;

    PlacePages();
    BuildMenus();
    NameTabScrollers();
    connect(ui->sbMenu, &QToolButton::clicked, this,
            [this] { pmMain_->popup(ui->sbMenu->mapToGlobal(QPoint(0, ui->sbMenu->height()))); });
    connect(ui->StartBtn, &QPushButton::clicked, this, [this] { StartDirectBackup(); });
    connect(ui->bbBack, &QPushButton::clicked, this, [this] { reject(); });
    connect(ui->NewTaskBtn, &QToolButton::clicked, this, [this] { NewTaskItemClick(); });
    connect(ui->LoadTaskBtn, &QToolButton::clicked, this, [this] { OpenTaskFrom(CurrentFolder()); });
    connect(ui->LoadListBtn, &QToolButton::clicked, this,
            [this] { pmFiles_->popup(ui->LoadListBtn->mapToGlobal(QPoint(0, ui->LoadListBtn->height()))); });
    connect(ui->sbSaveTask, &QToolButton::clicked, this, [this] { SaveTaskItemClick(); });
    connect(ui->sbSaveTaskAs, &QToolButton::clicked, this, [this] { SaveTaskAs(true); });
    connect(ui->ProtBtn, &QToolButton::clicked, this, [this] { ShowTaskLog(); });
    connect(ui->bbShortcut, &QToolButton::clicked, this, [this] { DesktopItemClick(); });
    connect(ui->sbScheduler, &QToolButton::clicked, this, [this] { TaskSchedulerClick(); });
    connect(ui->sbAuto, &QToolButton::clicked, this, [this] { TimeScheduleClick(); });
    // Set only after BuildMenus, because FillRecentMenus works on the menus created there.
    taskList_->OnChanged = [this](const THistoryList&) { FillRecentMenus(); };

    ShowTaskInPages();
    SetEditStatus(esNew);
    UpdateTaskCaption();
    UpdateCaption();
}

// Defined here because deleting the Ui object through unique_ptr needs its complete type, which
// ui_backup_form.h supplies.
TBackupForm::~TBackupForm() = default;

const THistoryList& TBackupForm::TaskList() const
{
    return *taskList_;
}

// Menu entries look at services_ when they are clicked, so a replacement takes effect at once.
// Only the scheduler commands hold a state derived from it and have to be refreshed here.
void TBackupForm::SetServices(TEditorServices services)
{
    services_ = std::move(services);
    FollowScheduler();
}

// SchedulerMissing answers with the reason, or with an empty string when the scheduler can be
// used; an unset hook counts as usable. The same text decides the enabled state and serves as the
// tip.
void TBackupForm::FollowScheduler()
{
    // Without a service manager to keep them, the scheduled-task commands
    // could only end in a box that says so.
    const QString missing = services_.SchedulerMissing ? services_.SchedulerMissing() : QString();
    // Disabling the submenu's own entry is enough to keep all commands inside it out of reach.
    schedMenu_->menuAction()->setEnabled(missing.isEmpty());
    schedMenu_->menuAction()->setToolTip(missing);
    ui->sbScheduler->setEnabled(missing.isEmpty());
    ui->sbScheduler->setToolTip(missing.isEmpty() ? Tr("Add current backup task to the scheduled tasks") : missing);
}

// Must see each page only once, since a second pass would connect Changed again and make every
// edit run PageChanged twice.
void TBackupForm::PlacePages()
{
    for (const TEditorPage& p : pages_) {
        switch (p.Place) {
        case epDestination:
            ui->layDestination->addWidget(p.Page);
            p.Page->setContextMenuPolicy(Qt::CustomContextMenu);
            // The page pointer is copied because p ends with the loop pass. pmTask_ is tested at
            // click time, as pages given to the constructor are placed before the menus are built.
            connect(p.Page, &QWidget::customContextMenuRequested, this, [this, page = p.Page](QPoint at) {
                if (pmTask_) pmTask_->popup(page->mapToGlobal(at));
            });
            break;
        case epMain: ui->pcMain->addTab(p.Page, p.Page->Title()); break;
        case epRight: ui->pcRight->addTab(p.Page, p.Page->Title()); break;
        }
        // A copy for the lambda below, so that PageChanged learns which page sent the signal and
        // takes values from that one only.
        TTaskPage* page = p.Page;
        connect(page, &TTaskPage::Changed, this, [this, page] { PageChanged(page); });
    }
    // Called here and in BuildMenus because either side can come first: pages handed to the
    // constructor precede the menus, the program's own pages follow them.
    AddPageItems();
}

// --- Menus -----------------------------------------------------------------

void TBackupForm::BuildMenus()
{
    // Entries start with an empty text; the untranslated one goes into actionTexts_, from which
    // RetranslateMenus sets the visible text. The object names matter too: SetEditStatus finds
    // "SaveTaskItem" and FollowBackupInfo finds "pmiBackupInfo" by them.
    const auto item = [this](QMenu* menu, const char* name, const char* text, std::function<void()> action) {
        QAction* a = menu->addAction(QString());
        a->setObjectName(QString::fromLatin1(name));
        actionTexts_.emplace_back(a, text);
        connect(a, &QAction::triggered, this, std::move(action));
        return a;
    };
    const auto submenu = [this](QMenu* parent, const char* name, const char* text) {
        auto* m = new QMenu(parent);
        m->setObjectName(QString::fromLatin1(name));
        QAction* a = parent->addMenu(m);
        actionTexts_.emplace_back(a, text);
        return m;
    };
    pmMain_ = new QMenu(this);
    pmMain_->setObjectName(QStringLiteral("pmMain"));
    fileMenu_ = submenu(pmMain_, "FileMenu", N_("Backup task"));
    item(fileMenu_, "NewTaskItem", N_("New ..."), [this] { NewTaskItemClick(); });
    item(fileMenu_, "OpenTaskItem", N_("Open ..."), [this] { OpenTaskFrom(CurrentFolder()); });
    item(fileMenu_, "OpenDefaultItem", N_("Open from task directory ..."), [this] { OpenTaskFrom(TaskFolder); });
    item(fileMenu_, "SaveTaskItem", N_("Save"), [this] { SaveTaskItemClick(); });
    item(fileMenu_, "SaveTaskAsItem", N_("Save as ..."), [this] { SaveTaskAs(true); });
    item(fileMenu_, "ResetCountItem", N_("Reset count ..."), [this] { ResetCountItemClick(); });
    item(fileMenu_, "pmiBackupInfo", N_("Show all files to be backed up ..."), [this] { BackupInfoClick(); });
    item(fileMenu_, "ImportItem", N_("Import ..."), [this] { ImportItemClick(); });
    item(fileMenu_, "ExportItem", N_("Export ..."), [this] { ExportItemClick(); });
    itmTasks_ = submenu(fileMenu_, "itmTasks", N_("Recently-opened tasks"));
    actionsMenu_ = submenu(pmMain_, "Actions", N_("Actions"));
    item(actionsMenu_, "itmStartBackup", N_("Start backup"), [this] { StartDirectBackup(); });
    item(actionsMenu_, "itmAddDir", N_("Add directory to task ..."), [this] { AddDirectoryClick(); });
    // The simulated start is the plain start; the item stays hidden.
    item(actionsMenu_, "itmVerifyBackup", N_("Verify backup ..."), [this] { VerifyBackupClick(); });
    item(actionsMenu_, "itmSimBackup", N_("Simulate backup ..."), [this] { StartDirectBackup(); })->setVisible(false);
    schedMenu_ = submenu(actionsMenu_, "itmScheduledTasks", N_("Scheduled tasks"));
    // A disabled entry tells why in its tip.
    actionsMenu_->setToolTipsVisible(true);
    // Asked again at each opening, so a scheduler that appears or goes away while the editor is
    // open is noticed.
    connect(actionsMenu_, &QMenu::aboutToShow, this, [this] { FollowScheduler(); });
    item(schedMenu_, "itmNewSched", N_("Add current backup task"), [this] { TaskSchedulerClick(); });
    item(schedMenu_, "itmEditSched", N_("Edit scheduled task"),
         [this] { ScheduleTaskFile(this, 0, paBackup, TaskFolder, actTaskName_); });
    QMenu* desktop = submenu(actionsMenu_, "DesktopItem", N_("Create Desktop shortcut"));
    item(desktop, "itmThisTask", N_("for current task ..."), [this] { DesktopItemClick(); });
    item(desktop, "itmSeveralTasks", N_("for several tasks ..."), [this] { SeveralTasksShortcutClick(); });
    logMenu_ = submenu(actionsMenu_, "ShowProtItem", N_("Logs"));
    currentLogMenu_ = submenu(logMenu_, "itmCurrentLog", N_("Current log"));
    item(currentLogMenu_, "ProtViewItem", N_("Show ..."), [this] { ShowTaskLog(); });
    item(currentLogMenu_, "ProtDelItem", N_("Delete ..."), [this] { DeleteLogClick(); });
    item(logMenu_, "ViewLogFileItem", N_("Show other ..."), [this] { ShowOtherLogClick(); });
    item(actionsMenu_, "DefaultsizeItem", N_("Default size"), [this] { DefaultSizeClick(); });
    QMenu* help = submenu(pmMain_, "InfoItem", N_("Help"));
    item(help, "itmHelpOverview", N_("Overview"), [this] { ShowHelpTopic(QStringLiteral("index.html")); });
    // F1 opens the manual where it tells of this window.
    item(help, "itmHelpBackup", N_("Data backups"), [this] { ShowHelpTopic(QStringLiteral("qx-editor.html")); })
        ->setShortcuts({QKeySequence(Qt::Key_F1), QKeySequence(Qt::Key_F2)});
    item(help, "itVersion", N_("Version"), [this] {
        if (services_.ShowVersion) services_.ShowVersion();
        else NotAvailable(Tr("Version"));
    });
    QAction* homepage = item(help, "HomepageItem", N_("Homepage"), [this] {
        if (services_.OpenHomePage) services_.OpenHomePage();
    });
    // aboutToShow comes before the menu is drawn, so the answer already counts for this opening.
    // The services are not set yet during construction, hence the entry starts hidden.
    connect(help, &QMenu::aboutToShow, this, [this, homepage] {
        homepage->setVisible(services_.HomePageOffered && services_.HomePageOffered());
    });
    homepage->setVisible(false);
    // The keys work while the menu is closed.
    for (QAction* a : help->actions())
        if (!a->shortcut().isEmpty()) addAction(a);
    BuildKeys();
    AddPageItems();
    pmFiles_ = new QMenu(this);
    pmFiles_->setObjectName(QStringLiteral("pmFiles"));
    // Gets the item helper so that its entries join actionTexts_ as well; RetranslateMenus must
    // therefore come after it, or those entries would stay without text.
    BuildTaskMenu(item);
    RetranslateMenus();
    FillRecentMenus();
}

void TBackupForm::RetranslateMenus()
{
    for (const auto& t : actionTexts_) t.first->setText(Tr(t.second));
}

// Rebuilds both lists from scratch, the submenu of the main menu and the popup of LoadListBtn.
// With no recent task, both menus and the button are disabled.
void TBackupForm::FillRecentMenus()
{
    for (QMenu* m : {itmTasks_, pmFiles_}) {
        m->clear();
        for (int i = 0; i < taskList_->Count(); ++i) {
            // The lambda keeps its own copy of the path, not the index: positions in the list can
            // shift when a task is added.
            const QString entry = (*taskList_)[i];
            QAction* a = m->addAction(HistoryMenuCaption(i, entry, false));
            connect(a, &QAction::triggered, this, [this, entry] { LoadFromList(entry); });
        }
        m->setEnabled(taskList_->Count() > 0);
    }
    ui->LoadListBtn->setEnabled(taskList_->Count() > 0);
}

// --- Status, title, pages ------------------------------------------------------

void TBackupForm::SetEditStatus(TEditStatus status)
{
    status_ = status;
    const bool enabled = SaveEnabled(status);
    ui->sbSaveTask->setEnabled(enabled);
    // The save command can stand in two menus. A name that is not found is skipped.
    for (const char* name : {"SaveTaskItem", "pmiSaveTaskItem"})
        if (QAction* save = findChild<QAction*>(QString::fromLatin1(name))) save->setEnabled(enabled);
}

// The title depends on captType_, the file name, the note and the sync mode, so whoever changes
// one of these has to call this afterwards.
void TBackupForm::UpdateTaskCaption()
{
    const TTaskTitle t = TaskTitle(captType_, actTaskName_, task_.Note, task_.SyncMode);
    ui->laTaskTitle->setText(t.Label);
    ui->laTaskTitle->setToolTip(t.Hint);
}

void TBackupForm::UpdateCaption()
{
    setWindowTitle(EditorCaption());
}

void TBackupForm::ShowTaskInPages(bool opened)
{
    // Filling the controls can make pages send Changed. Without this flag PageChanged would take
    // values from half-filled pages into task_ and mark a task just opened as changed.
    updateBusy_ = true;
    // The scan is passed on only for a task read from a file: with ScanOnStart set, opened = false
    // still gives false, so a new task starts no scan.
    const TTaskEditContext context{actTaskName_, opened, opened && ProgramSettings.StartSettings.ScanOnStart};
    for (const TEditorPage& p : pages_) p.Page->ShowTask(task_, context);
    // A second loop, so that every page has shown the task before any page adapts to it.
    for (const TEditorPage& p : pages_) p.Page->Follow(task_);
    updateBusy_ = false;
    FollowBackupInfo();
}

void TBackupForm::FollowBackupInfo()
{
    if (auto* info = fileMenu_->findChild<QAction*>(QStringLiteral("pmiBackupInfo")))
        info->setVisible(BackupPreviewsOffered(task_));
}

// Takes values from the sending page only, then lets all pages follow, the sender included. Follow
// runs here without updateBusy_, so a page that sends Changed from its Follow would enter this
// method again.
void TBackupForm::PageChanged(TTaskPage* page)
{
    if (updateBusy_) return;
    page->TakeTask(task_);
    for (const TEditorPage& p : pages_) p.Page->Follow(task_);
    FollowBackupInfo();
    UpdateTaskCaption();
    SetEditStatus(esChanged);
}

// Returns false at the first problem, after bringing that page's tab to the front and showing the
// message. task_ holds the values from the pages even then.
bool TBackupForm::TakeTaskFromPages()
{
    for (const TEditorPage& p : pages_) p.Page->TakeTask(task_);
    // Checked only after all pages have delivered, so each check sees the complete task. The
    // destination page has no tab to switch to.
    for (const TEditorPage& p : pages_) {
        const QString problem = p.Page->Check(task_);
        if (problem.isEmpty()) continue;
        if (p.Place == epMain) ui->pcMain->setCurrentWidget(p.Page);
        if (p.Place == epRight) ui->pcRight->setCurrentWidget(p.Page);
        ErrorDialogAt(ProcessPos(), problem);
        return false;
    }
    return true;
}

// The name and foreign_ are cleared before the pages are shown, because the pages are given the
// name, and the keys kept from the previous file do not belong to a new task.
void TBackupForm::ClearTask()
{
    task_ = NewTaskForEditor(ProgramSettings);
    foreign_.clear();
    actTaskName_.clear();
    captType_ = ctNew;
    ShowTaskInPages();
    UpdateTaskCaption();
    if (ui->pcMain->count() > 0) ui->pcMain->setCurrentIndex(0);
    SetEditStatus(esNew);
}

// --- Loading --------------------------------------------------------------------

bool TBackupForm::InitTask()
{
    // Loads the file named in actTaskName_ if there is one; otherwise, or when reading fails,
    // shows an empty task under that name and returns false. A missing "a.task" thus gives
    // ctNewTask with the name kept, an empty name gives ctNew.
    if (!actTaskName_.isEmpty() && QFileInfo(actTaskName_).isFile()) {
        // A copy, because OpenTask takes a reference and assigns actTaskName_ itself.
        const QString name = actTaskName_;
        if (OpenTask(name)) return true;
    }
    // Saved across ClearTask, which empties the member.
    const QString name = actTaskName_;
    ClearTask();
    actTaskName_ = name;
    captType_ = name.isEmpty() ? ctNew : ctNewTask;
    UpdateTaskCaption();
    return false;
}

// Replaces the task shown without asking about unsaved changes; a caller that wants the question
// must ask it first. Values that cannot be used do not make it fail: the task is loaded, true is
// returned and a warning lists them.
bool TBackupForm::OpenTask(const QString& taskFile)
{
    // Read beside the task shown: a file that cannot be read leaves the
    // editor as it was.
    TTaskSettings read;
    TForeignKeys foreign;
    TEditorStatus status(this, findChild<QWidget*>(QStringLiteral("SelectedDirBox")));
    const TTaskFileResult r = ReadTaskFileKeeping(taskFile, read, foreign, ReadingEnv(status, taskFile));
    // Hidden whatever the outcome, before an error or warning box can open.
    status.Hide();
    if (!r.Ok) {
        ReportFailure(r.Error.isEmpty() ? SafeFormat(Tr("Error reading task \"%s\"!"), taskFile) : r.Error);
        return false;
    }
    task_ = std::move(read);
    foreign_ = std::move(foreign);
    // Made absolute, so the history and the path returned to callers do not depend on the current
    // directory.
    actTaskName_ = QFileInfo(taskFile).absoluteFilePath();
    captType_ = ctBuTask;
    AddTaskToHistory(*taskList_, actTaskName_);
    ShowTaskInPages(true);
    UpdateTaskCaption();
    SetEditStatus(esSaved);
    if (!r.Invalid.isEmpty())
        ShowMessageDialogAt(ProcessPos(),
                            Tr("The task file holds values this version cannot use; the defaults are shown:") +
                                QStringLiteral("\n") + r.Invalid.join(QLatin1Char('\n')),
                            mtWarning, {mbOK});
    return true;
}

// The hooks hold a reference to status, so the returned environment must not outlive it. OpenTask
// uses it only for the one read while its local status exists.
TTaskFileEnv TBackupForm::ReadingEnv(TEditorStatus& status, const QString& taskFile) const
{
    // Works on a copy; hooks put into services_ itself would keep pointing to a status object that
    // is gone after the read.
    TTaskFileEnv env = services_.FileEnv;
    const QString title = FilterStatusTitle(TaskTitle(ctBuTask, taskFile, QString(), 0).Label);
    env.FiltersFolder = [&status, title](const QString& folder) {
        status.Show(title, FilterStatusText());
        status.SetInfo(folder);
        // The walk holds the window's thread: the window is drawn before it.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    env.FiltersDone = [&status] { status.Hide(); };
    return env;
}

// An empty result can mean an unreadable file or a window closed without a task file. The opened
// flag tells them apart: it stays false only when the window was never shown.
QString TBackupForm::EditBackupTask(const QString& taskFile, int page, bool* opened)
{
    if (opened) *opened = false;
    const QString file = taskFile.isEmpty() ? QString() : QFileInfo(taskFile).absoluteFilePath();
    if (!file.isEmpty() && QFileInfo(file).exists()) {
        // Opened before the window shows: an unreadable file opens nothing.
        if (!OpenTask(file)) return QString();
    } else {
        actTaskName_ = file;
        InitTask();
    }
    if (opened) *opened = true;
    // Kept for showEvent, which selects the tab and resets the value to 0.
    showPageIndex_ = page;
    RunUntilClosed();
    // Tells the task current at closing, which can differ from taskFile if another one was opened
    // in the window. A name whose file does not exist gives an empty string.
    return !actTaskName_.isEmpty() && QFileInfo(actTaskName_).isFile() ? actTaskName_ : QString();
}

// The setup comes first; when it is cancelled the editor window never appears.
QString TBackupForm::NewBackupTask(const QString& folder, bool ftp, const TFtpParams& ftpPar)
{
    if (InitNewTask(folder, ftp, ftpPar) == WizardCancelled) return QString();
    RunUntilClosed();
    return !actTaskName_.isEmpty() && QFileInfo(actTaskName_).isFile() ? actTaskName_ : QString();
}

// Not modal: the progress window of a run started here, and the log viewer,
// are windows of their own that a modal editor would keep from the user.
// The caller keeps its own window from being used meanwhile.
void TBackupForm::RunUntilClosed()
{
    setWindowModality(Qt::NonModal);
    QEventLoop loop;
    // QDialog emits finished from done, so both accepting and rejecting end the loop.
    const QMetaObject::Connection closed = connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
    show();
    raise();
    activateWindow();
    loop.exec();
    disconnect(closed);
}

// --- Window ---------------------------------------------------------------------------

QPoint TBackupForm::At(const QWidget* w, bool bottomRight) const
{
    // Gives a screen point on the lower edge of w: for a widget of 80 by 20, local (0, 20), or
    // (80, 20) with bottomRight.
    return w->mapToGlobal(bottomRight ? QPoint(w->width(), w->height()) : QPoint(0, w->height()));
}

// EditBackupTask reads the file before the window is shown, so messages can come up while pcMain
// has no useful place on the screen; they are centred then.
QPoint TBackupForm::ProcessPos() const
{
    return isVisible() ? ui->pcMain->mapToGlobal(QPoint(0, 0)) : CenterPos;
}

// The Back button, Esc and the window's close button all lead here. A result of 2 or more from
// QuerySaveChanges keeps the window open.
void TBackupForm::reject()
{
    if (QuerySaveChanges() >= 2) return;
    QDialog::reject();
}

void TBackupForm::done(int result)
{
    // The log shown from here goes with the editor.
    if (TShowTextDialog* viewer = SharedTextViewer(); viewer && viewer->isVisible()) viewer->close();
    // Must precede QDialog::done, which hides the window: SaveLayout takes the position and the
    // panel width only while it is visible.
    SaveLayout();
    QDialog::done(result);
}

// The tab bars name their scroll buttons once, when they are made; a
// language chosen later reaches them only from here.
void TBackupForm::NameTabScrollers()
{
    for (QToolButton* b : findChildren<QToolButton*>()) {
        if (b->objectName() == QLatin1String("ScrollLeftButton")) b->setAccessibleName(Tr("Scroll Left"));
        if (b->objectName() == QLatin1String("ScrollRightButton")) b->setAccessibleName(Tr("Scroll Right"));
    }
}

void TBackupForm::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // First, because it can put the design's texts back; the scheduler tip, the caption and
        // the task title are set again after it.
        ui->retranslateUi(this);
        NameTabScrollers();
        RetranslateMenus();
        FollowScheduler();
        UpdateCaption();
        UpdateTaskCaption();
        for (const TEditorPage& p : pages_) {
            QTabWidget* tabs = p.Place == epMain ? ui->pcMain : p.Place == epRight ? ui->pcRight : nullptr;
            if (tabs) tabs->setTabText(tabs->indexOf(p.Page), p.Page->Title());
        }
    }
    QDialog::changeEvent(event);
}

// Only plain F10 opens the main menu; other keys go to QDialog, which turns Esc into reject.
void TBackupForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::NoModifier) {
        pmMain_->popup(ui->sbMenu->mapToGlobal(QPoint(0, ui->sbMenu->height())));
        return;
    }
    QDialog::keyPressEvent(event);
}

void TBackupForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    ApplyLayout(true);
    // An index outside the tabs, such as -1, leaves the current tab as it is.
    if (showPageIndex_ >= 0 && showPageIndex_ < ui->pcMain->count()) ui->pcMain->setCurrentIndex(showPageIndex_);
    showPageIndex_ = 0;
    // The default size chosen by the user holds back the stored position for one showing only.
    useDefault_ = false;
    ui->StartBtn->setFocus();
}

// With restore, the stored position is used, unless the default size was chosen or no width is
// stored; the window then keeps the size it has. Without restore, it goes back to the design size.
void TBackupForm::ApplyLayout(bool restore)
{
    if (restore && !useDefault_ && formPos_.w > 0) {
        RestoreFormPos(formPos_, this);
        // 2 is the value SaveLayout sets for a maximized window. The normal position is restored
        // first, so leaving the maximized state returns to it.
        if (windowState_ == 2) setWindowState(windowState() | Qt::WindowMaximized);
    } else if (!restore) {
        // The maximized state is removed before resizing, so that the design size applies to a
        // normal window.
        setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
        resize(defWidth_, defHeight_);
    }
    const int w = ui->spMain->width();
    // The share is stored per mille, so the split follows the window's width. If this gives 290
    // for a splitter 1000 wide, the panels get 710 and 290.
    const int right = RightPanelWidth(restore ? cWidth_ : pcw_, w, pcw_);
    ui->spMain->setSizes({w - right, right});
    UpdateCaption();
    UpdateTaskCaption();
}

void TBackupForm::SaveLayout()
{
    windowState_ = isMaximized() ? 2 : 0;
    // A window never shown has no widths of its own yet.
    if (isVisible() && ui->spMain->width() > 0) cWidth_ = PerMille(ui->paRight->width(), ui->spMain->width());
    // Skipped while maximized, so the last normal position stays stored instead of the full-screen
    // one.
    if (isVisible() && windowState_ == 0) SaveFormPos(formPos_, this);
}

void TBackupForm::DefaultSizeClick()
{
    useDefault_ = true;
    ApplyLayout(false);
}

// Call it before the window is shown, since showEvent applies what is read here.
void TBackupForm::LoadFromIni(const QString& settingsFile)
{
    SetPreviewIni(settingsFile);
    // The folder browser keeps its folders and its size with the program's
    // settings, for every window that opens it.
    SetDirDialogIni(settingsFile, QStringLiteral("Directories"));
    // The filter texts used are offered again by every filter dialog.
    SetFilterDialogIni(settingsFile, QStringLiteral("FileFilter"));
    try {
        const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(settingsFile);
        const QString& s = LayoutSection;
        windowState_ = ini.ReadInteger(s, QStringLiteral("WindowState"), 0);
        formPos_.dpi = ini.ReadInteger(s, QStringLiteral("PixelsPerInch"), logicalDpiX());
        formPos_.xprim = ini.ReadInteger(s, QStringLiteral("Left"), 50);
        // Falls back in steps from MultLeft to DualMonPos and then to Left: a file holding only
        // Left = 30 gives 30 for both positions.
        formPos_.xmult = ini.ReadInteger(s, QStringLiteral("MultLeft"),
                                         ini.ReadInteger(s, QStringLiteral("DualMonPos"), formPos_.xprim));
        formPos_.yprim = ini.ReadInteger(s, QStringLiteral("Top"), 50);
        formPos_.ymult = ini.ReadInteger(s, QStringLiteral("MultTop"), formPos_.yprim);
        formPos_.w = StoredEditorWidth(ini.ReadInteger(s, QStringLiteral("Width"), defWidth_), defWidth_);
        formPos_.h = StoredEditorHeight(ini.ReadInteger(s, QStringLiteral("Height"), defHeight_), defHeight_);
        cWidth_ = ReadPerMille(ini.ReadString(s, QStringLiteral("AutoWidth"), QString()));
        sHeight_ = ReadPerMille(ini.ReadString(s, QStringLiteral("SelectionsHeight"), QString()));
        taskList_->LoadFromIni(ini, RecentSection);
        for (TTypeListsPanel* lists : findChildren<TTypeListsPanel*>()) lists->LoadFromIni(ini);
        LoadLastUsed(ini);
        useDefault_ = false;
    } catch (const Exception& e) {
        // Not fatal: values read before the failure stay, the others keep what they had, and the
        // menus are filled in any case.
        std::fprintf(stderr, "%s\n", e.Message().toUtf8().constData());
    }
    FillRecentMenus();
}

// Can run after the window was closed; SaveLayout then leaves the position and panel width
// recorded by done untouched.
void TBackupForm::SaveToIni(const QString& settingsFile)
{
    SaveLayout();
    TMemIniFile changes;
    const QString& s = LayoutSection;
    changes.WriteInteger(s, QStringLiteral("WindowState"), windowState_);
    changes.WriteInteger(s, QStringLiteral("PixelsPerInch"), logicalDpiX());
    changes.WriteInteger(s, QStringLiteral("Left"), formPos_.xprim);
    changes.WriteInteger(s, QStringLiteral("MultLeft"), formPos_.xmult);
    changes.WriteInteger(s, QStringLiteral("Top"), formPos_.yprim);
    changes.WriteInteger(s, QStringLiteral("MultTop"), formPos_.ymult);
    // Without a recorded size the design size is written, so a width or height of 0 never reaches
    // the file.
    changes.WriteInteger(s, QStringLiteral("Width"), formPos_.w > 0 ? formPos_.w : defWidth_);
    changes.WriteInteger(s, QStringLiteral("Height"), formPos_.h > 0 ? formPos_.h : defHeight_);
    changes.WriteString(s, QStringLiteral("AutoWidth"), PerMilleText(cWidth_));
    changes.WriteString(s, QStringLiteral("SelectionsHeight"), PerMilleText(sHeight_));
    // The writes run in this order, and one that throws skips those after it.
    try {
        UpdateIniFileInPlace(settingsFile, changes, {{s, QStringLiteral("DualMonPos")}});
        taskList_->SaveToIni(settingsFile, RecentSection, true);
        for (const TTypeListsPanel* lists : findChildren<TTypeListsPanel*>()) lists->SaveToIni(settingsFile);
        SaveLastUsed(settingsFile);
    } catch (const Exception& e) {
        // The layout is a convenience: a settings file that cannot take it
        // is told, and the editor goes on.
        std::fprintf(stderr, "%s\n", e.Message().toUtf8().constData());
    }
}

void TBackupForm::LoadLastUsed(const TMemIniFile& ini)
{
    const QString& s = LastUsedSection;
    lastDest_ = ini.ReadString(s, QStringLiteral("LastDest"), QString());
    lastLog_ = ini.ReadString(s, QStringLiteral("LastLog"), QString());
    const QString folder = ini.ReadString(s, QStringLiteral("LastDir"), QString());
    // The panels are looked up and tested because the form can be built with other pages or with
    // none.
    if (auto* tree = findChild<TSourceTreePanel*>(); tree && !folder.isEmpty()) tree->ShowFolder(folder);
    if (auto* dest = findChild<TDestinationPanel*>()) dest->History()->LoadFromIni(ini, DestinationSection);
}

void TBackupForm::SaveLastUsed(const QString& settingsFile) const
{
    TMemIniFile changes;
    const QString& s = LastUsedSection;
    const auto* dest = findChild<TDestinationPanel*>();
    const QString shown = dest ? dest->History()->currentText() : QString();
    // The destination on display wins. With an empty field, or no destination panel, the value
    // loaded earlier is written again and so is not lost.
    changes.WriteString(s, QStringLiteral("LastDest"), shown.isEmpty() ? lastDest_ : shown);
    changes.WriteString(s, QStringLiteral("LastLog"), lastLog_);
    // A folder that went since is no place to open the tree at next time.
    const auto* tree = findChild<TSourceTreePanel*>();
    if (tree && QFileInfo(tree->FolderText()).isDir())
        changes.WriteString(s, QStringLiteral("LastDir"), tree->FolderText());
    UpdateIniFileInPlace(settingsFile, changes, {});
    if (dest) dest->History()->HistoryList().SaveToIni(settingsFile, DestinationSection, true);
}

}  // namespace corvasta
