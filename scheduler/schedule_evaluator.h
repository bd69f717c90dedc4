#pragma once
// When a task's triggers fire: the next run after a moment, and whether a
// run is due now. Times are local wall-clock times, as the triggers hold
// them. This is the one place that knows the calendar rules; the timer
// units only approximate them and ask it before the task really runs.
#include "scheduler/task_model.h"

namespace corvasta {

// The first start of the trigger strictly after `after`, 0 when there is
// none (a disabled trigger, a trigger without time such as logon, or one
// whose end has passed). Repetitions count as starts.
TDateTime NextTriggerRun(const TTriggerData& t, TDateTime after);
// The earliest next start over the enabled triggers of an enabled task.
TDateTime NextTaskRun(const TTaskDefinitionData& task, TDateTime after);
// The latest start of the trigger at or before `at`, 0 when there is none.
TDateTime PreviousTriggerRun(const TTriggerData& t, TDateTime at);

// Whether a timer firing at `now` stands for a real start: some trigger of
// the task has a start in (lastRun, now + slack] that is not older than
// slack plus the trigger's random delay, unless missed runs are to run late.
bool IsTaskDue(const TTaskDefinitionData& task, TDateTime now, TDateTime lastRun, uint32_t slackSeconds);
// The start IsTaskDue found (the latest one), 0 when none is due.
TDateTime DueStart(const TTaskDefinitionData& task, TDateTime now, TDateTime lastRun, uint32_t slackSeconds);

}  // namespace corvasta
