/*
 * Lists the program's scheduled tasks, shows the selected one with one of its triggers at a time,
 * and lets the user create, edit, run and delete them. Connect gets the task service once. After a
 * change UpdateScheduledTasks refills the list, selects a row and calls ShowScheduledTask, which
 * fills the details and leaves the trigger to ShowSchedule. Rows are sorted for display, so a task
 * is known by its position in the folder, kept in each item, and not by its row. These positions
 * count from 0, while the wizard, DeleteTask and RunTask are given the position plus 1.
 */
#include "app/forms/scheduler_page.h"

#include "ui_scheduler_page.h"

#include "app/forms/main_window_start.h"
#include "foundation/forms/message_dialogs.h"
#include "foundation/log_names.h"
#include "foundation/program_vocabulary.h"
#include "foundation/settings_folder.h"
#include "foundation/system_errors.h"
#include "platform/translation.h"
#include "scheduler/forms/scheduled_task_entry.h"
#include "scheduler/scheduled_task_page.h"
#include "scheduler/scheduled_tasks.h"
#include "scheduler/forms/task_schedule_dialog.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QStyle>

#include <algorithm>

namespace corvasta {

namespace {

// The folder position a row stands for.
constexpr int IndexRole = Qt::UserRole;

// The chooser opens in the folder of the current task, or in the task folder when there is none. A
// cancelled chooser gives an empty list, on which CreateClick stops.
QStringList DefaultSelectScheduledFiles(QWidget* parent, const QString& current)
{
    const QString folder = current.isEmpty() ? TaskFolder : QFileInfo(current).absolutePath();
    return QFileDialog::getOpenFileNames(parent, Tr("Select backup task"), folder,
                                         Tr("Backup tasks") + QStringLiteral(" (*.buj);;") + Tr("all") +
                                             QStringLiteral(" (*)"));
}

}  // namespace

TSchedulerPage::TSchedulerPage(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::SchedulerPage>()), pmSched_(new QMenu(this)),
      program_(QCoreApplication::applicationFilePath())
{
    ui->setupUi(this);
    // The code sets the texts of these labels while the page is in use. The casts give the braced
    // list a single element type.
    for (QWidget* w : {static_cast<QWidget*>(ui->laNotAvailable), static_cast<QWidget*>(ui->laTrigger),
                       static_cast<QWidget*>(ui->paTrgNr), static_cast<QWidget*>(ui->laTriggerProp),
                       static_cast<QWidget*>(ui->laBuTask)})
        w->setProperty("runtimeTexts", QStringList{QStringLiteral("text")});
    ui->laNotAvailable->hide();
    ui->lvTasks->header()->setSectionsClickable(true);
    ui->lvTasks->header()->setSortIndicatorShown(true);
    ui->lvTasks->header()->setSortIndicator(scName, Qt::AscendingOrder);
    pmSched_->setObjectName(QStringLiteral("pmSched"));

    connect(ui->lvTasks, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        if (item) ShowScheduledTask(item->data(0, IndexRole).toInt(), 0);
    });
    // The keyboard moves the selection without a click.
    connect(ui->lvTasks, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // Refilling the list also changes the current item. Without the focus check each refill
        // would show the task here as well, with trigger 0; UpdateScheduledTasks shows it itself
        // with the trigger it was asked for.
        if (item && ui->lvTasks->hasFocus()) ShowScheduledTask(item->data(0, IndexRole).toInt(), 0);
    });
    connect(ui->lvTasks, &QTreeWidget::itemDoubleClicked, this, [this] { EditScheduledTask(currentTrigger_); });
    connect(ui->lvTasks->header(), &QHeaderView::sectionClicked, this, [this](int column) { SortBy(column); });
    connect(ui->btnCreateSched, &QPushButton::clicked, this, [this] { CreateClick(); });
    connect(ui->btnEditSched, &QPushButton::clicked, this, [this] { EditScheduledTask(currentTrigger_); });
    connect(ui->btnDelSched, &QPushButton::clicked, this, [this] { DeleteClick(); });
    connect(ui->btbRunWinSched, &QPushButton::clicked, this, [this] { RunClick(); });
    connect(ui->bbPrevTrigger, &QPushButton::clicked, this, [this] { StepTrigger(-1); });
    connect(ui->bbNextTrigger, &QPushButton::clicked, this, [this] { StepTrigger(1); });
    // The trigger index -1 stands for a new trigger, where the edit commands pass the one shown.
    connect(ui->bbNewTrigger, &QPushButton::clicked, this, [this] { EditScheduledTask(-1); });
    connect(ui->bbRemTrigger, &QPushButton::clicked, this, [this] { RemoveTriggerClick(); });
    connect(ui->bbEditSchedTask, &QPushButton::clicked, this, [this] {
        // The field can name several tasks; the caret decides which one is opened.
        const QString file = ScheduledTaskToEdit(ui->edBuTask->text(), ui->edBuTask->cursorPosition());
        if (!file.isEmpty() && services_.EditTask) services_.EditTask(file);
    });

    connect(ui->lvTasks, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The menu is built anew for each request, so its texts follow the current language and
        // its items the current selection.
        pmSched_->clear();
        const bool selected = SelectedTaskIndex() >= 0;
        const auto item = [this](const char* name, const QString& text, auto act) {
            QAction* a = pmSched_->addAction(text, this, act);
            a->setObjectName(QLatin1String(name));
            return a;
        };
        item("pmiNewTask", Tr("New backup as scheduled task ..."), [this] { CreateClick(); })->setEnabled(IsAvailable());
        item("pmiEditSched", Tr("Edit scheduled task ..."), [this] { EditScheduledTask(currentTrigger_); })
            ->setEnabled(selected);
        item("pmiDelSched", Tr("Delete scheduled task ..."), [this] { DeleteClick(); })->setEnabled(selected);
        // This item depends on the task at the caret of the task field, the same lookup
        // ShowTaskLog makes, and not on the selected row.
        item("pmiShowLog", Tr("Show backup log ..."), [this] { ShowTaskLog(); })
            ->setEnabled(!ScheduledBackupTaskAt(ui->edBuTask->text(), ui->edBuTask->cursorPosition()).isEmpty());
        item("pmiRunTask", Tr("Run selected task immediately"), [this] { RunClick(); })->setEnabled(selected);
        item("pmiUpdateSched", Tr("Update view"), [this] { UpdateScheduledTasks(SelectedTaskIndex(), 0); });
        pmSched_->addSeparator();
        pmSched_->addAction(Tr("Cancel"));
        // The position comes in the viewport's coordinates, not the tree's. popup returns at once,
        // so the menu has to be a member that outlives this call.
        pmSched_->popup(ui->lvTasks->viewport()->mapToGlobal(at));
    });
    // Without a service yet, this leaves the task and trigger buttons disabled until the page has
    // connected.
    ClearDetails();
    ClearScheduleView();
}

