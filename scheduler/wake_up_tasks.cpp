/*
 * Finds the scheduled tasks whose event trigger stands for waking up and starts them once their
 * delays are over. Control comes in through PrepareForSleep: a sleep empties the queue, a wake-up
 * fills it from WakeUpStarts in order of due time. StartDue works off the front of the queue and
 * arms one timer for the next entry. StartOne judges each task again by the same TaskWakeUpDelay
 * that chose it. InstallWakeUpTasks ties this to the task service and to a lock file.
 */
#include "scheduler/wake_up_tasks.h"

#include "foundation/date_format.h"
#include "foundation/safe_format.h"
#include "foundation/wake_up_hook.h"
#include "platform/translation.h"
#include "run/run_guard.h"
#include "scheduler/systemd_runner.h"

#include <algorithm>

namespace corvasta {

namespace {

// The trigger's delay when it serves a wake-up at now; -1 when it does not.
int64_t WakeUpDelay(const TTriggerData& t, TDateTime now)
{
    if (!t.Enabled || !IsWakeUpTrigger(t)) return -1;
    // "Activate:" names the first moment the trigger counts; the end date
    // of the advanced settings the last.
    if (t.StartTime >= 1.0 && now < t.StartTime) return -1;
    // Both limits are inclusive, so a wake-up exactly at EndTime still counts; a date below 1.0
    // sets no limit on its side.
    if (t.EndTime >= 1.0 && now > t.EndTime) return -1;
    return t.Delay;
}

int64_t TaskWakeUpDelay(const TTaskDefinitionData& task, TDateTime now)
{
    if (!task.Settings.Enabled) return -1;
    // -1 stands for "no trigger serves yet", so the first match replaces it whatever its size:
    // results of 30, -1 and 10 give 10.
    int64_t delay = -1;
    for (const TTriggerData& t : task.Triggers) {
        const int64_t d = WakeUpDelay(t, now);
        if (d >= 0 && (delay < 0 || d < delay)) delay = d;
    }
    return delay;
}

}  // namespace

bool IsWakeUpTrigger(const TTriggerData& t)
{
    return t.Type == ttEvent && t.Subscription.compare(QString::fromLatin1(WakeUpQuery), Qt::CaseInsensitive) == 0;
}

QList<TWakeUpStart> WakeUpStarts(const TTaskStore& store, TDateTime now, QStringList& problems)
{
    QList<TWakeUpStart> starts;
    for (const QString& name : store.Names()) {
        TTaskDefinitionData task;
        QString error;
        // An unreadable task costs only itself: it goes into problems and the tasks after it are
        // still looked at.
        if (!store.Read(name, task, error)) {
            problems << SafeFormat(Tr("Scheduled task \"%s\" cannot be read: %s"), name, error);
            continue;
        }
        const int64_t delay = TaskWakeUpDelay(task, now);
        // A delay of 0 is a valid start, at once; only negative values mean no start, so the cast
        // never sees one.
        if (delay >= 0) starts << TWakeUpStart{name, static_cast<uint32_t>(delay)};
    }
    // Names come sorted; a stable sort keeps that order among equal delays.
    std::stable_sort(starts.begin(), starts.end(),
                     [](const TWakeUpStart& a, const TWakeUpStart& b) { return a.DelaySeconds < b.DelaySeconds; });
    return starts;
}

TWakeUpTasks::TWakeUpTasks(TWakeUpServices services) : services_(std::move(services))
{
    timer_.setSingleShot(true);
    // The lambda holds this, but the connection ends with timer_, a member, so it cannot fire
    // after the object is gone.
    QObject::connect(&timer_, &QTimer::timeout, [this] { StartDue(); });
}

QStringList TWakeUpTasks::Waiting() const
{
    QStringList names;
    for (const TQueued& q : queue_) names << q.Name;
    return names;
}

void TWakeUpTasks::PrepareForSleep(bool start)
{
    if (start) {
        queue_.clear();
        timer_.stop();
        awake_ = false;
        return;
    }
    // One run per wake-up: a second resume signal without a sleep between
    // is the same wake-up.
    if (awake_) return;
    // Set before the checks below, so a wake-up that this program does not serve is used up too,
    // and a repeated resume signal does not ask Serves again.
    awake_ = true;
    if (services_.Serves && !services_.Serves()) return;
    const std::shared_ptr<TTaskServiceContext>& service = services_.Service;
    if (!service || !service->Store || !service->Runner) return;
    QStringList problems;
    const QList<TWakeUpStart> starts =
        WakeUpStarts(*service->Store, service->Clock ? service->Clock() : Now(), problems);
    for (const QString& p : problems) services_.Note(p);
    // All due times count from this one moment on the steady clock, which a change of the system
    // time does not move. As starts is sorted by delay, queue_ is sorted by At, and StartDue
    // relies on that: it looks at the front entry only.
    const auto now = std::chrono::steady_clock::now();
    queue_.clear();
    for (const TWakeUpStart& s : starts) queue_ << TQueued{s.Name, now + std::chrono::seconds(s.DelaySeconds)};
    StartDue();
}

void TWakeUpTasks::StartDue()
{
    while (!queue_.isEmpty() && queue_.front().At <= std::chrono::steady_clock::now()) {
        // Taken out before the start, so Waiting no longer names it while StartOne runs.
        const QString name = queue_.takeFirst().Name;
        StartOne(name);
    }
    if (queue_.isEmpty()) return;
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(queue_.front().At -
                                                                            std::chrono::steady_clock::now());
    // An entry may come due between the loop and this line, hence the floor of 0. Should the timer
    // fire a little early, StartDue starts nothing and arms it again for the rest.
    timer_.start(std::max<int64_t>(0, wait.count()));
}

void TWakeUpTasks::StartOne(const QString& name)
{
    // No null checks here: the queue is filled only after PrepareForSleep found the service, its
    // Store and its Runner present.
    TTaskServiceContext& service = *services_.Service;
    // Changed or deleted while its delay ran: what is registered now counts.
    TTaskDefinitionData task;
    QString error;
    if (!service.Store->Exists(name) || !service.Store->Read(name, task, error) ||
        TaskWakeUpDelay(task, service.Clock ? service.Clock() : Now()) < 0)
        return;
    const TRunnerState state = service.Runner->State(name);
    // Only a run known to be going holds the start back; an unknown state does not.
    if (state.Known && state.Running) {
        services_.Note(SafeFormat(Tr("Scheduled task \"%s\" is still running: it is not started again on waking up"),
                                  name));
        return;
    }
    // Run gives 0 for success; with any other code the runner's message is shown, or, when that is
    // empty, the code itself, 5 as 0x00000005.
    if (const uint32_t code = service.Runner->Run(name)) {
        QString message = service.Runner->LastMessage();
        if (message.isEmpty()) message = QString::asprintf("0x%08X", code);
        services_.Note(SafeFormat(Tr("Scheduled task \"%s\" could not be started on waking up: %s"), name, message));
        return;
    }
    services_.Note(SafeFormat(Tr("Scheduled task \"%s\" started on waking up"), name));
}

void InstallWakeUpTasks()
{
    TWakeUpTaskService service;
    service.Serve = [](std::function<void(const QString&)> note) -> TSleepListener {
        // Shared because a std::function must be copyable and a unique_ptr is not. The guard lives
        // as long as the Serves function does, and with it a lock once held. A busy guard is
        // replaced by a new attempt at the next wake-up, so this program can take over.
        auto guard = std::make_shared<std::unique_ptr<TRunGuard>>();
        TWakeUpServices services;
        services.Service = DefaultTaskServiceContext();
        services.Note = note;
        services.Serves = [guard, note] {
            if (*guard && (*guard)->State() != TRunGuard::rgBusy) return true;
            *guard = std::make_unique<TRunGuard>(QStringLiteral("wakeup.lock"));
            if ((*guard)->State() == TRunGuard::rgUnavailable) {
                // Unguarded, two programs would start each task twice.
                note(RunNotGuardedText((*guard)->Error()));
                return false;
            }
            return (*guard)->State() == TRunGuard::rgHeld;
        };
        auto tasks = std::make_shared<TWakeUpTasks>(std::move(services));
        return [tasks](bool start) { tasks->PrepareForSleep(start); };
    };
    service.Registered = [] {
        // Judged by the rules of a wake-up at this very moment, so a trigger whose start date lies
        // ahead does not count yet; the problems are dropped here.
        QStringList problems;
        return !WakeUpStarts(TTaskStore(TTaskStore::DefaultFolder()), Now(), problems).isEmpty();
    };
    InstallWakeUpTaskService(std::move(service));
}

}  // namespace corvasta
