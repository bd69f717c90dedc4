/*
 * Runs the three tool task lists (restore, verify, clean-up) with one set of methods: each kind
 * has its controls in controls_ and its list and current file in the TMainWindowState. The buttons
 * act on the kind whose page is shown. A command that changes a list usually sets the current
 * file, calls ShowToolPage to tidy and refill list and fields, and tells the owner last through
 * NotifyChanged. Start, Edit, Schedule and Shortcut work on the current file, which FillFields
 * sets, and not on the selected row. Dialogs, runs and questions go through services_, where
 * SetServices puts defaults for those left empty.
 */
#include "app/forms/tools_page.h"

#include "ui_tools_page.h"

#include "app/forms/main_window_start.h"
#include "app/forms/window_prompts.h"
#include "app/tool_list_commands.h"
#include "foundation/forms/control_helpers.h"
#include "foundation/log_names.h"
#include "app/tool_task_summary.h"
#include "foundation/display_texts.h"
#include "foundation/forms/entry_delegate.h"
#include "foundation/safe_format.h"
#include "foundation/settings_folder.h"
#include "platform/translation.h"
#include "run/forms/progress_window.h"
#include "scheduler/forms/scheduled_task_entry.h"
#include "tools/forms/cleanup_dialog.h"
#include "tools/forms/restore_dialog.h"
#include "tools/forms/verify_dialog.h"
#include "tools/tool_task_file.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

