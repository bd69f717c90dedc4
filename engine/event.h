#pragma once
// A manual-reset event: the pause switch between an owner and its worker.
// Set means "run"; a reset event holds every waiter until it is set again.
#include <condition_variable>
#include <mutex>

namespace corvasta {

class TEvent {
public:
    explicit TEvent(bool initiallySet = true) : set_(initiallySet) {}
    TEvent(const TEvent&) = delete;
    TEvent& operator=(const TEvent&) = delete;

    void SetEvent()
    {
        {
            std::lock_guard lock(mutex_);
            set_ = true;
        }
        changed_.notify_all();
    }

    void ResetEvent()
    {
        std::lock_guard lock(mutex_);
        set_ = false;
    }

    bool IsSet() const
    {
        std::lock_guard lock(mutex_);
        return set_;
    }

    // Waits without time limit until the event is set.
    void WaitFor() const
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return set_; });
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool set_;
};

}  // namespace corvasta
