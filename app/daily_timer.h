#pragma once
// The daily timer of a program that waits for its "daily at" slots: it
// looks at the slots when the next one's time comes, at least every ten
// seconds, and rests while the system sleeps.
#include "app/auto_backups.h"
#include "app/system_events.h"

#include <QTimer>

#include <functional>

namespace corvasta {

class TDailyTimer : public IScheduleTimer {
public:
    // AfterTick: called after each look with the number of slots that ran.
    TDailyTimer(TAutoBackups& engine, std::function<void(int ran)> afterTick = {});

    void SetAfterTick(std::function<void(int ran)> afterTick) { afterTick_ = std::move(afterTick); }
    // Called when the timer starts again after a wake-up.
    void SetAfterResume(std::function<void()> afterResume) { afterResume_ = std::move(afterResume); }

    void Start();
    void StopSchedule() override;
    void ResumeScheduleAfter(int delayMs) override;
    bool Active() const { return timer_.isActive(); }

private:
    void Tick();

    TAutoBackups& engine_;
    std::function<void(int ran)> afterTick_;
    std::function<void()> afterResume_;
    QTimer timer_;
    QTimer resume_;
    bool resting_ = false;
};

}  // namespace corvasta
