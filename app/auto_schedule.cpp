#include "app/auto_schedule.h"

#include "foundation/date_format.h"

#include <cmath>

namespace corvasta {

namespace {

int Weekday(TDateTime value)
{
    return DayOfTheWeek(value);
}

// A cycle whose steps are weekdays: daily, a whole number of weeks long.
bool WeekdayBound(const TSchedule& s)
{
    return s.StepMode == 1 && s.NumZyk > 0 && s.NumZyk % 7 == 0;
}

// A stored cycle of no steps would divide by zero; it runs as one step.
int32_t Steps(const TSchedule& s)
{
    return s.NumZyk > 0 ? s.NumZyk : 1;
}

TDateTime MondayOf(TDateTime value)
{
    const TDateTime date = DateOf(value);
    return date - (Weekday(date) - 1);
}

// A calendar week began since the slot's last run.
bool NewWeekSince(const TAutoTask& slot, TDateTime aDate)
{
    return aDate + OneSecond > MondayOf(slot.LastTime) + 7;
}

int32_t NextStep(const TSchedule& s)
{
    return (s.AktZyk % Steps(s)) + 1;
}

bool Twice(const TSchedule& s)
{
    return s.SchedMode == smDiff2 || s.SchedMode == smIncr2;
}

}  // namespace

TDateTime DateOf(TDateTime value)
{
    return std::floor(value);
}

TDateTime TimeOf(TDateTime value)
{
    return value - std::floor(value);
}

bool WeekdayInSchedule(const TAutoTask& slot, TDateTime date)
{
    const int w = Weekday(date);
    return w >= 1 && w <= 7 && (slot.WeekDay & (1u << (w - 1)));
}

TDateTime NextScheduledDay(TDateTime aDate, uint32_t weekdays, bool includeToday)
{
    // The second guards against a time a hair before midnight that is
    // meant as the day after.
    const TDateTime day = DateOf(aDate + OneSecond);
    const int w = Weekday(day);
    const int first = includeToday ? w - 1 : w;
    int k = first + 7;
    for (int j = first; j < first + 7; ++j)
        if (weekdays & (1u << (j % 7))) {
            k = j;
            break;
        }
    return (day - (w - 1)) + k + TimeOf(aDate);
}

int32_t GetCycleStep(TAutoTask& slot, TDateTime aDate, TAutoStart aKind)
{
    TSchedule& s = slot.SchedProps;
    if (s.StepMode <= 0) return 0;
    if (s.StepMode == 1) {
        // One step per day: a second run the same day waits, except for the
        // kinds that run at every logon or logoff.
        if (aKind != asLogon && aKind != asLogoff && !(aDate > DateOf(slot.LastTime))) return CycleNoRun;
        if (!WeekdayBound(s)) return NextStep(s);
        const int d = Weekday(aDate);
        if (s.LastZyk == SchedRestartCycle)
            return s.SchedMode == smNormal || d == s.FullZyk + 1 ? CycleSetStep + d : CycleNoRun;
        if (aDate + TimeOf(slot.NextTime) > slot.LastTime) {
            if (d + 7 * s.WeekZyk != s.LastZyk && d < s.AktZyk) s.WeekZyk = (s.WeekZyk + 1) % (s.NumZyk / 7);
            return CycleSetStep + d + 7 * s.WeekZyk;
        }
        return CycleNoRun;
    }
    if (s.LastZyk == SchedRestartCycle) return CycleSetStep + s.AktZyk;
    if (s.StepMode == 2) return CycleSetStep + (NewWeekSince(slot, aDate) ? NextStep(s) : s.AktZyk);
    if (slot.BuProcess == asLogon || slot.BuProcess == asDaily || slot.BuProcess == asLogoff)
        return NewWeekSince(slot, aDate) ? CycleSetStep + NextStep(s) : CycleNoRun;
    int f = 0;
    for (int w = 1; w <= 7; ++w)
        if (slot.WeekDay & (1u << (w - 1))) {
            f = w;
            break;
        }
    return f < Weekday(aDate + OneSecond) ? CycleNoRun : CycleSetStep + NextStep(s);
}

int32_t ApplyCycleStep(TAutoTask& slot, int32_t code)
{
    TSchedule& s = slot.SchedProps;
    if (code > CycleSetStep && s.StepMode > 0) {
        s.AktZyk = code & 4095;
        if (s.StepMode == 1) return s.AktZyk + 1;
    }
    return code;
}

void AdvanceCycle(TAutoTask& slot, int32_t code)
{
    TSchedule& s = slot.SchedProps;
    if (code < 1 || s.StepMode < 1) return;
    if (WeekdayBound(s)) {
        // Between runs the step holds the weekday of the last run.
        s.WeekZyk = (s.AktZyk - 1) / 7;
        s.AktZyk = (s.AktZyk - 1) % 7 + 1;
    } else {
        s.AktZyk = ((code & 4095) - 1) % Steps(s) + 1;
    }
}

bool FullBackupMissed(const TAutoTask& slot, TDateTime aDate)
{
    const TSchedule& s = slot.SchedProps;
    if (s.SchedMode == smNormal) return false;
    if (!WeekdayBound(s)) {
        const int32_t n = Steps(s);
        return !((s.LastZyk - 1) / n == (s.AktZyk - 1) / n || s.AktZyk % n == 1);
    }
    const int d = Weekday(aDate);
    const int full = s.FullZyk + 1;
    if (d == full || s.LastZyk == SchedRestartCycle) return false;
    if (s.LastZyk == 0) return true;
    // The full-backup weekday lay between the last run and today: with the
    // last run's date, by the days that passed (a week or more always holds
    // one); without it, by the weekdays alone.
    const int last = ((s.LastZyk - 1) % 7 + 7) % 7 + 1;
    const int toFull = (full - last + 7) % 7;
    if (slot.LastTime > 0) {
        const int days = static_cast<int>(DateOf(aDate) - DateOf(slot.LastTime));
        if (days >= 8) return true;
        return toFull >= 1 && toFull < days;
    }
    const int toToday = (d - last + 7) % 7;
    return toFull >= 1 && toFull < toToday;
}

int32_t FullBackupStep(const TAutoTask& slot, TDateTime aDate)
{
    const TSchedule& s = slot.SchedProps;
    if (WeekdayBound(s)) {
        if (!Twice(s)) return s.FullZyk + 1;
        return Weekday(aDate) < s.FullZyk + 1 ? s.FullZyk + 1 + 7 * (1 - s.WeekZyk) : s.FullZyk + 1 + 7 * s.WeekZyk;
    }
    if (Twice(s)) return ((s.AktZyk - 1) % std::max(1, Steps(s) / 2)) + 1;
    return 1;
}

}  // namespace corvasta
