#pragma once
// The check a scheduled task's service runs before the task: the timer
// fires at least whenever a trigger does, and this decides from the task's
// own definition whether this is a real start. A start it lets through is
// recorded, so that the same start never runs twice.
#include "scheduler/task_store.h"

#include <QString>

namespace corvasta {

// Exit codes of the gate; the service manager skips the task for 1 to 254.
enum TGateResult : int { grRun = 0, grNotDue = 1, grNoTask = 2 };

// managerStart: when the user's service manager started (the logon the
// logon triggers stand for); 0 when unknown.
TGateResult CheckTaskGate(const TTaskStore& store, const QString& name, TDateTime now, TDateTime managerStart,
                          QString& message);

// The gate of the program's own store at the current time.
int RunTaskGate(const QString& name);

}  // namespace corvasta
