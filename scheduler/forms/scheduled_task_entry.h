#pragma once
// The way the program's windows reach the scheduled-task wizard: one task
// service for the program, connected when first wanted, and the wizard
// opened on it (or told why it cannot be had).
#include "scheduler/task_command_line.h"

#include <QString>

class QWidget;

namespace corvasta {

class TTaskService;

// The program's task service; null with the reason when no user service
// manager answers (asked again at the next call).
TTaskService* ProgramTaskScheduler(QString& reason);

// Runs the wizard: index -1 a new task for taskFile, 0 pick one of the
// program's tasks. The wizard's result (1 registered).
int ScheduleTaskFile(QWidget* parent, int index, TQxAction kind, const QString& folder, const QString& taskFile);

}  // namespace corvasta
