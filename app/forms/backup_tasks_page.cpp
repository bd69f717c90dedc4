/*
 * Shows the list of backup tasks and comment lines, and starts, edits, schedules or removes what
 * is picked in it. The entries live in state_.TaskLists[tlBackup]; the list widget is a copy
 * rebuilt by FillList, so a row number is also an index into that list. An edit changes the
 * entries first, then refills the widget, shows the summary and calls NotifyChanged.
 * ShowSummaryOfCurrentRow turns the current row into state_.CurrentTask, which the task commands
 * work on. Runs, scheduling and the task editor are reached through callbacks in services_, tested
 * before the call because they may be unset.
 */
#include "app/forms/backup_tasks_page.h"

#include "ui_backup_tasks_page.h"

#include "task/task_file.h"

#include "app/forms/comment_colors.h"
#include "app/forms/memo_dialog.h"
#include "app/forms/task_summary_panel.h"
#include "app/task_summary.h"
#include "foundation/display_texts.h"
#include "foundation/forms/control_helpers.h"
#include "foundation/forms/input_text_dialog.h"
#include "foundation/safe_format.h"
#include "foundation/string_utils.h"
#include "platform/translation.h"
#include "scheduler/task_command_line.h"
#include "task/desktop_shortcut.h"
#include "task/forms/desktop_icon_dialog.h"
#include "task/forms/log_dialog.h"

#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QListWidget>
#include <QMessageBox>

#include <algorithm>

namespace corvasta {

TBackupTasksPage::TBackupTasksPage(TMainWindowState& state, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::BackupTasksPage>()), state_(state)
{
    ui->setupUi(this);
    // The panel is a child of paBackupInfo, so Qt deletes it with the page; summary_ is a plain
    // pointer that must not be deleted here.
    summary_ = new TTaskSummaryPanel(ui->paBackupInfo);
    ui->layBackupInfo->addWidget(summary_);
    // Without the task service, the scheduler button's hint is the reason
    // the service gave.
    MarkRuntimeTexts(ui->bbBuScheduler, {QStringLiteral("toolTip")});

    connect(ui->bbBuNew, &QPushButton::clicked, this, [this] { NewTask(); });
    connect(ui->bbBuOpen, &QPushButton::clicked, this, [this] { OpenTasks(); });
    connect(ui->bbBuSort, &QPushButton::clicked, this, [this] { SortList(); });
    connect(ui->bbBuUp, &QPushButton::clicked, this, [this] { Move(true); });
    connect(ui->bbBuDown, &QPushButton::clicked, this, [this] { Move(false); });
    connect(ui->bbBuRemove, &QPushButton::clicked, this, [this] { RemoveSelected(); });
    connect(ui->bbBuRemAll, &QPushButton::clicked, this, [this] { RemoveAll(); });
    connect(ui->bbBuStart, &QPushButton::clicked, this, [this] { StartSelected(); });
    connect(ui->bbBuEdit, &QPushButton::clicked, this, [this] { EditTask(); });
    connect(ui->bbBuViewLog, &QPushButton::clicked, this, [this] { ViewLog(); });
    connect(ui->bbComment, &QPushButton::clicked, this, [this] { InsertComment(); });
    connect(ui->bbBuShortcut, &QPushButton::clicked, this, [this] { CreateShortcut(); });
    connect(ui->bbBuScheduler, &QPushButton::clicked, this, [this] { ScheduleTask(); });
    connect(ui->bbBuAddSchedule, &QPushButton::clicked, this, [this] { AddSchedule(); });
    connect(ui->bbBuEditSchedule, &QPushButton::clicked, this, [this] { EditSchedule(); });
    // Fires when the person moves the current row. FillList blocks this signal, so code that
    // refills the list has to show the summary itself.
    connect(ui->lbMyBackups, &QListWidget::currentRowChanged, this, [this] { ShowSummaryOfCurrentRow(); });
    // A double click edits the text of a comment line and opens the task editor for other rows.
    // The row is checked against the entries before it is used as an index.
    connect(ui->lbMyBackups, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        const int row = ui->lbMyBackups->row(item);
        const TTaskList& list = state_.TaskLists[tlBackup];
        if (row >= 0 && row < static_cast<int>(list.size()) && list[row].Comment) EditComment(row);
        else EditTask();
    });