TSchedulerPage::~TSchedulerPage() = default;

void TSchedulerPage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        // Texts made by the code are not covered by retranslateUi. With a service the list and
        // details are filled again; a reason the service lookup gave is asked for again, so that
        // it can come in the new language; a reason set from outside is shown again as it was
        // given.
        if (scheduler_) UpdateScheduledTasks(SelectedTaskIndex(), currentTrigger_);
        else if (reasonFromService_) {
            // Connect would return at once while this flag is set.
            connected_ = false;
            Connect();
        } else if (!notAvailable_.isEmpty()) SetNotAvailable(notAvailable_);
        FitColumns();
    }
    QWidget::changeEvent(event);
}

void TSchedulerPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Every time the page is shown the list is read afresh, keeping the selected task and trigger
    // where they still exist.
    if (Connect()) UpdateScheduledTasks(SelectedTaskIndex(), currentTrigger_);
}

QString TSchedulerPage::NotAvailableText() const
{
    return scheduler_ ? QString() : ui->laNotAvailable->text();
}

// connected_ means that the service has been asked for, not that there is one. After a failed
// attempt later calls return false without asking again, until a language change resets the flag.
bool TSchedulerPage::Connect()
{
    if (scheduler_) return true;
    if (connected_) return false;
    connected_ = true;
    QString reason;
    TTaskService* s = services_.FindService ? services_.FindService(reason) : ProgramTaskScheduler(reason);
    if (s) SetScheduler(s);
    else SetNotAvailable(reason);
    // This has to come after SetNotAvailable, which clears the flag for reasons set from outside.
    reasonFromService_ = scheduler_ == nullptr;
    return scheduler_ != nullptr;
}

