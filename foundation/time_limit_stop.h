#pragma once
// Why this program's runs were cancelled: by the person (a cancel, Ctrl+C,
// a stop of its service), or by the time limit of the scheduled task that
// started it. The service manager ends a run at its time limit with the
// same SIGTERM as a person's stop; the timer of that limit first leaves a
// mark in the file the task's service names (TimeLimitMarkVariable), so
// that the program can tell the two apart when the signal comes.
#include <QString>

namespace corvasta {

// The environment variable of a scheduled task's service that names the
// mark of its time limit.
inline constexpr char TimeLimitMarkVariable[] = "CORVASTA_TIME_LIMIT_MARK";

// The mark of the time limit of the task whose stop unit is named
// stopUnit, in the runtime folder of the service manager (runtimeDir; as
// the manager's "%t" names it in a unit file).
QString TimeLimitMarkPath(const QString& runtimeDir, const QString& stopUnit);

// Called as a stop signal is taken: when the mark this program's service
// names is there, the signal came from the time limit, and from then on
// the program's cancels are told as that. True then.
bool TakeTimeLimitMark();
// Whether the runs of this program were stopped at their time limit.
bool StoppedAtTimeLimit();

// What a cancelled run is said to have ended with: "Canceled by user", or
// the time limit that stopped it.
QString CanceledText();

}  // namespace corvasta
