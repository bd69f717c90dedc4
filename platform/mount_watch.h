#pragma once
// Tells when file systems are mounted or unmounted (a stick plugged in, a
// share connected): the kernel marks the process's mount table as changed,
// which a poll on it sees.
#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace corvasta {

class TMountWatch {
public:
    TMountWatch();
    ~TMountWatch();
    TMountWatch(const TMountWatch&) = delete;
    TMountWatch& operator=(const TMountWatch&) = delete;

    // False where the mount table cannot be watched.
    bool Valid() const { return fd_ >= 0; }
    // The table changed since the last call (or since the watch began);
    // waits up to TimeoutMs for a change.
    bool Changed(int TimeoutMs = 0);
    // Calls OnChange on this thread's event loop after each change.
    void Notify(std::function<void()> OnChange);

private:
    void Reread();

    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace corvasta
