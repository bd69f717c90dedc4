// The automatic-backup tasks driven by a clock the test sets: when each
// start mode is due at logon, at logoff and by the daily timer, how the next
// time advances across midnight, a change of weekday, a change to and from
// summer time and a missed week, and which backup mode the cycle gives each
// run. A sibling runs the daily timer on the real clock.
#include "app/auto_backups.h"
#include "app/daily_timer.h"
#include "foundation/date_format.h"
#include "foundation/program_vocabulary.h"
#include "run/backup_cycle.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>

#include <cmath>
#include <set>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

using namespace corvasta;

namespace {

TDateTime At(int y, int m, int d, int h = 0, int mi = 0, int s = 0)
{
    return EncodeDateTime(y, m, d, h, mi, s, 0);
}

std::string Text(TDateTime value)
{
    return FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), value).toStdString();
}

// Equal to the second: times are sums of day fractions.
::testing::AssertionResult SameTime(TDateTime actual, TDateTime expected)
{
    if (std::fabs(actual - expected) * 86400 < 1) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << Text(actual) << " instead of " << Text(expected);
}

struct JobRun {
    int Nr;
    TDateTime When;
    int Mode;  // backup mode of the cycle step: 0 none, 1 full, 2 diff, 3 incr
};

class AutoBackupsTest : public ::testing::Test {
protected:
    AutoBackupsTest() : tasks(AutoTaskCount) {}

    TAutoTask& Slot(int i, TAutoStart mode)
    {
        tasks[i] = TAutoTask::Create(QStringLiteral("/jobs/t") + QString::number(i) + QStringLiteral(".buj"));
        tasks[i].BuProcess = mode;
        return tasks[i];
    }

    // The run as the backup run reports it: it started now, and a slot's
    // cycle step is its last one once it ended well.
    TAutoBackups Engine()
    {
        TAutoBackupServices s;
        s.Now = [this] { return now; };
        s.Run = [this](int nr, TInteraction, TThreadPriority, const QString&, const TRunSlot& slot) {
            runs.push_back({nr, now, CycleBackupMode(slot.Schedule)});
            TBackupJobResult job;
            job.Result = failing.count(nr) ? brError : nextResult;
            job.Outcome.Status = nextStatus;
            // As the backup job does: a failure sets the program's exit
            // status, a run that went well leaves it.
            if (job.Result == brError) ExitStatus = 1;
            job.ExitCode = ExitStatus;
            job.Outcome.StartTime = now;
            if (job.Result != brError && nextStatus == bsOK) {
                TSchedule done = slot.Schedule;
                if (done.StepMode >= 1) done.LastZyk = done.AktZyk;
                job.Outcome.SlotSchedule = done;
                job.Outcome.SlotLastTime = now;
            }
            return job;
        };
        s.WriteState = [this](int index, int exitStatus, TBuStatus status) {
            written.push_back({index, status});
            writtenExit.push_back(exitStatus);
        };
        return TAutoBackups(tasks, s);
    }

    std::vector<TAutoTask> tasks;
    TDateTime now = 0;
    std::vector<JobRun> runs;
    std::vector<std::pair<int, TBuStatus>> written;
    std::vector<int> writtenExit;
    std::set<int> failing;  // the slot numbers whose runs fail
    TBuResult nextResult = brOK;
    TBuStatus nextStatus = bsOK;
};

constexpr uint32_t Mon = 1, Tue = 2, Wed = 4, Thu = 8, Fri = 16, Sat = 32, Sun = 64, EveryDay = 127;

