/*
 * Holds the rules that tie the controls of the schedule dialog together, and words the summary of
 * a slot. ShowSchedule loads a record into a view, the Change functions adjust the dependent
 * controls after an input, and TakeSchedule writes the view over a copy of the record. The view
 * counts steps undoubled, so the factor 2 of the doubled modes is taken out on loading and put
 * back on storing. A daily cycle of whole weeks takes its current step from today, not from the
 * user.
 */
#include "task/schedule_cycle.h"

#include "foundation/display_texts.h"
#include "foundation/program_vocabulary.h"
#include "foundation/safe_format.h"
#include "platform/translation.h"

#include <algorithm>

namespace corvasta {

namespace {

bool IsDoubled(int mode)
{
    return mode == smDiff2 || mode == smIncr2;
}

// A daily cycle of whole weeks: its steps are weekdays, not numbers the
// user sets. Weekly cycles count weeks whatever their length.
bool WeekBased(int recurrence, int numZyk)
{
    // Zero is divisible by 7 as well, hence the test of its own.
    return recurrence == srDaily && numZyk > 0 && numZyk % 7 == 0;
}

void ClampCurrent(TScheduleView& v)
{
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow.
    v.Current = std::clamp(v.Current, 1, std::max(1, v.Steps));
}

}  // namespace

TScheduleView ShowSchedule(const TSchedule& sched, int today)
{
    TScheduleView v;
    v.Mode = std::clamp<int>(sched.SchedMode, smNormal, smIncr2);
    // NumZyk 14 in smDiff2 shows as 7 steps; a stored 0 shows as 1.
    v.Steps = std::max(1, IsDoubled(v.Mode) ? sched.NumZyk / 2 : sched.NumZyk);
    v.Recurrence = std::clamp<int32_t>(sched.StepMode, srNever, srOnePerWeek);
    v.LastMode = v.Recurrence;
    v.FullDay = std::clamp(sched.FullZyk, 0, 6);
    // Halving an even NumZyk does not change whether 7 divides it, so 14 stored and 7 shown both
    // count as whole weeks.
    const bool weekBased = WeekBased(v.Recurrence, sched.NumZyk);
    if (v.Recurrence == srNever) {
        v.StepsMax = std::max(31, v.Steps);
    } else {
        v.CurrentEnabled = !weekBased;
        v.Current = v.CurrentEnabled ? sched.AktZyk : today;
        v.StepsEnabled = v.ModeEnabled = true;
        v.StepsMax = v.Recurrence == srDaily ? 366 : 52;
        v.Steps = std::min(v.Steps, v.StepsMax);
    }
    // Comes after Steps has its final value, since that is the upper bound of the current step.
    ClampCurrent(v);
    v.FullVisible = v.Mode != smNormal && weekBased;
    v.LastZyk = sched.LastZyk;
    return v;
}

void ChangeRecurrence(TScheduleView& v, int recurrence, int today)
{
    recurrence = std::clamp(recurrence, int(srNever), int(srOnePerWeek));
    // Without this return, choosing the row already shown would reset the steps and ask for a
    // restart of the cycle.
    if (recurrence == v.LastMode) return;
    v.FullVisible = false;
    // TakeSchedule stores this restart mark unless an immediate full backup replaces it with 0.
    v.LastZyk = SchedRestartCycle;
    v.Recurrence = recurrence;
    switch (recurrence) {
    case srDaily:
        v.StepsEnabled = true;
        v.StepsMax = 366;
        // Seven steps make a whole week, so the current step is locked to today's weekday below.
        v.Steps = 7;
        v.CurrentEnabled = false;
        v.Current = today;
        v.FullVisible = v.Mode != smNormal;
        v.ModeEnabled = true;
        break;
    case srWeekly:
    case srOnePerWeek:
        v.StepsEnabled = true;
        v.StepsMax = 52;
        v.Steps = 4;
        v.CurrentEnabled = true;
        v.Current = 1;
        v.ModeEnabled = true;
        break;
    default:
        v.CurrentEnabled = v.StepsEnabled = v.ModeEnabled = false;
        v.Mode = smNormal;
        break;
    }
    ClampCurrent(v);
    v.LastMode = recurrence;
}

void ChangeSteps(TScheduleView& v, int steps, int today)
{
    if (!v.StepsEnabled) return;
    v.Steps = std::clamp(steps, 1, v.StepsMax);
    // From 7 to 10 steps the current step becomes editable and starts at 1; at 14 it is locked to
    // today again.
    if (WeekBased(v.Recurrence, v.Steps)) {
        v.Current = today;
        v.CurrentEnabled = false;
    } else {
        v.Current = 1;
        v.CurrentEnabled = true;
    }
    ClampCurrent(v);
    // CurrentEnabled was decided just above, so its negation means a cycle of whole weeks here.
    v.FullVisible = v.Mode != smNormal && !v.CurrentEnabled;
}

void ChangeMode(TScheduleView& v, int mode, int today)
{
    v.Mode = std::clamp(mode, int(smNormal), int(smIncr2));
    // A weekly cycle keeps its weeks: the weekday of a full backup and the
    // daily default length belong to the daily cycle only.
    if (v.Recurrence != srDaily) {
        v.FullVisible = false;
        return;
    }
    // In a daily cycle a change of mode goes back to one week, even when the user had set another
    // number of steps.
    v.Steps = 7;
    v.StepsMax = 366;
    v.CurrentEnabled = false;
    v.Current = today;
    ClampCurrent(v);
    v.FullVisible = v.Mode != smNormal && v.Steps % 7 == 0;
}

TSchedule TakeSchedule(const TScheduleView& v, const TSchedule& sched, int today)
{
    TSchedule s = sched;
    s.StepMode = v.Recurrence;
    s.SchedMode = static_cast<TSchedMode>(v.Mode);
    s.NumZyk = IsDoubled(v.Mode) ? 2 * v.Steps : v.Steps;
    // Needs the StepMode and NumZyk stored above: 7 shown steps in smIncr2 are 14 here, still
    // whole weeks, and take today.
    s.AktZyk = WeekBased(s.StepMode, s.NumZyk) ? today : v.Current;
    s.FullZyk = s.StepMode == srDaily ? v.FullDay : 0;
    // Immediately starts out true even while its controls are hidden, so FullVisible must be
    // tested too, or a plain schedule would lose its LastZyk.
    if (v.FullVisible && v.Immediately) {
        s.WeekZyk = 0;
        s.LastZyk = 0;
    } else {
        s.LastZyk = v.LastZyk;
    }
    return s;
}

QString StartOnNextText(int fullDay)
{
    return Tr("On next ") + GetLongDayName(std::clamp(fullDay, 0, 6) + 1);
}

QString GetScheduleText(const TSchedule& sched)
{
    if (sched.StepMode == 0) return Tr("No schedule configured!");
    const QString crlf = QStringLiteral("\r\n");
    QString m;
    switch (sched.SchedMode) {
    case smDiff:
    case smDiff2: m = Tr("As in task + Differential"); break;
    case smIncr:
    case smIncr2: m = Tr("As in task + Incremental"); break;
    default: m = Tr("As defined in task"); break;
    }
    const QString head = Tr("Mode: ") + m + crlf;
    // smNormal has no weekday for a full backup and uses the wording by step count below, even for
    // 7 days.
    if (sched.SchedMode != smNormal && sched.IsWeekBased()) {
        QString d = GetLongDayName(std::clamp(sched.FullZyk, 0, 6) + 1);
        QString s = GetShortDayName(sched.AktZyk);
        if (sched.NumZyk > 7) s += QStringLiteral(", ") + OrdinalText(sched.WeekZyk + 1) + Tr("week");
        // NumZyk 28 in smDiff2 is named a 4-week cycle, while k is 28 / 14 = 2. With k = 1 the
        // ordinal is left out.
        const int k = IsDoubled(sched.SchedMode) ? sched.NumZyk / 14 : sched.NumZyk / 7;
        d = k > 1 ? Tr("each") + QLatin1Char(' ') + OrdinalText(k) + d : Tr("each") + QLatin1Char(' ') + d;
        return head + SafeFormat(Tr("Daily - %u-week cycle\r\nFull on %s"), sched.NumZyk / 7, d) + crlf +
               SafeFormat(Tr("Current step: %s"), s);
    }
    QString p;
    switch (sched.StepMode) {
    case srWeekly:
        p = Tr("Daily - weekly change (%s weeks)") + crlf + Tr("Current step: %s") + QLatin1Char(' ') + Tr("week");
        break;
    case srOnePerWeek: p = Tr("Weekly change (%s weeks)") + crlf + Tr("Current step: %s") + Tr("week"); break;
    default: p = Tr("Daily change (%s days)") + crlf + Tr("Current step: %s") + Tr("day"); break;
    }
    // A doubled mode with NumZyk 20 reads "2x10".
    const QString n = IsDoubled(sched.SchedMode) ? QStringLiteral("2x") + QString::number(sched.NumZyk / 2)
                                                 : QString::number(sched.NumZyk);
    // The texts above take the cycle length first and the step second; a new case has to keep that
    // order.
    return head + SafeFormat(p, n, OrdinalText(sched.AktZyk));
}

}  // namespace corvasta
