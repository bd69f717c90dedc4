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
#include "foundation/history_list.h"
#include "foundation/placeholders.h"
#include "foundation/safe_format.h"
#include "foundation/settings_folder.h"
#include "foundation/unicode_ini_file.h"
#include "platform/translation.h"
#include "scheduler/forms/scheduled_task_entry.h"
#include "task/desktop_shortcut.h"
#include "task/forms/desktop_icon_dialog.h"
#include "task/forms/new_pwd_dialog.h"
#include "task/forms/password_dialog.h"
#include "task/forms/wizard_dialog.h"
#include "task/source_list.h"
#include "task/forms/selection_preview.h"
#include "task/forms/show_file_preview.h"
#include "task/zip_name.h"
#include "task/forms/type_lists_panel.h"

#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFileDialog>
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
const QString LayoutSection = QStringLiteral("MainWindow");
const QString RecentSection = QStringLiteral("RecentBuTasks");

QString TaskFilter()
{
    return Tr("Backup tasks") + QStringLiteral(" (*.buj);;") + Tr("all") +
           QStringLiteral(" (*)");
}

QString SaveQuestion()
{
    return Tr("Do you really want to save this task?");
}

TSaveAnswer AnswerOf(int result)
{
    return result == mrYes ? sqYes : result == mrNo ? sqNo : sqCancel;
}

}  // namespace

TBackupForm::TBackupForm(QWidget* parent) : TBackupForm(std::vector<TEditorPage>{}, parent)
{
    // The program's own pages, made once the frame exists to own them.
    pages_ = MakeEditorPages(this);
    PlacePages();
    ShowTaskInPages();
}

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
    defWidth_ = width();
    defHeight_ = height();
    pcw_ = DesignRightPerMille;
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
    taskList_->OnChanged = [this](const THistoryList&) { FillRecentMenus(); };

    ShowTaskInPages();
    SetEditStatus(esNew);
    UpdateTaskCaption();
    UpdateCaption();
}

TBackupForm::~TBackupForm() = default;

const THistoryList& TBackupForm::TaskList() const
{
    return *taskList_;
}

void TBackupForm::SetServices(TEditorServices services)
{
    services_ = std::move(services);
    FollowScheduler();
}

void TBackupForm::FollowScheduler()
{
    // Without a service manager to keep them, the scheduled-task commands
    // could only end in a box that says so.
    const QString missing = services_.SchedulerMissing ? services_.SchedulerMissing() : QString();
    schedMenu_->menuAction()->setEnabled(missing.isEmpty());
    schedMenu_->menuAction()->setToolTip(missing);
    ui->sbScheduler->setEnabled(missing.isEmpty());
    ui->sbScheduler->setToolTip(missing.isEmpty() ? Tr("Add current backup task to the scheduled tasks") : missing);
}

void TBackupForm::PlacePages()
{
    for (const TEditorPage& p : pages_) {
        switch (p.Place) {
        case epDestination:
            ui->layDestination->addWidget(p.Page);
            p.Page->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(p.Page, &QWidget::customContextMenuRequested, this, [this, page = p.Page](QPoint at) {
                if (pmTask_) pmTask_->popup(page->mapToGlobal(at));
            });
            break;
        case epMain: ui->pcMain->addTab(p.Page, p.Page->Title()); break;
        case epRight: ui->pcRight->addTab(p.Page, p.Page->Title()); break;
        }
        TTaskPage* page = p.Page;
        connect(page, &TTaskPage::Changed, this, [this, page] { PageChanged(page); });
    }
    AddPageItems();
}

// --- Menus -----------------------------------------------------------------

void TBackupForm::BuildMenus()
{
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
    // The keys work while the menu is closed.
    for (QAction* a : help->actions())
        if (!a->shortcut().isEmpty()) addAction(a);
    BuildKeys();
    AddPageItems();
    pmFiles_ = new QMenu(this);
    pmFiles_->setObjectName(QStringLiteral("pmFiles"));
    BuildTaskMenu(item);
    RetranslateMenus();
    FillRecentMenus();
}

void TBackupForm::RetranslateMenus()
{
    for (const auto& t : actionTexts_) t.first->setText(Tr(t.second));
}

