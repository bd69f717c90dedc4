// One engine of automatic backups per user session, through the built
// program on a display of its own: a start with windows while a logon start
// (auto, stay) waits for a slot takes that program over, which shows the
// control panel and runs the slot once; a logon start while the control
// panel runs leaves the slots to it. Either way a slot that falls due runs
// in one program only.
#include "slot_support.h"
#include "run/run_guard.h"
#include "support/not_applicable.h"
#include "support/x_session.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLocalSocket>
#include <QProcess>

#include <csignal>
#include <cmath>

#include <unistd.h>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class SlotEngineE2E : public ::testing::Test, public SlotFixture {
protected:
    void SetUp() override
    {
        for (const char* tool : {"Xvfb", "xdotool"}) CORVASTA_REQUIRE_TOOL(tool);
        QString error;
        ASSERT_TRUE(x.Start(false, error)) << error.toStdString();
    }
    void TearDown() override
    {
        for (auto& p : programs) {
            if (p->state() == QProcess::NotRunning) continue;
            p->kill();
            p->waitForFinished(5000);
        }
    }

    // The program's environment with the test's display.
    QProcessEnvironment DisplayEnvironment() const
    {
        QProcessEnvironment env = Environment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("DISPLAY"), x.Display());
        return env;
    }

    QProcess& Start(const QStringList& args)
    {
        programs.push_back(std::make_unique<QProcess>());
        QProcess& p = *programs.back();
        p.setProcessEnvironment(DisplayEnvironment());
        p.setWorkingDirectory(Path(QString()));
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(ProgramFile(), args);
        EXPECT_TRUE(p.waitForStarted(10000));
        return p;
    }

    // Reads what p says until it said text; false when it did not within ms.
    static bool WaitForOutput(QProcess& p, QByteArray& said, const char* text, int ms = 30000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!said.contains(text) && clock.elapsed() < ms) {
            p.waitForReadyRead(100);
            said += p.readAll();
        }
        return said.contains(text);
    }

    // A daily slot of task A due in some seconds from now; false when
    // midnight is too near for one.
    bool DailySlotSoon(int seconds)
    {
        const TDateTime now = Now();
        const int msOfDay = static_cast<int>(std::llround((now - std::floor(now)) * 86400000.0));
        if (msOfDay > 86400000 - 120000) return false;
        dueMs = msOfDay + seconds * 1000;
        WriteSettings({{SlotTask(QStringLiteral("A")), 3, TodayNumber(), dueMs, 127 + 256 + 512}});
        return true;
    }

    // The slot ran and its state is written.
    bool SlotRan(int ms = 60000) const
    {
        return WaitFor([&] { return BackedUp(QStringLiteral("A")) && Key(Settings(), 0, "LastDate") == TodayNumber(); },
                       ms);
    }

    TXSession x;
    int dueMs = 0;
    std::vector<std::unique_ptr<QProcess>> programs;
};

// The logon start first: a plain start (the control panel) ends at once,
// the logon start's program shows the control panel instead, and the slot
// falling due afterwards runs once, in that program.
TEST_F(SlotEngineE2E, AStartWithWindowsTakesTheStayingLogonStartOver)
{
    if (!DailySlotSoon(25)) CORVASTA_SKIP_NOT_APPLICABLE("too close to midnight");
    QProcess& logon = Start({QStringLiteral("/auto"), QStringLiteral("/stay")});
    QByteArray said;
    ASSERT_TRUE(WaitForOutput(logon, said, "will remain active")) << said.toStdString();
    EXPECT_FALSE(BackedUp(QStringLiteral("A"))) << "the slot ran at logon";

    QProcess& panel = Start({});
    ASSERT_TRUE(panel.waitForFinished(30000)) << "a second program with its own slots came up";
    EXPECT_EQ(panel.exitCode(), 0) << panel.readAll().toStdString();
    EXPECT_TRUE(WaitForOutput(logon, said, "hands the automatic backups")) << said.toStdString();
    EXPECT_FALSE(x.WaitForWindow(QStringLiteral("Control Panel"), 30000).isEmpty()) << said.toStdString();
    EXPECT_EQ(logon.state(), QProcess::Running);

    ASSERT_TRUE(SlotRan()) << said.toStdString() << DefaultLog().toStdString();
    // A second engine would have met the first one's run.
    EXPECT_FALSE(DefaultLog().contains(QStringLiteral("already running"))) << DefaultLog().toStdString();
    EXPECT_EQ(Key(Settings(), 0, "ErrorStatus"), 0);

    ::kill(static_cast<pid_t>(logon.processId()), SIGTERM);
    ASSERT_TRUE(logon.waitForFinished(20000)) << "SIGTERM did not end the program";
    EXPECT_EQ(logon.exitStatus(), QProcess::NormalExit);
}

// The control panel first: a logon start runs nothing and says why; the
// slot falling due runs once, in the control panel's program.
TEST_F(SlotEngineE2E, ALogonStartLeavesTheSlotsToTheRunningControlPanel)
{
    if (!DailySlotSoon(25)) CORVASTA_SKIP_NOT_APPLICABLE("too close to midnight");
    QProcess& panel = Start({});
    ASSERT_FALSE(x.WaitForWindow(QStringLiteral("Control Panel"), 30000).isEmpty()) << panel.readAll().toStdString();

    QProcess& logon = Start({QStringLiteral("/auto"), QStringLiteral("/stay")});
    ASSERT_TRUE(logon.waitForFinished(30000)) << "the logon start stayed beside the control panel";
    const QString said = QString::fromUtf8(logon.readAll());
    EXPECT_EQ(logon.exitCode(), ExitAlreadyRunning) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("already being run by another start"))) << said.toStdString();

    ASSERT_TRUE(SlotRan()) << panel.readAll().toStdString() << DefaultLog().toStdString();
    EXPECT_FALSE(DefaultLog().contains(QStringLiteral("already running"))) << DefaultLog().toStdString();
    EXPECT_EQ(panel.state(), QProcess::Running);
    ::kill(static_cast<pid_t>(panel.processId()), SIGTERM);
    ASSERT_TRUE(panel.waitForFinished(20000)) << "SIGTERM did not end the program";
}

}  // namespace