// Tasks are matched by the program's file name without its folder. The answer is -1 for an empty
// task file and as long as no service is connected, since this method does not connect by itself.
int TSchedulerPage::ScheduledTaskOf(const QString& taskFile) const
{
    return scheduler_ && !taskFile.isEmpty() ? FindScheduledTask(*scheduler_, QFileInfo(program_).fileName(), taskFile)
                                             : -1;
}

// Only takes the service over and hides the notice; the list stays as it is until
// UpdateScheduledTasks runs. With connected_ set, Connect will not look for another service.
void TSchedulerPage::SetScheduler(TTaskService* scheduler)
{
    scheduler_ = scheduler;
    connected_ = true;
    notAvailable_.clear();
    ui->laNotAvailable->clear();
    ui->laNotAvailable->hide();
}

void TSchedulerPage::SetNotAvailable(const QString& reason)
{
    scheduler_ = nullptr;
    reasonFromService_ = false;
    connected_ = true;
    notAvailable_ = reason;
    QString text = Tr("Scheduled tasks are not available on this computer!");
    if (!reason.isEmpty()) text += QLatin1Char('\n') + reason;
    ui->laNotAvailable->setText(text);
    ui->laNotAvailable->show();
    // The list is emptied and scheduler_ reset before ClearDetails, because that method enables
    // the buttons by the selection and the service.
    ui->lvTasks->clear();
    ClearDetails();
    ClearScheduleView();
}

// The folder position of the current row, or -1 without one. After sorting, the top row may well
// stand for position 3.
int TSchedulerPage::SelectedTaskIndex() const
{
    const QTreeWidgetItem* item = ui->lvTasks->currentItem();
    return item ? item->data(0, IndexRole).toInt() : -1;
}

bool TSchedulerPage::TasksListShown() const
{
    return ui->lvTasks->isVisible();
}

void TSchedulerPage::FocusNewTask()
{
    if (ui->btnCreateSched->isVisible()) ui->btnCreateSched->setFocus(Qt::ShortcutFocusReason);
}

void TSchedulerPage::FitColumns()
{
    // Headings and times are shown whole, in whichever language.
    for (int c = 0; c < ui->lvTasks->columnCount(); ++c) ui->lvTasks->resizeColumnToContents(c);
}

// Returns the number of rows, or -1 without a service. Clearing the tree drops the selection, so
// callers that want to keep it read SelectedTaskIndex beforehand.
int TSchedulerPage::FillScheduledTaskList()
{
    ui->lvTasks->clear();
    if (!scheduler_) return -1;
    std::vector<TScheduledTaskRow> rows = ScheduledTaskRows(*scheduler_, QFileInfo(program_).fileName());
    SortScheduledTaskRows(rows, sort_);
    const QIcon ok = style()->standardIcon(QStyle::SP_DialogApplyButton);
    const QIcon failed = style()->standardIcon(QStyle::SP_MessageBoxCritical);
    for (const TScheduledTaskRow& r : rows) {
        auto* item = new QTreeWidgetItem(ui->lvTasks, {r.Name, r.LastRunText, r.NextRunText});
        item->setData(0, IndexRole, r.TaskIndex);
        item->setIcon(1, r.Failed() ? failed : ok);
        // The last run's result in words where it was not plain success.
        if (!r.ResultText.isEmpty()) item->setToolTip(1, r.ResultText);
    }
    FitColumns();
    return static_cast<int>(rows.size());
}