void TBackupForm::FillRecentMenus()
{
    for (QMenu* m : {itmTasks_, pmFiles_}) {
        m->clear();
        for (int i = 0; i < taskList_->Count(); ++i) {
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
    for (const char* name : {"SaveTaskItem", "pmiSaveTaskItem"})
        if (QAction* save = findChild<QAction*>(QString::fromLatin1(name))) save->setEnabled(enabled);
}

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

void TBackupForm::ShowTaskInPages()
{
    updateBusy_ = true;
    const TTaskEditContext context{actTaskName_};
    for (const TEditorPage& p : pages_) p.Page->ShowTask(task_, context);
    for (const TEditorPage& p : pages_) p.Page->Follow(task_);
    updateBusy_ = false;
    FollowBackupInfo();
}

void TBackupForm::FollowBackupInfo()
{
    if (auto* info = fileMenu_->findChild<QAction*>(QStringLiteral("pmiBackupInfo")))
        info->setVisible(BackupPreviewsOffered(task_));
}

void TBackupForm::PageChanged(TTaskPage* page)
{
    if (updateBusy_) return;
    page->TakeTask(task_);
    for (const TEditorPage& p : pages_) p.Page->Follow(task_);
    FollowBackupInfo();
    UpdateTaskCaption();
    SetEditStatus(esChanged);
}

bool TBackupForm::TakeTaskFromPages()
{
    for (const TEditorPage& p : pages_) p.Page->TakeTask(task_);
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
    if (!actTaskName_.isEmpty() && QFileInfo(actTaskName_).isFile()) {
        const QString name = actTaskName_;
        if (OpenTask(name)) return true;
    }
    const QString name = actTaskName_;
    ClearTask();
    actTaskName_ = name;
    captType_ = name.isEmpty() ? ctNew : ctNewTask;
    UpdateTaskCaption();
    return false;
}

bool TBackupForm::OpenTask(const QString& taskFile)
{
    // Read beside the task shown: a file that cannot be read leaves the
    // editor as it was.
    TTaskSettings read;
    TForeignKeys foreign;
    const TTaskFileResult r = ReadTaskFileKeeping(taskFile, read, foreign, services_.FileEnv);
    if (!r.Ok) {
        ReportFailure(r.Error.isEmpty() ? SafeFormat(Tr("Error reading task \"%s\"!"), taskFile) : r.Error);
        return false;
    }
    task_ = std::move(read);
    foreign_ = std::move(foreign);
    actTaskName_ = QFileInfo(taskFile).absoluteFilePath();
    captType_ = ctBuTask;
    AddTaskToHistory(*taskList_, actTaskName_);
    ShowTaskInPages();
    UpdateTaskCaption();
    SetEditStatus(esSaved);
    if (!r.Invalid.isEmpty())
        ShowMessageDialogAt(ProcessPos(),
                            Tr("The task file holds values this version cannot use; the defaults are shown:") +
                                QStringLiteral("\n") + r.Invalid.join(QLatin1Char('\n')),
                            mtWarning, {mbOK});
    return true;
}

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
    showPageIndex_ = page;
    RunUntilClosed();
    return !actTaskName_.isEmpty() && QFileInfo(actTaskName_).isFile() ? actTaskName_ : QString();
}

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
    const QMetaObject::Connection closed = connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
    show();
    raise();
    activateWindow();
    loop.exec();
    disconnect(closed);
}

// --- File commands --------------------------------------------------------------

QString TBackupForm::CurrentFolder() const
{
    const QString folder = QFileInfo(actTaskName_).path();
    return !actTaskName_.isEmpty() && QFileInfo(folder).isDir() ? folder : TaskFolder;
}

QString TBackupForm::SelectOpenName(const QString& title, const QString& folder)
{
    if (services_.SelectOpenFile) return services_.SelectOpenFile(title, folder);
    return QFileDialog::getOpenFileName(this, title, folder, TaskFilter());
}

QString TBackupForm::SelectSaveName(const QString& title, const QString& folder, const QString& name)
{
    if (services_.SelectSaveFile) return services_.SelectSaveFile(title, folder, name);
    QFileDialog dialog(this, title, QFileInfo(folder).isDir() ? folder : TaskFolder, TaskFilter());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("buj"));
    dialog.selectFile(name);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().front();
}

