#pragma once
// The check a scheduled task's service runs before the task: the timer
// fires at least whenever a trigger does, and this decides from the task's
// own definition whether this is a real start. A start it lets through is
// recorded, so that the same start never runs twice.
#include "scheduler/command_runner.h"
#include "scheduler/task_store.h"

#include <QString>
#include <QStringList>

namespace corvasta {

// Exit codes of the gate; the service manager skips the task for 1 to 254.
enum TGateResult : int { grRun = 0, grNotDue = 1, grNoTask = 2 };

// managerStart: when the user's service manager started (the logon the
// logon triggers stand for); 0 when unknown. runLimit: for a run let
// through, the seconds it may go on (RunTimeLimit), 0 for no bound; a start
// the user asked for has only the task's own limit, which its service holds.
TGateResult CheckTaskGate(const TTaskStore& store, const QString& name, TDateTime now, TDateTime managerStart,
                          QString& message, uint32_t* runLimit = nullptr);

// The seconds from now that a run for start (0: a logon start) may go on
// by its trigger: the trigger's time limit and, when it stops its runs at
// the end of its repetition, the time left of that repetition. A start
// several triggers share stands for each of them and is bounded only as
// far as all of them bound it. 0 when nothing bounds the run.
uint32_t RunTimeLimit(const TTaskDefinitionData& task, TDateTime start, TDateTime managerStart, TDateTime now);

// Before a run the gate let through: the stop timer of an earlier run goes
// (it must not stop this one), and a run with a limit gets its own. False
// with message when the limit could not be set.
bool PrepareRunStop(TCommandRunner& commands, const QString& name, uint32_t runLimit, QString& message);

// What a start the gate took up and did not run is recorded with: the
// request was refused (an HRESULT of facility 7, outside the program's own
// exit codes).
inline constexpr int32_t RefusedStartResult = static_cast<int32_t>(0x800710E0);

// A start the gate took up that does not run, recorded where the person
// looks, as a failed run is: in the task's run state (its last result,
// reason as the cause) and in the run record of each backup task file the
// task's action for program names. The records that could not be written,
// one text each naming the file.
QStringList RecordRefusedStart(const TTaskStore& store, const QString& name, const QString& program, TDateTime now,
                               const QString& reason);

// The gate as the service runs it: CheckTaskGate, then the stop timer of a
// run it lets through (PrepareRunStop). A start it refuses with a message
// (one that cannot be read, or recorded, or bounded) is recorded with it
// (RecordRefusedStart). program: the program the task's action runs.
TGateResult GateTaskStart(const TTaskStore& store, const QString& name, TDateTime now, TDateTime managerStart,
                          TCommandRunner& commands, const QString& program, QString& message);

// The gate of the program's own store at the current time.
int RunTaskGate(const QString& name);

}  // namespace corvasta