// Refills the list and selects the task at folder position taskNr, or the first row when taskNr is
// -1 or no longer listed. For example, once position 2 of a folder of three is deleted, only 0 and
// 1 remain and the first row is chosen.
void TSchedulerPage::UpdateScheduledTasks(int taskNr, int trgIndex)
{
    // ClearDetails leaves this heading alone, so it is emptied here for the case that no task is
    // left.
    ui->laTrigger->clear();
    if (FillScheduledTaskList() <= 0) {
        ClearDetails();
        ClearScheduleView();
        return;
    }
    QTreeWidgetItem* chosen = ui->lvTasks->topLevelItem(0);
    for (int i = 0; taskNr >= 0 && i < ui->lvTasks->topLevelItemCount(); ++i)
        if (ui->lvTasks->topLevelItem(i)->data(0, IndexRole).toInt() == taskNr) chosen = ui->lvTasks->topLevelItem(i);
    // The row must be current before the task is shown, as ShowSchedule goes by the selection. If
    // the list has the focus, this call already shows trigger 0, and the next one then puts
    // trgIndex in its place.
    ui->lvTasks->setCurrentItem(chosen);
    ShowScheduledTask(chosen->data(0, IndexRole).toInt(), trgIndex);
}

void TSchedulerPage::ClearDetails()
{
    for (QLineEdit* e : {ui->edBuTask, ui->edCreator, ui->edCreated, ui->edUserAccount, ui->edStatus}) e->clear();
    ui->laBuTask->setText(Tr("Backup task") + QLatin1Char(':'));
    ui->bbEditSchedTask->setEnabled(false);
    // Both trigger fields go back to 0 here, which is why ShowScheduledTask works from its own
    // trgIndex and stores the new values only after clearing.
    maxTrigger_ = 0;
    currentTrigger_ = 0;
    const bool selected = SelectedTaskIndex() >= 0;
    for (QPushButton* b : {ui->btnEditSched, ui->btbRunWinSched, ui->bbNewTrigger}) b->setEnabled(selected);
    ui->btnCreateSched->setEnabled(scheduler_ != nullptr);
    // Deleting needs no selection: without one, DeleteClick opens the wizard instead.
    ui->btnDelSched->setEnabled(scheduler_ != nullptr);
}

void TSchedulerPage::ClearScheduleView()
{
    ui->paTrgNr->clear();
    ui->laTriggerProp->clear();
    ui->bbPrevTrigger->setEnabled(false);
    ui->bbNextTrigger->setEnabled(false);
    ui->bbRemTrigger->setEnabled(false);
}

// Clears everything first, so a position outside the folder leaves an empty page. taskNr has to be
// the position of the current row, because ShowSchedule takes the task from the selection.
void TSchedulerPage::ShowScheduledTask(int taskNr, int trgIndex)
{
    TTaskFolder* folder = scheduler_ ? scheduler_->TaskFolder() : nullptr;
    ClearDetails();
    ClearScheduleView();
    if (!folder || taskNr < 0 || taskNr >= folder->TaskCount()) return;
    TRegisteredTask& task = folder->Tasks(taskNr);
    const TScheduledTaskView v = ScheduledTaskView(task, QFileInfo(program_).fileName(), trgIndex, TaskFolder);
    ui->laTrigger->setText(v.TriggerHeading);
    ui->laBuTask->setText(v.BuTaskLabel);
    ui->edBuTask->setText(v.BuTask);
    // Until the caret is put on another one, the first task is the one meant.
    ui->edBuTask->setCursorPosition(0);
    ui->bbEditSchedTask->setEnabled(!v.BuTask.isEmpty() && services_.EditTask != nullptr);
    ui->edCreator->setText(v.Creator);
    ui->edCreated->setText(v.Created);
    ui->edUserAccount->setText(v.UserAccount);
    ui->edStatus->setText(v.Status);
    maxTrigger_ = v.MaxTrigger;
    currentTrigger_ = v.CurrentTrigger;
    // A task without triggers keeps the cleared schedule view, with its step and remove buttons
    // disabled.
    if (maxTrigger_ > 0) ShowSchedule();
}