TEST(NextScheduledDayTest, FirstSelectedDayFromTodayOrTomorrow)
{
    const struct {
        TDateTime from;
        uint32_t mask;
        bool includeToday;
        TDateTime expected;
    } cases[] = {
        {At(2026, 3, 4, 8), Wed, true, At(2026, 3, 4, 8)},          // Wednesday itself
        {At(2026, 3, 4, 8), Wed, false, At(2026, 3, 11, 8)},        // the next one
        {At(2026, 3, 4, 8), Mon | Fri, true, At(2026, 3, 6, 8)},
        {At(2026, 3, 8, 20), Mon, false, At(2026, 3, 9, 20)},       // Sunday into a new week
        {At(2026, 3, 8, 20), Sun, false, At(2026, 3, 15, 20)},
        {At(2026, 12, 31, 7), Fri, true, At(2027, 1, 1, 7)},        // into a new year
        {At(2026, 3, 4, 8), 0, true, At(2026, 3, 11, 8)},           // no day: a week on
        {At(2026, 3, 4, 8), 0, false, At(2026, 3, 12, 8)},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(SameTime(NextScheduledDay(c.from, c.mask, c.includeToday), c.expected))
            << Text(c.from) << " mask " << c.mask << " today " << c.includeToday;
}

// One slot at a time through the logon pass: whether it runs, where its
// next time goes, and whether it keeps the program waiting.
TEST_F(AutoBackupsTest, LogonPassByStartMode)
{
    const struct {
        const char* name;
        TAutoStart mode;
        TDateTime next;
        TDateTime last;
        bool runIfMissed;
        uint32_t weekdays;
        TDateTime logon;
        bool runs;
        TDateTime nextAfter;  // 0: unchanged
        bool waits;
    } cases[] = {
        {"every logon", asLogon, 1.0 / 3, At(2026, 3, 4, 7), true, EveryDay, At(2026, 3, 4, 9), true, 0, false},
        {"daily, first logon after midnight", asDaily, 1.0 / 3, At(2026, 3, 3, 23, 59), true, EveryDay,
         At(2026, 3, 4, 0, 1), true, 0, false},
        {"daily, second logon", asDaily, 1.0 / 3, At(2026, 3, 4, 0, 1), true, EveryDay, At(2026, 3, 4, 9), false, 0,
         false},
        {"daily at, later today", asDailyAt, At(2026, 3, 4, 20), 0, true, EveryDay, At(2026, 3, 4, 9), false, 0, true},
        {"daily at, passed today", asDailyAt, At(2026, 3, 4, 8), 0, true, EveryDay, At(2026, 3, 4, 9), true,
         At(2026, 3, 5, 8), true},
        {"daily at, missed yesterday", asDailyAt, At(2026, 3, 3, 20), 0, true, EveryDay, At(2026, 3, 4, 9), true,
         At(2026, 3, 4, 20), true},
        {"daily at, missed, not made up", asDailyAt, At(2026, 3, 3, 20), 0, false, EveryDay, At(2026, 3, 4, 9), false,
         At(2026, 3, 4, 20), true},
        // Off for a week; on Saturday the next working day is Monday.
        {"daily at, missed week", asDailyAt, At(2026, 2, 27, 8), 0, true, Mon | Tue | Wed | Thu | Fri,
         At(2026, 3, 7, 9), true, At(2026, 3, 9, 8), true},
        {"daily at, missed, time of today passed too", asDailyAt, At(2026, 3, 1, 8), 0, true, EveryDay,
         At(2026, 3, 4, 9), true, At(2026, 3, 5, 8), true},
        {"at logoff", asLogoff, At(2026, 3, 4, 18), 0, true, EveryDay, At(2026, 3, 4, 9), false, 0, true},
        {"first logon, its day", asWeekly, At(2026, 3, 2), 0, true, Mon, At(2026, 3, 2, 9), true,
         At(2026, 3, 9) + OneSecond / 10, false},
        {"first logon, not yet", asWeekly, At(2026, 3, 9), 0, true, Mon, At(2026, 3, 4, 9), false, 0, false},
        {"first logon, missed, made up", asWeekly, At(2026, 2, 23), 0, true, Mon, At(2026, 3, 4, 9), true,
         At(2026, 3, 9) + OneSecond / 10, false},
        {"first logon, missed, waits for its day", asWeekly, At(2026, 2, 23), 0, false, Mon, At(2026, 3, 4, 9), false,
         0, false},
        {"first logoff tomorrow", asWeekDay, At(2026, 3, 5), 0, true, Thu, At(2026, 3, 4, 9), false, 0, true},
        {"first logoff in two days", asWeekDay, At(2026, 3, 6), 0, true, Fri, At(2026, 3, 4, 9), false, 0, false},
        {"first logoff missed, not made up", asWeekDay, At(2026, 3, 2), 0, false, Mon | Wed, At(2026, 3, 4, 9), false,
         At(2026, 3, 4) + OneSecond / 10, true},
        // Made up at logon, it is next due on its next day, not at this
        // session's logoff.
        {"first logoff missed, made up", asWeekDay, At(2026, 3, 2), 0, true, Mon | Wed, At(2026, 3, 4, 9), true,
         At(2026, 3, 9) + OneSecond / 10, false},
        {"by request", asByRequest, 1.0 / 3, 0, true, EveryDay, At(2026, 3, 4, 9), false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TAutoTask& t = Slot(3, c.mode);
        t.NextTime = c.next;
        t.LastTime = c.last;
        t.RunIfMissed = c.runIfMissed;
        t.WeekDay = c.weekdays;
        now = c.logon;
        runs.clear();
        TAutoBackups engine = Engine();
        const TBuResult result = engine.LogonPass();
        EXPECT_EQ(runs.size(), c.runs ? 1u : 0u);
        if (c.runs && !runs.empty()) {
            EXPECT_EQ(runs[0].Nr, 4);
        }
        EXPECT_TRUE(SameTime(tasks[3].NextTime, c.nextAfter > 0 ? c.nextAfter : c.next));
        EXPECT_EQ(result == brWait, c.waits);
    }
}

TEST_F(AutoBackupsTest, LogoffPassNotBeforeItsTimeUnlessTheSessionBeganEarlier)
{
    const struct {
        const char* name;
        TAutoStart mode;
        TDateTime next;
        TDateTime logon;
        TDateTime logoff;
        bool runs;
        TDateTime nextAfter;
    } cases[] = {
        {"before its time", asLogoff, At(2026, 3, 4, 18), At(2026, 3, 4, 8), At(2026, 3, 4, 17), false, 0},
        {"after its time", asLogoff, At(2026, 3, 4, 18), At(2026, 3, 4, 8), At(2026, 3, 4, 18, 5), true,
         At(2026, 3, 5, 18)},
        // The session of yesterday ends after midnight: yesterday's backup.
        {"session from yesterday", asLogoff, At(2026, 3, 3, 18), At(2026, 3, 3, 8), At(2026, 3, 4, 0, 30), true,
         At(2026, 3, 4, 18)},
        {"midnight means any time", asLogoff, At(2026, 3, 4), At(2026, 3, 4, 8), At(2026, 3, 4, 9), true, At(2026, 3, 5)},
        {"first logoff, its day", asWeekDay, At(2026, 3, 4), At(2026, 3, 4, 8), At(2026, 3, 4, 17), true,
         At(2026, 3, 11) + OneSecond / 10},
        {"first logoff, not its day", asWeekDay, At(2026, 3, 11), At(2026, 3, 4, 8), At(2026, 3, 4, 17), false, 0},
        {"at logon only", asLogon, 1.0 / 3, At(2026, 3, 4, 8), At(2026, 3, 4, 17), false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TAutoTask& t = Slot(0, c.mode);
        t.NextTime = c.next;
        t.WeekDay = Wed;
        now = c.logoff;
        runs.clear();
        int32_t lastError = 0;
        TAutoBackups engine = Engine();
        EXPECT_EQ(engine.LogoffBackupsPending(c.logon), c.runs);
        engine.LogoffPass(c.logon, lastError);
        EXPECT_EQ(runs.size(), c.runs ? 1u : 0u);
        EXPECT_TRUE(SameTime(tasks[0].NextTime, c.nextAfter > 0 ? c.nextAfter : c.next));
    }
}

// A first-logoff slot made up at logon is not run once more when the same
// session ends; a failed logoff run is remembered for the next logon.
TEST_F(AutoBackupsTest, AMadeUpFirstLogoffDoesNotRunAgainAtThatLogoff)
{
    TAutoTask& t = Slot(2, asWeekDay);
    t.WeekDay = Mon | Wed;
    t.NextTime = At(2026, 3, 2);
    now = At(2026, 3, 4, 9);
    TAutoBackups engine = Engine();
    engine.LogonPass();
    ASSERT_EQ(runs.size(), 1u);
    now = At(2026, 3, 4, 17);
    int32_t lastError = 0;
    EXPECT_FALSE(engine.LogoffBackupsPending(At(2026, 3, 4, 9)));
    engine.LogoffPass(At(2026, 3, 4, 9), lastError);
    EXPECT_EQ(runs.size(), 1u);

    now = At(2026, 3, 9, 17);
    nextResult = brError;
    engine.LogoffPass(At(2026, 3, 9, 9), lastError);
    EXPECT_EQ(runs.size(), 2u);
    EXPECT_EQ(lastError, 3 * 100 + 1);
    EXPECT_TRUE(SameTime(tasks[2].NextTime, At(2026, 3, 9) + OneSecond / 10)) << "a failed run moved the slot on";
}

// The daily timer over days of ten-second looks, on a clock that runs in
// real seconds and shows local time in Berlin: across midnight, a weekday
// slot, the night summer time begins (02:30 does not exist) and the night it
// ends (02:30 comes twice). Every slot runs once on each of its days.
TEST_F(AutoBackupsTest, DailyTimerAcrossMidnightWeekdaysAndSummerTime)
{
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    tzset();
    struct Restore {
        QByteArray tz;
        ~Restore()
        {
            if (tz.isEmpty()) qunsetenv("TZ");
            else qputenv("TZ", tz);
            tzset();
        }
    } restore{oldTz};

    for (const auto& [from, days] : {std::pair{QDate(2026, 3, 27), 4}, std::pair{QDate(2026, 10, 23), 4}}) {
        SCOPED_TRACE(from.toString(Qt::ISODate).toStdString());
        Slot(0, asDailyAt).NextTime = DateTimeFromQDateTime(QDateTime(from, QTime(2, 30)));
        Slot(1, asDailyAt).NextTime = DateTimeFromQDateTime(QDateTime(from, QTime(23, 59, 55)));
        TAutoTask& sunday = Slot(2, asDailyAt);
        sunday.WeekDay = Sun;
        sunday.NextTime = NextScheduledDay(DateTimeFromQDateTime(QDateTime(from, QTime(12, 0))), Sun, true);
        runs.clear();
        TAutoBackups engine = Engine();
        const qint64 start = QDateTime(from, QTime(0, 0)).toSecsSinceEpoch();
        const qint64 end = QDateTime(from.addDays(days), QTime(0, 0)).toSecsSinceEpoch();
        for (qint64 s = start; s < end; s += 10) {
            now = DateTimeFromQDateTime(QDateTime::fromSecsSinceEpoch(s));
            engine.TimerTick();
        }
        std::vector<std::string> seen;
        for (const JobRun& r : runs) seen.push_back(std::to_string(r.Nr) + " " + Text(r.When));
        const int y = from.year(), m = from.month(), d = from.day();
        const bool spring = m == 3;
        // The ten-second looks come to 23:59:55 only at midnight: it runs
        // then, and the new day's run stays.
        const std::vector<std::string> expected = {
            "1 " + Text(At(y, m, d, 2, 30)),
            "2 " + Text(At(y, m, d + 1)),
            "1 " + Text(At(y, m, d + 1, 2, 30)),
            "2 " + Text(At(y, m, d + 2)),
            // The night of the change: 03:00 is the first time after 02:30
            // in spring; in autumn the first 02:30 runs it, the second not.
            "1 " + Text(spring ? At(y, m, d + 2, 3, 0) : At(y, m, d + 2, 2, 30)),
            "3 " + Text(At(y, m, d + 2, 12)),
            "2 " + Text(At(y, m, d + 3)),
            "1 " + Text(At(y, m, d + 3, 2, 30)),
        };
        EXPECT_EQ(seen, expected);
    }
}

// A "daily at" time left over from an earlier day that today has not
// reached yet moves to today; the slot then runs at it, once.
TEST_F(AutoBackupsTest, DailyTimerTakesALeftOverTimeToToday)
{
    Slot(0, asDailyAt).NextTime = At(2026, 3, 2, 20);
    now = At(2026, 3, 4, 9);
    TAutoBackups engine = Engine();
    EXPECT_EQ(engine.TimerTick(), 0);
    EXPECT_TRUE(SameTime(tasks[0].NextTime, At(2026, 3, 4, 20)));
    EXPECT_EQ(engine.NextTickMs(), ScheduleTickMs);
    now = At(2026, 3, 4, 19, 59, 58);
    EXPECT_NEAR(engine.NextTickMs(), 2000, 50) << "the timer does not look when the time comes";
    now = At(2026, 3, 4, 20);
    EXPECT_EQ(engine.TimerTick(), 1);
    EXPECT_EQ(engine.TimerTick(), 0);
    EXPECT_TRUE(SameTime(tasks[0].NextTime, At(2026, 3, 5, 20)));
}

// The cycle chooses each run's backup mode: a weekday-bound alternating
// cycle waits for its full-backup weekday (at logon and by the timer, not
// on request) and then alternates; a daily cycle of three steps; a weekly
// change with one mode per calendar week.
TEST_F(AutoBackupsTest, TheCycleChoosesFullDifferentialOrIncremental)
{
    const struct {
        const char* name;
        TSchedule schedule;
        TAutoStart mode;
        TDateTime first;  // one logon a day from here on
        int days;
        std::vector<int> modes;  // of the runs, in order
    } cases[] = {
        // Friday full, the other days differential; Monday 2026-03-02.
        {"weekday-bound, full on Friday", {1, SchedRestartCycle, 1, 0, 7, 4, smDiff}, asDaily, At(2026, 3, 2, 9), 12,
         {bmFull, bmDiff, bmDiff, bmDiff, bmDiff, bmDiff, bmDiff, bmFull}},
        {"three daily steps", {1, SchedRestartCycle, 1, 0, 3, 0, smIncr}, asDaily, At(2026, 3, 2, 9), 5,
         {bmFull, bmIncr, bmIncr, bmFull, bmIncr}},
        {"weekly change of two steps", {2, SchedRestartCycle, 1, 0, 2, 0, smDiff}, asDaily, At(2026, 3, 2, 9), 15,
         {bmFull, bmFull, bmFull, bmFull, bmFull, bmFull, bmFull, bmDiff, bmDiff, bmDiff, bmDiff, bmDiff, bmDiff, bmDiff,
          bmFull}},
        {"no cycle", {0, SchedRestartCycle, 1, 0, 1, 0, smNormal}, asDaily, At(2026, 3, 2, 9), 2, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TAutoTask& t = Slot(0, c.mode);
        t.SchedProps = c.schedule;
        runs.clear();
        TAutoBackups engine = Engine();
        for (int day = 0; day < c.days; ++day) {
            now = c.first + day;
            engine.LogonPass();
            engine.LogonPass();  // a second logon the same day runs nothing
        }
        std::vector<int> modes;
        for (const JobRun& r : runs) modes.push_back(r.Mode);
        EXPECT_EQ(modes, c.modes);
    }

    // On request the waiting cycle runs at once, with its current step.
    TAutoTask& t = Slot(1, asDaily);
    t.SchedProps = {1, SchedRestartCycle, 1, 0, 7, 4, smDiff};
    now = At(2026, 3, 3, 9);  // Tuesday
    runs.clear();
    int ran = 0;
    TAutoBackups engine = Engine();
    engine.RunOnRequest(QStringLiteral("#2"), iaNone, ran);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].Nr, 2);
    EXPECT_EQ(runs[0].Mode, bmDiff);
    // On its full-backup weekday a request makes that step the current one.
    now = At(2026, 3, 6, 9);
    engine.RunOnRequest(QStringLiteral("#2"), iaNone, ran);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].Mode, bmFull);
    EXPECT_EQ(tasks[1].SchedProps.LastZyk, 5);
}