    summary_->SetEditNote([this] { EditNote(); });
    summary_->SetEditLog([this] { EditLogSettings(); });
    summary_->SetOpenEditor([this](int page) { EditTask(page); });
    summary_->SetFileChanged([this] { ShowSummaryOfCurrentRow(); });

    // The missing marks are refreshed before the list is filled, because FillList takes the
    // "(missing)" text and the red colour from them.
    RefreshMissing(state_.TaskLists[tlBackup]);
    SelectCurrentTask();
}

// The note is a list of lines in the task file but one string in the dialog: ListToCommaText packs
// it and CommaTextToList unpacks it again for writing. A cancelled dialog leaves the file
// untouched.
void TBackupTasksPage::EditNote()
{
    const TTaskSummary& s = summary_->Summary();
    if (state_.TaskLists[tlBackup].empty() || s.TaskFile.isEmpty()) return;
    QString text = ListToCommaText(s.Note);
    const QPoint pos = ui->paBackupInfo->mapToGlobal(ui->paBackupInfo->rect().bottomLeft());
    if (!EditMemo(pos, Tr("Backup task") + QStringLiteral(": ") + s.Name, Tr("Description for backup task:"), text))
        return;
    const QString error = WriteTaskNote(s.TaskFile, CommaTextToList(text));
    if (!error.isEmpty() && services_.ShowError) services_.ShowError(error);
    // Shown again even after a failed write, so that the panel goes by the task file and not by
    // what was typed.
    ShowSummaryOfCurrentRow();
    ui->bbBuEdit->setFocus();
}

// Defined here because deleting the Ui object through a unique_ptr needs its complete type, which
// the generated header above supplies.
TBackupTasksPage::~TBackupTasksPage() = default;

// The constructor has already shown a summary without any callbacks. It is shown again here
// because the scheduler button and the scheduled task in the panel depend on them.
void TBackupTasksPage::SetServices(TBackupPageServices services)
{
    services_ = std::move(services);
    summary_->SetScheduledTaskOf(services_.ScheduledTaskOf);
    ShowSummaryOfCurrentRow();
}

