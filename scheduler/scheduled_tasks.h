#pragma once
// Look-ups on the program's scheduled tasks that need no window: which
// registered tasks start this program, their status lines, running and
// deleting them, and the texts for a scheduler that could not be reached.
#include "foundation/time_types.h"
#include "scheduler/task_command_line.h"
#include "scheduler/task_service.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace corvasta {

// The tag a task's data field holds for its kind ("Backup", "Restore" ...).
QString QxActionName(TQxAction kind);

// Names of the tasks whose exec action starts the program file filter,
// with their positions in the folder.
void GetActiveTasks(TTaskService& s, const QString& filter, QStringList& names, QList<int>& indexes);
// 1-based position of the first task whose data is kind's name, "-" and
// userId (case ignored); 0 when there is none.
int GetUserTask(TTaskService& s, TQxAction kind, const QString& userId);
// "Status: ...\r\nLast run time: ...\r\nNext run time: ..." of the 1-based
// task index; empty outside the list.
QString GetStatus(TTaskService& s, int index);
// Starts the 1-based task; false with the reason when it cannot.
bool RunTask(TTaskService& s, int index, QString& error);
// Deletes the 1-based task; false with the folder's message.
bool DeleteTask(TTaskService& s, int index, QString& error);
// The text shown when connecting to the scheduler failed with code.
QString GetTaskSchedulerErrorText(uint32_t code);

// The task files among an argument text (options left out).
QStringList ArgumentTaskFiles(const QString& arguments);
// Folder position of the first task that starts program with taskFile
// among its arguments; -1 when none.
int FindScheduledTask(TTaskService& s, const QString& program, const QString& taskFile);
// "Not yet run" before 2000, else the date and short time.
QString RunTimeText(TDateTime value);

}  // namespace corvasta
