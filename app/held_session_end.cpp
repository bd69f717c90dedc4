#include "app/held_session_end.h"

namespace corvasta {

THeldSessionEnd::~THeldSessionEnd()
{
    End();
}

void THeldSessionEnd::Begin(std::function<void()> action)
{
    End();
    const std::lock_guard<std::mutex> lock(mutex_);
    action_ = std::move(action);
    stay_ = std::make_unique<QObject>();
}

void THeldSessionEnd::Hold(bool hold)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    holding_ = hold && stay_;
}

bool THeldSessionEnd::Take()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!holding_ || !stay_) return false;
    // Queued on the stay's receiver: when the stay ends before the program's
    // thread gets to it, the receiver takes it along.
    QMetaObject::invokeMethod(
        stay_.get(),
        [this] {
            // A copy: the action may end the stay, and with it itself.
            const std::function<void()> action = action_;
            if (action) action();
        },
        Qt::QueuedConnection);
    return true;
}

void THeldSessionEnd::End()
{
    std::unique_ptr<QObject> stay;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        holding_ = false;
        stay = std::move(stay_);
        action_ = {};
    }
}

}  // namespace corvasta
