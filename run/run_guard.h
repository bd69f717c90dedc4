#pragma once
// One run of a task at a time, whoever starts it: a timer, a person, a
// scheduled task or a second logon start. Two runs of one task side by side
// would fight over the same destination files and both fail. The guard is a
// lock in the user's private runtime folder, never in the destination (which
// may be read-only, unmounted or shared by other users), and the kernel
// drops it with its holder, so a run that was killed never blocks the next.
#include <QString>

namespace corvasta {

// The exit code of a start whose task (or whose automatic backups) another
// start is running: nothing was run, and nothing failed.
inline constexpr int ExitAlreadyRunning = 7;

// The exit code of a start refused because no lock against a second start
// could be taken: nothing was run. Apart from a missing task file, so that a
// script can tell a task to fix from a session to fix.
inline constexpr int ExitNotGuarded = 8;

class TRunGuard {
public:
    enum TState {
        rgHeld,         // this run holds it
        rgBusy,         // another run holds it
        rgUnavailable,  // no private folder or no lock there (Error says why): the run is refused
    };

    // Takes the lock of the given name without waiting.
    explicit TRunGuard(const QString& name);
    ~TRunGuard();
    TRunGuard(const TRunGuard&) = delete;
    TRunGuard& operator=(const TRunGuard&) = delete;

    TState State() const { return state_; }
    QString Error() const { return error_; }

private:
    QString path_;
    int fd_ = -1;
    TState state_ = rgUnavailable;
    QString error_;
};

// The guard's name for a task file: by its canonical path, so that every
// name of one file (relative, through a link) meets the same guard.
QString TaskGuardName(const QString& taskFile);

// "The task ... is already running, or the window of its last run still
// waits to be closed".
QString TaskAlreadyRunningText(const QString& taskFile);

// Why a run that cannot be guarded is refused: unguarded, a second start
// would run beside it over the same files.
QString RunNotGuardedText(const QString& error);

}  // namespace corvasta
