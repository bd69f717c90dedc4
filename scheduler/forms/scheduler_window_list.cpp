/*
 * Builds a list that pairs dialog names with functions that create the dialogs, so no window
 * exists until its function is called, and the new one belongs to the parent passed in or, with a
 * null parent, to the caller, who must then delete it.
 */
#include "scheduler/forms/scheduler_window_list.h"

#include "scheduler/forms/advanced_schedule_dialog.h"
#include "scheduler/forms/error_action_dialog.h"
#include "scheduler/forms/select_sched_task_dialog.h"
#include "scheduler/forms/shortcut_dialog.h"
#include "scheduler/forms/task_schedule_dialog.h"

namespace corvasta {

TWindowList SchedulerWindows()
{
    return {
        {QStringLiteral("TaskScheduleDialog"),
         [](QWidget* parent) -> QWidget* { return new TTaskScheduleDialog(parent); }},
        {QStringLiteral("SelectSchedTaskDialog"),
         [](QWidget* parent) -> QWidget* { return new TSelectSchedTaskDialog(parent); }},
        {QStringLiteral("AdvancedScheduleDialog"),
         [](QWidget* parent) -> QWidget* { return new TAdvancedScheduleDialog(parent); }},
        {QStringLiteral("ErrorActionDialog"),
         [](QWidget* parent) -> QWidget* { return new TErrorActionDialog(parent); }},
        {QStringLiteral("ShortcutDialog"), [](QWidget* parent) -> QWidget* { return new TShortcutDialog(parent); }},
    };
}

}  // namespace corvasta
