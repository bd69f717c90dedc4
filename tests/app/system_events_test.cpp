// Sleep, wake and shutdown as logind announces them (a fake logind on a
// private bus, reached as the system bus), through the program's own calls.
#include "app/system_events.h"
#include "support/fake_logind.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class SystemEventsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!logind.Start()) GTEST_SKIP() << logind.Error().toStdString();
        // The program's calls reach the system bus the environment names
        // at the time: each test's own, also when the tests share a process.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", logind.Address().toUtf8());
    }

    static bool ProcessEventsUntil(const std::function<bool()>& condition)
    {
        const QDeadlineTimer deadline(10000);
        while (!condition() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return condition();
    }

    FakeLogind logind;
};

struct RecordingTimer : IScheduleTimer {
    void StopSchedule() override { calls << QStringLiteral("stop"); }
    void ResumeScheduleAfter(int DelayMs) override { calls << QStringLiteral("resume after %1").arg(DelayMs); }
    QStringList calls;
};

}  // namespace

TEST_F(SystemEventsTest, SleepStopsTheTimerAndWakingRestartsItAfterTheStartupDelay)
{
    RecordingTimer timer;
    int delaySeconds = 7;
    TPowerEvents power(timer, [&] { return delaySeconds; });
    const std::unique_ptr<QObject> watch = power.Watch();
    ASSERT_NE(watch, nullptr);

    logind.SendSignal(QStringLiteral("PrepareForSleep"), true);
    ASSERT_TRUE(ProcessEventsUntil([&] { return timer.calls.size() == 1; }));
    delaySeconds = 30;  // changed in the settings while the system slept
    logind.SendSignal(QStringLiteral("PrepareForSleep"), false);
    ASSERT_TRUE(ProcessEventsUntil([&] { return timer.calls.size() == 2; }));
    // A shutdown is no concern of the timer.
    logind.SendSignal(QStringLiteral("PrepareForShutdown"), true);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    EXPECT_EQ(timer.calls, (QStringList{QStringLiteral("stop"), QStringLiteral("resume after 30000")}));
}

// Backups due at logoff hold a shutdown back with a delay lock; when the
// shutdown comes they run while the lock is still held, then it is let go.
// With nothing due, no lock is taken.
TEST_F(SystemEventsTest, AShutdownWaitsForTheBackupsDueAtLogoff)
{
    bool pending = false;
    bool lockHeldWhileRunning = false;
    QStringList events;
    TSessionEndServices services;
    services.LogoffBackupsPending = [&] { return pending; };
    services.RunLogoffBackups = [&] {
        const auto locks = logind.Inhibitors();
        lockHeldWhileRunning = locks.size() == 1 && !PipeHungUp(locks[0].ReadEnd);
        pending = false;
    };
    services.ReportEvent = [&](uint32_t id, const QStringList& strings) {
        events << QStringLiteral("%1 %2").arg(id, 0, 16).arg(strings.join(QLatin1Char(',')));
    };
    TSessionEnd sessionEnd(services);
    const std::unique_ptr<QObject> watch = sessionEnd.Watch();
    ASSERT_NE(watch, nullptr);

    sessionEnd.Update();
    EXPECT_FALSE(sessionEnd.DelayHeld());
    EXPECT_TRUE(logind.Inhibitors().empty());

    pending = true;
    sessionEnd.Update();
    ASSERT_TRUE(sessionEnd.DelayHeld());
    const auto locks = logind.Inhibitors();
    ASSERT_EQ(locks.size(), 1u);
    EXPECT_EQ(locks[0].Arguments.value(0), QStringLiteral("shutdown"));
    EXPECT_EQ(locks[0].Arguments.value(2), SessionEndReason());
    EXPECT_EQ(locks[0].Arguments.value(3), QStringLiteral("delay"));

    logind.SendSignal(QStringLiteral("PrepareForShutdown"), true);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !pending; })) << "the backups due at logoff did not run";
    EXPECT_TRUE(lockHeldWhileRunning);
    EXPECT_TRUE(PipeHungUp(locks[0].ReadEnd, 5000)) << "the shutdown is still held back after the backups";
    EXPECT_FALSE(sessionEnd.DelayHeld());
    EXPECT_EQ(events, QStringList{QStringLiteral("4000000c shutdown")});
}

// The end of the session runs the backups once, between the lock of the
// session and the wait of the settings, and lets the shutdown go only
// after that wait; a second end (the system's SIGTERM after the announced
// shutdown) finds them done. Nothing due: nothing runs, nothing is locked.
TEST_F(SystemEventsTest, TheEndOfTheSessionRunsThemOnceBetweenLockAndWait)
{
    bool pending = true;
    QStringList steps;
    TSessionEndServices services;
    services.LogoffBackupsPending = [&] { return pending; };
    services.RunLogoffBackups = [&] { steps << QStringLiteral("run"); };
    services.LockSession = [&] { steps << QStringLiteral("lock"); };
    services.WaitAfter = [&] {
        const auto locks = logind.Inhibitors();
        steps << (locks.size() == 1 && !PipeHungUp(locks[0].ReadEnd) ? QStringLiteral("wait, held")
                                                                      : QStringLiteral("wait, let go"));
    };
    services.ReportEvent = [&](uint32_t, const QStringList& strings) { steps << strings.join(QLatin1Char(',')); };
    TSessionEnd sessionEnd(services);
    sessionEnd.Update();
    ASSERT_TRUE(sessionEnd.DelayHeld());

    sessionEnd.EndOfSession(QStringLiteral("logoff"));
    sessionEnd.EndOfSession(QStringLiteral("shutdown"));
    EXPECT_EQ(steps, (QStringList{QStringLiteral("logoff"), QStringLiteral("lock"), QStringLiteral("run"),
                                  QStringLiteral("wait, held")}));
    EXPECT_TRUE(sessionEnd.LogoffDone());
    EXPECT_FALSE(sessionEnd.DelayHeld());
    sessionEnd.Update();
    EXPECT_FALSE(sessionEnd.DelayHeld()) << "the lock was taken again for backups that ran";

    pending = false;
    steps.clear();
    TSessionEnd idle(services);
    idle.EndOfSession(QStringLiteral("logoff"));
    EXPECT_TRUE(steps.isEmpty());
    EXPECT_FALSE(idle.LogoffDone());
}
