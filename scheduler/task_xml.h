#pragma once
// A task definition as the task service's XML document (the subset of the
// Task Scheduler 2.0 schema that the program writes and reads).
#include "scheduler/task_model.h"

#include <QString>

namespace corvasta {

QString TaskDefinitionToXml(const TTaskDefinitionData& task);
// False with a message for a text that is no task document; what the
// program does not know is skipped.
bool TaskDefinitionFromXml(const QString& xml, TTaskDefinitionData& task, QString& error);

}  // namespace corvasta
