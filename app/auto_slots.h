#pragma once
// What the program tells and asks of its sixteen automatic-backup autoTasks
// without running them: which flags they set for the program, which slot
// runs a task, the texts of their next runs, and the rules the slot page
// applies when the user sets a slot's start.
#include "app/program_settings.h"
#include "task/auto_start_modes.h"
#include "task/backup_wizard.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace corvasta {

// A slot with this start keeps the program waiting for it (daily at a
// time, at logoff, first logoff); runs at logoff.
bool StartKeepsWaiting(TAutoStart mode);
bool StartRunsAtLogoff(TAutoStart mode);

// AutoActive: some used slot has a start mode; WaitActive: some used slot
// makes the program wait (daily at a time, at logoff, first logoff);
// LogOffActive: some used slot runs at logoff.
void UpdateAutoFlags(TMainWindowState& state);

// A used slot with a start mode runs Task (names compared case-insensitively)
// in an alternating cycle.
bool CheckSchedule(const std::vector<TAutoTask>& autoTasks, const QString& task);
// The first slot from FromIndex on that runs the task file APath; -1 when
// none (and for an empty APath).
int AutoTaskIndexOf(const std::vector<TAutoTask>& autoTasks, const QString& aPath, int fromIndex = 0);
// The slots that hold a task as a shortcut may start them instead: for
// each, its number from 1, ": " and its task name in double quotes; joined
// by commas.
QString AutoTaskSlotsText(const std::vector<TAutoTask>& autoTasks);
// The first slot without a task; -1 when all sixteen are used.
int GetFreeAutoTask(const std::vector<TAutoTask>& autoTasks);
// A new schedule for a task file, as the task editor's time schedule makes
// it: the first free slot takes the file and its name, with no start yet
// (set on the slot's page); its index, -1 when all sixteen are used or the
// name is empty.
int AddScheduleSlot(std::vector<TAutoTask>& autoTasks, const QString& taskFile);

// The text of the slot's next run seen at Now ("Today at 03:00", "Next
// Monday at 03:00" ...); empty for an index out of range or a free slot.
QString GetSchedule(const std::vector<TAutoTask>& autoTasks, int index, TDateTime now);
// Two lines per used slot (its number and task, then its next run), joined
// by CR LF; "No automatic backups configured" when no slot is used.
QString GetSchedulesAsText(const std::vector<TAutoTask>& autoTasks, TDateTime now);

// " (D7-I)": the slot's cycle in short (steps daily, daily on weekdays or
// weekly, the number of steps, the kind of backup between the full ones);
// empty without a cycle.
QString CycleMark(const TSchedule& schedule);

// The list of the used autoTasks for the clipboard: the title (Title) and its
// rule, the header, a rule as long as the longest slot line, the lines.
QString ScheduleListText(const std::vector<TAutoTask>& autoTasks, const QString& title);

// The next time of a slot at a time of day (minutes since midnight) set at
// Now: today at that time, or tomorrow when that time is not later than now.
TDateTime NextTimeAt(TDateTime now, int minuteOfDay);

// Takes the page's values of a slot into it: start mode, weekdays, catch-up,
// time of day (minutes), end interaction and priority, with the slot's next
// time as the mode asks (the weekday modes move it only when mode or days
// changed).
struct TSlotEntry {
    TAutoStart Mode = asNone;
    uint32_t WeekDay = 127;
    bool RunIfMissed = false;
    int MinuteOfDay = 0;
    TInteraction AutoEnd = iaDelay;
    TThreadPriority ThPr = tpNormal;
    friend bool operator==(const TSlotEntry&, const TSlotEntry&) = default;
};
void StoreSlotEntry(TAutoTask& slot, const TSlotEntry& entry, TDateTime now);

// The slot the new-task wizard chose takes its task file and start as a
// fresh slot: the next run is counted from now (the wizard gives a time of
// day only). False for a slot number out of range.
bool SetWizardSlot(std::vector<TAutoTask>& autoTasks, const TBackupTask& task, TDateTime now);

}  // namespace corvasta

namespace corvasta {

// The program's arguments that run slot Index (0 to 15) now, on request,
// with the status window waiting for the user at the end.
QStringList SlotRunArguments(int index);

}  // namespace corvasta