int TBackupForm::QuerySaveChanges()
{
    if (!MustAskToSave(isVisible(), status_)) return 0;
    if (ui->pcMain->count() > 0) ui->pcMain->setCurrentIndex(0);
    const TSaveQueryOutcome o = SaveQueryOutcome(
        AnswerOf(ShowMessageDialogAt(ProcessPos(), SaveChangesQuestion(actTaskName_), mtConfirmation,
                                     {mbYes, mbNo, mbCancel})),
        !actTaskName_.isEmpty());
    if (o.MarkSaved) SetEditStatus(esSaved);
    if (!o.Save) return o.Result;
    if (!TakeTaskFromPages()) return 2;
    const TDestCheck dest = CheckTaskDestination(task_, *services_.Drives);
    if (dest.Verdict != TDestVerdict::Ok) {
        if (!dest.Message.isEmpty()) ErrorDialogAt(ProcessPos(), dest.Message);
        return 2;
    }
    if (!ConfirmTaskOptions(task_, SaveQuestion(), [this](const QString& q) { return ConfirmDialogAt(ProcessPos(), q); }))
        return 2;
    const bool saved = actTaskName_.isEmpty() ? SaveTaskAs(false) : SaveTask();
    return SaveQueryResultAfterSave(saved);
}

bool TBackupForm::ValidateTask(const QString& question)
{
    if (!TakeTaskFromPages()) return false;
    const TDestCheck check = corvasta::ValidateTask(task_, *services_.Drives, question, [this](const QString& q) {
        return ConfirmDialogAt(ProcessPos(), q);
    });
    // The checks write the destination in its normal form.
    ShowTaskInPages();
    if (check.Verdict == TDestVerdict::Ok) return true;
    if (!check.Message.isEmpty()) ErrorDialogAt(ProcessPos(), check.Message);
    return false;
}

void TBackupForm::NewTaskItemClick()
{
    if (QuerySaveChanges() >= 2) return;
    InitNewTask(task_.Destination, task_.FtpBackup, task_.FtpPar);
}

int TBackupForm::InitNewTask(const QString& folder, bool ftp, const TFtpParams& ftpPar)
{
    TBackupTask record;
    record.TargetDir = folder;
    record.FtpTarget = ftp;
    record.FtpSettings = ftpPar;
    int result = WizardByHand;
    if (ProgramSettings.OtherSettings.UseWizard) {
        if (services_.RunWizard) {
            result = services_.RunWizard(record);
        } else {
            TWizardServices wizard;
            wizard.FreeSlot = services_.FreeAutoSlot;
            wizard.Drives = services_.Drives;
            if (services_.SelectSaveFile)
                wizard.SelectSaveName = [this](const QString& name) {
                    const QFileInfo proposed(name);
                    return services_.SelectSaveFile(Tr("Save current task"),
                                                    proposed.isDir() ? name : proposed.path(),
                                                    proposed.isDir() ? QString() : proposed.fileName());
                };
            result = RunBackupWizard(record, wizard, this);
        }
    }
    if (result == WizardByHand) ClearTask();
    if (result != WizardDone) return result;

    ClearTask();
    ApplyBackupTask(record, task_, ProgramSettings);
    for (const QString& dir : WizardSourceFolders(record)) {
        TNewSource n = PrepareNewSource(task_, dir, false, services_.FileEnv, *services_.Drives, VolumeResolver::Live());
        if (n.Result == TNewSource::Add) task_.Sources.push_back(std::move(n.Source));
        else ErrorDialogAt(ProcessPos(), n.Message);
    }
    ShowTaskInPages();
    // A slot names only a task file that is there.
    if (SaveTaskToFile(record.NewTaskName) && record.AutoNr >= 0 && services_.SetAutoTask)
        services_.SetAutoTask(record);
    SetEditStatus(esNew);
    return result;
}

void TBackupForm::OpenTaskFrom(const QString& folder)
{
    if (QuerySaveChanges() >= 2) return;
    const QString file = SelectOpenName(Tr("Select backup task"), folder);
    if (!file.isEmpty()) OpenTask(file);
}

void TBackupForm::LoadFromList(const QString& entry)
{
    const QString file = ExpandTaskName(entry, QStringLiteral("buj"));
    if (!QFileInfo(file).isFile()) {
        ReportFailure(SafeFormat(Tr("File\r\n\"%s\"\r\nnot found!"), file));
        taskList_->RemString(entry);
        return;
    }
    if (QuerySaveChanges() < 2) OpenTask(file);
}

