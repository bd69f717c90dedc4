/*
 * Checks how the trigger pages' fields turn into stored triggers and back: durations, weekday
 * masks and whole triggers. The writing tests call ResetSchedule first for a start time, change a
 * few page fields, let WriteTrigger put a trigger into a task and inspect it; two of them send it
 * back through ReadTrigger. The clock is passed in, so no result depends on when the tests run.
 */
#include "scheduler/trigger_pages.h"

#include "foundation/date_format.h"

#include <gtest/gtest.h>

using namespace corvasta;

namespace {

// The 12 seconds show whether a page start is cut to the minute: EventCyclesAndTheirStart expects
// 09:30:00.
const TDateTime PageClock = EncodeDateTime(2024, 5, 10, 9, 30, 12, 0);

}  // namespace

TEST(TriggerPagesTest, DelayShownAndWrittenBack)
{
    // Seconds as stored, as shown, and as written back. What does not fill a whole shown unit is
    // lost: 1830 s shows as 30 minutes and returns as 1800, 50000 s as 13 hours and returns as
    // 46800.
    const struct {
        uint32_t stored;
        TTimeUnit unit;
        int value;
        uint32_t written;
    } cases[] = {
        {5400, tuMinutes, 90, 5400}, {7200, tuHours, 2, 7200},      {45, tuSeconds, 45, 45},
        {1830, tuMinutes, 30, 1800}, {50000, tuHours, 13, 46800},   {600, tuMinutes, 10, 600},
    };
    for (const auto& c : cases) {
        const TUnitValue v = ShowDuration(c.stored);
        EXPECT_EQ(v.Unit, c.unit) << c.stored;
        EXPECT_EQ(v.Value, c.value) << c.stored;
        EXPECT_EQ(GetDuration(true, v), c.written) << c.stored;
        EXPECT_EQ(GetDuration(false, v), 0u);
    }
}

TEST(TriggerPagesTest, WeekdaySelectionHasSundayLast)
{
    // Stored masks have Sunday in bit 0 and Monday in bit 1; the page has Monday in bit 0 and
    // Sunday in bit 6.
    EXPECT_EQ(WeekdaysToSelection(1), 0x40u);
    EXPECT_EQ(WeekdaysToSelection(2), 1u);
    EXPECT_EQ(SelectionToWeekdays(0x40), 1u);
    // Covers all 128 seven-bit masks, the empty one too, so no two may share a selection.
    for (uint32_t m = 0; m < 128; ++m) EXPECT_EQ(SelectionToWeekdays(WeekdaysToSelection(m)), m);
}

TEST(TriggerPagesTest, WriteNewTriggersPerCycle)
{
    TTaskDefinitionData task;
    task.UserId = QStringLiteral("ann");
    TTriggerPages p;
    ResetSchedule(p, EncodeDateTime(2024, 5, 10, 8, 14, 40, 0));

    // A start of 08:14:40 is written as 08:15; "Every 3 days".
    p.EveryDay = false;
    p.DayCount = 3;
    // Index -1 appends, and the return value is the new trigger's index.
    EXPECT_EQ(WriteTrigger(p, task, -1, PageClock), 0);
    EXPECT_EQ(task.Triggers[0].Type, ttDaily);
    EXPECT_EQ(task.Triggers[0].DaysInterval, 3);
    EXPECT_EQ(task.Triggers[0].StartTime, EncodeDateTime(2024, 5, 10, 8, 15, 0, 0));
    EXPECT_EQ(task.Triggers[0].EndTime, 0.0);
    EXPECT_EQ(task.Triggers[0].Interval, 0u);
    EXPECT_EQ(task.Triggers[0].Duration, 86400u);  // written without repetition too

    // Last Sunday of every month.
    p.Cycle = cyMonthly;
    p.ByDays = false;
    // Bit 4, the fifth entry, stands for the last week.
    p.WeeksSelection = 16;
    p.WeekdaySelection = 0x40;
    // An end before the start becomes start + 1 minute.
    p.AdvSet.UseEndDate = true;
    p.AdvSet.EndDate = EncodeDate(2024, 1, 1);
    // A kind change replaces the daily trigger by a new one.
    const int index = WriteTrigger(p, task, 0, PageClock);
    ASSERT_EQ(task.Triggers.size(), 1);
    EXPECT_EQ(index, 0);
    const TTriggerData& t = task.Triggers[0];
    EXPECT_EQ(t.Type, ttMonthlyDow);
    EXPECT_EQ(t.WeeksOfMonth, 16u);
    EXPECT_EQ(t.DaysOfWeek, 1u);
    EXPECT_EQ(t.MonthsOfYear, 0xFFFu);
    // Times are fractions of a day, so an added minute need not be exact; 1e-9 day is under a
    // tenth of a millisecond.
    EXPECT_NEAR(t.EndTime, EncodeDateTime(2024, 5, 10, 8, 16, 0, 0), 1e-9);

    TTriggerPages back;
    QString error;
    ASSERT_TRUE(ReadTrigger(t, PageClock, PageClock, back, error));
    EXPECT_EQ(back.Cycle, cyMonthly);
    EXPECT_FALSE(back.ByDays);
    EXPECT_EQ(back.WeeksSelection, 16u);
    EXPECT_EQ(back.WeekdaySelection, 0x40u);
}

