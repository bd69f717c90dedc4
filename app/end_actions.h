#pragma once
// The end of a batch start: the end action the command line asks for or a
// run chose (shut down, restart, power off, log off, standby, hibernate),
// whether the errors of the runs suppress it (erractions:), the wait before
// it that the user can still stop, and logind carrying it out.
//
// Without logind the action is written to the log as not available; the
// exit code of the runs stands either way.
#include "app/command_line.h"
#include "foundation/program_vocabulary.h"
#include "foundation/system_services.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>

namespace corvasta {

// Carries the requests out: logind, or a stand-in in tests.
class TPowerService {
public:
    virtual ~TPowerService() = default;
    virtual TSessionReply Request(TSessionRequest request, QString& error) = 0;
    // Interactive sessions running programs besides this one; -1 when that
    // cannot be known.
    virtual int ActiveSessionCount() = 0;
};

// logind on the system bus.
TPowerService& SystemPowerService();

// The seconds before an end action, in which the user can still stop it:
// a window shows them with a cancel button, a start without one on
// standard output, where SIGINT or SIGTERM stop it.
class TEndActionCountdown {
public:
    // sleep waits the given milliseconds; empty: the thread sleeps.
    explicit TEndActionCountdown(int seconds, std::function<void(int ms)> sleep = {});

    // Counts down; tick gets the seconds left, first all of them, then after
    // each second. True when the time ran out, false when it was stopped.
    bool Run(const std::function<void(int remaining)>& tick = {});
    // From any thread.
    void Stop() { stopped_ = true; }
    bool Stopped() const { return stopped_; }

private:
    int seconds_;
    std::function<void(int ms)> sleep_;
    std::atomic<bool> stopped_{false};
};

// How the end of a batch start reports. Empty hooks do nothing.
struct TEndActionHooks {
    // A line for the log of the runs.
    std::function<void(const QString& line)> Log;
    // An error box (without a display: standard error); shown only in the
    // interaction modes that show error boxes.
    std::function<void(const QString& text)> ShowError;
    // Standard error of a start without windows, told in every interaction
    // mode instead of the error box; empty: none.
    std::function<void(const QString& text)> Console;
    // An entry of the system log.
    std::function<void(uint32_t eventId, const QStringList& strings)> ReportEvent;
    // The wait before the action (what: the action's text). True when it ran
    // out, false when the user stopped it. Empty: the action follows at
    // once (a window's end-of-run display has counted down already).
    std::function<bool(const QString& what)> Countdown;
};

// The end action of the runs: 1 shut down, 2 log off, 3 standby,
// 4 hibernate, 0 none.
int ActionCode(TDownMode logOffMode, TSuspendMode suspendMode, bool allowAction);

// The text of an end action ("Power off"), for the log and the countdown.
QString EndActionName(TDownMode logOffMode, TSuspendMode suspendMode);

class TEndActions {
public:
    TEndActions(const TCommandLineOptions& options, TPowerService& power, TEndActionHooks hooks);

    // Before the runs of a task list: a "#" list and the modes a run's
    // action code cannot express (restart, hybrid) leave the end action to
    // the end of the program.
    void BeginTaskList(const QString& cmdTasks);
    bool AllowAction() const { return allowAction_; }
    // The action the runs preselect in their end-of-run display.
    int ActionCode() const { return corvasta::ActionCode(logOffMode_, suspendMode_, allowAction_); }

    // After the runs, with the action they chose: unless the erractions:
    // mask suppresses it for the exit status, a shutdown or log-off is kept
    // for the end of the program and a suspend happens at once.
    void ApplyEndAction(TBuResult action, int exitStatus);

    // The end of the program: the shutdown or log-off still pending (and
    // the suspend of a start whose runs could not choose an action). A
    // power-off "when idle" waits for nobody: it is left out while another
    // session runs programs or the sessions cannot be read.
    void EndProgram(int exitStatus);

    // The lock of the workstation asked for with end:lockdown.
    void LockSession();

    TDownMode LogOffMode() const { return logOffMode_; }
    TSuspendMode SuspendMode() const { return suspendMode_; }
    bool DownTask() const { return downTask_; }

private:
    void ShutdownSystem();
    void SuspendSystem();
    // Asks for the request after the countdown; reports a failure.
    void Carry(TSessionRequest request, const QString& name, const char* errorText, uint32_t eventId);
    void Log(const QString& line) const;

    TPowerService& power_;
    TEndActionHooks hooks_;
    TInteraction interaction_;
    uint32_t noActionOnError_;
    TDownMode logOffMode_;
    TSuspendMode suspendMode_;
    bool downTask_;
    bool allowAction_;
    // What a run's "shut down" stands for: the command line's power-off
    // or idle-off when it asked for one.
    TDownMode shutdownMode_;
    bool applied_ = false;
};

}  // namespace corvasta
