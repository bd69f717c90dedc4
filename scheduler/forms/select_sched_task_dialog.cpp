/*
 * Lists the tasks whose actions match a filter, shows the chosen one's details and lets the user
 * run, stop, enable, disable or delete it. Fill rebuilds the rows from the task folder and ends in
 * ShowTaskDetails; the commands and the one-second poll lead back to Fill. selected_ ties these
 * together: it is a position in the folder, not a row, because rows are filtered and sorted.
 * Execute loads the list, runs the window and turns the outcome into a result number.
 */
#include "scheduler/forms/select_sched_task_dialog.h"

#include "ui_select_sched_task_dialog.h"

#include "foundation/date_format.h"
#include "foundation/forms/message_dialogs.h"
#include "scheduler/last_result_text.h"
#include "scheduler/task_command_line.h"
#include "platform/translation.h"

#include <QHeaderView>
#include <QScopedValueRollback>
#include <QStyle>
#include <QTimer>

#include <algorithm>

namespace corvasta {

namespace {

// The order has to match the texts Fill hands to each row.
enum TColumn : int { coName, coStatus, coLastRun, coNextRun };

// The folder position a row stands for.
constexpr int IndexRole = Qt::UserRole;
// What a column sorts by: the run times as dates (0: none), the rest as
// text without regard to case.
constexpr int SortRole = Qt::UserRole + 1;

class TTaskItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // Run times compare as numbers, since their texts would sort character by character; an item
    // outside a tree falls back to the name column.
    bool operator<(const QTreeWidgetItem& other) const override
    {
        const int c = treeWidget() ? treeWidget()->sortColumn() : 0;
        if (c == coLastRun || c == coNextRun) return data(c, SortRole).toDouble() < other.data(c, SortRole).toDouble();
        return text(c).compare(other.text(c), Qt::CaseInsensitive) < 0;
    }
};

}  // namespace

Qt::SortOrder FirstSortOrder(int column)
{
    return column == coName ? Qt::AscendingOrder : Qt::DescendingOrder;
}

TSelectSchedTaskDialog::TSelectSchedTaskDialog(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::SelectSchedTaskDialog>()), poll_(new QTimer(this))
{
    ui->setupUi(this);
    ui->laMessage->setProperty("runtimeTexts", QStringList{QStringLiteral("text")});
    ui->laMessage->hide();
    // A column clicked first sorts the latest run times (and statuses)
    // first; names go from A.
    ui->lvTasks->setSortingEnabled(false);
    // Switching sorting off also makes the header unclickable and hides its arrow, so both are
    // turned on again after it. Clicks then go to SortBy, which picks the direction itself.
    ui->lvTasks->header()->setSectionsClickable(true);
    ui->lvTasks->header()->setSortIndicatorShown(true);
    ui->lvTasks->sortItems(sortColumn_, sortOrder_);
    ui->lvTasks->header()->setSortIndicator(sortColumn_, sortOrder_);
    connect(ui->lvTasks->header(), &QHeaderView::sectionClicked, this, [this](int column) { SortBy(column); });
    poll_->setInterval(1000);
    connect(poll_, &QTimer::timeout, this, [this] { Poll(); });
    connect(ui->lvTasks, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // Clearing and filling the list moves the current row; without this test selected_ would
        // be overwritten before Fill has found its row again.
        if (filling_) return;
        selected_ = item ? item->data(coName, IndexRole).toInt() : -1;
        ShowTaskDetails();
    });
    // accept is virtual, so a double click and btEdit both run this class's version with its check
    // for a selection.
    connect(ui->lvTasks, &QTreeWidget::itemDoubleClicked, this, &QDialog::accept);
    // Toggled, not clicked: a screen reader's toggle is no click. The state
    // of a task selected is shown, not chosen.
    connect(ui->cbTaskEnabled, &QCheckBox::toggled, this, [this](bool on) {
        if (showingTask_) return;
        if (!SetSelectedEnabled(on)) ErrorDialog(message_);
    });
    connect(ui->btRun, &QPushButton::clicked, this, [this] { RunClicked(); });
    connect(ui->btDelete, &QPushButton::clicked, this, [this] { DeleteClicked(); });
    connect(ui->btEdit, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btClose, &QPushButton::clicked, this, &QDialog::reject);
    ShowTaskDetails();
}

