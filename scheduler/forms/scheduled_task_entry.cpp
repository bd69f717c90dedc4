/*
 * Opens the scheduling wizard on one task service that is created on first use and kept for the
 * rest of the program; a failed attempt is not kept, and its reason goes to the wizard instead.
 */
#include "scheduler/forms/scheduled_task_entry.h"

#include "scheduler/forms/task_schedule_dialog.h"
#include "scheduler/scheduled_tasks.h"
#include "scheduler/systemd_runner.h"

namespace corvasta {

TTaskService* ProgramTaskScheduler(QString& reason)
{
    static std::unique_ptr<TTaskService> scheduler;
    reason.clear();
    if (scheduler) return scheduler.get();
    const std::shared_ptr<TTaskServiceContext> ctx = DefaultTaskServiceContext();
    const uint32_t code = InitTaskService(scheduler, ctx);
    if (code != 0 || !scheduler) {
        // A service left behind with an error code must go, or the next call would return it from
        // the cache as working.
        scheduler.reset();
        reason = GetTaskSchedulerErrorText(code);
        // The service manager's own words say what to do about it.
        const QString detail = ctx->Runner ? ctx->Runner->LastMessage() : QString();
        if (!detail.isEmpty() && !reason.contains(detail)) reason += QLatin1Char('\n') + detail;
        return nullptr;
    }
    return scheduler.get();
}

int ScheduleTaskFile(QWidget* parent, int index, TQxAction kind, const QString& folder, const QString& taskFile)
{
    TTaskScheduleDialog dialog(parent);
    QString reason;
    if (TTaskService* s = ProgramTaskScheduler(reason)) dialog.InitTaskScheduler(s);
    else dialog.SetNotAvailable(reason);
    return dialog.Execute(index, 0, kind, folder, taskFile, QString());
}

}  // namespace corvasta
