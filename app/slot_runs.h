#pragma once
// Task lists that name automatic-backup slots instead of task files: "#n"
// runs slot n (1 to 16), "#0" the slots started on request whose weekdays
// include today, "#" alone (or with no number) every slot that has a start
// mode. Each slot runs on request, one after another in slot order, with
// the step of its cycle, and its outcome is written to the settings file at
// once.
#include "app/program_settings.h"
#include "run/backup_job.h"

#include <functional>
#include <vector>

namespace corvasta {

// Runs one slot's task: Nr (slot index + 1), interaction, priority, task
// file, and the slot it runs for (its cycle step decides the backup mode).
using TSlotJobRunner = std::function<TBackupJobResult(int Nr, TInteraction InterAct, TThreadPriority Priority,
                                                      const QString& TaskPath, const TRunSlot& Slot)>;

// The slot indexes a "#" list selects, in the order they run. Today is the
// ISO weekday (1 Monday ... 7 Sunday).
std::vector<int> SelectedSlots(const QString& taskList, const std::vector<TAutoTask>& autoTasks, int today);

// Runs the selected slots of the program's state. Returns brError when a
// run failed, else the result of the last run; ends after a run that
// cancelled all. Ran is set to the number of slots run.
TBuResult RunSlotsOnRequest(const QString& taskList, TInteraction interAct, const TSlotJobRunner& run, int& ran);

}  // namespace corvasta
