#include "scheduler/schedule_evaluator.h"

#include "foundation/date_format.h"

#include <algorithm>
#include <cmath>

namespace corvasta {

namespace {

constexpr double SecondsPerDay = 86400.0;
// Occurrences are looked for this many days ahead (every calendar kind
// repeats within a few years; a monthly trigger on the 29th of February
// alone needs up to eight).
constexpr int SearchDays = 366 * 9;

double Day(TDateTime v)
{
    return std::floor(v);
}

// The time of day of the start, in whole seconds.
double TimeOfDay(TDateTime start)
{
    return std::round((start - Day(start)) * SecondsPerDay) / SecondsPerDay;
}

bool InWeekOfMonth(int year, int month, int day, uint32_t weeks)
{
    if ((weeks & 0xF) && day <= 28) {
        const int week = (day - 1) / 7;  // 0 first .. 3 fourth
        if (weeks & (1u << week)) return true;
    }
    return (weeks & 0x10) && day > DaysInAMonth(year, month) - 7;
}

// Whether the trigger has a base start on the given day (before any
// repetition), the start boundary's day and time aside.
bool FiresOnDay(const TTriggerData& t, double day)
{
    int y = 0, m = 0, d = 0;
    DecodeDate(day, y, m, d);
    const double startDay = Day(t.StartTime);
    switch (t.Type) {
    case ttTime:
        return day == startDay;
    case ttDaily: {
        const int n = std::max(1, t.DaysInterval);
        return static_cast<int64_t>(day - startDay) % n == 0;
    }
    case ttWeekly: {
        if (!(t.DaysOfWeek & (1u << (DayOfWeek(day) - 1)))) return false;
        // Weeks count from the Sunday of the start's week.
        const double firstSunday = startDay - (DayOfWeek(startDay) - 1);
        const int64_t week = static_cast<int64_t>(day - firstSunday) / 7;
        return week % std::max(1, t.WeeksInterval) == 0;
    }
    case ttMonthly:
        if (!(t.MonthsOfYear & (1u << (m - 1)))) return false;
        return (t.DaysOfMonth & (1u << (d - 1))) || ((t.DaysOfMonth & 0x80000000u) && d == DaysInAMonth(y, m));
    case ttMonthlyDow:
        if (!(t.MonthsOfYear & (1u << (m - 1)))) return false;
        if (!(t.DaysOfWeek & (1u << (DayOfWeek(day) - 1)))) return false;
        return InWeekOfMonth(y, m, d, t.WeeksOfMonth);
    default:
        return false;
    }
}

bool HasCalendar(const TTriggerData& t)
{
    switch (t.Type) {
    case ttTime:
    case ttDaily:
    case ttWeekly:
    case ttMonthly:
    case ttMonthlyDow:
        return t.Enabled && t.StartTime >= 1.0;
    default:
        return false;
    }
}

// Seconds a base start keeps repeating; 0 for no repetition. An interval
// without duration repeats until the next day.
double RepetitionSpan(const TTriggerData& t)
{
    if (t.Interval == 0) return 0;
    return t.Duration > 0 ? t.Duration : SecondsPerDay;
}

// A wall-clock time that the change to summer time skips never comes; the
// service manager skips it too.
bool ExistsLocally(TDateTime v)
{
    return QDateTimeFromDateTime(v).isValid();
}

bool InBounds(const TTriggerData& t, TDateTime v)
{
    if (!ExistsLocally(v)) return false;
    // Whole seconds, so that rounding of day fractions never decides.
    const auto sec = [](TDateTime x) { return std::llround(x * SecondsPerDay); };
    if (sec(v) < sec(t.StartTime)) return false;
    return t.EndTime < 1.0 || sec(v) <= sec(t.EndTime);
}

}  // namespace

TDateTime NextTriggerRun(const TTriggerData& t, TDateTime after)
{
    if (!HasCalendar(t)) return 0;
    const double time = TimeOfDay(t.StartTime);
    const double span = RepetitionSpan(t) / SecondsPerDay;
    const double interval = t.Interval / SecondsPerDay;
    // A repetition of an earlier day's start may still run after `after`.
    const double back = std::ceil(span) + 1;
    const double first = std::max(Day(t.StartTime), Day(after) - back);
    for (double day = first; day <= Day(after) + SearchDays; ++day) {
        if (t.EndTime >= 1.0 && day > Day(t.EndTime)) return 0;
        if (!FiresOnDay(t, day)) continue;
        const double base = day + time;
        double candidate = base;
        if (candidate <= after && interval > 0) {
            const double k = std::floor((after - base) / interval + 1e-9) + 1;
            candidate = base + k * interval;
            if (std::llround((candidate - base) * SecondsPerDay) >= std::llround(span * SecondsPerDay)) continue;
        }
        if (candidate <= after) continue;
        if (!InBounds(t, candidate)) {
            if (t.EndTime >= 1.0 && candidate > t.EndTime) return 0;
            if (ExistsLocally(candidate)) continue;
            // Skipped by the clock change: the next repetition may exist.
            while (interval > 0 && !InBounds(t, candidate) &&
                   std::llround((candidate + interval - base) * SecondsPerDay) < std::llround(span * SecondsPerDay))
                candidate += interval;
            if (!InBounds(t, candidate)) continue;
        }
        return std::round(candidate * SecondsPerDay) / SecondsPerDay;
    }
    return 0;
}

TDateTime PreviousTriggerRun(const TTriggerData& t, TDateTime at)
{
    if (!HasCalendar(t)) return 0;
    const double time = TimeOfDay(t.StartTime);
    const double span = RepetitionSpan(t) / SecondsPerDay;
    const double interval = t.Interval / SecondsPerDay;
    for (double day = Day(at); day >= Day(t.StartTime) && day > Day(at) - SearchDays; --day) {
        if (!FiresOnDay(t, day)) continue;
        const double base = day + time;
        if (base > at) continue;
        double candidate = base;
        if (interval > 0) {
            double k = std::floor((at - base) / interval + 1e-9);
            while (k > 0 && std::llround(k * interval * SecondsPerDay) >= std::llround(span * SecondsPerDay)) --k;
            candidate = base + k * interval;
        }
        while (!InBounds(t, candidate) && candidate > base) candidate -= interval;
        if (InBounds(t, candidate)) return std::round(candidate * SecondsPerDay) / SecondsPerDay;
    }
    return 0;
}

TDateTime NextTaskRun(const TTaskDefinitionData& task, TDateTime after)
{
    if (!task.Settings.Enabled) return 0;
    TDateTime best = 0;
    for (const TTriggerData& t : task.Triggers) {
        const TDateTime n = NextTriggerRun(t, after);
        if (n > 0 && (best == 0 || n < best)) best = n;
    }
    return best;
}

TDateTime DueStart(const TTaskDefinitionData& task, TDateTime now, TDateTime lastRun, uint32_t slackSeconds)
{
    if (!task.Settings.Enabled) return 0;
    const double slack = slackSeconds / SecondsPerDay;
    TDateTime due = 0;
    for (const TTriggerData& t : task.Triggers) {
        const TDateTime prev = PreviousTriggerRun(t, now + slack);
        if (prev <= 0 || prev <= lastRun) continue;
        if (task.Settings.StartWhenAvailable || prev >= now - slack - t.RandomDelay / SecondsPerDay)
            due = std::max(due, prev);
    }
    return due;
}

bool IsTaskDue(const TTaskDefinitionData& task, TDateTime now, TDateTime lastRun, uint32_t slackSeconds)
{
    return DueStart(task, now, lastRun, slackSeconds) > 0;
}

}  // namespace corvasta
