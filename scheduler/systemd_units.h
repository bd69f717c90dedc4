#pragma once
// How a registered task is projected onto the user's service manager: a
// .service that starts this program with the task's arguments, behind a
// gate that asks the program's own schedule evaluator, and a .timer that
// fires at least whenever a trigger does.
#include "scheduler/task_model.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace corvasta {

// "corvasta-task-" and the name escaped as the service manager's unit
// names need it; a name too long for a unit file's name (255 bytes with
// ".service") keeps the beginning that fits and a hash of the whole name.
QString TaskUnitBaseName(const QString& taskName);

// The units that stop a run of the task at its time limit: a timer of the
// service manager made for the run ("corvasta-stop-" and a hash of the
// task's unit name, so that it always fits), without suffix.
QString TaskStopUnitName(const QString& taskName);
// The programs the timer's service runs: touch (leaves the mark) and
// systemctl (stops the task's service).
struct TStopPrograms {
    QString Touch;
    QString Systemctl;
};
// The systemd-run arguments that make that timer: after seconds it starts a
// service that first leaves the time limit's mark (markPath; none when
// empty), then has the manager stop the task's service as a user's stop
// would (SIGTERM, which cancels a backup cleanly). The program sees the
// mark as the signal comes and tells the run as stopped at its limit.
QStringList StopTimerArguments(const QString& taskName, uint32_t seconds, const TStopPrograms& programs,
                               const QString& markPath);

// The OnCalendar expressions of one trigger; empty for kinds without a
// calendar. They may fire more often than the trigger (every N days, the
// boundaries, long repetitions); the gate decides.
QStringList OnCalendarExpressions(const TTriggerData& t);

// The action's argument text split into arguments the way the program's
// own command lines are read.
QStringList SplitActionArguments(const QString& arguments);
// One argument written for an Exec line of a unit file.
QString EscapeExecArgument(const QString& arg);

// The unit's text with each argument of its Exec lines and its working
// folder replaced by what rename makes of it (unchanged where it gives an
// empty text); the unit's text as it is when nothing changes.
QString UnitWithPathsRenamed(const QString& unit, const std::function<QString(const QString&)>& rename);

struct TUnitFiles {
    QString Service;
    QString Timer;       // empty when no trigger can be served by a timer
    QStringList Notes;   // what the projection cannot do for this task
};

// gateProgram: the program that answers the gate (this program).
TUnitFiles MakeTaskUnits(const QString& taskName, const TTaskDefinitionData& task, const QString& gateProgram);

}  // namespace corvasta
