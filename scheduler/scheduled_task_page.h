#pragma once
// What the main window's scheduled-tasks page shows and does, without the
// page: the list of the program's scheduled tasks, the details and the
// schedules of one of them, and the commands on the task service.
#include "scheduler/scheduled_tasks.h"
#include "scheduler/task_service.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace corvasta {

// One entry of the page's list.
struct TScheduledTaskRow {
    int TaskIndex = -1;  // position in the task folder
    QString Name;
    TDateTime LastRun = 0;
    TDateTime NextRun = 0;
    int32_t LastResult = 0;
    QString LastRunText;
    QString NextRunText;
    // The last run's result in words where it was not plain success, as
    // its hint shows it (ResultHint): the cause a refused start recorded
    // and the program's meaning of its exit codes.
    QString ResultText;
    // The last run did not succeed: every exit code of the program but 0
    // (one byte) is a failure, as is a failure code of the service
    // (negative); its notes (such as "has not yet run") are none.
    bool Failed() const { return LastResult < 0 || (LastResult > 0 && LastResult < 256); }
};

// The tasks of the folder (re-read) whose exec action runs appFilter, in
// folder order.
std::vector<TScheduledTaskRow> ScheduledTaskRows(TTaskService& scheduler, const QString& appFilter);

// The list's columns; a click on the sorted one turns the order round, on
// another sorts names ascending and times descending.
enum TScheduleColumn : int { scName, scLastRun, scNextRun };
struct TScheduleSort {
    int Column = scName;
    bool Descending = false;
    void Click(int column);
};
// Sorts rows by the sort (names without regard to case; a task that never
// ran counts as the earliest).
void SortScheduledTaskRows(std::vector<TScheduledTaskRow>& rows, const TScheduleSort& sort);

// The details of one task as the page shows them.
struct TScheduledTaskView {
    QString TriggerHeading;  // "%s: No schedule", "%s: 1 schedule", "%s: %u schedules"
    QString BuTaskLabel;     // the kind of the first task file and ":"
    QString BuTask;          // the task files, relative to the task folder where below it
    QString FirstTaskFile;   // as the arguments name it
    QString Creator;
    QString Created;
    QString UserAccount;
    QString Status;
    int MaxTrigger = 0;
    int CurrentTrigger = 0;
};
TScheduledTaskView ScheduledTaskView(TRegisteredTask& task, const QString& appFilter, int trgIndex,
                                     const QString& taskFolder);

// One schedule as the page shows it, with the navigation it allows.
struct TTriggerPageView {
    QString Number;  // "Schedule %u:" and " (Disabled)"
    QString Text;
    bool Previous = false;
    bool Next = false;
    bool Remove = false;
};
// Index outside the task's schedules: an empty view with every button off.
TTriggerPageView ScheduleView(TTaskDefinition& task, int index);

// Removes schedule trgIndex of the task at folder position taskIndex and
// registers the task again, as it is otherwise; false with the service's
// error text.
bool DeleteScheduledTrigger(TTaskFolder& folder, int taskIndex, int trgIndex, QString& error);

// The backup task whose log the list's popup offers: the item of the task
// field (task files separated by commas) at the caret, a cursor position
// counted from 0, when it names a backup task (no extension, or "buj" in
// any case), as a file name below the task folder with "buj" added; empty
// for another kind of task and where the caret is on no item.
QString ScheduledBackupTaskAt(const QString& field, int caret);

// The task file "Edit backup task" opens from the task field: the item at
// the caret (counted from 0; past the end, the last), or the first item
// where the caret stands on an empty one; expanded below the task folder.
// A verify, restore or clean-up task keeps its extension, any other item
// is a backup task with "buj" added. Empty for a field without items.
QString ScheduledTaskToEdit(const QString& field, int caret);

}  // namespace corvasta
