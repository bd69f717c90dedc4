#pragma once
// The scheduled tasks that start when the computer wakes up. The service
// manager has no such trigger, so the program that stays running (in the
// notification area or as the automatic instance) serves them on logind's
// resume signal: each registered task with an active wake-up trigger is
// started through the task service after its trigger's delay, once per
// wake-up, and never beside a run of the same task that is still going.
#include "foundation/time_types.h"
#include "scheduler/task_service.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

namespace corvasta {

// Whether the trigger is the wake-up cycle's event trigger.
bool IsWakeUpTrigger(const TTriggerData& t);

struct TWakeUpStart {
    QString Name;
    uint32_t DelaySeconds = 0;
};

// The tasks of the store that a wake-up at now starts: the task enabled,
// and an enabled wake-up trigger whose activation has come and whose end
// has not (the shortest delay where several match). In the order they
// start: by delay, then by name. A task that cannot be read is named in
// problems.
QList<TWakeUpStart> WakeUpStarts(const TTaskStore& store, TDateTime now, QStringList& problems);

struct TWakeUpServices {
    std::shared_ptr<TTaskServiceContext> Service;
    // Tells the user what a wake-up started or why it could not; required.
    std::function<void(const QString& text)> Note;
    // Whether this program serves the wake-ups (a second one that runs
    // beside it must not start the tasks again); empty: it does.
    std::function<bool()> Serves;
};

class TWakeUpTasks {
public:
    explicit TWakeUpTasks(TWakeUpServices services);
    TWakeUpTasks(const TWakeUpTasks&) = delete;
    TWakeUpTasks& operator=(const TWakeUpTasks&) = delete;

    // Start: the system is about to sleep, and starts still waiting for
    // their delay are dropped (the next wake-up brings its own). Else it
    // woke up: the tasks due are queued after their delays.
    void PrepareForSleep(bool start);

    // Names of the tasks still waiting for their delay, in start order.
    QStringList Waiting() const;

private:
    void StartDue();
    void StartOne(const QString& name);

    struct TQueued {
        QString Name;
        std::chrono::steady_clock::time_point At;
    };

    TWakeUpServices services_;
    QList<TQueued> queue_;
    QTimer timer_;
    bool awake_ = false;  // a wake-up was served and no sleep came since
};

// Installs, for the program that stays running, the service of the user's
// own scheduled tasks on waking up. One program serves them at a time: the
// first that sees a wake-up keeps the lock until it ends.
void InstallWakeUpTasks();

}  // namespace corvasta