// A weekday-bound alternating cycle whose Friday passed without a run makes
// one full backup before the next run's own step; the cycle goes on as it
// was.
TEST_F(AutoBackupsTest, AMissedFullBackupIsMadeUpFirst)
{
    TAutoTask& t = Slot(0, asDaily);
    t.SchedProps = {1, SchedRestartCycle, 1, 0, 7, 4, smIncr};
    TAutoBackups engine = Engine();
    now = At(2026, 3, 6, 9);  // Friday: full
    engine.LogonPass();
    now = At(2026, 3, 12, 9);  // Thursday
    engine.LogonPass();
    now = At(2026, 3, 16, 9);  // Monday; Friday the 13th had no run
    engine.LogonPass();
    now = At(2026, 3, 17, 9);
    engine.LogonPass();
    std::vector<int> modes;
    for (const JobRun& r : runs) modes.push_back(r.Mode);
    EXPECT_EQ(modes, (std::vector<int>{bmFull, bmIncr, bmFull, bmIncr, bmIncr}));
    EXPECT_EQ(tasks[0].SchedProps.AktZyk, 2) << "the step of Tuesday's run";

    EXPECT_FALSE(FullBackupMissed(tasks[0], At(2026, 3, 18)));
    tasks[0].LastTime = At(2026, 3, 10, 9);  // Tuesday a week before: Friday lay between
    tasks[0].SchedProps.LastZyk = 2;
    EXPECT_TRUE(FullBackupMissed(tasks[0], At(2026, 3, 17)));
    EXPECT_FALSE(FullBackupMissed(tasks[0], At(2026, 3, 13))) << "on its own day the run is the full one";
}