TEST(TriggerPagesTest, EmptySelectionsGetDefaults)
{
    TTaskDefinitionData task;
    TTriggerPages p;
    ResetSchedule(p, PageClock);
    p.Cycle = cyWeekly;
    p.DaysOfWeek = 0;
    // Each write appends, so the defaults land at indexes 0, 1 and 2: Monday, the 1st, and the
    // first Monday.
    WriteTrigger(p, task, -1, PageClock);
    EXPECT_EQ(task.Triggers[0].DaysOfWeek, 2u);
    p.Cycle = cyMonthly;
    p.DaysSelection = 0;
    WriteTrigger(p, task, -1, PageClock);
    EXPECT_EQ(task.Triggers[1].DaysOfMonth, 1u);
    p.ByDays = false;
    p.WeeksSelection = 0;
    p.WeekdaySelection = 0;
    WriteTrigger(p, task, -1, PageClock);
    EXPECT_EQ(task.Triggers[2].WeeksOfMonth, 1u);
    EXPECT_EQ(task.Triggers[2].DaysOfWeek, 2u);
}

TEST(TriggerPagesTest, EventCyclesAndTheirStart)
{
    TTaskDefinitionData task;
    TTriggerPages p;
    ResetSchedule(p, PageClock);
    p.Cycle = cyWakeUp;
    p.DelayOn = true;
    p.Delay = ShowDuration(120);
    WriteTrigger(p, task, -1, PageClock);
    const TTriggerData& t = task.Triggers[0];
    EXPECT_EQ(t.Type, ttEvent);
    EXPECT_EQ(t.StartTime, 0.0);  // "Activate" off: no start
    EXPECT_EQ(t.Delay, 120u);
    EXPECT_EQ(t.Subscription, QString::fromLatin1(WakeUpQuery));

    TTriggerPages back;
    QString error;
    ASSERT_TRUE(ReadTrigger(t, PageClock, PageClock, back, error));
    EXPECT_EQ(back.Cycle, cyWakeUp);
    EXPECT_FALSE(back.Activate);
    // Without a stored start the page offers the clock's minute.
    EXPECT_EQ(back.Date + back.Time, EncodeDateTime(2024, 5, 10, 9, 30, 0, 0));
}

TEST(TriggerPagesTest, KindsThePagesCannotShowAreRefused)
{
    TTriggerData logon;
    logon.Type = ttLogon;
    TTriggerData boot;
    boot.Type = ttBoot;
    TTriggerData event;
    event.Type = ttEvent;
    // A ttEvent like a wake-up; only its query differs, and that gets it refused.
    event.Subscription = QStringLiteral("<QueryList/>");
    for (const TTriggerData& t : {logon, boot, event}) {
        TTriggerPages p;
        QString error;
        EXPECT_FALSE(ReadTrigger(t, PageClock, PageClock, p, error));
        EXPECT_TRUE(error.startsWith(QStringLiteral("The trigger mode \"") + TriggerTypeText(t.Type) +
                                     QStringLiteral("\" is not supported")))
            << error.toStdString();
    }
}

TEST(TriggerPagesTest, ReadingTakesEndAndRepetition)
{
    TTriggerData t;
    t.Type = ttDaily;
    t.DaysInterval = 1;
    t.StartTime = EncodeDateTime(2024, 5, 1, 6, 0, 0, 0);
    t.EndTime = EncodeDateTime(2024, 6, 1, 6, 0, 0, 0);
    t.Interval = 1800;
    t.Duration = 7200;
    t.ExecutionTimeLimit = 7200;
    TTriggerPages p;
    QString error;
    ASSERT_TRUE(ReadTrigger(t, EncodeDate(2024, 1, 1), PageClock, p, error));
    EXPECT_TRUE(p.EveryDay);
    EXPECT_TRUE(p.AdvSet.UseEndDate);
    // The end keeps its day but not its time: 06:00 becomes the last second of 1 June.
    EXPECT_NEAR(p.AdvSet.EndDate, EncodeDateTime(2024, 6, 1, 23, 59, 59, 0), 1e-9);
    EXPECT_TRUE(p.AdvSet.RepeatTask);
    EXPECT_EQ(p.AdvSet.MinutesInterval, 30);
    EXPECT_EQ(p.AdvSet.MinutesDuration, 120);
    EXPECT_EQ(p.AdvSet.MinutesLimit, 120);
    // An end already passed: a year from the registration date.
    t.EndTime = EncodeDate(2024, 2, 1);
    // p still has UseEndDate set from the first read, so this read must clear it.
    ASSERT_TRUE(ReadTrigger(t, EncodeDate(2024, 1, 1), PageClock, p, error));
    EXPECT_FALSE(p.AdvSet.UseEndDate);
    // 2024 is a leap year, so 31 December is 365 days after 1 January.
    EXPECT_NEAR(p.AdvSet.EndDate, EncodeDateTime(2024, 12, 31, 23, 59, 59, 0), 1e-9);
}