std::vector<int> TBackupTasksPage::Selection() const
{
    std::vector<int> rows;
    for (const QListWidgetItem* item : ui->lbMyBackups->selectedItems()) rows.push_back(ui->lbMyBackups->row(item));
    // selectedItems() promises no order. Callers take the first row as the topmost one, for
    // instance as the place to insert, so the rows are sorted upwards.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Rebuilds the widget from the entries, then restores a selection and a current row. Rows outside
// the list are ignored, and a current of -1 sets no current row.
void TBackupTasksPage::FillList(const std::vector<int>& select, int current)
{
    const TTaskList& list = state_.TaskLists[tlBackup];
    QListWidget* lb = ui->lbMyBackups;
    // Clearing and refilling would otherwise send currentRowChanged halfway through, and
    // ShowSummaryOfCurrentRow would overwrite CurrentTask from a list that is not complete yet.
    const QSignalBlocker quiet(lb);
    lb->clear();
    for (const TTaskListEntry& e : list) {
        auto* item = new QListWidgetItem(e.Missing ? SafeFormat(Tr("%s (missing)"), e.Text) : e.Text, lb);
        if (e.Comment) {
            QFont bold = item->font();
            bold.setBold(true);
            item->setFont(bold);
            const TCommentColors colors = CommentLineColors(ProgramSettings.ViewSettings);
            item->setBackground(colors.Background);
            item->setForeground(colors.Text);
        } else if (e.Missing) {
            item->setForeground(QColor(160, 0, 0));
            item->setToolTip(SafeFormat(Tr("Task file \"%s\" not found"), TaskFileOfEntry(e)));
        }
    }
    // NoUpdate moves the current row without selecting it, so the selection comes from the rows in
    // select alone and several rows can stay selected around one current row.
    if (current >= 0 && current < lb->count()) lb->setCurrentRow(current, QItemSelectionModel::NoUpdate);
    for (int row : select)
        if (row >= 0 && row < lb->count()) lb->item(row)->setSelected(true);
}

// Shows the task of the current row and sets the buttons to match. It also sets
// state_.CurrentTask, so it has to run after a change of row or list before a command relies on
// that value.
void TBackupTasksPage::ShowSummaryOfCurrentRow()
{
    const TTaskList& list = state_.TaskLists[tlBackup];
    const int row = ui->lbMyBackups->currentRow();
    // False for a comment line and for row -1 (no current row); the panel is then given an empty
    // name.
    const bool task = row >= 0 && row < static_cast<int>(list.size()) && !list[row].Comment;
    const TTaskSummary& s = summary_->ShowTaskSummary(task ? list[row].Text : QString(), state_.AutoTasks);
    // A task file that could not be read stays the current task, so commands that need just its
    // name still have one.
    state_.CurrentTask = s.ReadError || s.Shown ? s.TaskFile : QString();
    const bool schedulerReady = services_.SchedulerAvailable && services_.SchedulerAvailable();
    const TTaskButtons buttons = TaskButtonsOf(s, s.Shown && schedulerReady);
    // Greyed for want of the task service, the button says why, as the
    // scheduler's page does.
    const QString why = schedulerReady || !services_.SchedulerNotAvailable ? QString() : services_.SchedulerNotAvailable();
    ui->bbBuScheduler->setToolTip(why.isEmpty() ? Tr("Add task to the task scheduler") : why);
    ui->bbBuStart->setEnabled(buttons.Start);
    ui->bbBuViewLog->setEnabled(buttons.ViewLog);
    ui->bbBuShortcut->setEnabled(buttons.Shortcut);
    ui->bbBuScheduler->setEnabled(buttons.Scheduler);
    ui->bbBuAddSchedule->setEnabled(buttons.AddSchedule);
    ui->bbBuEditSchedule->setEnabled(buttons.EditSchedule);
    ui->bbBuEdit->setEnabled(buttons.Edit);
    // Removing and moving depend on the list alone, not on the current task, so they also work on
    // comment lines. Sorting needs at least two entries.
    const bool any = !list.empty();
    ui->bbBuRemove->setEnabled(any);
    ui->bbBuRemAll->setEnabled(any);
    ui->bbBuUp->setEnabled(any);
    ui->bbBuDown->setEnabled(any);
    ui->bbBuSort->setEnabled(list.size() > 1);
}

// Finds the row for state_.CurrentTask and rebuilds the list around it. Without a match the list
// is shown with nothing selected and the result is false. CurrentTask must be set before the call,
// and the summary shown at the end sets it anew from the row.
bool TBackupTasksPage::SelectCurrentTask()
{
    const int row = EntryToSelect(state_.TaskLists[tlBackup], state_.CurrentTask);
    FillList(row >= 0 ? std::vector<int>{row} : std::vector<int>{}, row);
    ShowSummaryOfCurrentRow();
    return row >= 0;
}

void TBackupTasksPage::AddBackupTask(const QString& file)
{
    AddOpenedTasks(state_.TaskLists[tlBackup], {file}, 0);
    state_.CurrentTask = file;
    SelectCurrentTask();
    NotifyChanged();
}

void TBackupTasksPage::NotifyChanged()
{
    if (services_.ListChanged) services_.ListChanged();
}

void TBackupTasksPage::OpenTasks()
{
    QStringList files;
    if (services_.SelectTaskFiles) {
        files = services_.SelectTaskFiles();
    } else {
        const QString folder = state_.CurrentTask.isEmpty() ? TaskFolder : QFileInfo(state_.CurrentTask).path();
        files = QFileDialog::getOpenFileNames(this, Tr("Select backup task"), folder,
                                              Tr("Backup tasks") + QStringLiteral(" (*.buj);;") + Tr("all") +
                                                  QStringLiteral(" (*)"));
    }
    const QString refused = RefuseNonTaskFiles(files, tlBackup);
    if (!refused.isEmpty()) {
        if (services_.ShowError) services_.ShowError(refused);
        else QMessageBox::critical(this, ProgramNameText(true), refused);
    }
    // A cancelled chooser ends here, before the list or CurrentTask is touched. files.front()
    // below relies on there being at least one file.
    if (files.isEmpty()) return;
    const std::vector<int> sel = Selection();
    // The topmost selected row is passed as the position, or -1 when nothing is selected.
    AddOpenedTasks(state_.TaskLists[tlBackup], files, sel.empty() ? -1 : sel.front());
    state_.CurrentTask = files.front();
    SelectCurrentTask();
    NotifyChanged();
}

void TBackupTasksPage::NewTask()
{
    if (!services_.NewTask) {
        if (services_.NotAvailable) services_.NotAvailable(Tr("Create new backup task"));
        return;
    }
    // The new task starts where the selected one backs up to.
    QString folder;
    bool ftp = false;
    TFtpParams ftpPar;
    TTaskSettings current;
    // Without a readable current task the folder stays empty and ftp false. Otherwise either the
    // FTP settings or the destination folder is filled in, not both.
    if (!state_.CurrentTask.isEmpty() && QFileInfo(state_.CurrentTask).isFile() &&
        ReadTaskFile(state_.CurrentTask, current).Ok) {
        ftp = current.FtpBackup;
        if (ftp) ftpPar = current.FtpPar;
        else folder = current.Destination;
    }
    const QString file = services_.NewTask(folder, ftp, ftpPar);
    // An empty name means that no task was created, so the list stays as it is.
    if (!file.isEmpty()) AddBackupTask(file);
}

void TBackupTasksPage::EditTask(int page)
{
    if (!services_.EditTask) {
        if (services_.NotAvailable) services_.NotAvailable(Tr("Edit selected backup task"));
        return;
    }
    if (state_.CurrentTask.isEmpty()) return;
    const QString file = services_.EditTask(state_.CurrentTask, page);
    // Saved under another name, the task joins the list; either way its
    // summary shows what the file holds now.
    if (!file.isEmpty() && file != state_.CurrentTask) AddBackupTask(file);
    else SelectCurrentTask();
}

void TBackupTasksPage::EditLogSettings()
{
    TTaskLogEdit edit = TaskLogEditOf(summary_->Summary());
    if (!edit.Ok) {
        if (!edit.Error.isEmpty() && services_.ShowError) services_.ShowError(edit.Error);
        return;
    }
    const QPoint at = summary_->LogLinkBottomLeft();
    // The qualified name is needed because this method has the same name as the free function and
    // hides it. Either dialog works on edit.Mode and edit.Name, which are written to the task file
    // afterwards.
    const bool ok = services_.EditLogSettings ? services_.EditLogSettings(at, edit.Kind, edit.Mode, edit.Name)
                                              : corvasta::EditLogSettings(at, edit.Kind, edit.Mode, edit.Name);
    if (!ok) return;
    const QString error = WriteTaskLogSettings(summary_->Summary().TaskFile, edit.Mode, edit.Name);
    if (!error.isEmpty() && services_.ShowError) services_.ShowError(error);
    // The log line shows the mode the file holds now.
    ShowSummaryOfCurrentRow();
}

void TBackupTasksPage::RemoveSelected()
{
    const std::vector<int> sel = Selection();
    if (sel.empty()) return;
    // Without a Confirm callback the removal goes ahead unasked; RemoveAll and SortList do the
    // same.
    if (services_.Confirm && !services_.Confirm(Tr("Remove selected items from list?"))) return;
    TTaskList& list = state_.TaskLists[tlBackup];
    // RemoveEntries gives the row to make current afterwards, negative when there is none. Its
    // file goes into CurrentTask so that SelectCurrentTask can find the row again.
    const int current = RemoveEntries(list, sel);
    state_.CurrentTask = current >= 0 ? TaskFileOfEntry(list[current]) : QString();
    SelectCurrentTask();
    NotifyChanged();
}

void TBackupTasksPage::RemoveAll()
{
    TTaskList& list = state_.TaskLists[tlBackup];
    if (list.empty()) return;
    if (services_.Confirm && !services_.Confirm(Tr("Remove all items from list?"))) return;
    list.clear();
    state_.CurrentTask.clear();
    SelectCurrentTask();
    NotifyChanged();
}

void TBackupTasksPage::SortList()
{
    TTaskList& list = state_.TaskLists[tlBackup];
    if (services_.Confirm && !services_.Confirm(Tr("Sort tasks alphabetically?"))) return;
    const int row = ui->lbMyBackups->currentRow();
    // Sorting changes the row numbers, so the current entry is copied and looked up by value
    // afterwards. If it goes from row 2 to row 0, the search gives 0 and row 0 is selected. With
    // no current row the copy is a blank entry, which is why row is tested again below.
    const TTaskListEntry remembered = row >= 0 && row < static_cast<int>(list.size()) ? list[row] : TTaskListEntry{};
    SortTaskBlocks(list);
    const auto it = std::find(list.begin(), list.end(), remembered);
    const int again = row >= 0 && it != list.end() ? static_cast<int>(it - list.begin()) : -1;
    FillList(again >= 0 ? std::vector<int>{again} : std::vector<int>{}, again);
    ShowSummaryOfCurrentRow();
    NotifyChanged();
}

void TBackupTasksPage::Move(bool up)
{
    // The result holds the rows the entries have after the move, and they are selected again so
    // that repeated clicks carry the same entries on. It is empty when nothing could move, and
    // then no change is reported.
    const std::vector<int> moved = MoveEntries(state_.TaskLists[tlBackup], Selection(), up);
    if (moved.empty()) return;
    FillList(moved, moved.front());
    ShowSummaryOfCurrentRow();
    NotifyChanged();
}

void TBackupTasksPage::StartSelected()
{
    const TTaskList& list = state_.TaskLists[tlBackup];
    const std::vector<int> sel = Selection();
    // The choice depends on whether there is a current task and on how many rows are selected.
    // NewTask returns at once because it updates the list and summary itself.
    switch (StartKindOf(!state_.CurrentTask.isEmpty(), static_cast<int>(sel.size()), false)) {
    case TStartKind::skNewTask: NewTask(); return;
    case TStartKind::skHere:
        // Checked on the disk at the moment of starting, since the file may have gone after the
        // list was filled.
        if (!QFileInfo(state_.CurrentTask).isFile()) {
            if (services_.ShowError)
                services_.ShowError(SafeFormat(Tr("File\r\n\"%s\"\r\nnot found!"), state_.CurrentTask));
            return;
        }
        if (services_.StartHere) services_.StartHere(state_.CurrentTask);
        break;
    case TStartKind::skAsk: {
        // Files that are gone are left out without a word; nothing left,
        // nothing starts.
        QStringList files;
        for (int row : sel) {
            const QString file = row < static_cast<int>(list.size()) ? TaskFileOfEntry(list[row]) : QString();
            if (QFileInfo(file).isFile()) files << file;
        }
        const QString question =
            SafeFormat(Tr("%u backup tasks selected\r\nChoose how to run the backups"), static_cast<int>(sel.size()));
        // The question comes last in the condition, so nobody is asked when no file is left or no
        // callback could run the sequence.
        if (!files.isEmpty() && services_.StartInSequence && (!services_.Confirm || services_.Confirm(question)))
            services_.StartInSequence(files);
        break;
    }
    }
    ShowSummaryOfCurrentRow();
}

void TBackupTasksPage::ViewLog()
{
    if (!state_.CurrentTask.isEmpty() && services_.ShowLog) services_.ShowLog(state_.CurrentTask);
}

// Takes the text to start with in text and leaves the answer there; false means the dialog was
// cancelled. The InputText callback, when set, replaces the built-in dialog.
bool TBackupTasksPage::AskText(const QString& caption, QString& text)
{
    if (services_.InputText) return services_.InputText(caption, Tr("Description:"), text);
    return corvasta::InputText(ui->bbBuOpen->mapToGlobal(QPoint(0, 0)), caption, Tr("Description:"), false, text);
}

void TBackupTasksPage::InsertComment()
{
    QString text = QStringLiteral("==> ");
    if (!AskText(Tr("Insert comment line"), text)) return;
    const std::vector<int> sel = Selection();
    const int row = InsertCommentLine(state_.TaskLists[tlBackup], text, sel.empty() ? -1 : sel.front());
    // The row is selected by number, because a comment line has no task file by which
    // SelectCurrentTask could find it.
    FillList({row}, row);
    ShowSummaryOfCurrentRow();
    NotifyChanged();
}

void TBackupTasksPage::EditComment(int row)
{
    TTaskList& list = state_.TaskLists[tlBackup];
    if (row < 0 || row >= static_cast<int>(list.size()) || !list[row].Comment) return;
    QString text = list[row].Text;
    if (!AskText(Tr("Edit comment"), text)) return;
    list[row].Text = text;
    FillList({row}, row);
    ShowSummaryOfCurrentRow();
    NotifyChanged();
}

// The files come in list order, without comment lines. Entries whose file is missing are still
// included.
QStringList TBackupTasksPage::SelectedTaskFiles() const
{
    const TTaskList& list = state_.TaskLists[tlBackup];
    QStringList files;
    for (int row : Selection())
        if (row < static_cast<int>(list.size()) && !list[row].Comment) files << TaskFileOfEntry(list[row]);
    return files;
}

void TBackupTasksPage::CreateShortcut()
{
    if (state_.CurrentTask.isEmpty()) return;
    QStringList files = SelectedTaskFiles();
    // With one file or none selected, the empty list stands for a shortcut to the current task
    // alone. Otherwise the current task goes to the front, because the shortcut is named after the
    // first: with A, B, C selected and C current, move(2, 0) gives C, A, B. If the current task is
    // not among them, indexOf gives -1, max makes it 0 and the order stays.
    if (files.size() <= 1) files.clear();
    else files.move(std::max<qsizetype>(files.indexOf(state_.CurrentTask), 0), 0);
    if (services_.CreateShortcut) {
        services_.CreateShortcut(state_.CurrentTask, files);
        return;
    }
    if (files.isEmpty()) {
        corvasta::CreateShortcut(state_.CurrentTask, QString());
        return;
    }
    // Named after the current task, described by all of them.
    const TMultiShortcutProposal p = MultiShortcutProposal(files);
    corvasta::CreateMultiShortcut(p.LinkName, p.Description, p.Tasks);
}

void TBackupTasksPage::ScheduleTask()
{
    if (state_.CurrentTask.isEmpty() || !services_.NewScheduledTask) return;
    if (!services_.SchedulerAvailable || !services_.SchedulerAvailable()) return;
    QStringList files = SelectedTaskFiles();
    // With fewer than two tasks selected, the current task is scheduled.
    if (files.size() <= 1) files = QStringList{state_.CurrentTask};
    QStringList entries;
    for (const QString& file : files) entries << TaskFieldEntry(QString(), file);
    // The entries are joined with commas into one text, so several selected tasks go into a single
    // new scheduled task.
    services_.NewScheduledTask(entries.join(QLatin1Char(',')));
    // The summary shows whether a scheduled task starts the task now.
    ShowSummaryOfCurrentRow();
}

void TBackupTasksPage::AddSchedule()
{
    if (state_.CurrentTask.isEmpty() || !services_.AddSchedule) return;
    // The position is the lower left corner of the button in screen coordinates, so that what
    // opens can appear just below it.
    services_.AddSchedule(state_.CurrentTask, ui->bbBuAddSchedule->mapToGlobal(ui->bbBuAddSchedule->rect().bottomLeft()));
    ShowSummaryOfCurrentRow();
}

void TBackupTasksPage::EditSchedule()
{
    if (state_.CurrentTask.isEmpty() || !services_.EditSchedule) return;
    const int slot = summary_->SelectedScheduleSlot();
    // A negative slot means that no schedule is selected in the summary panel.
    if (slot < 0) return;
    services_.EditSchedule(state_.CurrentTask, slot);
}

void TBackupTasksPage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        // Row and selection are read before FillList clears the widget. The refill is needed
        // because the "(missing)" texts and tooltips are translated when the items are made, and
        // retranslateUi does not reach them.
        const int row = ui->lbMyBackups->currentRow();
        FillList(Selection(), row);
    }
    QWidget::changeEvent(event);
}

}  // namespace corvasta
