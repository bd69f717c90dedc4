#pragma once
// The main window's page of scheduled tasks: the program's tasks with their
// last and next run, the details and the schedules of the selected one,
// and the commands that create, edit, run and delete tasks and schedules
// through the task service and the scheduled-task wizard.
//
// Object names: Label14, laNotAvailable, lvTasks (popup pmSched with
// pmiNewTask, pmiEditSched, pmiDelSched, pmiShowLog, pmiRunTask,
// pmiUpdateSched),
// btnCreateSched, btnEditSched, btnDelSched, btbRunWinSched; laBuTask with
// edBuTask, bbEditSchedTask, edCreator, edCreated, edUserAccount, edStatus;
// laTrigger, paTriggers with paTrgNr and laTriggerProp; bbPrevTrigger,
// bbNextTrigger, bbNewTrigger, bbRemTrigger; the page is "SchedulerPage".
#include "scheduler/scheduled_task_page.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class SchedulerPage;
}

class QMenu;

namespace corvasta {

// What the page asks its surroundings; each may be left empty.
struct TSchedulerPageServices {
    // The backup task the main window has selected.
    std::function<QString()> CurrentTask;
    // The task files to schedule, starting at current (empty: cancelled);
    // default: an open dialog in the task folder.
    std::function<QStringList(const QString& current)> SelectTaskFiles;
    // The task editor on a task file.
    std::function<void(const QString& taskFile)> EditTask;
    // Shows the log of a backup task file (not modal); default: the log
    // viewer on the task's log file.
    std::function<void(const QString& taskFile)> ShowLog;
    // The program's task service, or none with the reason in the window's
    // language; default: the program's own service.
    std::function<TTaskService*(QString& reason)> FindService;
};

class TSchedulerPage : public QWidget {
public:
    explicit TSchedulerPage(QWidget* parent = nullptr);
    ~TSchedulerPage() override;

    void SetServices(TSchedulerPageServices services) { services_ = std::move(services); }
    // The task service to show (not owned); without one the page connects
    // to the program's own when it is first shown.
    void SetScheduler(TTaskService* scheduler);
    // No task service: the page stays empty and says why.
    void SetNotAvailable(const QString& reason);
    bool IsAvailable() const { return scheduler_ != nullptr; }
    // Why there is no task service, as the page tells it; empty with one.
    QString NotAvailableText() const;
    // Reaches the program's own task service when none is set yet (once);
    // whether there is one.
    bool Connect();
    // The position of the task that starts the shown program with a task
    // file among its arguments; -1 for none or without a task service.
    int ScheduledTaskOf(const QString& taskFile) const;
    // The program whose tasks are listed and which new tasks start (the
    // running one unless set).
    void SetRunningProgram(const QString& program) { program_ = program; }

    // Rebuilds the list; its number of entries, -1 without a task service.
    int FillScheduledTaskList();
    void FitColumns();
    // Refreshes and shows the task at folder position taskNr (the first
    // entry when there is none) with its schedule trgIndex.
    void UpdateScheduledTasks(int taskNr, int trgIndex);
    int SelectedTaskIndex() const;
    // The list of scheduled tasks is shown (F5 of the main window refreshes it).
    bool TasksListShown() const;
    // The focus to the button for a new scheduled backup, when it is shown.
    void FocusNewTask();
    int CurrentTrigger() const { return currentTrigger_; }

    // The commands. NewScheduledTask runs the wizard for the task files
    // (comma-separated) and is false only when it was cancelled.
    bool NewScheduledTask(const QString& taskNames);
    void CreateClick();
    void EditScheduledTask(int trgIndex);
    void DeleteClick();
    void RunClick();
    void StepTrigger(int delta);
    void RemoveTriggerClick();
    void SortBy(int column);
    // The log of the backup task at the caret of the task field (the popup's
    // "Show backup log ..."); nothing where the caret is on no backup task.
    void ShowTaskLog();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void ShowScheduledTask(int taskNr, int trgIndex);
    void ShowSchedule();
    void ClearScheduleView();
    void ClearDetails();
    void ShowError(const QString& text);
    int RunWizard(int index, int trgIndex, const QString& tasks, int& taskNr, int& trgNr);

    std::unique_ptr<Ui::SchedulerPage> ui;
    QMenu* pmSched_;
    TSchedulerPageServices services_;
    TTaskService* scheduler_ = nullptr;
    bool connected_ = false;  // asked for the program's own service once
    // The reason shown came from the program's own service, which says it
    // again in the window's language after a switch.
    bool reasonFromService_ = false;
    QString notAvailable_;
    QString program_;
    TScheduleSort sort_;
    int maxTrigger_ = 0;
    int currentTrigger_ = 0;
};

}  // namespace corvasta