void TSchedulerPage::ShowSchedule()
{
    TTaskFolder* folder = scheduler_ ? scheduler_->TaskFolder() : nullptr;
    const int taskNr = SelectedTaskIndex();
    // The row's position dates from the last refill, while the folder is asked for its count now,
    // so the range is checked again.
    if (!folder || taskNr < 0 || taskNr >= folder->TaskCount()) return ClearScheduleView();
    const TTriggerPageView v = ScheduleView(folder->Tasks(taskNr).Definition(), currentTrigger_);
    ui->paTrgNr->setText(v.Number);
    ui->laTriggerProp->setText(v.Text);
    ui->bbPrevTrigger->setEnabled(v.Previous);
    ui->bbNextTrigger->setEnabled(v.Next);
    ui->bbRemTrigger->setEnabled(v.Remove);
}

void TSchedulerPage::ShowError(const QString& text)
{
    ErrorDialog(text);
}

// index is the folder position plus 1, 0 for no particular task, or -1 for a new one; trgIndex
// counts from 0. taskNr and trgNr are set from the dialog whatever the result, so callers can
// select that task afterwards.
int TSchedulerPage::RunWizard(int index, int trgIndex, const QString& tasks, int& taskNr, int& trgNr)
{
    TTaskScheduleDialog dialog(this);
    dialog.SetRunningProgram(program_);
    dialog.InitTaskScheduler(scheduler_);
    const int result = dialog.Execute(index, trgIndex, paBackup, TaskFolder, tasks, QString());
    taskNr = dialog.TaskNr();
    trgNr = dialog.TrgNr();
    return result;
}

// taskNames holds the task entries separated by commas. Returns false without a service or when
// the wizard ends with 2; the list is refreshed after the wizard in either case.
bool TSchedulerPage::NewScheduledTask(const QString& taskNames)
{
    if (!Connect()) return false;
    int taskNr = -1, trgNr = 0;
    const int result = RunWizard(-1, 0, taskNames, taskNr, trgNr);
    UpdateScheduledTasks(taskNr, 0);
    return result != 2;
}

void TSchedulerPage::CreateClick()
{
    if (!Connect()) return;
    const QString current = services_.CurrentTask ? services_.CurrentTask() : QString();
    const QStringList files =
        services_.SelectTaskFiles ? services_.SelectTaskFiles(current) : DefaultSelectScheduledFiles(this, current);
    if (files.isEmpty()) return;
    QStringList entries;
    for (const QString& f : files) entries << TaskFieldEntry(TaskFolder, f);
    NewScheduledTask(entries.join(QLatin1Char(',')));
}

void TSchedulerPage::EditScheduledTask(int trgIndex)
{
    if (!Connect()) return;
    int taskNr = SelectedTaskIndex();
    const QString current = services_.CurrentTask ? services_.CurrentTask() : QString();
    int trgNr = 0;
    // With nothing selected, -1 + 1 gives 0, the index DeleteClick also uses when no task is
    // chosen. The wizard's own task and trigger then replace the old selection.
    RunWizard(taskNr + 1, trgIndex, current, taskNr, trgNr);
    UpdateScheduledTasks(taskNr, trgNr);
}