TSelectSchedTaskDialog::~TSelectSchedTaskDialog() = default;

void TSelectSchedTaskDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        // retranslateUi may replace captions set at run time, so rows and details are built again;
        // the direct ShowTaskDetails call serves a window without a scheduler, where Fill is
        // skipped.
        if (scheduler_) Fill();
        ShowTaskDetails();
    }
    QDialog::changeEvent(event);
}

// The service is asked only while someone looks at the list.
void TSelectSchedTaskDialog::showEvent(QShowEvent* event)
{
    // The scheduler has to be set before the window is shown, or the poll stays off until the next
    // show.
    if (scheduler_) poll_->start();
    QDialog::showEvent(event);
}

void TSelectSchedTaskDialog::hideEvent(QHideEvent* event)
{
    poll_->stop();
    QDialog::hideEvent(event);
}

void TSelectSchedTaskDialog::ShowMessage(const QString& text)
{
    message_ = text;
    ui->laMessage->setText(text);
    ui->laMessage->setVisible(!text.isEmpty());
}

int TSelectSchedTaskDialog::LoadTasks(TTaskService* scheduler, const QString& filter, bool refresh)
{
    scheduler_ = scheduler;
    filter_ = filter;
    TTaskFolder* folder = scheduler_ ? scheduler_->TaskFolder() : nullptr;
    if (!folder) return 0;
    if (refresh) {
        folder->Refresh();
        // Positions may have shifted after the refresh, so the old one is dropped and Fill takes
        // the top row.
        selected_ = -1;
    }
    Fill();
    return ui->lvTasks->topLevelItemCount();
}

void TSelectSchedTaskDialog::Fill()
{
    TTaskFolder* folder = scheduler_ ? scheduler_->TaskFolder() : nullptr;
    filling_ = true;
    ui->lvTasks->clear();
    lastStatus_.clear();
    QTreeWidgetItem* current = nullptr;
    if (folder) {
        for (int i = 0; i < folder->TaskCount(); ++i) {
            TRegisteredTask& t = folder->Tasks(i);
            // Taken before the filter skips a task, because Poll compares this vector with the
            // folder position by position.
            lastStatus_.push_back(t.Status());
            const int action = t.IndexOfApp(filter_);
            if (action < 0) continue;
            auto* item = new TTaskItem(ui->lvTasks, QStringList{t.TaskName(), t.StatusAsString(),
                                                                 t.LastRunTimeAsString(), t.NextRunTimeAsString()});
            item->setData(coName, IndexRole, i);
            item->setData(coLastRun, SortRole, static_cast<double>(t.LastRunTime()));
            item->setData(coNextRun, SortRole, static_cast<double>(t.NextRunTime()));
            // The last run's result: a failure shows its image, and its
            // text as the hint.
            const int32_t result = t.LastResult();
            item->setIcon(coName, style()->standardIcon(result < 0   ? QStyle::SP_MessageBoxCritical
                                                        : result > 0 ? QStyle::SP_MessageBoxWarning
                                                                     : QStyle::SP_DialogApplyButton));
            if (result != 0)
                item->setToolTip(coName, ResultHint(result, t.LastRefusal(),
                                                    ArgumentsRunKind(t.Definition().Actions(action).Arguments)));
            if (i == selected_) current = item;
        }
    }
    ui->lvTasks->sortItems(sortColumn_, sortOrder_);
    // Chosen after sorting, so it is the row seen at the top. This applies when the former
    // selection is gone or filtered out.
    if (!current && ui->lvTasks->topLevelItemCount() > 0) current = ui->lvTasks->topLevelItem(0);
    ui->lvTasks->setCurrentItem(current);
    filling_ = false;
    // The change handler was muted while filling, so selected_ is set by hand here.
    selected_ = current ? current->data(coName, IndexRole).toInt() : -1;
    ShowTaskDetails();
}

void TSelectSchedTaskDialog::SortBy(int column)
{
    // Compares with the old sortColumn_, so this comes before the assignment: a second click on
    // coName turns ascending into descending, and a first click on coLastRun starts descending.
    sortOrder_ = column == sortColumn_ ? (sortOrder_ == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder)
                                       : FirstSortOrder(column);
    sortColumn_ = column;
    ui->lvTasks->sortItems(sortColumn_, sortOrder_);
    ui->lvTasks->header()->setSortIndicator(sortColumn_, sortOrder_);
}

