#pragma once
// What the program does when the system is about to sleep or to shut down:
// the automatic-backup timer rests while the system sleeps and starts again
// only after the start-up delay once it wakes; backups due at logoff hold a
// shutdown back until they have run, rather than being skipped.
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

    // Connects PrepareForSleep to logind; null (nothing connected) without it.
    std::unique_ptr<QObject> Watch();

private:
    IScheduleTimer& timer_;
    std::function<int()> startupDelaySeconds_;
};

struct TSessionEndServices {
    // Automatic backups are due at logoff and have not run yet.
    std::function<bool()> LogoffBackupsPending;
    // Runs them (the automatic pass of the logoff slots).
    std::function<void()> RunLogoffBackups;
    // Entries for the system log; empty: the program's event log.
    std::function<void(uint32_t eventId, const QStringList& strings)> ReportEvent;
};

class TSessionEnd {
public:
    explicit TSessionEnd(TSessionEndServices services) : services_(std::move(services)) {}
    ~TSessionEnd();
    TSessionEnd(const TSessionEnd&) = delete;
    TSessionEnd& operator=(const TSessionEnd&) = delete;

    // While logoff backups are pending a shutdown waits for them: a "delay"
    // inhibitor lock is held, and let go when none are pending. Called
    // whenever the slots or their state change.
    void Update();

    // Start: the system is about to shut down; the pending backups run now,
    // and then the lock is let go so that the shutdown goes on. Else the
    // shutdown was called off, and the lock is taken again where needed.
    void PrepareForShutdown(bool start);

    // Connects PrepareForShutdown to logind; null without it.
    std::unique_ptr<QObject> Watch();

    bool DelayHeld() const { return delayKey_ != 0; }

private:
    void Release();

    TSessionEndServices services_;
    quint64 delayKey_ = 0;
};

// The reason a held-back shutdown shows the user.
QString SessionEndReason();

}  // namespace corvasta
