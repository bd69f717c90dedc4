// Starts without the control panel on a desktop show the program's icon in
// the notification area (jwm's tray) and its balloons: a batch start while
// its tasks run (held at the encryption password dialog, so both are
// looked at while it works), with "Show notifications" off without the
// balloon; a logon start while it checks for pending backups, until it
// ends. On a desktop the logon start asks whether to catch up a backup
// that a crash broke off and no slot runs, and Yes runs it. A verify start
// shows its icon and balloon while it works, and a SIGTERM meanwhile
// cancels the run, which ends as cancelled rather than killed.
#include "journey_support.h"
#include "slot_support.h"
#include "support/external_tool.h"
#include "support/x_session.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <csignal>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class BatchIconJourney : public ::testing::Test, public JourneyOn<SlotFixture> {
protected:
    void SetUp() override
    {
        for (const char* tool : {"Xvfb", "jwm", "xdotool", "xprop", "xwininfo"}) CORVASTA_REQUIRE_TOOL(tool);
    }

    bool BalloonShown(qint64 pid) const { return corvasta::testing::BalloonShown(x, pid); }

    // Starts the task, waits for its password question and looks at the
    // icon and the balloon meanwhile; the question cancelled, the program ends.
    void RunAndLook(const QString& task, bool& icon, bool& balloon)
    {
        QProcess program;
        Start(program, x, {QStringLiteral("/force"), task, QStringLiteral("/prompt:error")});
        ASSERT_TRUE(program.waitForStarted(10000));
        const QString dialog = x.WaitForWindow(QStringLiteral("^File encryption$"));
        ASSERT_FALSE(dialog.isEmpty()) << program.readAll().toStdString();
        icon = WaitFor([&] { return !x.TrayIcon(program.processId()).isEmpty(); }, 10000);
        // The balloon shows as the run starts, before the question.
        balloon = BalloonShown(program.processId());
        ASSERT_TRUE(x.Keys(dialog, {QStringLiteral("Escape")}));
        const bool ended = program.waitForFinished(60000);
        if (!ended) program.kill();
        ASSERT_TRUE(ended) << program.readAll().toStdString();
    }

    void SetNotifications(bool on) const
    {
        WriteSettings({}, [on](TUnicodeIniFile& ini) {
            ini.WriteBool(QStringLiteral("Config"), QStringLiteral("ShowNotifications"), on);
        });
    }

    TXSession x;
};

TEST_F(BatchIconJourney, TheRunShowsItsIconAndItsBalloonUnlessNotificationsAreOff)
{
    Write(QStringLiteral("src/a.txt"), "alpha");
    const QString task = SaveAskingTask();
    QString error;
    ASSERT_TRUE(x.Start(true, error)) << error.toStdString();

    bool icon = false, balloon = false;
    ASSERT_NO_FATAL_FAILURE(SetNotifications(true));
    ASSERT_NO_FATAL_FAILURE(RunAndLook(task, icon, balloon));
    EXPECT_TRUE(icon);
    EXPECT_TRUE(balloon);

    ASSERT_NO_FATAL_FAILURE(SetNotifications(false));
    ASSERT_NO_FATAL_FAILURE(RunAndLook(task, icon, balloon));
    EXPECT_TRUE(icon);
    EXPECT_FALSE(balloon);
}

// A run started before the desktop has a notification area (jwm, with its
// tray, comes while the run waits at its question): the icon docks in the
// tray once there is one.
TEST_F(BatchIconJourney, TheRunsIconComesWhenTheTrayComesAfterTheStart)
{
    Write(QStringLiteral("src/a.txt"), "alpha");
    const QString task = SaveAskingTask();
    QString error;
    ASSERT_TRUE(x.Start(false, error)) << error.toStdString();
    QProcess program;
    Start(program, x, {QStringLiteral("/force"), task, QStringLiteral("/prompt:error")});
    ASSERT_TRUE(program.waitForStarted(10000));
    const QString dialog = x.WaitForWindow(QStringLiteral("^File encryption$"));
    ASSERT_FALSE(dialog.isEmpty()) << program.readAll().toStdString();
    EXPECT_TRUE(x.TrayIcon(program.processId()).isEmpty()) << "an icon docked with no tray there";

    ASSERT_TRUE(x.StartWindowManager(error)) << error.toStdString();
    EXPECT_TRUE(WaitFor([&] { return !x.TrayIcon(program.processId()).isEmpty(); }, 30000))
        << program.readAll().toStdString();

    ASSERT_TRUE(x.Keys(dialog, {QStringLiteral("Escape")}));
    const bool ended = program.waitForFinished(60000);
    if (!ended) program.kill();
    ASSERT_TRUE(ended) << program.readAll().toStdString();
}

