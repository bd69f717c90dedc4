/*
 * Checks when a trigger fires next, when it last fired, and whether a task must start at a given
 * moment. The tests build triggers with TriggerAt and AtTime, set the interval and bit-mask fields
 * the kind needs, and pass the moment to judge as an argument. Times are compared through
 * TimeText, where a run that does not exist reads "none". The last test moves from single triggers
 * to a whole task, where the previous run and the task settings count too.
 */
#include "scheduler/schedule_evaluator.h"

#include "foundation/date_format.h"

#include <gtest/gtest.h>

using namespace corvasta;

namespace {

TDateTime AtTime(int y, int m, int d, int h = 0, int n = 0, int s = 0)
{
    return EncodeDateTime(y, m, d, h, n, s, 0);
}

// Sets only kind and start and leaves the other fields at their defaults, so a test has to fill in
// the intervals and masks its kind depends on.
TTriggerData TriggerAt(TTaskTriggerType type, TDateTime start)
{
    TTriggerData t;
    t.Type = type;
    t.StartTime = start;
    return t;
}

// Comparing text matches times to the second and makes a failed check readable. Zero is the
// evaluator's value for "no run", so it gets a word instead of a date.
std::string TimeText(TDateTime v)
{
    return v == 0 ? std::string("none") : FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), v).toStdString();
}

}  // namespace

TEST(ScheduleEvaluatorTest, NextRunPerKind)
{
    // Counting threes from 30 January gives 2, 5, 8 February and so on to 29 February and 3 March,
    // so the rows below cross a month end and a leap day.
    TTriggerData daily3 = TriggerAt(ttDaily, AtTime(2024, 1, 30, 6, 15));
    daily3.DaysInterval = 3;
    TTriggerData weekly2 = TriggerAt(ttWeekly, AtTime(2024, 2, 26, 7, 0));  // a Monday
    weekly2.DaysOfWeek = 0x22;                                           // Monday, Friday
    // Weeks are counted from the one holding the start: Friday 1 March still belongs to the week
    // of 26 February, the week of 4 March is skipped, and Monday 11 March comes next.
    weekly2.WeeksInterval = 2;
    TTriggerData monthly = TriggerAt(ttMonthly, AtTime(2024, 1, 1, 1, 0));
    // Bit 0 is the 1st, so bit 30 is the 31st, while bit 31 means the last day whatever its
    // number. In April only the last-day bit applies and gives the 30th; in May both bits name the
    // same day.
    monthly.DaysOfMonth = (1u << 30) | 0x80000000u;  // the 31st and the last day
    monthly.MonthsOfYear = 0xFFF;
    TTriggerData leap = TriggerAt(ttMonthly, AtTime(2023, 1, 1, 12, 0));
    leap.DaysOfMonth = 1u << 28;  // the 29th, of February only
    leap.MonthsOfYear = 2;
    TTriggerData lastSunday = TriggerAt(ttMonthlyDow, AtTime(2024, 1, 1, 3, 0));
    // Bit 4 stands for the last week, not the fifth: February 2024 has four Sundays and still
    // yields the 25th, while March yields its fifth, the 31st.
    lastSunday.WeeksOfMonth = 0x10;
    lastSunday.DaysOfWeek = 1;
    lastSunday.MonthsOfYear = 0xFFF;
    TTriggerData secondTue = TriggerAt(ttMonthlyDow, AtTime(2024, 1, 1, 3, 0));
    // Bit 1 is the second week and day bit 2 is Tuesday. The second Tuesday of February 2024 is
    // the 13th, so a search from the 14th has to go on to January 2025.
    secondTue.WeeksOfMonth = 2;
    secondTue.DaysOfWeek = 4;
    secondTue.MonthsOfYear = 0x3;
    TTriggerData once = TriggerAt(ttTime, AtTime(2024, 3, 31, 2, 30));
    TTriggerData logon = TriggerAt(ttLogon, AtTime(2024, 1, 1));
    TTriggerData ended = daily3;
    // The series would go on at 06:15 on 5 February, which lies past this end, so 2 February is
    // the last run.
    ended.EndTime = AtTime(2024, 2, 4, 0, 0);
    TTriggerData off = daily3;
    off.Enabled = false;

    const struct {
        const char* what;
        // A reference, so the triggers above must outlive the table, and changing one of them
        // would change each row that uses it.
        const TTriggerData& t;
        TDateTime after;
        TDateTime next;
    } cases[] = {
        {"every 3 days across the month end", daily3, AtTime(2024, 2, 1, 0, 0), AtTime(2024, 2, 2, 6, 15)},
        {"every 3 days, at the start time itself", daily3, AtTime(2024, 2, 2, 6, 15), AtTime(2024, 2, 5, 6, 15)},
        {"every 3 days onto the leap day", daily3, AtTime(2024, 2, 27, 7, 0), AtTime(2024, 2, 29, 6, 15)},
        {"every 3 days past the leap day", daily3, AtTime(2024, 2, 29, 7, 0), AtTime(2024, 3, 3, 6, 15)},
        {"before the start boundary", daily3, AtTime(2023, 1, 1), AtTime(2024, 1, 30, 6, 15)},
        {"every 2 weeks on Monday and Friday", weekly2, AtTime(2024, 2, 26, 8, 0), AtTime(2024, 3, 1, 7, 0)},
        {"every 2 weeks skips the odd week", weekly2, AtTime(2024, 3, 1, 8, 0), AtTime(2024, 3, 11, 7, 0)},
        {"31st and last day in a 30-day month", monthly, AtTime(2024, 4, 1), AtTime(2024, 4, 30, 1, 0)},
        {"31st and last day in a 31-day month", monthly, AtTime(2024, 5, 1), AtTime(2024, 5, 31, 1, 0)},
        {"last day of a leap February", monthly, AtTime(2024, 2, 1), AtTime(2024, 2, 29, 1, 0)},
        {"29 February waits for the leap year", leap, AtTime(2023, 3, 1), AtTime(2024, 2, 29, 12, 0)},
        {"29 February after a leap year", leap, AtTime(2024, 3, 1), AtTime(2028, 2, 29, 12, 0)},
        {"last Sunday of March", lastSunday, AtTime(2024, 3, 1), AtTime(2024, 3, 31, 3, 0)},
        {"last Sunday of February in a leap year", lastSunday, AtTime(2024, 2, 1), AtTime(2024, 2, 25, 3, 0)},
        {"second Tuesday, January and February only", secondTue, AtTime(2024, 2, 14), AtTime(2025, 1, 14, 3, 0)},
        {"one time", once, AtTime(2024, 3, 1), AtTime(2024, 3, 31, 2, 30)},
        {"one time, passed", once, AtTime(2024, 3, 31, 2, 30), 0},
        {"logon has no time", logon, AtTime(2024, 3, 1), 0},
        {"end boundary", ended, AtTime(2024, 2, 1), AtTime(2024, 2, 2, 6, 15)},
        {"after the end boundary", ended, AtTime(2024, 2, 2, 6, 15), 0},
        {"disabled", off, AtTime(2024, 2, 1), 0},
    };
    // The given moment is itself excluded: asked at exactly 06:15 on 2 February, the three-day
    // trigger answers 5 February.
    for (const auto& c : cases) EXPECT_EQ(TimeText(NextTriggerRun(c.t, c.after)), TimeText(c.next)) << c.what;
}

