#pragma once
// What the scheduled-task dialog does to a task definition, without the
// window: the name and definition of a new task, filling the dialog's
// values from a registered task, and writing them back for registration.
#include "scheduler/task_command_line.h"
#include "scheduler/trigger_pages.h"
#include "scheduler/task_service.h"

#include <QString>

namespace corvasta {

// Everything the dialog's pages hold.
struct TScheduleValues {
    TQxAction Kind = paBackup;
    TProgramPage Program;
    QString WorkDir;  // without enclosing quotes
    TTriggerPages Trigger;
    QString Description;
    bool LoggedOnUser = true;  // else: run whether logged on or not
    bool HighestRunLevel = false;
    QString UserName;
};

// The tag a task's data field holds ("Backup", "Schedule-" and the name ...).
QString ScheduleTag(TQxAction kind, const QString& task);
// The proposed name of a new task: the kind's prefix and the first task
// file's name without folder and extension (or the name itself for the
// kinds without files).
QString NewScheduleName(TQxAction kind, const QString& tasks);
// Empty when name can be a task name, else the characters it must not hold.
QString InvalidNameCharacters(const QString& name);

// The program path an exec action gets: the running program, or for an
// edited task its stored file name in the running program's folder;
// quoted when it holds a blank.
QString ScheduledProgramPath(const QString& stored, const QString& runningProgram);

// A new definition that starts runningProgram with the kind's first
// arguments; no trigger yet.
TTaskDefinitionData NewScheduleDefinition(TQxAction kind, const QString& folder, const QString& tasks,
                                          const QString& options, const QString& runningProgram,
                                          const QString& user, TDateTime now);

// Fills values from task and its trigger trgIndex (-1: a new one). False
// with the error text when the trigger cannot be shown.
bool ReadSchedule(const TTaskDefinitionData& task, int trgIndex, const QString& folder, TDateTime now,
                  TScheduleValues& values, QString& error);

// Writes values into task (first exec action, trigger trgIndex or a new
// one); returns the index of the trigger written.
int WriteSchedule(const TScheduleValues& values, TTaskDefinitionData& task, int trgIndex, const QString& folder,
                  const QString& runningProgram, const QString& tagTask, TDateTime now);

}  // namespace corvasta