void TSchedulerPage::DeleteClick()
{
    if (!Connect()) return;
    const int taskNr = SelectedTaskIndex();
    if (taskNr < 0) {
        // Nothing selected: the list of the current task's scheduled tasks.
        const QString current = services_.CurrentTask ? services_.CurrentTask() : QString();
        int picked = -1, trgNr = 0;
        RunWizard(0, 0, TaskFieldEntry(TaskFolder, current), picked, trgNr);
        UpdateScheduledTasks(picked, currentTrigger_);
        return;
    }
    const QPoint below = ui->btnDelSched->mapToGlobal(ui->btnDelSched->rect().bottomLeft());
    if (!ConfirmDialogAt(below, Tr("Delete selected task?"))) return;
    QString error;
    // The service takes the position plus 1: the task at position 0 is deleted as number 1. The
    // list is read again even after a failure.
    if (!DeleteTask(*scheduler_, taskNr + 1, error) && !error.isEmpty()) ShowError(error);
    UpdateScheduledTasks(taskNr, currentTrigger_);
}

void TSchedulerPage::RunClick()
{
    const int taskNr = SelectedTaskIndex();
    TTaskFolder* folder = scheduler_ ? scheduler_->TaskFolder() : nullptr;
    if (!folder || taskNr < 0) return;
    // The name is read before the start, as the error message needs it. The refill afterwards
    // brings the last and next run times up to date.
    const QString name = folder->Tasks(taskNr).TaskName();
    QString error;
    if (!RunTask(*scheduler_, taskNr + 1, error))
        ShowError(Tr("Could not start task: ") + name + (error.isEmpty() ? QString() : QLatin1Char('\n') + error));
    UpdateScheduledTasks(taskNr, currentTrigger_);
}

void TSchedulerPage::StepTrigger(int delta)
{
    if (SelectedTaskIndex() < 0 || maxTrigger_ <= 0) return;
    // Stepping stops at either end. With three triggers, a step forward from 2 gives 3 and is held
    // at 2, and a step back from 0 stays at 0.
    currentTrigger_ = std::clamp(currentTrigger_ + delta, 0, maxTrigger_ - 1);
    ShowSchedule();
}

void TSchedulerPage::RemoveTriggerClick()
{
    const int taskNr = SelectedTaskIndex();
    TTaskFolder* folder = scheduler_ ? scheduler_->TaskFolder() : nullptr;
    if (!folder || taskNr < 0 || maxTrigger_ <= 0) return;
    const QPoint below = ui->edBuTask->mapToGlobal(ui->edBuTask->rect().bottomLeft());
    if (!ConfirmDialogAt(below, Tr("Delete selected schedule?"))) return;
    QString error;
    if (!DeleteScheduledTrigger(*folder, taskNr, currentTrigger_, error) && !error.isEmpty()) ShowError(error);
    // The view goes back to trigger 0, because the removed index may not exist any more: after the
    // last of three is gone, index 2 is out of range.
    UpdateScheduledTasks(taskNr, 0);
}

void TSchedulerPage::ShowTaskLog()
{
    const QString taskFile = ScheduledBackupTaskAt(ui->edBuTask->text(), ui->edBuTask->cursorPosition());
    if (taskFile.isEmpty()) return;
    // A ShowLog service takes precedence; otherwise the task's log opens in a viewer that does not
    // block the page.
    if (services_.ShowLog) services_.ShowLog(taskFile);
    else ShowLogFileInWindow(GetBackupTaskLogFile(taskFile), false);
}

void TSchedulerPage::SortBy(int column)
{
    sort_.Click(column);
    ui->lvTasks->header()->setSortIndicator(sort_.Column, sort_.Descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    // The selection is carried over by folder position, so the same task stays selected even
    // though its row moves.
    UpdateScheduledTasks(SelectedTaskIndex(), currentTrigger_);
}

}  // namespace corvasta
