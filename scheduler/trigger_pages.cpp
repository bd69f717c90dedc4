/*
 * Carries a stored trigger into the dialog pages and back. ReadTrigger fills TTriggerPages or
 * refuses the trigger with a message; WriteTrigger gets the kind from CycleTriggerType and stores
 * the page values in the task's list. The pages hold repetition and limit in minutes and the
 * trigger holds them in seconds, so both directions convert. ShowDuration and GetDuration are a
 * pair, as are WeekdaysToSelection and SelectionToWeekdays, and a change to one half needs the
 * matching change in the other.
 */
#include "scheduler/trigger_pages.h"

#include "foundation/date_format.h"
#include "foundation/safe_format.h"
#include "platform/translation.h"

#include <cmath>

namespace corvasta {

namespace {

constexpr double OneMinute = 1.0 / 1440.0;
constexpr double OneSecond = 1.0 / 86400.0;

TDateTime RoundToMinute(TDateTime v)
{
    // A day is 1.0 and has 1440 minutes, so scaling lets round pick the nearest whole minute:
    // 10:15:40 becomes 10:16.
    return std::round(v * 1440.0) / 1440.0;
}

void SetStart(TTriggerPages& p, TDateTime v)
{
    // The whole part is the day and the fraction the time of day; WriteTrigger adds the two again.
    p.Date = std::floor(v);
    p.Time = v - std::floor(v);
}

}  // namespace

void ResetSchedule(TTriggerPages& p, TDateTime t)
{
    const uint32_t days = p.DaysSelection;  // not reset
    // Puts the other fields back to their initializers, Cycle to cyDaily included, so the day mask
    // has to be carried around this assignment.
    p = TTriggerPages();
    p.DaysSelection = days;
    SetStart(p, t);
    p.AdvSet.EndDate = t;
    // In minutes: repeat hourly for one day, with a limit of three days.
    p.AdvSet.MinutesInterval = 60;
    p.AdvSet.MinutesDuration = 1440;
    p.AdvSet.MinutesLimit = 4320;
}

// The largest unit that divides evenly wins: 7200 gives 2 hours, 5400 gives 90 minutes, 90 stays
// 90 seconds. From 43200 on the result is in hours regardless, and from 1800 on at least in
// minutes, with the remainder dropped: 45000 gives 12 hours. Zero comes out as 0 hours.
TUnitValue ShowDuration(uint32_t seconds)
{
    if (seconds % 3600 == 0 || seconds >= 43200) return {tuHours, static_cast<int>(seconds / 3600), 24, 1};
    if (seconds % 60 == 0 || seconds >= 1800) return {tuMinutes, static_cast<int>(seconds / 60), 719, 10};
    return {tuSeconds, static_cast<int>(seconds), 599, 10};
}

uint32_t GetDuration(bool on, const TUnitValue& v)
{
    // Negative numbers must be caught before the cast, which would turn them into huge unsigned
    // ones.
    if (!on || v.Value < 0) return 0;
    const uint32_t n = static_cast<uint32_t>(v.Value);
    switch (v.Unit) {
    case tuHours: return n * 3600;
    case tuMinutes: return n * 60;
    default: return n;
    }
}

TUnitValue DelayUnitReset(TTimeUnit unit)
{
    switch (unit) {
    case tuHours: return {tuHours, 1, 24, 1};
    case tuMinutes: return {tuMinutes, 1, 719, 10};
    default: return {tuSeconds, 30, 599, 10};
    }
}

uint32_t WeekdaysToSelection(uint32_t daysOfWeek)
{
    // Monday to Saturday move down one bit and Sunday goes from bit 0 to bit 6: 0x03 (Sunday and
    // Monday) becomes 0x41.
    return ((daysOfWeek >> 1) & 0x3F) | ((daysOfWeek & 1) << 6);
}

uint32_t SelectionToWeekdays(uint32_t selection)
{
    return ((selection & 0x3F) << 1) | ((selection >> 6) & 1);
}

// ByDays splits cyMonthly into two kinds, so flipping it alone makes WriteTrigger replace the
// trigger.
TTaskTriggerType CycleTriggerType(const TTriggerPages& p)
{
    switch (p.Cycle) {
    case cyWeekly: return ttWeekly;
    case cyMonthly: return p.ByDays ? ttMonthly : ttMonthlyDow;
    case cyOneTime: return ttTime;
    case cyLogon: return ttLogon;
    case cyWakeUp: return ttEvent;
    default: return ttDaily;
    }
}

// When this returns false, the common fields set before the switch are already overwritten, while
// Cycle keeps its former value.
bool ReadTrigger(const TTriggerData& t, TDateTime registrationDate, TDateTime now, TTriggerPages& p, QString& error)
{
    p.Enabled = t.Enabled;
    // A start below 1.0 counts as none; the pages then show the current time cut down to the
    // minute.
    const bool hasStart = t.StartTime >= 1.0;
    SetStart(p, hasStart ? t.StartTime : std::floor(now * 1440.0) / 1440.0);
    p.Activate = false;
    // An end that has already passed shows as no end date. A later one shows as 23:59:59 of its
    // day, whatever time was stored.
    p.AdvSet.UseEndDate = t.EndTime > now;
    p.AdvSet.EndDate = p.AdvSet.UseEndDate ? std::floor(t.EndTime) + 1.0 - OneSecond
                                           : registrationDate + 366.0 - OneSecond;
    p.AdvSet.RepeatTask = t.Interval != 0;
    if (p.AdvSet.RepeatTask) {
        p.AdvSet.MinutesInterval = static_cast<int32_t>(t.Interval / 60);
        p.AdvSet.MinutesDuration = static_cast<int32_t>(t.Duration / 60);
    }
    p.AdvSet.StopEndDuration = t.StopAtDurationEnd;
    p.AdvSet.UseLimit = t.ExecutionTimeLimit != 0;
    if (p.AdvSet.UseLimit) p.AdvSet.MinutesLimit = static_cast<int32_t>(t.ExecutionTimeLimit / 60);
    p.LogonUser.clear();
    switch (t.Type) {
    case ttDaily:
        p.Cycle = cyDaily;
        p.EveryDay = t.DaysInterval <= 1;
        if (!p.EveryDay) p.DayCount = t.DaysInterval;
        return true;
    case ttWeekly:
        p.Cycle = cyWeekly;
        p.WeekCount = t.WeeksInterval;
        p.DaysOfWeek = t.DaysOfWeek & 0x7F;
        return true;
    case ttMonthly:
        p.Cycle = cyMonthly;
        p.ByDays = true;
        p.DaysSelection = t.DaysOfMonth;
        p.Months = t.MonthsOfYear & 0xFFF;
        return true;
    case ttMonthlyDow:
        p.Cycle = cyMonthly;
        p.ByDays = false;
        p.WeeksSelection = t.WeeksOfMonth & 0x1F;
        p.WeekdaySelection = WeekdaysToSelection(t.DaysOfWeek);
        p.Months = t.MonthsOfYear & 0xFFF;
        return true;
    case ttTime:
        p.Cycle = cyOneTime;
        p.RandomDelay = ShowDuration(t.RandomDelay);
        p.RandomOn = t.RandomDelay != 0;
        return true;
    case ttLogon:
        // Breaking out of the switch leads to the error text: a logon trigger has to name a user
        // to be shown.
        if (t.LogonUserId.isEmpty()) break;
        p.Cycle = cyLogon;
        p.Activate = hasStart;
        p.Delay = ShowDuration(t.Delay);
        p.DelayOn = t.Delay != 0;
        p.LogonUser = t.LogonUserId;
        return true;
    case ttEvent:
        // Of the event triggers, just those whose query equals WakeUpQuery, ignoring case, fit the
        // pages.
        if (t.Subscription.compare(QString::fromLatin1(WakeUpQuery), Qt::CaseInsensitive) != 0) break;
        p.Cycle = cyWakeUp;
        p.Activate = hasStart;
        p.Delay = ShowDuration(t.Delay);
        p.DelayOn = t.Delay != 0;
        return true;
    default:
        break;
    }
    error = SafeFormat(
        Tr("The trigger mode \"%s\" is not supported by Corvasta.\r\nThe task can be deleted and made anew here."),
        TriggerTypeText(t.Type));
    return false;
}

int WriteTrigger(const TTriggerPages& p, TTaskDefinitionData& task, int index, TDateTime now)
{
    const TTaskTriggerType kind = CycleTriggerType(p);
    // The later triggers move down when the kind changes: replacing index 0 of three returns index
    // 2, so callers must go on with the returned index.
    if (index >= 0 && index < task.Triggers.size() && task.Triggers[index].Type != kind) {
        task.Triggers.removeAt(index);
        index = -1;
    }
    if (index < 0 || index >= task.Triggers.size()) {
        TTriggerData t;
        t.Type = kind;
        t.StartTime = now;
        t.LogonUserId = task.UserId;
        task.Triggers.append(t);
        index = static_cast<int>(task.Triggers.size() - 1);
    }
    // Taken only after the removal and the append, since both can move the list's elements and
    // leave a reference dangling.
    TTriggerData& t = task.Triggers[index];
    const TAdvancedSettings& a = p.AdvSet;
    t.Enabled = p.Enabled;
    t.Interval = a.RepeatTask ? static_cast<uint32_t>(a.MinutesInterval) * 60 : 0;
    t.Duration = static_cast<uint32_t>(a.MinutesDuration) * 60;
    t.StopAtDurationEnd = a.StopEndDuration;
    t.ExecutionTimeLimit = a.UseLimit ? static_cast<uint32_t>(a.MinutesLimit) * 60 : 0;
    TDateTime start = p.Date + p.Time;
    switch (kind) {
    case ttDaily:
        t.DaysInterval = p.EveryDay ? 1 : p.DayCount;
        break;
    case ttWeekly:
        t.WeeksInterval = p.WeekCount;
        // An empty mask falls back to 2, Monday in the trigger's bit order.
        t.DaysOfWeek = (p.DaysOfWeek & 0x7F) ? (p.DaysOfWeek & 0x7F) : 2;
        break;
    case ttMonthly:
        t.DaysOfMonth = p.DaysSelection ? p.DaysSelection : 1;
        t.MonthsOfYear = p.Months & 0xFFF;
        break;
    case ttMonthlyDow:
        t.WeeksOfMonth = (p.WeeksSelection & 0x1F) ? (p.WeeksSelection & 0x1F) : 1;
        t.DaysOfWeek = (p.WeekdaySelection & 0x7F) ? SelectionToWeekdays(p.WeekdaySelection) : 2;
        t.MonthsOfYear = p.Months & 0xFFF;
        break;
    case ttTime:
        t.RandomDelay = GetDuration(p.RandomOn, p.RandomDelay);
        break;
    case ttEvent:
    case ttLogon:
        if (kind == ttEvent) t.Subscription = QString::fromLatin1(WakeUpQuery);
        else t.LogonUserId = p.LogonUser;
        // Ends up as StartTime 0, which ReadTrigger shows as Activate off.
        if (!p.Activate) start = 0;
        t.Delay = GetDuration(p.DelayOn, p.Delay);
        break;
    default:
        break;
    }
    t.StartTime = start >= 1.0 ? RoundToMinute(start) : 0;
    // An end at or before the start is moved to one minute after it.
    if (a.UseEndDate) t.EndTime = a.EndDate > t.StartTime ? a.EndDate : t.StartTime + OneMinute;
    else t.EndTime = 0;
    return index;
}

}  // namespace corvasta
