#include "app/daily_timer.h"

namespace corvasta {

TDailyTimer::TDailyTimer(TAutoBackups& engine, std::function<void(int ran)> afterTick)
    : engine_(engine), afterTick_(std::move(afterTick))
{
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    resume_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    QObject::connect(&resume_, &QTimer::timeout, [this] {
        Start();
        if (afterResume_) afterResume_();
    });
}

void TDailyTimer::Start()
{
    resting_ = false;
    timer_.start(engine_.NextTickMs());
}

void TDailyTimer::StopSchedule()
{
    resting_ = true;
    timer_.stop();
    resume_.stop();
}

void TDailyTimer::ResumeScheduleAfter(int delayMs)
{
    resting_ = true;
    timer_.stop();
    resume_.start(std::max(0, delayMs));
}

void TDailyTimer::Tick()
{
    // Stopped while the slots run, so that no look starts a run inside one.
    timer_.stop();
    const int ran = engine_.TimerTick();
    if (afterTick_) afterTick_(ran);
    // The system went to sleep meanwhile: the wake starts it again.
    if (!resting_) Start();
}

}  // namespace corvasta
