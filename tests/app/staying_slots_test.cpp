// The automatic backups of a program that stays running for them (the
// logon start and the main window share them), as a logind of the test's
// own drives sleep and wake, on the real timer: a slot whose time comes
// while the system sleeps runs only once the start-up delay after the
// wake-up has passed, and the wake-up is followed by the weekly update
// check; the backups due at logoff run once when the session ends.
#include "app/staying_slots.h"
#include "foundation/date_format.h"
#include "support/fake_logind.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class StayingSlotsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!logind.Start()) {
            GTEST_SKIP() << logind.Error().toStdString();
        }
        // The program's calls reach the system bus the environment names
        // at the time: each test's own, also when the tests share a process.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", logind.Address().toUtf8());
        state.AutoTasks.resize(AutoTaskCount);
        saved = ProgramSettings;
    }
    void TearDown() override
    {
        ProgramSettings = saved;
        InstallWakeUpTaskService({});
    }

    TAutoTask& Slot(int i, TAutoStart mode, TDateTime next)
    {
        TAutoTask& t = state.AutoTasks[i];
        t = TAutoTask::Create(QStringLiteral("/jobs/t") + QString::number(i) + QStringLiteral(".buj"));
        t.BuProcess = mode;
        t.WeekDay = 127;
        t.NextTime = next;
        return t;
    }

    // Every run succeeds and is noted with the time since the clock's start.
    TStayingSlotsServices Services()
    {
        TStayingSlotsServices s;
        s.Run = [this](int nr, TInteraction, TThreadPriority, const QString&, const TRunSlot&) {
            steps << QStringLiteral("run %1").arg(nr);
            runAtMs = clock.elapsed();
            TBackupJobResult job;
            job.Result = brOK;
            return job;
        };
        s.WriteState = [](int, int, TBuStatus) {};
        s.Note = [this](const QString& text) { notes << text; };
        s.Woken = [this] { steps << QStringLiteral("woken"); };
        s.LogoffDone = [this] { steps << QStringLiteral("logoff done"); };
        return s;
    }

    static bool ProcessEventsUntil(const std::function<bool()>& condition, int ms = 10000)
    {
        const QDeadlineTimer deadline(ms);
        while (!condition() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return condition();
    }

    FakeLogind logind;
    TMainWindowState state;
    TQxSettings saved;
    QStringList steps;
    QStringList notes;
    QElapsedTimer clock;
    qint64 runAtMs = -1;
};

}  // namespace

TEST_F(StayingSlotsTest, ASlotDueDuringSleepRunsAfterTheWakeUpDelayAndTheUpdateCheckFollowsTheWakeUp)
{
    ProgramSettings.StartSettings.StartupDelay = 1;
    Slot(2, asDailyAt, Now() + 0.6 * OneSecond);
    TStayingSlots staying(state, Services());
    ASSERT_TRUE(staying.Start());
    ASSERT_TRUE(staying.Timer().Active());

    logind.SendSignal(QStringLiteral("PrepareForSleep"), true);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !staying.Timer().Active(); })) << "sleep did not stop the timer";
    // Asleep past the slot's time: nothing runs.
    const QDeadlineTimer asleep(1200);
    while (!asleep.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(steps.isEmpty()) << steps.join(QLatin1Char(',')).toStdString();

    clock.start();
    logind.SendSignal(QStringLiteral("PrepareForSleep"), false);
    ASSERT_TRUE(ProcessEventsUntil([&] { return steps.size() == 2; })) << steps.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(steps, (QStringList{QStringLiteral("woken"), QStringLiteral("run 3")}));
    EXPECT_GE(runAtMs, 1000) << "the slot ran before the start-up delay had passed";
    EXPECT_GT(state.AutoTasks[2].NextTime, Now() + 0.5) << "the next time is tomorrow";
    EXPECT_TRUE(staying.Timer().Active());
}

// The scheduled tasks of the wake-up hear sleep and wake as they come, not
// after the start-up delay of the automatic backups, and tell the user
// through the program's notes.
TEST_F(StayingSlotsTest, TheTasksOfTheWakeUpHearItAtOnce)
{
    ProgramSettings.StartSettings.StartupDelay = 30;
    QStringList heard;
    TWakeUpTaskService service;
    service.Serve = [&heard](std::function<void(const QString&)> note) -> TSleepListener {
        return [&heard, note](bool start) {
            heard << (start ? QStringLiteral("sleep") : QStringLiteral("wake"));
            if (!start) note(QStringLiteral("tasks started"));
        };
    };
    InstallWakeUpTaskService(service);
    TStayingSlots staying(state, Services());
    staying.Start();

    logind.SendSignal(QStringLiteral("PrepareForSleep"), true);
    logind.SendSignal(QStringLiteral("PrepareForSleep"), false);
    ASSERT_TRUE(ProcessEventsUntil([&] { return heard.size() == 2; }, 5000)) << heard.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(heard, (QStringList{QStringLiteral("sleep"), QStringLiteral("wake")}));
    EXPECT_EQ(notes, QStringList{QStringLiteral("tasks started")});
    EXPECT_TRUE(steps.isEmpty()) << "the automatic backups did not wait for the start-up delay";
}

// The backups due at logoff hold the end of the session: with some slot at
// logoff, a shutdown is held back (logind's delay lock) until they ran;
// they run once however often the end is told, and the end is then free.
TEST_F(StayingSlotsTest, TheEndOfTheSessionRunsTheLogoffSlotsOnce)
{
    Slot(0, asDailyAt, Now() + 1);
    Slot(4, asLogoff, DateOf(Now()));
    TStayingSlots staying(state, Services());
    EXPECT_TRUE(staying.Start()) << "a shutdown could not be held back for them";
    const auto locks = logind.Inhibitors();
    ASSERT_EQ(locks.size(), 1u);
    EXPECT_TRUE(staying.HoldsEnd());

    staying.EndOfSession(QStringLiteral("logoff"));
    staying.EndOfSession(QStringLiteral("shutdown"));
    EXPECT_EQ(steps, (QStringList{QStringLiteral("run 5"), QStringLiteral("logoff done")}));
    EXPECT_FALSE(staying.HoldsEnd());
    EXPECT_TRUE(PipeHungUp(locks[0].ReadEnd, 5000)) << "the shutdown is still held back";
    EXPECT_EQ(notes.size(), 2) << notes.join(QLatin1Char('|')).toStdString();

    // Without a slot at logoff nothing holds the end.
    TMainWindowState idle;
    idle.AutoTasks.resize(AutoTaskCount);
    TStayingSlots none(idle, Services());
    EXPECT_TRUE(none.Start());
    EXPECT_FALSE(none.HoldsEnd());
}
