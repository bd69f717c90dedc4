#pragma once
// The end of the session as a logon start that stays holds it: SIGTERM and
// SIGHUP, taken on the signal thread, are handed to the program's thread,
// where the stay runs the backups due at logoff first. Only a stay still
// going acts on them: an end handed over while the stay ends is dropped
// with it, and the stay's action, which refers to what the stay holds, is
// forgotten when it ends.
#include <QObject>

#include <functional>
#include <memory>
#include <mutex>

namespace corvasta {

class THeldSessionEnd {
public:
    THeldSessionEnd() = default;
    ~THeldSessionEnd();
    THeldSessionEnd(const THeldSessionEnd&) = delete;
    THeldSessionEnd& operator=(const THeldSessionEnd&) = delete;

    // On the program's thread: a stay begins; action runs there for each
    // end taken while it holds.
    void Begin(std::function<void()> action);
    // On the program's thread: whether the stay holds the end now.
    void Hold(bool hold);
    // On any thread: true when the end went to the stay's action; false
    // when nothing holds it (the end goes on).
    bool Take();
    // On the program's thread: the stay is over; nothing it was handed
    // acts afterwards.
    void End();

private:
    std::mutex mutex_;
    // Receives the ends handed over; gone with the stay, and with it what
    // is still on its way.
    std::unique_ptr<QObject> stay_;
    std::function<void()> action_;
    bool holding_ = false;
};

}  // namespace corvasta