// A run that keeps asking to run again is run at most MaxRepeatRuns times;
// a failed run leaves the next time and the step as they were, and only a
// run that ended well has its schedule recorded.
TEST_F(AutoBackupsTest, RepeatsAreCappedAndAFailedRunStaysDue)
{
    TAutoTask& t = Slot(0, asWeekly);
    t.WeekDay = Mon;
    t.NextTime = At(2026, 3, 2);
    t.SchedProps = {1, SchedRestartCycle, 2, 0, 3, 0, smNormal};
    Slot(1, asLogon);
    now = At(2026, 3, 2, 9);
    nextResult = brRepeat;
    TAutoBackups engine = Engine();
    engine.LogonPass();
    EXPECT_EQ(std::count_if(runs.begin(), runs.end(), [](const JobRun& r) { return r.Nr == 1; }), MaxRepeatRuns);

    runs.clear();
    written.clear();
    Slot(0, asWeekly).WeekDay = Mon;
    tasks[0].NextTime = At(2026, 3, 2);
    tasks[0].SchedProps = {1, SchedRestartCycle, 2, 0, 3, 0, smNormal};
    nextResult = brError;
    EXPECT_EQ(engine.LogonPass(), brError);
    EXPECT_EQ(runs.size(), 2u) << "a failed slot ended the pass";
    EXPECT_TRUE(SameTime(tasks[0].NextTime, At(2026, 3, 2)));
    EXPECT_EQ(tasks[0].SchedProps.AktZyk, 2);
    EXPECT_EQ(tasks[0].LastTime, 0);
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0], std::make_pair(0, bsBroken));

    // A cancel of all ends the pass.
    runs.clear();
    nextResult = brOK;
    nextStatus = bsCancelAll;
    engine.LogonPass();
    EXPECT_EQ(runs.size(), 1u);
}

