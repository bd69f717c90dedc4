#pragma once
// One run of a task at a time, whoever starts it: a timer, a person, a
// scheduled task or a second logon start. Two runs of one task side by side
// would fight over the same destination files and both fail. The guard is a
// lock in the user's private runtime folder, never in the destination (which
// may be read-only, unmounted or shared by other users), and the kernel
// drops it with its holder, so a run that was killed never blocks the next.
#include <QString>
#include <QStringList>

#include <vector>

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
    enum TReach {
        grSession,  // the starts of one session (one runtime folder) meet
        grAccount,  // every start of the user meets, from whichever session or home
    };

    // Takes the lock of the given name without waiting. A task is one for
    // the whole account: a timer's start and a person's may come from two
    // sessions with two runtime folders, and would fight over one
    // destination all the same. Where the account's lock folder cannot be
    // made although the account has a home, the guard is unavailable.
    explicit TRunGuard(const QString& name, TReach reach = grSession);
    // Takes the locks of all the names, or none: busy when any is held.
    explicit TRunGuard(const QStringList& names, TReach reach = grSession);
    ~TRunGuard();
    TRunGuard(const TRunGuard&) = delete;
    TRunGuard& operator=(const TRunGuard&) = delete;

    TState State() const { return state_; }
    QString Error() const { return error_; }
    // Who holds a busy guard, as far as its holder told: " (process 123,
    // runtime folder ..., home ...)", or empty.
    QString Holder() const { return holder_; }
    // Whether the holder of a busy guard said that its run has ended and
    // only its window, waiting to be closed, keeps the task.
    bool HolderEnded() const { return holderEnded_; }

private:
    struct TLock {
        QString Path;
        int Fd = -1;
    };
    TState Take(const QString& folder, const QString& name);
    TState TakeAll(const QString& folder, const QStringList& names);
    void ReleaseAll();

    std::vector<TLock> locks_;
    TState state_ = rgUnavailable;
    QString error_;
    QString holder_;
    bool holderEnded_ = false;

    friend void MarkTaskRunEnded(const QString& name, bool ended);
};

// Tells whoever finds the guards of the given name held by this process
// that their run has ended (or goes on again): a run's window that waits to
// be closed still holds its task, since the task's record is written then,
// and a second start is to hear that rather than that the task is running.
void MarkTaskRunEnded(const QString& name, bool ended);
void MarkTaskRunEnded(const QStringList& names, bool ended);

// The guard's names for a task file: one by its canonical path, so that
// every name of one file (relative, through a symbolic link) meets the same
// guard, and one by the file itself (device and inode), so that its hard
// links do too. Both are taken: a task saved anew (a new file under the
// same name) still meets a run of the one it replaced.
QStringList TaskGuardNames(const QString& taskFile);

// "The task ... is already running, or the window of its last run still
// waits to be closed", with who runs it when that is known; for a holder
// whose run has ended (ended), that its window waits to be closed.
QString TaskAlreadyRunningText(const QString& taskFile, const QString& holder = QString(), bool ended = false);

// Why a run that cannot be guarded is refused: unguarded, a second start
// would run beside it over the same files.
QString RunNotGuardedText(const QString& error);

}  // namespace corvasta