bool TBackupForm::CheckTaskPassword()
{
    if (task_.TaskPwd.isEmpty()) return true;
    QString entered;
    return AskPassword(ProcessPos(), Tr("Save current task"),
                       SafeFormat(Tr("To overwrite the task file:\r\n%s\r\nrequires a password!"), actTaskName_),
                       entered) &&
           entered == task_.TaskPwd;
}

bool TBackupForm::SaveTask()
{
    if (!CheckTaskPassword()) {
        ReportFailure(Tr("Unauthorized attempt to overwrite the taskfile!"));
        return false;
    }
    const TTaskFileResult r = WriteTaskFileKeeping(actTaskName_, task_, foreign_, false, services_.FileEnv);
    if (!r.Ok) {
        // The edits stay in the editor, still to be saved.
        ReportFailure(r.Error);
        return false;
    }
    captType_ = ctBuTask;
    UpdateTaskCaption();
    SetEditStatus(esSaved);
    return true;
}

bool TBackupForm::SaveTaskToFile(const QString& fileName)
{
    TTaskSettings task = task_;
    task.BackupCount = 1;
    const TTaskFileResult r = WriteTaskFileKeeping(fileName, task, foreign_, false, services_.FileEnv);
    if (!r.Ok) {
        ReportFailure(r.Error);
        return false;
    }
    task_.BackupCount = 1;
    actTaskName_ = QFileInfo(fileName).absoluteFilePath();
    AddTaskToHistory(*taskList_, actTaskName_);
    if (services_.TaskSaved) services_.TaskSaved(actTaskName_);
    captType_ = ctBuTask;
    UpdateTaskCaption();
    SetEditStatus(esSaved);
    return true;
}

void TBackupForm::SaveTaskItemClick()
{
    if (!ValidateTask(SaveQuestion())) return;
    const QFileInfo file(actTaskName_);
    switch (SaveRoute(actTaskName_, file.exists(), file.isWritable())) {
    case srSaveAs: SaveTaskAs(false); break;
    case srReadOnlySaveAs:
        InfoDialog(Tr("The loaded task file is read only, save task using another name!"));
        SaveTaskAs(true);
        break;
    case srSave: SaveTask(); break;
    }
}

int TBackupForm::AskFixedPassword()
{
    if (!MustAskFixedPassword(task_.FixPassword, task_.Password)) return fpRetain;
    const int answer = SelectOptionAt(
        At(ui->sbSaveTaskAs, true), Tr("Backup task") + QStringLiteral(": ") + QFileInfo(actTaskName_).fileName(),
        Tr("This task is using a fixed password for encryption!\r\nHow should the password be processed?"),
        mtConfirmation, QFont::Normal, {Tr("Retain"), Tr("Edit"), Tr("Clear")}, QString(), 0, 0);
    return answer < 0 ? fpCancel : (answer & 0xff);
}

bool TBackupForm::ApplyFixedPasswordAnswer(int answer, TTaskSettings& task)
{
    if (answer == fpEdit) {
        QString pwd = task.Password;
        if (!EnterNewPassword(ProcessPos(), Tr("File encryption"), pwd, true, false,
                              ProgramSettings.OtherSettings.MinPwdLength))
            return true;
        task.Password = pwd;
    } else if (answer == fpClear) {
        task.Password.clear();
        task.FixPassword = false;
    }
    return true;
}

bool TBackupForm::SaveTaskAs(bool askFixedPassword)
{
    const int answer = askFixedPassword ? AskFixedPassword() : fpRetain;
    if (answer == fpCancel) return false;
    if (!ValidateTask(SaveQuestion())) return false;
    const QString name = SelectSaveName(Tr("Save current task"), CurrentFolder(), QFileInfo(actTaskName_).fileName());
    if (name.isEmpty()) return false;
    ApplyFixedPasswordAnswer(answer, task_);
    if (IsSameTaskFile(name, actTaskName_)) return SaveTask();
    if (!actTaskName_.isEmpty() && services_.SlotsOfTask) {
        const std::vector<int> slotList = services_.SlotsOfTask(actTaskName_);
        if (!slotList.empty() &&
            ConfirmDialog(SlotRenameQuestion(TaskNameInFolder(actTaskName_, TaskFolder), slotList,
                                             TaskNameInFolder(name, TaskFolder))) &&
            services_.MoveSlots)
            services_.MoveSlots(slotList, QFileInfo(name).absoluteFilePath());
    }
    // The task password guards the file it was set for, not its copies.
    const QString taskPwd = task_.TaskPwd;
    task_.TaskPwd.clear();
    if (SaveTaskToFile(name)) return true;
    task_.TaskPwd = taskPwd;
    return false;
}