TEST_F(BatchIconJourney, TheLogonStartShowsItsIconAndBalloonUntilItEnds)
{
    // With nothing due the start would show its icon and balloons for the
    // five seconds its last balloon is given, fewer than one look at the
    // desktop may take on a loaded machine; the start-up delay keeps them
    // up longer, and the start still ends by itself.
    ASSERT_NO_FATAL_FAILURE(WriteSettings({}, [](TUnicodeIniFile& ini) {
        ini.WriteBool(QStringLiteral("Config"), QStringLiteral("ShowNotifications"), true);
        ini.WriteInteger(QStringLiteral("Config"), QStringLiteral("Startup"), 8);
    }));
    QProcess program;
    ASSERT_NO_FATAL_FAILURE(StartInSession(x, program, {QStringLiteral("/auto")}));
    const qint64 pid = program.processId();
    QElapsedTimer clock;
    clock.start();
    int looks = 0;
    bool icon = false, balloon = false;
    // Looked for while the program runs, however long it takes to start
    // (a bound shorter than that gave up before the icon came): the balloon
    // first, which goes with its time, then the icon, which stays until the
    // end. The look at the program's end also reads its output, which
    // would otherwise fill its pipe.
    WaitFor([&] {
        ++looks;
        balloon = balloon || BalloonShown(pid);
        icon = icon || !x.TrayIcon(pid).isEmpty();
        return (icon && balloon) || program.waitForFinished(0);
    }, 120000);
    const std::string how = std::to_string(looks) + " looks in " + std::to_string(clock.elapsed()) + " ms, the program " +
                            (program.state() == QProcess::NotRunning ? "ended" : "still running") + "\n";
    const bool ended = program.state() == QProcess::NotRunning || program.waitForFinished(60000);
    if (!ended) program.kill();
    const QString output = QString::fromUtf8(program.readAll());
    EXPECT_TRUE(icon) << how << output.toStdString();
    EXPECT_TRUE(balloon) << how << output.toStdString();
    ASSERT_TRUE(ended) << output.toStdString();
    EXPECT_EQ(program.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("no more pending backups"))) << output.toStdString();
}

TEST_F(BatchIconJourney, TheLogonStartAsksToCatchUpABrokenOffBackupAndRunsItOnYes)
{
    Write(QStringLiteral("src/a.txt"), "alpha");
    const QString task = Save(Task(Path(QStringLiteral("dst")), {Path(QStringLiteral("src"))}));
    ASSERT_NO_FATAL_FAILURE(SetNotifications(true));
    // What a run that a crash broke off leaves: the lock file naming its
    // task (UTF-16LE) in the settings folder.
    QFile lock(QFileInfo(SettingsFile()).dir().filePath(QStringLiteral("corvasta.lock")));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write(reinterpret_cast<const char*>(task.utf16()), task.size() * 2);
    lock.close();

    QProcess program;
    ASSERT_NO_FATAL_FAILURE(StartInSession(x, program, {QStringLiteral("/auto")}));
    const QString question = x.WaitForWindow(QStringLiteral("^Corvasta"));
    ASSERT_FALSE(question.isEmpty()) << program.readAll().toStdString();
    ASSERT_TRUE(x.Keys(question, {QStringLiteral("Return")}));
    const bool ended = program.waitForFinished(60000);
    if (!ended) program.kill();
    ASSERT_TRUE(ended);
    const QString output = QString::fromUtf8(program.readAll());
    EXPECT_EQ(program.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("Do you want to catch up on this backup now?"))) << output.toStdString();
    QDirIterator copied(Path(QStringLiteral("dst")), {QStringLiteral("a.txt")}, QDir::Files, QDirIterator::Subdirectories);
    EXPECT_TRUE(copied.hasNext()) << output.toStdString();
    EXPECT_FALSE(lock.exists());
}

TEST_F(BatchIconJourney, AVerifyStartShowsItsIconAndBalloonAndEndsCancelledOnSIGTERM)
{
    // Two copies alike of a large file without data: the compare reads
    // them for longer than the icon takes to show, and fills no disk.
    for (const char* name : {"bk/big.bin", "src/big.bin"}) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(Path(QLatin1String(name))).path()));
        QFile big(Path(QLatin1String(name)));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(qint64(64) << 30)) << big.errorString().toStdString();
    }
    const QString log = Path(QStringLiteral("verify.log"));
    Write(QStringLiteral("big.vfj"), QStringLiteral("[Verify]\nLogFile=2\nLogName=%1\nSource=%2\nOrigin=0\nDestDir=%3\n")
                                         .arg(log, Path(QStringLiteral("bk")), Path(QStringLiteral("src")))
                                         .toUtf8());
    ASSERT_NO_FATAL_FAILURE(SetNotifications(true));
    QString error;
    ASSERT_TRUE(x.Start(true, error)) << error.toStdString();
    QProcess program;
    Start(program, x, {QStringLiteral("/verify"), Path(QStringLiteral("big.vfj"))});
    ASSERT_TRUE(program.waitForStarted(10000));
    bool icon = false, balloon = false;
    WaitFor([&] {
        icon = icon || !x.TrayIcon(program.processId()).isEmpty();
        balloon = balloon || BalloonShown(program.processId());
        return (icon && balloon) || program.state() != QProcess::Running;
    });
    ASSERT_EQ(program.state(), QProcess::Running) << program.readAll().toStdString();
    EXPECT_TRUE(icon);
    EXPECT_TRUE(balloon);

    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    const bool ended = program.waitForFinished(60000);
    if (!ended) program.kill();
    ASSERT_TRUE(ended);
    const QString output = QString::fromUtf8(program.readAll());
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(program.exitCode(), 5) << output.toStdString();
    EXPECT_TRUE(QString::fromUtf8(ReadFile(log)).contains(QStringLiteral("Canceled by user"))) << ReadFile(log).toStdString();
}

}  // namespace
