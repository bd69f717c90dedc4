// Backups due at logoff, run by a logon start that stays for them: they
// finish before the session or the system goes down, also when they take
// longer than logind waits for its "delay" locks (a logind of the test's
// own, with the real limit), and the log says when a shutdown cannot be
// held back at all.
#include "slot_support.h"
#include "support/fake_logind.h"

#include <gtest/gtest.h>

#include <csignal>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class LogoffBackupsE2E : public ::testing::Test, public SlotFixture {
protected:
    void SetUp() override
    {
        // Longer than logind's limit for "delay" locks.
        Write(QStringLiteral("slow.sh"), "#!/bin/sh\nsleep 8\n");
        QFile::setPermissions(Path(QStringLiteral("slow.sh")), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }

    // A slot run at every logoff (not-before time 00:00) whose backup takes
    // a while; the session settings as more writes them.
    void SlowLogoffSlot(const std::function<void(TUnicodeIniFile&)>& more = {})
    {
        const QString task = SlotTask(QStringLiteral("L"), [this](TTaskSettings& t) {
            t.PreCmd.Command = QLatin1Char('"') + Path(QStringLiteral("slow.sh")) + QLatin1Char('"');
            t.PreCmd.Wait = epEnabled;
        });
        WriteSettings({{task, 4, 0, 0}}, more);
    }

    QProcessEnvironment NoLogind() const
    {
        QProcessEnvironment env = Environment();
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=") + Path(QStringLiteral("no-bus")));
        return env;
    }
};

// A shutdown: logind waits its 5 s and goes on, and the system then tells
// the program to end (SIGTERM); the backup started when the shutdown was
// announced runs to its end all the same, with the session locked before
// it and the shutdown delay of the settings after it, and only then is the
// shutdown let go and the program ends.
TEST_F(LogoffBackupsE2E, AShutdownWaitsForThemBeyondLogindsLimit)
{
    FakeLogind logind;
    if (!logind.Start()) {
        GTEST_SKIP() << logind.Error().toStdString();
    }
    constexpr int DelaySeconds = 5;
    SlowLogoffSlot([](TUnicodeIniFile& ini) {
        ini.WriteBool(QStringLiteral("Config"), QStringLiteral("LockComputer"), true);
        ini.WriteInteger(QStringLiteral("Config"), QStringLiteral("ShutdownDelay"), DelaySeconds);
    });
    BackgroundRun program(logind.Point(Environment()), Path(QString()), {QStringLiteral("/auto")});
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(program.WaitForOutput("will remain active")) << program.Output().toStdString();
    const std::vector<FakeInhibitor> locks = logind.Inhibitors();
    ASSERT_EQ(locks.size(), 1u) << program.Output().toStdString();
    EXPECT_EQ(locks[0].Arguments.value(3), QStringLiteral("delay"));

    EXPECT_FALSE(logind.Shutdown()) << "the backup was quicker than logind's limit: the test shows nothing";
    EXPECT_FALSE(BackedUp(QStringLiteral("L")));
    // The system goes down: the session's processes are told to end.
    program.Signal(SIGTERM);

    ASSERT_TRUE(program.WaitForOutput("The backups due at logoff are done")) << program.Output().toStdString();
    EXPECT_TRUE(BackedUp(QStringLiteral("L")));
    // Let go at once it would be gone already; the delay keeps it seconds longer.
    EXPECT_FALSE(PipeHungUp(locks[0].ReadEnd)) << "the shutdown delay of the settings was not kept";
    EXPECT_TRUE(PipeHungUp(locks[0].ReadEnd, 30000)) << "the shutdown is still held back";
    EXPECT_EQ(program.Finish(30000), 0) << program.Output().toStdString();

    EXPECT_EQ(logind.Calls(), QStringList{QStringLiteral("LockSession c1")});
    EXPECT_EQ(Key(Settings(), 0, "LastDate"), TodayNumber());
    EXPECT_TRUE(program.Output().contains(QStringLiteral("The session ends: the backups due at logoff run first")));
}

// A logout announces nothing, and without logind no shutdown can be held
// back (the program says so when it begins to wait); the end of the
// session reaches the program as SIGHUP or SIGTERM, and the backups due at
// logoff run to their end before it ends. A second request to end while
// they run does not cut them short.
TEST_F(LogoffBackupsE2E, ALogoutRunsThemBeforeTheProgramEnds)
{
    SlowLogoffSlot();
    for (const int sig : {SIGHUP, SIGTERM}) {
        SCOPED_TRACE(sig);
        QDir(Path(QStringLiteral("dstL"))).removeRecursively();
        BackgroundRun program(NoLogind(), Path(QString()), {QStringLiteral("/auto")});
        ASSERT_TRUE(program.Started());
        ASSERT_TRUE(program.WaitForOutput("will remain active")) << program.Output().toStdString();
        EXPECT_TRUE(program.Output().contains(QStringLiteral("cannot hold back a shutdown")))
            << program.Output().toStdString();
        EXPECT_TRUE(DefaultLog().contains(QStringLiteral("cannot hold back a shutdown"))) << DefaultLog().toStdString();

        program.Signal(sig);
        ASSERT_TRUE(program.WaitForOutput("run first")) << program.Output().toStdString();
        program.Signal(SIGTERM);
        EXPECT_EQ(program.Finish(60000), 0) << program.Output().toStdString();
        EXPECT_TRUE(BackedUp(QStringLiteral("L"))) << program.Output().toStdString();
    }
}

// A logout where the session's programs are left running (logind's
// KillUserProcesses=no): the session turning "closing" is the logout.
TEST_F(LogoffBackupsE2E, ALogoutThatOnlyClosesTheSessionRunsThem)
{
    FakeLogind logind;
    if (!logind.Start()) {
        GTEST_SKIP() << logind.Error().toStdString();
    }
    SlowLogoffSlot();
    BackgroundRun program(logind.Point(Environment()), Path(QString()), {QStringLiteral("/auto")});
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(program.WaitForOutput("will remain active")) << program.Output().toStdString();
    EXPECT_FALSE(program.Output().contains(QStringLiteral("cannot hold back"))) << program.Output().toStdString();
    logind.SetSessionState(QStringLiteral("closing"));
    EXPECT_EQ(program.Finish(60000), 0) << program.Output().toStdString();
    EXPECT_TRUE(BackedUp(QStringLiteral("L"))) << program.Output().toStdString();
    EXPECT_TRUE(logind.Calls().isEmpty()) << "the session was locked without LockComputer";
}

// SIGINT, a person at the terminal, still ends the waiting program at once
// without running them.
TEST_F(LogoffBackupsE2E, SigintEndsTheProgramWithoutThem)
{
    SlowLogoffSlot();
    BackgroundRun program(NoLogind(), Path(QString()), {QStringLiteral("/auto")});
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(program.WaitForOutput("will remain active")) << program.Output().toStdString();
    program.Signal(SIGINT);
    EXPECT_EQ(program.Finish(30000), 0) << program.Output().toStdString();
    EXPECT_FALSE(BackedUp(QStringLiteral("L")));
    EXPECT_FALSE(program.Output().contains(QStringLiteral("run first")));
}

}  // namespace
