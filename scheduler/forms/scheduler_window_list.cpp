#include "scheduler/forms/scheduler_window_list.h"

#include "scheduler/forms/select_sched_task_dialog.h"
#include "scheduler/forms/task_schedule_dialog.h"

namespace corvasta {

TWindowList SchedulerWindows()
{
    return {
        {QStringLiteral("TaskScheduleDialog"),
         [](QWidget* parent) -> QWidget* { return new TTaskScheduleDialog(parent); }},
        {QStringLiteral("SelectSchedTaskDialog"),
         [](QWidget* parent) -> QWidget* { return new TSelectSchedTaskDialog(parent); }},
    };
}

}  // namespace corvasta