void TBackupForm::ImportItemClick()
{
    const QString file = SelectOpenName(Tr("Import directories from other task"), CurrentFolder());
    if (file.isEmpty()) return;
    TakeTaskFromPages();
    TTaskReadOptions options;
    options.Full = false;
    const TTaskFileResult r = ReadTaskFile(file, task_, options, services_.FileEnv);
    if (!r.Ok) {
        ReportFailure(r.Error);
        return;
    }
    AddTaskToHistory(*taskList_, file);
    ShowTaskInPages();
    SetEditStatus(esChanged);
}

void TBackupForm::ExportItemClick()
{
    TakeTaskFromPages();
    QList<TDataEntry> rows;
    for (size_t i = 0; i < task_.Sources.size(); ++i)
        rows.push_back({ExpandPathPlaceholders(task_.Sources[i].VPath), static_cast<int>(i) << 1});
    if (!SelectItems(At(ui->StartBtn), Tr("Select directories to be exported"),
                     Tr("A new backup task containing all selected directories will be created"), Tr("Directories:"),
                     rows))
        return;
    std::vector<int> indexes;
    for (const TDataEntry& row : rows)
        if (row.Data & 1) indexes.push_back(row.Data >> 1);
    std::sort(indexes.begin(), indexes.end());
    if (indexes.empty()) {
        ErrorDialogAt(ProcessPos(), Tr("No directories selected!"));
        return;
    }
    int answer = AskFixedPassword();
    if (answer == fpCancel) answer = fpRetain;
    const QString file = SelectSaveName(Tr("Save as new task for selected directories"), CurrentFolder(), QString());
    if (file.isEmpty()) return;
    // The answer shapes the exported file only: the task in the editor keeps
    // its password.
    TTaskSettings exported = task_;
    ApplyFixedPasswordAnswer(answer, exported);
    const TTaskFileResult r = WriteTaskFile(file, exported, &indexes, false, services_.FileEnv);
    if (!r.Ok) ReportFailure(r.Error);
}

void TBackupForm::ResetCountItemClick()
{
    if (!ConfirmDialog(Tr("Reset backup version count?")) || task_.BackupCount == 1) return;
    // A change like any other: closing without saving would lose it unasked.
    task_.BackupCount = 1;
    SetEditStatus(esChanged);
}

void TBackupForm::BackupInfoClick()
{
    // The task as the pages show it now, saved or not.
    TTaskSettings shown = task_;
    for (const TEditorPage& p : pages_) p.Page->TakeTask(shown);
    PreviewSources(this, pkTaskToBackUp, shown, -1);
}

void TBackupForm::ShowHelpTopic(const QString& topic)
{
    if (services_.ShowHelp && services_.ShowHelp(topic)) return;
    ErrorDialogAt(ProcessPos(), Tr("Help is not available on this system!"));
}

void TBackupForm::ReportFailure(const QString& text)
{
    // Told where the program was started as well: a box alone is lost once
    // it is closed.
    if (services_.ReportFailure) services_.ReportFailure(text);
    ErrorDialogAt(ProcessPos(), text);
}

void TBackupForm::DesktopItemClick()
{
    // The shortcut starts the file: what it starts is what is saved.
    if (actTaskName_.isEmpty() || !IsSaved()) return;
    CreateShortcut(actTaskName_, services_.AutoTaskSlots ? services_.AutoTaskSlots() : QString());
}

void TBackupForm::SeveralTasksShortcutClick()
{
    QStringList files;
    if (services_.SelectTaskFiles) {
        files = services_.SelectTaskFiles(Tr("Select one or more backup tasks for desktop shortcut"), TaskFolder);
    } else {
        files = QFileDialog::getOpenFileNames(this, Tr("Select one or more backup tasks for desktop shortcut"),
                                              TaskFolder,
                                              Tr("Backup tasks") + QStringLiteral(" (*.buj);;") + Tr("all") +
                                                  QStringLiteral(" (*)"));
    }
    if (files.isEmpty()) return;
    const TMultiShortcutProposal p = MultiShortcutProposal(files);
    CreateMultiShortcut(p.LinkName, p.Description, p.Tasks);
}

