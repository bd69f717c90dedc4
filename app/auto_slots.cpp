/*
 * Works on the vector of automatic slots without running a backup: it derives the window's flags,
 * finds and fills slots, describes them as text and stores what was entered for them. The texts
 * and flags take a slot as used when it has a path, while the searches for a free or matching slot
 * go by its name. Stored entries pass through StoreSlotEntry, which decides whether the next run
 * is worked out anew. Indexes start at 0 in the code and at 1 in the texts and arguments.
 */
#include "app/auto_slots.h"

#include "app/auto_schedule.h"
#include "foundation/date_format.h"
#include "foundation/display_texts.h"
#include "foundation/safe_format.h"
#include "platform/translation.h"

#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace corvasta {

namespace {

bool Used(const TAutoTask& t)
{
    return !t.TaskPath.isEmpty();
}

bool SameFile(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString Time(TDateTime value)
{
    return FormatDateTime(QStringLiteral("hh:nn"), value);
}

QString DayName(TDateTime value)
{
    return FormatDateTime(QStringLiteral("dddd"), value);
}

// The same date, not only the same weekday: a start a week ahead (a slot
// kept to some days of the week) is no start today.
bool OnToday(TDateTime value, TDateTime now)
{
    return std::floor(value) == std::floor(now);
}

// "Next Wednesday" said on a Tuesday reads as a week ahead.
bool OnTomorrow(TDateTime value, TDateTime now)
{
    return std::floor(value) == std::floor(now) + 1;
}

QString PaddedRight(const QString& text, int width)
{
    // Pads but does not cut: a name longer than its column keeps its full length and pushes the
    // rest of the line to the right.
    return text.leftJustified(width, QLatin1Char(' '));
}

}  // namespace

bool StartKeepsWaiting(TAutoStart mode)
{
    return mode == asDailyAt || mode == asLogoff || mode == asWeekDay;
}

bool StartRunsAtLogoff(TAutoStart mode)
{
    // Both modes also count in StartKeepsWaiting, so a slot that sets LogOffActive sets WaitActive
    // as well.
    return mode == asLogoff || mode == asWeekDay;
}

void UpdateAutoFlags(TMainWindowState& state)
{
    // Read before the flags are cleared, because the last step needs the old value. Taken later it
    // would be false each time, and SysTray would be switched on again by every call while a slot
    // waits.
    const bool waited = state.WaitActive;
    state.AutoActive = state.WaitActive = state.LogOffActive = false;
    for (const TAutoTask& t : state.AutoTasks) {
        if (!Used(t)) continue;
        state.AutoActive |= t.BuProcess != asNone;
        state.WaitActive |= StartKeepsWaiting(t.BuProcess);
        state.LogOffActive |= StartRunsAtLogoff(t.BuProcess);
    }
    // A slot that comes to wait for its time needs the program left running
    // when its window closes, wherever the slot was set. Once one waits, the
    // box is the person's again: unticked, the window's close ends the
    // program as its quit button then says.
    if (state.WaitActive && !waited) state.SysTray = true;
}

bool CheckSchedule(const std::vector<TAutoTask>& autoTasks, const QString& task)
{
    // A path alone is not enough: the slot must also be active and have a cycle, as a StepMode of
    // 0 means plain backups.
    return std::any_of(autoTasks.begin(), autoTasks.end(), [&task](const TAutoTask& t) {
        return t.BuProcess != asNone && Used(t) && SameFile(t.TaskPath, task) && t.SchedProps.StepMode > 0;
    });
}

int AutoTaskIndexOf(const std::vector<TAutoTask>& autoTasks, const QString& aPath, int fromIndex)
{
    if (aPath.isEmpty()) return -1;
    // A negative start counts as 0. A caller can pass the last hit plus 1 to find further slots
    // with the same task, until -1 comes back.
    for (int i = std::max(0, fromIndex); i < static_cast<int>(autoTasks.size()); ++i)
        if (!autoTasks[i].TaskName.isEmpty() && SameFile(autoTasks[i].TaskPath, aPath)) return i;
    return -1;
}

QString AutoTaskSlotsText(const std::vector<TAutoTask>& autoTasks)
{
    QStringList entries;
    // Unnamed slots are left out but still counted, so names in slots 1 and 3 give "1: Docs","3:
    // Photos", quotes included.
    for (size_t i = 0; i < autoTasks.size(); ++i)
        if (!autoTasks[i].TaskName.isEmpty())
            entries << QLatin1Char('"') + QString::number(i + 1) + QStringLiteral(": ") + autoTasks[i].TaskName +
                           QLatin1Char('"');
    return entries.join(QLatin1Char(','));
}

int GetFreeAutoTask(const std::vector<TAutoTask>& autoTasks)
{
    for (int i = 0; i < static_cast<int>(autoTasks.size()) && i < AutoTaskCount; ++i)
        if (autoTasks[i].TaskName.isEmpty()) return i;
    return -1;
}

int AddScheduleSlot(std::vector<TAutoTask>& autoTasks, const QString& taskFile)
{
    if (taskFile.isEmpty()) return -1;
    while (autoTasks.size() < AutoTaskCount) autoTasks.push_back(TAutoTask::Create(QString()));
    // GetFreeAutoTask looks only at entries that exist, so the vector is filled up to
    // AutoTaskCount first. With -1 no slot is overwritten.
    const int slot = GetFreeAutoTask(autoTasks);
    if (slot >= 0) autoTasks[static_cast<size_t>(slot)] = TAutoTask::Create(taskFile);
    return slot;
}

QString GetSchedule(const std::vector<TAutoTask>& autoTasks, int index, TDateTime now)
{
    if (index < 0 || index >= static_cast<int>(autoTasks.size()) || index >= AutoTaskCount) return {};
    const TAutoTask& t = autoTasks[index];
    if (!Used(t)) return {};
    switch (t.BuProcess) {
    case asLogon: return Tr("On next logon");
    case asDaily: return Tr("Tomorrow on logon");
    // The nearer day is tested first. On a Tuesday, a run on Wednesday at 22:00 reads "Tomorrow at
    // 22:00", one on Thursday "Next Thursday at 22:00".
    case asDailyAt:
        if (OnToday(t.NextTime, now)) return Tr("Today at ") + Time(t.NextTime);
        if (OnTomorrow(t.NextTime, now)) return Tr("Tomorrow at ") + Time(t.NextTime);
        return SafeFormat(Tr("Next %s at %s"), DayName(t.NextTime), Time(t.NextTime));
    case asLogoff: return SafeFormat(Tr("On logoff not before %s"), Time(t.NextTime));
    case asWeekly: return Tr("On first logon on ") + DayName(t.NextTime);
    case asWeekDay:
        if (OnToday(t.NextTime, now)) return Tr("Today on next logoff");
        return Tr("On first logoff on ") + DayName(t.NextTime);
    case asByRequest: return Tr("By request");
    default: return Tr("Deactivated");
    }
}

QString GetSchedulesAsText(const std::vector<TAutoTask>& autoTasks, TDateTime now)
{
    QStringList lines;
    for (int i = 0; i < static_cast<int>(autoTasks.size()); ++i) {
        const TAutoTask& t = autoTasks[i];
        if (!Used(t)) continue;
        lines << OrdinalText(i + 1) + QStringLiteral(": ") + Tr("Backup task") + QStringLiteral(": ") + t.TaskName +
                     QStringLiteral("\r\n") + QStringLiteral("     - ") +
                     (t.IsActive() ? Tr("Next backup: ") : QString()) + GetSchedule(autoTasks, i, now);
    }
    if (lines.isEmpty()) return Tr("No automatic backups configured");
    return lines.join(QStringLiteral("\r\n"));
}

QString CycleMark(const TSchedule& schedule)
{
    if (schedule.StepMode <= 0) return {};
    static const char* const Steps[] = {"D", "DW", "W"};
    static const char* const Modes[] = {"", "D", "I", "D2", "I2"};
    // Keeps the table index within 0 to 2; a StepMode above 3 is shown like 3.
    const int step = std::clamp(schedule.StepMode, 1, 3) - 1;
    QString mark = QStringLiteral(" (") + QLatin1String(Steps[step]) + QString::number(schedule.NumZyk);
    // The upper bound keeps the index inside Modes; a larger value adds no suffix. A daily cycle
    // of 7 steps with the mode text "D2" gives " (D7-D2)".
    if (schedule.SchedMode != smNormal && schedule.SchedMode <= smIncr2)
        mark += QLatin1Char('-') + QLatin1String(Modes[schedule.SchedMode]);
    return mark + QLatin1Char(')');
}

QString ScheduleListText(const std::vector<TAutoTask>& autoTasks, const QString& title)
{
    QStringList lines;
    int longest = 0;
    for (int i = 0; i < static_cast<int>(autoTasks.size()); ++i) {
        const TAutoTask& t = autoTasks[i];
        if (!Used(t)) continue;
        const QString line = PaddedRight(QString::number(i + 1).rightJustified(2, QLatin1Char(' ')) + QLatin1Char(':'), 5) +
                             PaddedRight(t.TaskName, 25) +
                             AutoStartText(t.BuProcess, t.NextTime, static_cast<int>(t.WeekDay), QStringLiteral("hh:nn"));
        // The rule under the column heads is as long as the longest slot line, so it can be drawn
        // only after all lines are built; without used slots it is empty.
        longest = std::max(longest, static_cast<int>(line.size()));
        lines << line;
    }
    QStringList text;
    text << title << QString(title.size(), QLatin1Char('='));
    text << QString(5, QLatin1Char(' ')) + PaddedRight(Tr("Backup task"), 25) + Tr("Schedule");
    text << QString(longest, QLatin1Char('-'));
    text << lines;
    return text.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

TDateTime NextTimeAt(TDateTime now, int minuteOfDay)
{
    const TDateTime t = DateOf(now) + std::clamp(minuteOfDay, 0, 1439) / 1440.0;
    // A time equal to now already belongs to tomorrow. At 14:00, minute 840 gives tomorrow 14:00
    // and minute 841 today 14:01.
    return t > now ? t : t + 1;
}

void StoreSlotEntry(TAutoTask& slot, const TSlotEntry& e, TDateTime now)
{
    // Both comparisons need the slot's old values, so they come before the first assignment below.
    const bool changed = slot.BuProcess != e.Mode || slot.WeekDay != e.WeekDay;
    // Rounded, because a day fraction times 1440 can fall just short of the whole minute. The
    // remainder brings 23:59:40, which rounds to 1440, back to minute 0.
    const int oldMinute = static_cast<int>(std::lround(TimeOf(slot.NextTime) * 1440)) % 1440;
    slot.BuProcess = e.Mode;
    switch (e.Mode) {
    case asWeekly:
    case asWeekDay:
        slot.WeekDay = e.WeekDay;
        slot.RunIfMissed = e.RunIfMissed;
        // Today counts for the first logoff but not for the first logon. With only Wednesday
        // selected, an entry made on a Wednesday makes asWeekDay due that day and asWeekly seven
        // days later. MinuteOfDay plays no part here; a new NextTime takes the time of day from
        // now.
        if (changed) slot.NextTime = NextScheduledDay(now, slot.WeekDay, e.Mode == asWeekDay);
        break;
    // NextTimeAt first moves a time already past to tomorrow, and only then is a selected day
    // looked for. On a Wednesday at 14:00, an entry for 08:00 on Wednesdays starts from Thursday
    // 08:00 and lands on the next Wednesday.
    case asDailyAt:
        slot.WeekDay = e.WeekDay;
        slot.RunIfMissed = e.RunIfMissed;
        // The next run follows the time and the days chosen; a slot left as
        // it was keeps its next run (a time missed today is still owed).
        if (changed || oldMinute != e.MinuteOfDay)
            slot.NextTime = NextScheduledDay(NextTimeAt(now, e.MinuteOfDay), slot.WeekDay, true);
        break;
    // NextTime stays as it is, since the clock does not start this mode.
    case asByRequest:
        slot.WeekDay = e.WeekDay;
        slot.RunIfMissed = false;
        break;
    // The remaining modes take only the time; the slot's former WeekDay stays.
    default:
        slot.RunIfMissed = false;
        if (changed || oldMinute != e.MinuteOfDay) slot.NextTime = NextTimeAt(now, e.MinuteOfDay);
        break;
    }
    slot.AutoEnd = e.AutoEnd;
    slot.ThPr = e.ThPr;
}

bool SetWizardSlot(std::vector<TAutoTask>& autoTasks, const TBackupTask& task, TDateTime now)
{
    // Checked before the vector grows, so a refused number leaves the slots untouched.
    if (task.AutoNr < 0 || task.AutoNr >= AutoTaskCount) return false;
    while (autoTasks.size() < AutoTaskCount) autoTasks.push_back(TAutoTask::Create(QString()));
    TAutoTask& slot = autoTasks[static_cast<size_t>(task.AutoNr)];
    slot.TaskPath = task.NewTaskName;
    slot.TaskName = QFileInfo(task.NewTaskName).completeBaseName();
    slot.Reset();
    // Set after Reset so that StoreSlotEntry sees any active mode as a change and works out
    // NextTime afresh, instead of keeping that of the slot's former task.
    slot.BuProcess = asNone;
    TSlotEntry e;
    e.Mode = task.AutoMode;
    e.WeekDay = task.AutoDays;
    e.RunIfMissed = task.Resume;
    // Only the fraction counts, whatever date AutoTime carries: 0.75 gives minute 1080, which is
    // 18:00.
    e.MinuteOfDay = static_cast<int>(std::lround((task.AutoTime - std::floor(task.AutoTime)) * 1440)) % 1440;
    // StoreSlotEntry assigns AutoEnd and ThPr without condition, so the slot's own values are
    // handed through to come out unchanged.
    e.AutoEnd = slot.AutoEnd;
    e.ThPr = slot.ThPr;
    StoreSlotEntry(slot, e, now);
    return true;
}

}  // namespace corvasta

namespace corvasta {

QStringList SlotRunArguments(int index)
{
    // The last argument names the slot counted from 1: index 0 gives "#1".
    return {QStringLiteral("/force"), QStringLiteral("/prompt:wait"), QLatin1Char('#') + QString::number(index + 1)};
}


}  // namespace corvasta