void TSelectSchedTaskDialog::accept()
{
    // Editing needs a task: the user may still pick one.
    if (selected_ < 0 && ConfirmDialog(Tr("No task selected - rectify?"))) return;
    // Also reached without a selection when the user declines to pick one; Execute then returns 6.
    QDialog::accept();
}

// Takes a folder position and searches the rows for it. A position not listed clears the current
// row, which sets selected_ to -1 through the change handler.
void TSelectSchedTaskDialog::SelectTask(int index)
{
    for (int i = 0; i < ui->lvTasks->topLevelItemCount(); ++i)
        if (ui->lvTasks->topLevelItem(i)->data(coName, IndexRole).toInt() == index) {
            ui->lvTasks->setCurrentItem(ui->lvTasks->topLevelItem(i));
            return;
        }
    ui->lvTasks->setCurrentItem(nullptr);
}

void TSelectSchedTaskDialog::ShowTaskDetails()
{
    TTaskFolder* folder = scheduler_ ? scheduler_->TaskFolder() : nullptr;
    // The range is checked here as in the commands, because selected_ may be older than the
    // folder's present contents.
    const bool has = folder && selected_ >= 0 && selected_ < folder->TaskCount();
    for (QLineEdit* e : {ui->edAccount, ui->edDescr, ui->edCreator, ui->edCreated, ui->edApplication, ui->edParams,
                         ui->edStartIn})
        e->clear();
    ui->lbTriggers->clear();
    ui->gbDetails->setTitle(Tr("Properties of task:"));
    ui->cbTaskEnabled->setEnabled(false);
    ui->btRun->setEnabled(false);
    ui->btDelete->setEnabled(has);
    ui->btRun->setText(Tr("Run task"));
    if (!has) return;
    TRegisteredTask& t = folder->Tasks(selected_);
    TTaskDefinition& def = t.Definition();
    const TTaskDefinitionData& d = def.Data();
    ui->gbDetails->setTitle(Tr("Properties of task:") + QLatin1Char(' ') + t.TaskName());
    ui->edAccount->setText(d.UserId);
    ui->edDescr->setText(d.Description);
    ui->edCreator->setText(d.Author);
    // A value below 1.0, such as 0, shows as a blank field rather than a date.
    ui->edCreated->setText(d.Date >= 1.0 ? DateTimeToStr(d.Date) : QString());
    const int a = def.IndexOfApp(filter_);
    if (a >= 0) {
        ui->edApplication->setText(def.Actions(a).Path);
        ui->edParams->setText(def.Actions(a).Arguments);
        ui->edStartIn->setText(def.Actions(a).WorkingDirectory);
    }
    for (int i = 0; i < def.TriggerCount(); ++i)
        ui->lbTriggers->addItem(QString::number(i + 1) + QStringLiteral(": ") + def.Triggers(i).TriggerString());
    const TTaskStatus status = t.Status();
    ui->cbTaskEnabled->setEnabled(status == tsReady || status == tsDisabled);
    {
        // Without the flag, setting the box here would fire its toggled handler and send
        // SetEnabled to a task just for being shown.
        const QScopedValueRollback showing(showingTask_, true);
        ui->cbTaskEnabled->setChecked(status != tsDisabled);
    }
    ui->btRun->setEnabled(status != tsDisabled);
    ui->btRun->setText(status == tsRunning ? Tr("Stop task") : Tr("Run task"));
}

// The status read at this moment picks stop or run. The service reports failure by exception,
// which becomes a message and false for the caller.
bool TSelectSchedTaskDialog::RunOrStopSelected()
{
    ShowMessage(QString());
    TTaskFolder* folder = scheduler_ ? scheduler_->TaskFolder() : nullptr;
    if (!folder || selected_ < 0 || selected_ >= folder->TaskCount()) return false;
    TRegisteredTask& t = folder->Tasks(selected_);
    try {
        if (t.Status() == tsRunning) t.Stop();
        else t.Run();
    } catch (const ETaskServiceError& e) {
        ShowMessage(e.Message());
        Fill();
        return false;
    }
    Fill();
    return true;
}