// Each slot records the outcome of its own run, though the program's exit
// status keeps the failure of any slot; the failed slot is the one named.
TEST_F(AutoBackupsTest, EachSlotRecordsTheStatusOfItsOwnRun)
{
    Slot(0, asLogon);
    Slot(1, asLogon);
    Slot(2, asLogon);
    now = At(2026, 3, 2, 9);
    failing = {2};
    ExitStatus = 0;
    TAutoBackups engine = Engine();
    EXPECT_EQ(engine.LogonPass(), brError);
    EXPECT_EQ(writtenExit, (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(ExitStatus, 1);
    EXPECT_GT(tasks[2].LastTime, 0) << "the slot after the failed one counted as failed";

    // At logoff the failed slot is named in the last error.
    for (int i = 0; i < 3; ++i) {
        Slot(i, asLogoff).NextTime = At(2026, 3, 4);
        tasks[i].WeekDay = Wed;
    }
    now = At(2026, 3, 4, 17);
    written.clear();
    writtenExit.clear();
    ExitStatus = 0;
    int32_t lastError = 0;
    TAutoBackups logoff = Engine();
    logoff.LogoffPass(At(2026, 3, 4, 8), lastError);
    EXPECT_EQ(writtenExit, (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(lastError, 201);
}

// The daily timer on the real clock: a slot due a moment from now runs when
// its time comes; asleep, the timer runs nothing until it wakes.
TEST_F(AutoBackupsTest, DailyTimerOnTheRealClock)
{
    TAutoTask& t = Slot(0, asDailyAt);
    t.NextTime = Now() + 0.3 * OneSecond;
    TAutoBackupServices s;
    int ran = 0;
    s.Run = [&](int, TInteraction, TThreadPriority, const QString&, const TRunSlot&) {
        ++ran;
        TBackupJobResult job;
        job.Result = brOK;
        return job;
    };
    TAutoBackups engine(tasks, s);
    TDailyTimer timer(engine);
    timer.Start();
    timer.StopSchedule();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 600) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(ran, 0) << "the timer ran a slot while the system slept";
    timer.ResumeScheduleAfter(0);
    while (ran == 0 && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(ran, 1);
    EXPECT_GT(tasks[0].NextTime, Now() + 0.5) << "the next time is tomorrow";
    EXPECT_TRUE(timer.Active());
}

}  // namespace
