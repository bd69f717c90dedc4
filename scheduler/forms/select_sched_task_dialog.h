#pragma once
// The list of the program's scheduled tasks with their status, last and
// next run and details; runs, stops, enables, disables and deletes them
// through the task service, and hands the chosen task and schedule back.
//
// Object names: lvTasks; gbDetails with edAccount, edDescr, edCreator,
// edCreated, edApplication, edParams, edStartIn, lbTriggers, cbTaskEnabled,
// btRun, btDelete; btEdit, btClose; laMessage.
#include "scheduler/task_service.h"

#include <QDialog>

#include <memory>
#include <vector>

namespace Ui {
class SelectSchedTaskDialog;
}

class QTimer;

namespace corvasta {

class TSelectSchedTaskDialog : public QDialog {
public:
    explicit TSelectSchedTaskDialog(QWidget* parent = nullptr);
    ~TSelectSchedTaskDialog() override;

    // 7 when no task starts filter; else 1 (edit), 2 (close) or 6 (nothing
    // chosen, or a task was deleted). taskIndex: folder position or -1;
    // trgIndex after 1: -1 without triggers, else the chosen schedule.
    int Execute(const QString& title, TTaskService* scheduler, const QString& filter, int& taskIndex,
                int& trgIndex);

    // Lists the tasks that start filter (re-reading the folder with
    // refresh); their number.
    int LoadTasks(TTaskService* scheduler, const QString& filter, bool refresh);
    int SelectedTaskIndex() const { return selected_; }
    bool Changed() const { return changed_; }
    // Shows the task at folder position index (-1: none).
    void SelectTask(int index);

    // What the buttons do once the user agreed; false with Message().
    bool RunOrStopSelected();
    bool SetSelectedEnabled(bool enabled);
    bool DeleteSelected();
    // Re-lists when a task's status changed since the last listing.
    void Poll();
    const QString& Message() const { return message_; }
    // A click on a column's header: the same column again turns the order,
    // another sorts first descending ("Name": ascending).
    void SortBy(int column);
    // "Edit task" or a double click; without a task selected the user is
    // asked whether to pick one first.
    void accept() override;

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Fill();
    void ShowTaskDetails();
    void ShowMessage(const QString& text);
    void RunClicked();
    void DeleteClicked();

    std::unique_ptr<Ui::SelectSchedTaskDialog> ui;
    QTimer* poll_;
    TTaskService* scheduler_ = nullptr;
    QString filter_;
    int selected_ = -1;
    bool changed_ = false;
    bool filling_ = false;
    bool showingTask_ = false;  // the selected task's state is shown, not chosen
    std::vector<TTaskStatus> lastStatus_;
    // The order the list is in: the header's arrow only shows it (a click
    // turns the arrow before the list hears of the click).
    int sortColumn_ = 0;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    QString message_;
};

// The order a column sorts in when it is clicked first.
Qt::SortOrder FirstSortOrder(int column);

// Creates the list window, runs it and frees it.
int SelectScheduledTask(const QString& title, TTaskService* scheduler, const QString& filter, int& taskIndex,
                        int& trgIndex);

}  // namespace corvasta
