// What the program tells of its automatic-backup slots without running
// them (flags, lookups, next-run texts, the clipboard list) and the rules the
// slot page applies when a slot's start is set, against a clock the test
// sets; and the autostart entry that follows the slots.
#include "app/auto_slots.h"
#include "app/autostart_entry.h"
#include "foundation/date_format.h"
#include "platform/desktop_links.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>

using namespace corvasta;

namespace {

// 2026-03-04 is a Wednesday.
TDateTime DayAt(int d, int h = 0, int mi = 0)
{
    // Seconds and milliseconds are zero, and leaving out the hour gives midnight. Counting from
    // Wednesday the 4th, the 6th is a Friday, the 8th a Sunday, the 9th a Monday and the 11th the
    // next Wednesday; the expected weekdays in the tests below rest on this.
    return EncodeDateTime(2026, 3, d, h, mi, 0, 0);
}

// Fills the slots from index 0 in the order given and leaves the rest as created from an empty
// path. An empty name keeps its place as a free slot, so a test can put a gap between used ones.
// The list must not be longer than AutoTaskCount, since the index is not checked.
std::vector<TAutoTask> Slots(std::initializer_list<std::pair<QString, TAutoStart>> used)
{
    std::vector<TAutoTask> s(AutoTaskCount, TAutoTask::Create(QString()));
    int i = 0;
    for (const auto& u : used) {
        s[i] = TAutoTask::Create(u.first.isEmpty() ? QString() : QStringLiteral("/t/") + u.first + QStringLiteral(".buj"));
        s[i].TaskName = u.first;
        s[i].BuProcess = u.second;
        ++i;
    }
    return s;
}

TEST(AutoSlots, FlagsFollowTheUsedSlotsModes)
{
    // The expected flags nest: a mode that sets logoff (asLogoff, asWeekDay) also sets wait, and
    // one that sets wait also sets active. asDailyAt waits without needing the logoff, and
    // asByRequest counts as active though nothing waits for it.
    struct Case {
        TAutoStart mode;
        bool used, active, wait, logoff;
    } cases[] = {
        {asNone, true, false, false, false},      {asLogon, true, true, false, false},
        {asDaily, true, true, false, false},      {asDailyAt, true, true, true, false},
        {asLogoff, true, true, true, true},       {asWeekly, true, true, false, false},
        {asWeekDay, true, true, true, true},      {asByRequest, true, true, false, false},
        {asDailyAt, false, false, false, false},  // a free slot's mode counts for nothing
    };
    for (const Case& c : cases) {
        TMainWindowState state;
        state.AutoTasks = Slots({{QStringLiteral("a"), c.mode}});
        // Just the path is cleared; the name and the mode stay. The flags must therefore take a
        // slot without a path as unused.
        if (!c.used) state.AutoTasks[0].TaskPath.clear();
        // All three start as true, so a false in the table proves that UpdateAutoFlags clears a
        // stale flag and does not merely leave it unset.
        state.AutoActive = state.WaitActive = state.LogOffActive = true;
        UpdateAutoFlags(state);
        EXPECT_EQ(state.AutoActive, c.active) << int(c.mode);
        EXPECT_EQ(state.WaitActive, c.wait) << int(c.mode);
        EXPECT_EQ(state.LogOffActive, c.logoff) << int(c.mode);
    }
}

TEST(AutoSlots, LookupsByTaskFileAndFreeSlot)
{
    // The same task sits in slots 0 and 2, so the optional start index decides which one is found:
    // from 0 it is slot 0, from 1 it is slot 2, and from 3 there is none left.
    std::vector<TAutoTask> s = Slots({{QStringLiteral("a"), asLogon}, {QStringLiteral("b"), asNone}, {QStringLiteral("a"), asDaily}});
    EXPECT_EQ(AutoTaskIndexOf(s, QStringLiteral("/t/A.BUJ")), 0) << "names compare case-insensitively";
    EXPECT_EQ(AutoTaskIndexOf(s, QStringLiteral("/t/a.buj"), 1), 2);
    EXPECT_EQ(AutoTaskIndexOf(s, QStringLiteral("/t/a.buj"), 3), -1);
    // An empty path finds nothing, although the slots from index 3 on were created with one; a
    // match here would hand a free slot to the caller as a task's slot.
    EXPECT_EQ(AutoTaskIndexOf(s, QString()), -1);
    EXPECT_EQ(GetFreeAutoTask(s), 3);
    // The names alone are filled in, while the paths of slots 3 and up stay as they were. A slot
    // with a name thus no longer counts as free, even without a task file.
    for (TAutoTask& t : s) t.TaskName = QStringLiteral("x");
    EXPECT_EQ(GetFreeAutoTask(s), -1) << "all sixteen used";

    // What a shortcut may start instead of its task: the used slots,
    // numbered from 1, free ones skipped.
    s = Slots({{QStringLiteral("a"), asLogon}, {QString(), asNone}, {QStringLiteral("my, c"), asDaily}});
    // Each entry stands in its own quotes, so the comma inside "my, c" does not read as the
    // separator between two entries. The numbers are slot positions plus one, which is why the
    // third slot stays 3 after the gap.
    EXPECT_EQ(AutoTaskSlotsText(s), QStringLiteral("\"1: a\",\"3: my, c\""));
    EXPECT_EQ(AutoTaskSlotsText(Slots({})), QString());

    s = Slots({{QStringLiteral("a"), asLogon}, {QStringLiteral("b"), asNone}});
    EXPECT_FALSE(CheckSchedule(s, QStringLiteral("/t/a.buj"))) << "no cycle";
    // Both slots now have a cycle, so the start mode is the one thing that separates the two
    // results below: asLogon for a, asNone for b.
    s[0].SchedProps.StepMode = 1;
    s[1].SchedProps.StepMode = 1;
    EXPECT_TRUE(CheckSchedule(s, QStringLiteral("/T/a.buj")));
    EXPECT_FALSE(CheckSchedule(s, QStringLiteral("/t/b.buj"))) << "a slot without start mode runs no cycle";
}

TEST(AutoSlots, NextRunTexts)
{
    const TDateTime now = DayAt(4, 10);  // Wednesday 10:00
    std::vector<TAutoTask> s = Slots({{QStringLiteral("a"), asLogon}, {QStringLiteral("b"), asDaily},
                                      {QStringLiteral("c"), asDailyAt}, {QStringLiteral("d"), asDailyAt},
                                      {QStringLiteral("e"), asLogoff}, {QStringLiteral("f"), asWeekly},
                                      {QStringLiteral("g"), asWeekDay}, {QStringLiteral("h"), asWeekDay},
                                      {QStringLiteral("i"), asByRequest}, {QStringLiteral("j"), asNone}});
    // Slots 2 to 7 have a mode whose text depends on the next time. Slot 4 gets a date already
    // past on purpose: at logoff the text shows the time of day, 08:00, and not the day.
    s[2].NextTime = DayAt(4, 21, 30);
    s[3].NextTime = DayAt(6, 3, 5);
    s[4].NextTime = DayAt(1, 8);
    s[5].NextTime = DayAt(9);
    s[6].NextTime = DayAt(4);
    s[7].NextTime = DayAt(10);
    const QString friday = GetLongDayName(5), monday = GetLongDayName(1), tuesday = GetLongDayName(2);
    const QString expected[] = {
        QStringLiteral("On next logon"),
        QStringLiteral("Tomorrow on logon"),
        QStringLiteral("Today at 21:30"),
        QStringLiteral("Next ") + friday + QStringLiteral(" at 03:05"),
        QStringLiteral("On logoff not before 08:00"),
        QStringLiteral("On first logon on ") + monday,
        QStringLiteral("Today on next logoff"),
        QStringLiteral("On first logoff on ") + tuesday,
        QStringLiteral("By request"),
        QStringLiteral("Deactivated"),
    };
    // The expected texts are in slot order, so a slot added to the list above needs its text at
    // the same index.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(GetSchedule(s, i, now), expected[i]) << i;
    EXPECT_EQ(GetSchedule(s, 10, now), QString()) << "a free slot";
    // Indexes outside the slots, one below the first and one past the last of the sixteen, give an
    // empty text like a free slot does.
    EXPECT_EQ(GetSchedule(s, -1, now), QString());
    EXPECT_EQ(GetSchedule(s, 16, now), QString());
    // The next day, the last of the week too, is tomorrow: "Next Thursday"
    // said on a Wednesday reads as a week ahead.
    s[3].NextTime = DayAt(5, 12, 1);
    EXPECT_EQ(GetSchedule(s, 3, now), QStringLiteral("Tomorrow at 12:01"));
    // Calendar days count, not hours: from Tuesday 23:59 to Thursday 12:01 is little more than 36
    // hours, yet two dates on, so the weekday is named.
    EXPECT_EQ(GetSchedule(s, 3, DayAt(3, 23, 59)), QStringLiteral("Next ") + GetLongDayName(4) + QStringLiteral(" at 12:01"));
    s[3].NextTime = DayAt(8, 0, 30);
    // The reverse case: Saturday 23:00 to Sunday 00:30 is just 90 minutes, but the date changes,
    // so it is tomorrow and not today.
    EXPECT_EQ(GetSchedule(s, 3, DayAt(7, 23)), QStringLiteral("Tomorrow at 00:30"));
    // A start a week ahead on today's weekday (a slot kept to Wednesdays,
    // its time today gone) is no start today.
    s[3].NextTime = DayAt(11, 12, 1);
    const QString wednesday = GetLongDayName(3);
    // From the 4th at 13:00 to the 11th at 12:01 is 59 minutes short of seven full days. Neither
    // the equal weekday nor a count of whole 24-hour days may turn this into a nearer start.
    EXPECT_EQ(GetSchedule(s, 3, DayAt(4, 13)), QStringLiteral("Next ") + wednesday + QStringLiteral(" at 12:01"));
    s[6].NextTime = DayAt(11);
    EXPECT_EQ(GetSchedule(s, 6, DayAt(4, 13)), QStringLiteral("On first logoff on ") + wednesday);

    std::vector<TAutoTask> list = Slots({{QStringLiteral("a"), asLogon}, {QString(), asNone}, {QStringLiteral("j"), asNone}});
    list[2].TaskPath = QStringLiteral("/t/j.buj");
    // The ordinal is the slot's position, so the free second slot leaves a jump from 1st to 3rd. A
    // deactivated slot has no "Next backup:" lead, and no line break follows the last entry.
    EXPECT_EQ(GetSchedulesAsText(list, now),
              QStringLiteral("1st : Backup task: a\r\n     - Next backup: On next logon\r\n"
                             "3rd : Backup task: j\r\n     - Deactivated"));
    EXPECT_EQ(GetSchedulesAsText(Slots({}), now), QStringLiteral("No automatic backups configured"));
}

TEST(AutoSlots, CycleMarkAndClipboardList)
{
    TSchedule c;
    EXPECT_EQ(CycleMark(c), QString());
    c.StepMode = 1;
    c.NumZyk = 7;
    c.SchedMode = smIncr;
    // The letter and number give the step mode and NumZyk, and the suffix gives the backup mode:
    // smIncr adds -I and smDiff2 adds -D2, while smNormal adds none.
    EXPECT_EQ(CycleMark(c), QStringLiteral(" (D7-I)"));
    c.StepMode = 2;
    c.SchedMode = smNormal;
    EXPECT_EQ(CycleMark(c), QStringLiteral(" (DW7)"));
    c.StepMode = 3;
    c.NumZyk = 4;
    c.SchedMode = smDiff2;
    EXPECT_EQ(CycleMark(c), QStringLiteral(" (W4-D2)"));

    // The rule under the title is as long as the title, five signs for "Title". The second rule
    // takes its length from the slot lines, so without slots an empty line remains.
    EXPECT_EQ(ScheduleListText(Slots({}), QStringLiteral("Title")),
              QStringLiteral("Title\r\n=====\r\n     Backup task              Schedule\r\n\r\n"))
        << "no slot: title, rule, header and an empty rule";
    std::vector<TAutoTask> s = Slots({{QStringLiteral("a"), asLogon}});
    // Index 10 is slot 11, the first case here with two digits. One-digit numbers are padded with
    // a space so that the names stay in one column.
    s[10] = s[0];
    s[10].TaskName = QStringLiteral("k");
    s[10].BuProcess = asByRequest;
    const QString text = ScheduleListText(s, QStringLiteral("T"));
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    ASSERT_GE(lines.size(), 6);
    EXPECT_EQ(lines[4], QStringLiteral(" 1:  a                        Always on logon"));
    EXPECT_EQ(lines[5], QStringLiteral("11:  k                        By request"));
    // The first slot's line is the longer of the two, and the dashes match its length.
    EXPECT_EQ(lines[3], QString(lines[4].size(), QLatin1Char('-')));
}

TEST(AutoSlots, TheSlotsNextTimeFollowsWhatThePageSets)
{
    // 08:00 set at 09:00 is tomorrow, at 07:00 today.
    EXPECT_EQ(NextTimeAt(DayAt(4, 9), 8 * 60), DayAt(5, 8));
    EXPECT_EQ(NextTimeAt(DayAt(4, 7), 8 * 60), DayAt(4, 8));
    EXPECT_EQ(NextTimeAt(DayAt(4, 8), 8 * 60), DayAt(5, 8)) << "a time not later than now is tomorrow";

    // The days are a bit mask with Monday as 1, so 4 is Wednesday and 16 is Friday. For first
    // logon, DayAt(5, 10) + 6 is Wednesday the 11th at 10:00, a week on, whereas first logoff on
    // the same weekday is due on the 4th itself.
    struct Case {
        const char* what;
        TAutoStart mode;
        uint32_t days;
        int minute;
        TDateTime now;
        TDateTime next;
        bool runIfMissed;
    } cases[] = {
        {"daily at 21:30 on Wednesday, at 10:00", asDailyAt, 4, 21 * 60 + 30, DayAt(4, 10), DayAt(4, 21, 30), true},
        {"daily at 09:00 on Wednesday, at 10:00: next week", asDailyAt, 4, 9 * 60, DayAt(4, 10), DayAt(11, 9), true},
        {"daily at 09:00 on Friday", asDailyAt, 16, 9 * 60, DayAt(4, 10), DayAt(6, 9), true},
        {"at logoff not before 08:00", asLogoff, 127, 8 * 60, DayAt(4, 10), DayAt(5, 8), false},
        {"first logon on Wednesday, today included", asWeekly, 4, 0, DayAt(4, 10), DayAt(5, 10) + 6, true},
        {"first logoff on Wednesday", asWeekDay, 4, 0, DayAt(4, 10), DayAt(4, 10), true},
    };
    for (const Case& c : cases) {
        TAutoTask slot = TAutoTask::Create(QStringLiteral("/t/a.buj"));
        TSlotEntry e;
        e.Mode = c.mode;
        e.WeekDay = c.days;
        e.MinuteOfDay = c.minute;
        // Each case asks for missed runs to be made up, yet the logoff case expects false: storing
        // the entry drops the wish for that mode.
        e.RunIfMissed = true;
        e.AutoEnd = iaQuiet;
        e.ThPr = tpLower;
        StoreSlotEntry(slot, e, c.now);
        EXPECT_EQ(slot.BuProcess, c.mode) << c.what;
        // Times are day fractions held as floating point, so they are compared with a tolerance of
        // one second, 1/86400 of a day.
        EXPECT_NEAR(slot.NextTime, c.next, 1.0 / 86400) << c.what << ": " << FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn"), slot.NextTime).toStdString();
        EXPECT_EQ(slot.RunIfMissed, c.runIfMissed) << c.what;
        EXPECT_EQ(slot.AutoEnd, iaQuiet) << c.what;
        EXPECT_EQ(slot.ThPr, tpLower) << c.what;
    }

    // Stored again unchanged the next day, a slot keeps its next time (a
    // daily-at time missed meanwhile is still owed).
    TAutoTask slot = TAutoTask::Create(QStringLiteral("/t/a.buj"));
    TSlotEntry e{asDailyAt, 127, true, 3 * 60, iaDelay, tpNormal};
    // Stored on the 4th at 10:00, 03:00 becomes the 5th at 03:00. Worked out afresh on the 6th at
    // 10:00 it would be the 7th, and the run missed on the 5th would be lost.
    StoreSlotEntry(slot, e, DayAt(4, 10));
    const TDateTime next = slot.NextTime;
    StoreSlotEntry(slot, e, DayAt(6, 10));
    EXPECT_EQ(slot.NextTime, next);
}

TEST(AutoSlots, ModeDefaultsOfThePage)
{
    const TSlotModeDefaults dailyAt = SlotModeDefaults(asDailyAt, DayAt(4, 9, 41));
    EXPECT_TRUE(dailyAt.ShowsTime);
    EXPECT_EQ(dailyAt.MinuteOfDay, 9 * 60 + 41) << "the current time";
    EXPECT_EQ(dailyAt.WeekDay, 127u);
    EXPECT_EQ(dailyAt.AutoEnd, iaDelay);
    const TSlotModeDefaults logoff = SlotModeDefaults(asLogoff, DayAt(4, 9, 41));
    // Unlike daily-at, which takes the minute from the clock passed in, this default is a fixed
    // 08:00; the 09:41 given here has no effect on it.
    EXPECT_EQ(logoff.MinuteOfDay, 8 * 60);
    EXPECT_FALSE(logoff.ShowsWeekdays);
    const TSlotModeDefaults firstLogon = SlotModeDefaults(asWeekly, DayAt(4, 9));
    EXPECT_EQ(firstLogon.WeekDay, 1u) << "Monday alone";
    EXPECT_TRUE(firstLogon.ShowsRunIfMissed);
    EXPECT_TRUE(firstLogon.RunIfMissed);
    EXPECT_EQ(firstLogon.AutoEnd, iaPrompt);
    const TSlotModeDefaults request = SlotModeDefaults(asByRequest, DayAt(4, 9));
    EXPECT_EQ(request.WeekDay, 127u);
    EXPECT_FALSE(request.ShowsRunIfMissed);
}

// The wizard hands over a time of day only: the slot's next run is the
// next such time from now, never a day in 1899 that would count as long
// overdue; an old slot's cycle and state do not survive.
TEST(AutoSlots, TheWizardsSlotRunsNextFromNow)
{
    std::vector<TAutoTask> s = Slots({{QStringLiteral("old"), asLogon}});
    // Leftovers of an earlier task in the slot to be filled; the checks on ErrStatus and StepMode
    // at the end of the loop show that they are reset. Later rounds store over the slot of the
    // round before.
    s[2].SchedProps.StepMode = 1;
    s[2].ErrStatus = 4;
    const struct {
        TAutoStart mode;
        int minute;
        uint32_t days;
        TDateTime next;
    } cases[] = {
        {asDailyAt, 3 * 60, 127, DayAt(5, 3)},        // 03:00 has passed today
        {asDailyAt, 18 * 60, 127, DayAt(4, 18)},
        {asDailyAt, 18 * 60, 1, DayAt(9, 18)},        // Mondays only
        {asLogoff, 8 * 60, 1, DayAt(5, 8)},
    };
    for (const auto& c : cases) {
        TBackupTask t;
        t.NewTaskName = QStringLiteral("/t/first.buj");
        // This number is the index itself, counted from 0, not the 1-based number shown to the
        // user.
        t.AutoNr = 2;
        t.AutoMode = c.mode;
        // A bare fraction of a day, such as 0.125 for 03:00. Taken as a full date it would lie on
        // day zero of TDateTime, in 1899, so the date has to come from the clock passed in.
        t.AutoTime = c.minute / 1440.0;
        t.AutoDays = c.days;
        t.Resume = c.mode == asDailyAt;
        ASSERT_TRUE(SetWizardSlot(s, t, DayAt(4, 9, 41)));
        const TAutoTask& slot = s[2];
        EXPECT_EQ(slot.TaskPath, t.NewTaskName);
        EXPECT_EQ(slot.TaskName, QStringLiteral("first"));
        EXPECT_EQ(slot.BuProcess, c.mode);
        // The tolerance is under a tenth of a second. The logoff case also shows that its Monday
        // mask is ignored: the next time is Thursday the 5th.
        EXPECT_NEAR(slot.NextTime, c.next, 1e-6) << c.mode << " " << c.minute;
        EXPECT_EQ(slot.RunIfMissed, t.Resume);
        EXPECT_EQ(slot.ErrStatus, 0);
        EXPECT_EQ(slot.SchedProps.StepMode, 0);
    }
    TBackupTask none;
    // One past the last valid index, the smallest number that must be refused instead of written
    // outside the slots.
    none.AutoNr = AutoTaskCount;
    EXPECT_FALSE(SetWizardSlot(s, none, DayAt(4)));
}

TEST(AutostartEntry, ExistsWhileSomethingWaitsAndNamesAuto)
{
    QTemporaryDir dir;
    // The test does not create the autostart folder, so the first update has to make it. The
    // program path below contains a space, which must survive being written and read back.
    const QString file = dir.filePath(QStringLiteral("autostart/corvasta.desktop"));
    const QString program = QStringLiteral("/opt/my programs/corvasta");
    DesktopLink link;

    // The first flag stands for active slots, the second for staying in the background. An empty
    // result means success; the entry is then read back to check what was written.
    EXPECT_EQ(UpdateAutostartEntry({true, false, program}, file), QString());
    ASSERT_EQ(ReadDesktopLink(file, link), 0);
    EXPECT_EQ(link.target, program);
    EXPECT_EQ(link.arguments, QStringList{QStringLiteral("/auto")}) << "active slots: /auto alone";

    // Only "keep running in background": the program is told to stay; the
    // entry written for active slots is rewritten, not left with stale
    // options.
    EXPECT_EQ(UpdateAutostartEntry({false, true, program}, file), QString());
    ASSERT_EQ(ReadDesktopLink(file, link), 0);
    EXPECT_EQ(link.arguments, (QStringList{QStringLiteral("/auto"), QStringLiteral("/stay")}));

    // An entry that already fits is not touched.
    const QDateTime written = QFileInfo(file).lastModified();
    // Two guards work together: a read-only file makes writing in place fail for an ordinary user,
    // and the unchanged modification time would expose a file put in its place.
    QFile::setPermissions(file, QFileDevice::ReadOwner);
    EXPECT_EQ(UpdateAutostartEntry({false, true, program}, file), QString());
    EXPECT_EQ(QFileInfo(file).lastModified(), written);
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    // With both flags off, the same function that wrote the entry removes it, and calling it again
    // with nothing left to remove still succeeds.
    EXPECT_EQ(UpdateAutostartEntry({false, false, program}, file), QString());
    EXPECT_FALSE(QFileInfo::exists(file)) << "nothing waits: the entry goes";
    EXPECT_EQ(UpdateAutostartEntry({false, false, program}, file), QString()) << "a missing entry is no error";
}

}  // namespace