TEST(ScheduleEvaluatorTest, RepetitionWithinDurationAndEnd)
{
    // The repetition runs over midnight, so at 23:30 on the 5th the next run is 00:00 on the 6th,
    // which still belongs to the start of the 5th.
    TTriggerData t = TriggerAt(ttDaily, AtTime(2024, 1, 1, 22, 0));
    t.DaysInterval = 1;
    t.Interval = 3600;
    t.Duration = 3 * 3600;  // 22:00, 23:00, 00:00 (next day); 01:00 is the end of the duration
    const struct {
        TDateTime after;
        TDateTime next;
    } cases[] = {
        {AtTime(2024, 1, 5, 21, 0), AtTime(2024, 1, 5, 22, 0)},
        {AtTime(2024, 1, 5, 22, 0), AtTime(2024, 1, 5, 23, 0)},
        {AtTime(2024, 1, 5, 23, 30), AtTime(2024, 1, 6, 0, 0)},
        {AtTime(2024, 1, 6, 0, 0), AtTime(2024, 1, 6, 22, 0)},
    };
    for (const auto& c : cases) EXPECT_EQ(TimeText(NextTriggerRun(t, c.after)), TimeText(c.next)) << TimeText(c.after);
    // The end boundary is inclusive: the 23:00 repetition still runs, but the 00:00 one that the
    // duration would allow is cut off.
    t.EndTime = AtTime(2024, 1, 5, 23, 0);
    EXPECT_EQ(TimeText(NextTriggerRun(t, AtTime(2024, 1, 5, 22, 0))), TimeText(AtTime(2024, 1, 5, 23, 0)));
    EXPECT_EQ(TimeText(NextTriggerRun(t, AtTime(2024, 1, 5, 23, 0))), "none");
    EXPECT_EQ(TimeText(PreviousTriggerRun(t, AtTime(2024, 1, 5, 23, 59))), TimeText(AtTime(2024, 1, 5, 23, 0)));
}

TEST(ScheduleEvaluatorTest, GateLetsOnlyRealStartsThrough)
{
    TTaskDefinitionData task;
    TTriggerData t = TriggerAt(ttDaily, AtTime(2024, 1, 1, 6, 0));
    t.DaysInterval = 2;  // the timer fires daily; odd days are not starts
    task.Triggers << t;
    // The last run is 0, meaning none yet, and the start was five seconds ago, inside the
    // allowance of 60.
    EXPECT_TRUE(IsTaskDue(task, AtTime(2024, 1, 3, 6, 0, 5), 0, 60));
    // The latest real start is still that of the 3rd, and the recorded run at 06:00:05 already
    // covers it.
    EXPECT_FALSE(IsTaskDue(task, AtTime(2024, 1, 4, 6, 0, 5), AtTime(2024, 1, 3, 6, 0, 5), 60));
    // The same start never runs twice.
    EXPECT_FALSE(IsTaskDue(task, AtTime(2024, 1, 3, 6, 0, 30), AtTime(2024, 1, 3, 6, 0, 5), 60));
    // A start missed while the machine was off runs late only when asked to.
    EXPECT_FALSE(IsTaskDue(task, AtTime(2024, 1, 3, 9, 0), AtTime(2024, 1, 1, 6, 0), 60));
    task.Settings.StartWhenAvailable = true;
    EXPECT_TRUE(IsTaskDue(task, AtTime(2024, 1, 3, 9, 0), AtTime(2024, 1, 1, 6, 0), 60));
    // StartWhenAvailable is still on here and the moment is an exact start, so the refusal comes
    // from the disabled task alone.
    task.Settings.Enabled = false;
    EXPECT_FALSE(IsTaskDue(task, AtTime(2024, 1, 3, 6, 0), 0, 60));
}