void TBackupForm::VerifyBackupClick()
{
    // The backup to verify was made from the saved task.
    if (!actTaskName_.isEmpty() && !IsSaved()) return;
    if (!services_.VerifyBackup) {
        NotAvailable(Tr("Verify backup ..."));
        return;
    }
    services_.VerifyBackup(actTaskName_);
}

void TBackupForm::NotAvailable(const QString& what)
{
    InfoDialogAt(ProcessPos(), SafeFormat(Tr("\"%s\" is not available yet in this version."), what));
}

// --- Window ---------------------------------------------------------------------------

QPoint TBackupForm::At(const QWidget* w, bool bottomRight) const
{
    return w->mapToGlobal(bottomRight ? QPoint(w->width(), w->height()) : QPoint(0, w->height()));
}

QPoint TBackupForm::ProcessPos() const
{
    return isVisible() ? ui->pcMain->mapToGlobal(QPoint(0, 0)) : CenterPos;
}

void TBackupForm::reject()
{
    if (QuerySaveChanges() >= 2) return;
    QDialog::reject();
}

void TBackupForm::done(int result)
{
    // The log shown from here goes with the editor.
    if (TShowTextDialog* viewer = SharedTextViewer(); viewer && viewer->isVisible()) viewer->close();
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
    if (showPageIndex_ >= 0 && showPageIndex_ < ui->pcMain->count()) ui->pcMain->setCurrentIndex(showPageIndex_);
    showPageIndex_ = 0;
    useDefault_ = false;
    ui->StartBtn->setFocus();
}

void TBackupForm::ApplyLayout(bool restore)
{
    if (restore && !useDefault_ && formPos_.w > 0) {
        RestoreFormPos(formPos_, this);
        if (windowState_ == 2) setWindowState(windowState() | Qt::WindowMaximized);
    } else if (!restore) {
        setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
        resize(defWidth_, defHeight_);
    }
    const int w = ui->spMain->width();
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
    if (isVisible() && windowState_ == 0) SaveFormPos(formPos_, this);
}

void TBackupForm::DefaultSizeClick()
{
    useDefault_ = true;
    ApplyLayout(false);
}

void TBackupForm::LoadFromIni(const QString& settingsFile)
{
    SetPreviewIni(settingsFile);
    // The folder browser keeps its folders and its size with the program's
    // settings, for every window that opens it.
    SetDirDialogIni(settingsFile, QStringLiteral("Directories"));
    try {
        const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(settingsFile);
        const QString& s = LayoutSection;
        windowState_ = ini.ReadInteger(s, QStringLiteral("WindowState"), 0);
        formPos_.dpi = ini.ReadInteger(s, QStringLiteral("PixelsPerInch"), logicalDpiX());
        formPos_.xprim = ini.ReadInteger(s, QStringLiteral("Left"), 50);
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
        useDefault_ = false;
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", e.Message().toUtf8().constData());
    }
    FillRecentMenus();
}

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
    changes.WriteInteger(s, QStringLiteral("Width"), formPos_.w > 0 ? formPos_.w : defWidth_);
    changes.WriteInteger(s, QStringLiteral("Height"), formPos_.h > 0 ? formPos_.h : defHeight_);
    changes.WriteString(s, QStringLiteral("AutoWidth"), PerMilleText(cWidth_));
    changes.WriteString(s, QStringLiteral("SelectionsHeight"), PerMilleText(sHeight_));
    try {
        UpdateIniFileInPlace(settingsFile, changes, {{s, QStringLiteral("DualMonPos")}});
        taskList_->SaveToIni(settingsFile, RecentSection, true);
        for (const TTypeListsPanel* lists : findChildren<TTypeListsPanel*>()) lists->SaveToIni(settingsFile);
    } catch (const Exception& e) {
        // The layout is a convenience: a settings file that cannot take it
        // is told, and the editor goes on.
        std::fprintf(stderr, "%s\n", e.Message().toUtf8().constData());
    }
}

}  // namespace corvasta
