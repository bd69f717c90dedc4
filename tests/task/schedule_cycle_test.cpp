#include "task/schedule_cycle.h"

#include "foundation/program_vocabulary.h"
#include "foundation/qstring_print.h"

#include <gtest/gtest.h>

using namespace corvasta;

namespace {

constexpr int Wednesday = 3;

TSchedule Sched(int stepMode, int numZyk, TSchedMode mode, int aktZyk = 1, int weekZyk = 0, int fullZyk = 0)
{
    TSchedule s;
    s.StepMode = stepMode;
    s.NumZyk = numZyk;
    s.SchedMode = mode;
    s.AktZyk = aktZyk;
    s.WeekZyk = weekZyk;
    s.FullZyk = fullZyk;
    s.LastZyk = 5;
    return s;
}

TEST(ScheduleText, SummariesOfEveryKindOfCycle)
{
    const QString tu = GetShortDayName(2);
    const QString fr = GetLongDayName(5);
    const QString mo = GetLongDayName(1);
    const struct {
        TSchedule sched;
        QString text;
    } cases[] = {
        {Sched(0, 14, smDiff, 3), QStringLiteral("No schedule configured!")},
        {Sched(1, 14, smDiff, 2, 1, 4),
         QStringLiteral("Mode: As in task + Differential\r\nDaily - 2-week cycle\r\nFull on each 2nd ") + fr +
             QStringLiteral("\r\nCurrent step: ") + tu + QStringLiteral(", 2nd week")},
        // Seven steps shown, stored doubled: one full backup a week.
        {Sched(1, 14, smIncr2, 2, 0, 0),
         QStringLiteral("Mode: As in task + Incremental\r\nDaily - 2-week cycle\r\nFull on each ") + mo +
             QStringLiteral("\r\nCurrent step: ") + tu + QStringLiteral(", 1st week")},
        {Sched(1, 7, smDiff, 2), QStringLiteral("Mode: As in task + Differential\r\nDaily - 1-week cycle\r\nFull on each ") +
                                     mo + QStringLiteral("\r\nCurrent step: ") + tu},
        {Sched(2, 4, smNormal, 2),
         QStringLiteral("Mode: As defined in task\r\nDaily - weekly change (4 weeks)\r\nCurrent step: 2nd  week")},
        {Sched(3, 6, smIncr2, 3),
         QStringLiteral("Mode: As in task + Incremental\r\nWeekly change (2x3 weeks)\r\nCurrent step: 3rd week")},
        // A daily cycle of days, and a week-based one as the task defines it.
        {Sched(1, 10, smDiff, 4),
         QStringLiteral("Mode: As in task + Differential\r\nDaily change (10 days)\r\nCurrent step: 4th day")},
        {Sched(1, 7, smNormal, 5), QStringLiteral("Mode: As defined in task\r\nDaily change (7 days)\r\nCurrent step: 5th day")},
    };
    for (const auto& c : cases) EXPECT_EQ(GetScheduleText(c.sched), c.text);
}

TEST(ScheduleDialog, ShowingARecord)
{
    // Week-based daily cycle: the step is today's weekday and locked, the
    // full-backup day is offered; the "2x" modes show half the steps.
    TScheduleView v = ShowSchedule(Sched(1, 14, smIncr2, 6, 1, 4), Wednesday);
    EXPECT_EQ(v.Steps, 7);
    EXPECT_EQ(v.Current, Wednesday);
    EXPECT_FALSE(v.CurrentEnabled);
    EXPECT_TRUE(v.FullVisible);
    EXPECT_EQ(v.FullDay, 4);
    EXPECT_EQ(v.StepsMax, 366);
    // Ten days: the step stays the user's.
    v = ShowSchedule(Sched(1, 10, smDiff, 6), Wednesday);
    EXPECT_TRUE(v.CurrentEnabled);
    EXPECT_EQ(v.Current, 6);
    EXPECT_FALSE(v.FullVisible);
    // A weekly cycle of seven weeks counts weeks, never weekdays.
    v = ShowSchedule(Sched(3, 7, smDiff, 2), Wednesday);
    EXPECT_TRUE(v.CurrentEnabled);
    EXPECT_EQ(v.Current, 2);
    EXPECT_FALSE(v.FullVisible);
    EXPECT_EQ(v.StepsMax, 52);
    v = ShowSchedule(Sched(0, 7, smNormal), Wednesday);
    EXPECT_FALSE(v.StepsEnabled || v.CurrentEnabled || v.ModeEnabled);
}

TEST(ScheduleDialog, ChangesAndOk)
{
    const TSchedule daily = Sched(1, 10, smDiff, 6, 2, 0);
    // Another recurrence begins the cycle anew at the next run.
    TScheduleView v = ShowSchedule(daily, Wednesday);
    ChangeRecurrence(v, srWeekly, Wednesday);
    EXPECT_EQ(v.Steps, 4);
    EXPECT_EQ(v.Current, 1);
    TSchedule s = TakeSchedule(v, daily, Wednesday);
    EXPECT_EQ(s.StepMode, 2);
    EXPECT_EQ(s.NumZyk, 4);
    EXPECT_EQ(s.AktZyk, 1);
    EXPECT_EQ(s.LastZyk, SchedRestartCycle);
    EXPECT_EQ(s.WeekZyk, 2);

    // Choosing the same recurrence again changes nothing.
    v = ShowSchedule(daily, Wednesday);
    ChangeRecurrence(v, srDaily, Wednesday);
    EXPECT_EQ(TakeSchedule(v, daily, Wednesday), daily);

    // Daily with a mode: seven steps, today, the full day; "Immediately"
    // starts the cycle at once.
    v = ShowSchedule(Sched(0, 7, smNormal), Wednesday);
    ChangeRecurrence(v, srDaily, Wednesday);
    ChangeMode(v, smIncr2, Wednesday);
    v.FullDay = 5;
    ASSERT_TRUE(v.FullVisible);
    s = TakeSchedule(v, Sched(0, 7, smNormal), Wednesday);
    EXPECT_EQ(s.NumZyk, 14);
    EXPECT_EQ(s.AktZyk, Wednesday);
    EXPECT_EQ(s.FullZyk, 5);
    EXPECT_EQ(s.LastZyk, 0);
    EXPECT_EQ(s.WeekZyk, 0);
    v.Immediately = false;
    EXPECT_EQ(TakeSchedule(v, Sched(0, 7, smNormal), Wednesday).LastZyk, SchedRestartCycle);

    // Steps that are no whole weeks give the step back to the user.
    ChangeSteps(v, 10, Wednesday);
    EXPECT_TRUE(v.CurrentEnabled);
    EXPECT_EQ(v.Current, 1);
    EXPECT_FALSE(v.FullVisible);

    // A weekly cycle keeps its weeks when the mode changes, and its current
    // step stays the week the user set even for seven weeks.
    v = ShowSchedule(Sched(3, 7, smNormal, 3), Wednesday);
    ChangeMode(v, smDiff, Wednesday);
    EXPECT_EQ(v.Steps, 7);
    EXPECT_TRUE(v.CurrentEnabled);
    EXPECT_FALSE(v.FullVisible);
    s = TakeSchedule(v, Sched(3, 7, smNormal, 3), Wednesday);
    EXPECT_EQ(s.AktZyk, 3);
    EXPECT_EQ(s.FullZyk, 0);

    // Never: everything off and back to the task's own mode.
    v = ShowSchedule(daily, Wednesday);
    ChangeRecurrence(v, srNever, Wednesday);
    EXPECT_EQ(v.Mode, smNormal);
    EXPECT_FALSE(v.StepsEnabled);
    EXPECT_EQ(TakeSchedule(v, daily, Wednesday).StepMode, 0);
}

}  // namespace