bool TSelectSchedTaskDialog::SetSelectedEnabled(bool enabled)
{
    ShowMessage(QString());
    TTaskFolder* folder = scheduler_ ? scheduler_->TaskFolder() : nullptr;
    if (!folder || selected_ < 0 || selected_ >= folder->TaskCount()) return false;
    try {
        folder->Tasks(selected_).SetEnabled(enabled);
    } catch (const ETaskServiceError& e) {
        ShowMessage(e.Message());
        // Filled again after a failure too, which puts the check box back to the status the task
        // reports.
        Fill();
        return false;
    }
    Fill();
    return true;
}

bool TSelectSchedTaskDialog::DeleteSelected()
{
    ShowMessage(QString());
    TTaskFolder* folder = scheduler_ ? scheduler_->TaskFolder() : nullptr;
    if (!folder || selected_ < 0 || selected_ >= folder->TaskCount()) return false;
    if (!folder->DeleteTask(folder->Tasks(selected_).TaskName())) {
        ShowMessage(folder->ErrorMessage());
        return false;
    }
    changed_ = true;
    LoadTasks(scheduler_, filter_, true);
    return true;
}

void TSelectSchedTaskDialog::Poll()
{
    TTaskFolder* folder = scheduler_ ? scheduler_->TaskFolder() : nullptr;
    if (!folder) return;
    const size_t count = static_cast<size_t>(folder->TaskCount());
    // A different count settles it at once, which also keeps the loop from reading past
    // lastStatus_. With nothing changed the list is left alone, so it isn't rebuilt each second
    // under the user.
    bool differs = count != lastStatus_.size();
    for (size_t i = 0; !differs && i < count; ++i) differs = folder->Tasks(static_cast<int>(i)).Status() != lastStatus_[i];
    if (differs) Fill();
}

void TSelectSchedTaskDialog::RunClicked()
{
    TTaskFolder* folder = scheduler_ ? scheduler_->TaskFolder() : nullptr;
    if (!folder || selected_ < 0 || selected_ >= folder->TaskCount()) return;
    const bool running = folder->Tasks(selected_).Status() == tsRunning;
    if (!ConfirmDialog(running ? Tr("Stop selected task?") : Tr("Run selected task?"))) return;
    if (!RunOrStopSelected()) ErrorDialog(message_);
}

void TSelectSchedTaskDialog::DeleteClicked()
{
    if (selected_ < 0 || !ConfirmDialog(Tr("Delete selected task?"))) return;
    if (!DeleteSelected()) {
        ErrorDialog(message_);
        return;
    }
    // With the last row gone there is nothing left to choose; 6 passes through exec to Execute.
    if (ui->lvTasks->topLevelItemCount() == 0) done(6);
}

int TSelectSchedTaskDialog::Execute(const QString& title, TTaskService* scheduler, const QString& filter,
                                    int& taskIndex, int& trgIndex)
{
    setWindowTitle(Tr("Select Scheduled Task") + QStringLiteral(" (") + title + QLatin1Char(')'));
    selected_ = -1;
    changed_ = false;
    // 7 means nothing matched; the window is not shown and both indexes keep their values.
    if (LoadTasks(scheduler, filter, true) == 0) return 7;
    ui->lvTasks->setFocus();
    const int shown = exec();
    int result = shown == QDialog::Accepted ? 1 : 2;
    taskIndex = selected_;
    // A deletion in this run gives 6 even after OK, and so does ending without a selection;
    // trgIndex is then left untouched.
    if (shown == 6 || selected_ < 0 || changed_) return 6;
    if (result == 1) {
        const int count = ui->lbTriggers->count();
        // Triggers listed but none chosen gives 0, the first; a task without triggers gives -1.
        trgIndex = count == 0 ? -1 : std::max(ui->lbTriggers->currentRow(), 0);
    }
    return result;
}

int SelectScheduledTask(const QString& title, TTaskService* scheduler, const QString& filter, int& taskIndex,
                        int& trgIndex)
{
    TSelectSchedTaskDialog dialog;
    return dialog.Execute(title, scheduler, filter, taskIndex, trgIndex);
}

}  // namespace corvasta
