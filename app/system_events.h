#pragma once
// What the program does when the system is about to sleep or to shut down:
// the automatic-backup timer rests while the system sleeps and starts again
// only after the start-up delay once it wakes; backups due at logoff hold a
// shutdown back until they have run, rather than being skipped.
#include "foundation/wake_up_hook.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

namespace corvasta {

// The daily timer of the automatic backups, as sleep and wake drive it.
class IScheduleTimer {
public:
    virtual ~IScheduleTimer() = default;
    // The timer stops: no slot is due while the system sleeps.
    virtual void StopSchedule() = 0;
    // The timer starts again after DelayMs (the resume timer).
    virtual void ResumeScheduleAfter(int DelayMs) = 0;
};

class TPowerEvents {
public:
    // StartupDelaySeconds: the program setting, read when the system wakes.
    TPowerEvents(IScheduleTimer& timer, std::function<int()> startupDelaySeconds)
        : timer_(timer), startupDelaySeconds_(std::move(startupDelaySeconds))
    {
    }

    // Start: the system is about to sleep; else it woke up.
    void PrepareForSleep(bool start);
    // Told of every sleep and wake-up after the timer (the scheduled tasks
    // that start on waking up); empty: nothing else.
    void SetSleepListener(std::function<void(bool start)> listener) { listener_ = std::move(listener); }

    // Connects PrepareForSleep to logind; null (nothing connected) without it.
    std::unique_ptr<QObject> Watch();

private:
    IScheduleTimer& timer_;
    std::function<int()> startupDelaySeconds_;
    std::function<void(bool)> listener_;
};

struct TSessionEndServices {
    // Automatic backups run at logoff (some slot has such a start mode).
    std::function<bool()> LogoffBackupsPending;
    // Runs them (the automatic pass of the logoff slots).
    std::function<void()> RunLogoffBackups;
    // Entries for the system log; empty: the program's event log.
    std::function<void(uint32_t eventId, const QStringList& strings)> ReportEvent;
    // Locks the session before they run (the LockComputer setting); empty:
    // not locked.
    std::function<void()> LockSession;
    // The wait after them before the end goes on (the ShutdownDelay
    // setting); empty: none.
    std::function<void()> WaitAfter;
};

// The end of the logon session or of the system, as the backups due at
// logoff see it. logind announces a shutdown only InhibitDelayMaxSec (5 s
// by default) ahead and then goes on whatever a "delay" lock says, and a
// logout announces nothing: so the backups start when the shutdown is
// announced (the lock gives them a head start) or when the program is told
// to end (the session's processes are sent SIGTERM or SIGHUP at logout and
// at shutdown, and systemd waits its stop time-out, 90 s by default, before
// it kills them), and once started they run to their end: a further request
// to end waits for them.
class TSessionEnd {
public:
    explicit TSessionEnd(TSessionEndServices services) : services_(std::move(services)) {}
    ~TSessionEnd();
    TSessionEnd(const TSessionEnd&) = delete;
    TSessionEnd& operator=(const TSessionEnd&) = delete;

    // While logoff backups are pending a shutdown waits for them: a "delay"
    // inhibitor lock is held, and let go when none are pending or they ran.
    // Called whenever the slots or their state change.
    void Update();

    // Start: the system is about to shut down; the pending backups run now
    // (EndOfSession). Else the shutdown was called off, and the lock is
    // taken again where needed.
    void PrepareForShutdown(bool start);

    // The session or the system ends now (word: "shutdown" or "logoff", as
    // the system log names it): the backups due at logoff run to their end,
    // once per session, with the session locked first and the wait after
    // them that the settings ask for; then the hold on the shutdown is let
    // go.
    void EndOfSession(const QString& word);

    // The backups due at logoff ran (or began to run) for this session.
    bool LogoffDone() const { return done_; }

    // Connects PrepareForShutdown to logind; null without it.
    std::unique_ptr<QObject> Watch();

    bool DelayHeld() const { return delayKey_ != 0; }

private:
    void Release();

    TSessionEndServices services_;
    quint64 delayKey_ = 0;
    bool done_ = false;
};

// The reason a held-back shutdown shows the user.
QString SessionEndReason();

}  // namespace corvasta