namespace corvasta {

namespace {

// The order must match PageIndex, because CurrentKind reads a page number as an index into this
// array. Verify, for example, is page 1 and Kinds[1]; if the two disagreed, a button would act on
// another kind's list.
constexpr TTaskListKind Kinds[] = {tlRestore, tlVerify, tlCleanup};

// The same number selects the page of pcTools, the entry of controls_ and the entry of filled_. A
// kind that is neither verify nor clean-up counts as restore, 0.
int PageIndex(TTaskListKind kind)
{
    return kind == tlVerify ? 1 : kind == tlCleanup ? 2 : 0;
}

}  // namespace

// Restore is the default branch, as in PageIndex. It also hands over a function that installs the
// window prompts in the progress window.
TBuResult StartToolFile(TTaskListKind kind, const QString& file, QWidget* parent)
{
    switch (kind) {
    case tlVerify: return TVerifyDialog::StartFile(file, parent);
    case tlCleanup: return TCleanUpDialog::StartFile(file, parent);
    default:
        return StartRestoreFile(file, [](TZeigFortschritt& progress) { InstallWindowPrompts(progress); }, parent);
    }
}

// The controls of one kind's page; the clean-up page has no "to" field and
// no label of the layout.
struct TToolsPage::TControls {
    // Build fills this struct by position. A member added or moved here needs the same change in
    // all three initialisers there; two swapped buttons have the same type and would compile
    // without a complaint.
    QPushButton* PageButton = nullptr;
    QListWidget* List = nullptr;
    QPushButton *New = nullptr, *Open = nullptr, *Sort = nullptr, *Up = nullptr, *Down = nullptr,
                *Remove = nullptr, *RemAll = nullptr, *Start = nullptr, *Edit = nullptr, *Schedule = nullptr,
                *Shortcut = nullptr;
    QLineEdit *Task = nullptr, *From = nullptr, *To = nullptr;
    QLabel *Mode = nullptr, *Info = nullptr;
};

// The lists and current files stay the caller's: state_ is a reference, so the state has to
// outlive the page.
TToolsPage::TToolsPage(TMainWindowState& state, QWidget* parent) : QWidget(parent), state_(state)
{
    Build();
}

// For a page without a main window, which then owns its state. Members are initialised in the
// order of their declaration, so ownState_ has to be declared before state_, which is bound to the
// object it holds.
TToolsPage::TToolsPage(QWidget* parent)
    : QWidget(parent), ownState_(std::make_unique<TMainWindowState>()), state_(*ownState_)
{
    Build();
}

// Defined here, where TControls and Ui::ToolsPage are complete types, as the unique_ptr members
// need for deleting them.
TToolsPage::~TToolsPage() = default;

void TToolsPage::Build()
{
    ui = std::make_unique<Ui::ToolsPage>();
    ui->setupUi(this);
    // Has to exist before the loop below, since Controls() hands out references into this array.
    controls_ = std::make_unique<TControls[]>(3);
    controls_[0] = {ui->sbRestore, ui->lbMyRestores, ui->bbRestNew, ui->bbRestOpen, ui->bbRestSort, ui->bbRestUp,
                    ui->bbRestDown, ui->bbRestRemove, ui->bbRestRemAll, ui->bbRestStart, ui->bbRestEdit,
                    ui->bbRestSchedule, ui->bbRestShortcut, ui->edRestTask, ui->edRestFrom, ui->edRestTo,
                    ui->laRestore, ui->laRestInfo};
    controls_[1] = {ui->sbVerify, ui->lbMyVerify, ui->bbVerifyNew, ui->bbVerifyOpen, ui->bbVerifySort,
                    ui->bbVerifyUp, ui->bbVerifyDown, ui->bbVerifyRemove, ui->bbVerifyRemAll, ui->bbVerifyStart,
                    ui->bbVerifyEdit, ui->bbVerifySchedule, ui->bbVerifyShortcut, ui->edVerifyTask,
                    ui->edVerifyFrom, ui->edVerifyTo, ui->laVerify, ui->laVerifyInfo};
    controls_[2] = {ui->sbCleanup, ui->lbMyCleanup, ui->bbCleanNew, ui->bbCleanOpen, ui->bbCleanSort,
                    ui->bbCleanUp, ui->bbCleanDown, ui->bbCleanRemove, ui->bbCleanRemAll, ui->bbCleanStart,
                    ui->bbCleanEdit, ui->bbCleanSchedule, ui->bbCleanShortcut, ui->edCleanTask, ui->edCleanDir,
                    nullptr, nullptr, ui->laCleanInfo};
    for (TTaskListKind kind : Kinds) {
        const TControls& c = Controls(kind);
        // A click acts also on the page shown (it shows it afresh). A screen
        // reader's toggle is no click: its page follows once the toggle is
        // handled, unless a click or the page itself showed it.
        connect(c.PageButton, &QPushButton::clicked, this, [this, kind] { ShowToolPage(kind); });
        connect(c.PageButton, &QPushButton::toggled, this, [this, kind, button = c.PageButton](bool on) {
            if (!on) return;
            // Runs on the next pass of the event loop. After a click, ShowToolPage has switched
            // the page by then, CurrentKind() equals kind and the page is not shown a second time.
            // A button that has lost its check in the meantime does nothing either.
            QTimer::singleShot(0, this, [this, kind, button] {
                if (button->isChecked() && CurrentKind() != kind) ShowToolPage(kind);
            });
        });
        connect(c.New, &QPushButton::clicked, this, [this] { NewTask(); });
        connect(c.Open, &QPushButton::clicked, this, [this] { OpenTasks(); });
        connect(c.Edit, &QPushButton::clicked, this, [this] { EditTask(); });
        connect(c.Sort, &QPushButton::clicked, this, [this] { SortList(); });
        connect(c.Up, &QPushButton::clicked, this, [this] { Move(true); });
        connect(c.Down, &QPushButton::clicked, this, [this] { Move(false); });
        connect(c.Remove, &QPushButton::clicked, this, [this] { RemoveSelected(); });
        connect(c.RemAll, &QPushButton::clicked, this, [this] { RemoveAll(); });
        connect(c.Start, &QPushButton::clicked, this, [this] { StartTask(); });
        connect(c.Schedule, &QPushButton::clicked, this, [this] { ScheduleTask(); });
        connect(c.Shortcut, &QPushButton::clicked, this, [this] { CreateShortcut(); });
        UseTaskListLook(c.List);
        // Answers changes of the row by the user; FillList blocks the signal while it refills the
        // list.
        connect(c.List, &QListWidget::currentRowChanged, this, [this, kind] { EntryClicked(kind); });
        connect(c.List, &QListWidget::itemDoubleClicked, this, [this, kind] {
            // EditTask takes its file from Current(kind), so the double-clicked entry is made the
            // current one first.
            ShowToolTask(kind, SelectedRow() >= 0 ? List(kind)[SelectedRow()].Text : QString());
            EditTask();
        });
    }
    connect(ui->sbViewLog, &QPushButton::clicked, this, [this] { ViewLog(); });
    // An empty set brings in the defaults. TitleChanged and ListChanged have none, so the first
    // ShowToolPage below notifies nobody.
    SetServices({});
    ShowToolPage(tlRestore);
}

// Replaces the whole set: a service left empty here gets its default again, even if an earlier
// call had supplied one. TitleChanged and ListChanged may stay empty and are tested before each
// call.
void TToolsPage::SetServices(TToolsPageServices s)
{
    QWidget* self = this;
    if (!s.NewTask)
        s.NewTask = [self](TTaskListKind kind, const QString& backupTask) {
            switch (kind) {
            case tlVerify: return TVerifyDialog::NewFromBackup(backupTask, self->window());
            case tlCleanup: return TCleanUpDialog::NewFromBackup(backupTask, self->window());
            default: {
                TRestoreDialog& restore = RestoreWindow();
                // Set before the window is asked to work, so the progress window of a restore
                // begun there can get its prompts.
                restore.PrepareProgress = [](TZeigFortschritt& progress) { InstallWindowPrompts(progress); };
                return restore.RestoreDir(backupTask);
            }
            }
        };
    if (!s.EditTask)
        s.EditTask = [self](TTaskListKind kind, const QString& file) {
            switch (kind) {
            case tlVerify: return TVerifyDialog::Edit(file, self->window());
            case tlCleanup: return TCleanUpDialog::Edit(file, self->window());
            default: {
                TRestoreDialog& restore = RestoreWindow();
                restore.PrepareProgress = [](TZeigFortschritt& progress) { InstallWindowPrompts(progress); };
                return restore.RestoreTask(file);
            }
            }
        };
    if (!s.StartTask)
        s.StartTask = [self](TTaskListKind kind, const QString& file) { return StartToolFile(kind, file, self->window()); };
    if (!s.SelectTaskFiles)
        s.SelectTaskFiles = [self](TTaskListKind kind, const QString& folder) {
            return QFileDialog::getOpenFileNames(self, ToolOpenTitle(kind), folder, ToolOpenFilter(kind));
        };
    if (!s.Confirm)
        s.Confirm = [self](const QString& caption, const QString& question) {
            return QMessageBox::question(self, caption, question, QMessageBox::Yes | QMessageBox::No,
                                         QMessageBox::Yes) == QMessageBox::Yes;
        };
    if (!s.ShowError)
        s.ShowError = [self](const QString& text) { QMessageBox::critical(self, ProgramNameText(true), text); };
    if (!s.Schedule)
        s.Schedule = [self](TTaskListKind kind, const QString& file) {
            ScheduleTaskFile(self, -1, static_cast<TQxAction>(ToolKindInfo(kind).Action), TaskFolder, file);
        };
    if (!s.ShowLog) s.ShowLog = [](const QString& logFile) { ShowLogFileInWindow(logFile, false); };
    if (!s.DesktopFolder) s.DesktopFolder = [] { return corvasta::DesktopFolder(); };
    services_ = std::move(s);
}

const TToolsPage::TControls& TToolsPage::Controls(TTaskListKind kind) const
{
    return controls_[PageIndex(kind)];
}

// Gives a reference into the shared state, so an assignment to it changes what every holder of
// that state sees.
QString& TToolsPage::Current(TTaskListKind kind)
{
    return kind == tlVerify ? state_.CurrentVerify : kind == tlCleanup ? state_.CurrentClean : state_.CurrentRest;
}

TTaskList& TToolsPage::List(TTaskListKind kind)
{
    return state_.TaskLists[kind];
}

TTaskListKind TToolsPage::CurrentKind() const
{
    // The clamp covers a stack without a current page: its index -1 becomes 0, restore.
    return Kinds[std::clamp(ui->pcTools->currentIndex(), 0, 2)];
}

QString TToolsPage::Title() const
{
    return ToolPageTitle(CurrentKind());
}

int TToolsPage::SelectedRow() const
{
    return Controls(CurrentKind()).List->currentRow();
}

void TToolsPage::FillList(TTaskListKind kind, int select)
{
    QListWidget* lb = Controls(kind).List;
    // Without the blocker, clear and setCurrentRow would reach EntryClicked, which reads the task
    // file and can report a missing one. The callers therefore show the task themselves where they
    // need to. A select outside the list leaves no row chosen.
    const QSignalBlocker quiet(lb);
    lb->clear();
    for (const TTaskListEntry& e : List(kind)) lb->addItem(e.Text);
    if (select >= 0 && select < lb->count()) lb->setCurrentRow(select);
}

// Brings a kind's page to the front and rebuilds it from the state; true when an entry is
// selected. It is also the refresh after a command, so calling it for the page already shown is
// normal.
bool TToolsPage::ShowToolPage(TTaskListKind kind)
{
    const TControls& c = Controls(kind);
    c.PageButton->setChecked(true);
    ui->pcTools->setCurrentIndex(PageIndex(kind));
    // After the page switch, because Title() takes its kind from the page shown.
    if (services_.TitleChanged) services_.TitleChanged();
    TTaskList& list = List(kind);
    // Comes before FillList because it works on the list itself and gives the row that belongs to
    // the current file, negative for none. The widget's rows must match the list's entries one to
    // one, as rows are used as indexes into it.
    const int select = TidyToolList(list, kind, Current(kind));
    FillList(kind, select);
    const bool any = select >= 0;
    for (QPushButton* b : {c.Sort, c.Up, c.Down, c.Remove, c.RemAll}) b->setEnabled(any);
    ShowToolTask(kind, any ? list[select].Text : QString());
    return any;
}

bool TToolsPage::ShowToolTask(TTaskListKind kind, const QString& entry)
{
    const TToolSummary s = FillFields(kind, entry);
    // The log button and logFile_ serve all three pages. They are set here and not in FillFields,
    // which changeEvent also calls for pages behind the one shown.
    if (s.Found) {
        logFile_ = s.LogFile;
        ui->sbViewLog->setToolTip(Tr("Show log file") + QStringLiteral(":\n") + s.LogFile);
    }
    return s.Found;
}

TToolSummary TToolsPage::FillFields(TTaskListKind kind, const QString& entry)
{
    const TControls& c = Controls(kind);
    TToolSummary s = ToolTaskSummary(kind, entry, TodayDate());
    // Remembers that this page has texts made from a task, which changeEvent must renew in a new
    // language. A page not filled yet is skipped there.
    filled_[PageIndex(kind)] = true;
    Current(kind) = s.TaskFile;
    c.Task->setText(s.Name);
    c.Task->setToolTip(s.TaskFile);
    c.From->setText(s.From);
    if (c.To) c.To->setText(s.To);
    if (c.Mode) c.Mode->setText(s.ModeLabel);
    c.Info->setText(s.Info);
    for (QPushButton* b : {c.Start, c.Shortcut}) b->setEnabled(s.Found);
    // Needs both a task and a scheduler, while Start and Shortcut need the task alone.
    c.Schedule->setEnabled(s.Found && schedulerReady_);
    c.Schedule->setToolTip(schedulerReady_ ? QString() : schedulerReason_);
    return s;
}

void TToolsPage::SetSchedulerAvailable(bool available, const QString& reason)
{
    // Both values are kept because FillFields sets the button and its tip again for each task
    // shown.
    schedulerReady_ = available;
    schedulerReason_ = reason;
    for (const TTaskListKind kind : Kinds) {
        const TControls& c = Controls(kind);
        MarkRuntimeTexts(c.Schedule, {QStringLiteral("toolTip")});
        // A task is shown exactly while it can be started.
        c.Schedule->setEnabled(available && c.Start->isEnabled());
        c.Schedule->setToolTip(available ? QString() : reason);
    }
}

void TToolsPage::EntryClicked(TTaskListKind kind)
{
    const int row = Controls(kind).List->currentRow();
    if (row < 0 || row >= static_cast<int>(List(kind).size())) return;
    // A copy, since the queued call below runs later, when the list may have changed. That call
    // asks ChooseToolEntry anew, and its answer decides whether the task is reported as gone.
    const QString entry = List(kind)[row].Text;
    // A restore task that is gone leaves the list when it is chosen.
    if (kind == tlRestore && !QFileInfo(ToolTaskFileOfEntry(kind, entry)).isFile()) {
        // After the list has finished changing its row: it is refilled.
        QMetaObject::invokeMethod(
            this,
            [this, kind, entry] {
                const TToolEntryChoice choice = ChooseToolEntry(List(kind), kind, entry);
                if (choice.Found) return;
                Current(kind).clear();
                TellGone(kind, choice.Error);
            },
            Qt::QueuedConnection);
        return;
    }
    ShowToolTask(kind, entry);
}

void TToolsPage::AddToolTask(TTaskListKind kind, const QString& file)
{
    if (!file.isEmpty()) PutInList(kind, file);
}

void TToolsPage::PutInList(TTaskListKind kind, const QString& file)
{
    // Set before ShowToolPage, which selects the row by the current file; the other way round the
    // previous task would stay selected. The kind need not be the one shown, as ShowToolPage
    // brings its page to the front.
    Current(kind) = file;
    AddOpenedTasks(List(kind), {file}, 0, QLatin1String(ToolKindInfo(kind).Ext));
    ShowToolPage(kind);
    NotifyChanged();
}

void TToolsPage::TellGone(TTaskListKind kind, const QString& error)
{
    Error(error);
    // For a kind that is not shown, the list is refilled without a selection, so the message does
    // not pull the user to another page.
    if (CurrentKind() == kind) ShowToolPage(kind);
    else FillList(kind, -1);
    NotifyChanged();
}

void TToolsPage::OpenEntry(TTaskListKind kind, const QString& entry)
{
    const TToolEntryChoice choice = ChooseToolEntry(List(kind), kind, entry);
    if (!choice.Found) {
        // Cleared when the missing file was the current one; another current task of this kind
        // remains.
        if (Current(kind) == choice.File) Current(kind).clear();
        TellGone(kind, choice.Error);
        return;
    }
    // The lists stay as they are: the entry is on them already.
    services_.EditTask(kind, choice.File);
}

bool TToolsPage::Ask(const QString& question)
{
    // Without a Confirm service the answer counts as Yes. The caption is that of the page shown,
    // so callers ask about the current kind.
    return !services_.Confirm || services_.Confirm(ToolTaskCaption(CurrentKind()), question);
}

void TToolsPage::Error(const QString& text)
{
    if (services_.ShowError) services_.ShowError(text);
}

// Called once list and current file have their new values, so a listener can read them from the
// state.
void TToolsPage::NotifyChanged()
{
    if (services_.ListChanged) services_.ListChanged();
}

void TToolsPage::NewTask()
{
    NewTask(CurrentKind());
}

void TToolsPage::NewTask(TTaskListKind kind)
{
    // The new tool task starts from the current backup task. An empty file in return means there
    // is none to add, and the list stays as it is.
    const QString file = services_.NewTask(kind, state_.CurrentTask);
    if (!file.isEmpty()) PutInList(kind, file);
}

void TToolsPage::OpenTasks()
{
    const TTaskListKind kind = CurrentKind();
    const QString currentFolder = QFileInfo(Current(kind)).path();
    // The test for an empty file is needed because QFileInfo gives "." as the path of an empty
    // name. That is an existing folder, so the dialog would open in the working folder instead of
    // TaskFolder.
    const QString folder =
        !Current(kind).isEmpty() && QFileInfo(currentFolder).isDir() ? currentFolder : TaskFolder;
    QStringList files = services_.SelectTaskFiles(kind, folder);
    const QString refused = RefuseNonTaskFiles(files, kind);
    if (!refused.isEmpty()) Error(refused);
    // A cancelled dialog ends here as well; files.front() below needs at least one file.
    if (files.isEmpty()) return;
    AddOpenedTasks(List(kind), files, SelectedRow(), QLatin1String(ToolKindInfo(kind).Ext));
    Current(kind) = files.front();
    ShowToolPage(kind);
    NotifyChanged();
}

void TToolsPage::EditTask()
{
    const TTaskListKind kind = CurrentKind();
    // Without a task there is nothing to edit: the window starts a new one.
    if (Current(kind).isEmpty()) {
        NewTask();
        return;
    }
    const QString file = services_.EditTask(kind, Current(kind));
    // The file that comes back is put in the list as the current one. Without one the page is
    // still shown again, which reads the task afresh.
    if (!file.isEmpty()) PutInList(kind, file);
    else ShowToolPage(kind);
}

void TToolsPage::SortList()
{
    const TTaskListKind kind = CurrentKind();
    TTaskList& list = List(kind);
    if (!Ask(Tr("Sort tasks alphabetically?"))) return;
    const int row = SelectedRow();
    const QString remembered = row >= 0 && row < static_cast<int>(list.size()) ? list[row].Text : QString();
    SortTaskBlocks(list);
    int again = 0;
    if (row >= 0) {
        const auto it = std::find_if(list.begin(), list.end(),
                                     [&](const TTaskListEntry& e) { return e.Text == remembered; });
        // The selection follows the entry's text, since sorting changes the rows: if the entry of
        // row 0 ends up in row 1, again is 1. With no row selected before, the first one is
        // marked. The fields are not refilled here.
        again = it != list.end() ? static_cast<int>(it - list.begin()) : -1;
    }
    FillList(kind, again);
    NotifyChanged();
}

void TToolsPage::Move(bool up)
{
    const TTaskListKind kind = CurrentKind();
    const int row = SelectedRow();
    if (row < 0) return;
    const std::vector<int> moved = MoveEntries(List(kind), {row}, up);
    // An unchanged position, as when the top row is moved up, needs no refill and no notice.
    if (moved.empty() || moved.front() == row) return;
    FillList(kind, moved.front());
    NotifyChanged();
}

void TToolsPage::RemoveSelected()
{
    const TTaskListKind kind = CurrentKind();
    TTaskList& list = List(kind);
    const int row = SelectedRow();
    if (list.empty() || row < 0) return;
    if (!Ask(Tr("Remove selected items from list?"))) return;
    const int current = RemoveEntries(list, {row});
    // The current file moves on to the entry at the row RemoveEntries gives. Left alone, it would
    // still name the removed task when ShowToolPage looks for the row to select.
    Current(kind) = ToolFileAt(list, kind, current);
    ShowToolPage(kind);
    NotifyChanged();
}

void TToolsPage::RemoveAll()
{
    const TTaskListKind kind = CurrentKind();
    if (List(kind).empty()) return;
    if (!Ask(Tr("Remove all items from list?"))) return;
    List(kind).clear();
    Current(kind).clear();
    ShowToolPage(kind);
    NotifyChanged();
}

void TToolsPage::StartTask()
{
    const TTaskListKind kind = CurrentKind();
    // File and kind are fixed before the question and the run. The page refreshed afterwards is
    // thus the one of the task that ran, whichever page is shown by then.
    const QString file = Current(kind);
    if (file.isEmpty()) return;
    if (kind == tlVerify && !Ask(StartVerifyQuestion(file))) return;
    services_.StartTask(kind, file);
    // The run may have written the task's log or changed what it names.
    ShowToolPage(kind);
}

void TToolsPage::ScheduleTask()
{
    const TTaskListKind kind = CurrentKind();
    if (!Current(kind).isEmpty()) services_.Schedule(kind, Current(kind));
}

void TToolsPage::CreateShortcut()
{
    const TTaskListKind kind = CurrentKind();
    const QString file = Current(kind);
    if (file.isEmpty()) return;
    const QString desktop = services_.DesktopFolder();
    const TShortcutRequest request = ToolShortcutRequest(kind, file, QCoreApplication::applicationFilePath());
    // Without a home there is nothing to ask about; a missing desktop folder
    // is made with the shortcut.
    if (desktop.isEmpty()) {
        // With an empty folder this call serves for its message, so the wording stays with
        // WriteDesktopShortcut.
        Error(WriteDesktopShortcut(desktop, request, false).Message());
        return;
    }
    // Found out before the question, whose text depends on whether the shortcut exists already. An
    // empty name counts as not existing.
    const QString link = ShortcutFileName(desktop, request.LinkName);
    if (!Ask(ToolShortcutQuestion(kind, file, !link.isEmpty() && QFileInfo::exists(link)))) return;
    const TShortcutResult result = WriteDesktopShortcut(desktop, request, true);
    // A shortcut that was written can still carry a warning, which is shown through the same
    // service.
    if (result.Outcome != TShortcutOutcome::soWritten) Error(result.Message());
    else if (!result.Warning.isEmpty()) Error(result.Warning);
}

void TToolsPage::ViewLog()
{
    // Without a selected task the default log is what the runs wrote.
    if (services_.ShowLog) services_.ShowLog(Current(CurrentKind()).isEmpty() ? DefaultLogFile() : logFile_);
}

void TToolsPage::keyPressEvent(QKeyEvent* event)
{
    // Shown on its own, the page closes on Escape as the program's dialogs do.
    if (isWindow() && event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TToolsPage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // Comes first because it restores the form's own texts, over which the tasks' texts are
        // then filled in.
        ui->retranslateUi(this);
        const TTaskListKind kind = CurrentKind();
        // The pages behind count too: the stack is as wide as its widest
        // page, so a label left in the last language keeps the panel at
        // that language's width.
        for (const TTaskListKind other : Kinds) {
            if (other == kind || !filled_[PageIndex(other)]) continue;
            const int at = Controls(other).List->currentRow();
            FillFields(other, at >= 0 && at < static_cast<int>(List(other).size()) ? List(other)[at].Text : QString());
        }
        const int row = SelectedRow();
        // The page shown goes through ShowToolTask, so the log button's tip is made again in the
        // new language as well.
        ShowToolTask(kind, row >= 0 && row < static_cast<int>(List(kind).size()) ? List(kind)[row].Text : QString());
        // Title() gives a translated text, so the owner has to fetch it again.
        if (services_.TitleChanged) services_.TitleChanged();
    }
    QWidget::changeEvent(event);
}

}  // namespace corvasta
