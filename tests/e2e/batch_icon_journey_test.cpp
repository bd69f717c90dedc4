// Starts without the control panel on a desktop show the program's icon in
// the notification area (jwm's tray) and its balloons: a batch start while
// its tasks run (held at the encryption password dialog, so both are
// looked at while it works), with "Show notifications" off without the
// balloon; a logon start while it checks for pending backups, until it
// ends. On a desktop the logon start asks whether to catch up a backup
// that a crash broke off and no slot runs, and Yes runs it.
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

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class BatchIconJourney : public ::testing::Test, public JourneyOn<SlotFixture> {
protected:
    void SetUp() override
    {
        for (const char* tool : {"Xvfb", "jwm", "xdotool", "xprop", "xwininfo"}) CORVASTA_REQUIRE_TOOL(tool);
    }

    // A zip task with AES-256 whose password is asked at run time.
    QString SaveAskingTask() const
    {
        Write(QStringLiteral("src/a.txt"), "alpha");
        TTaskSettings t = Task(Path(QStringLiteral("dst")), {Path(QStringLiteral("src"))});
        t.DestMode = dmOneZip;
        t.ZipName = QStringLiteral("Backup");
        t.Encrypt = 3;
        t.FixPassword = false;
        t.Password.clear();
        return Save(t);
    }

    // A balloon of the program's: one of its shown windows that the window
    // manager is told is a tool tip.
    bool BalloonShown(qint64 pid) const
    {
        for (const QString& id : x.Search({QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(pid)})) {
            const ToolResult type = RunTool(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_WINDOW_TYPE")},
                                            QString(), 10000, x.Environment());
            if (type.Output.contains(QStringLiteral("_NET_WM_WINDOW_TYPE_TOOLTIP"))) return true;
        }
        return false;
    }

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
    QString error;
    ASSERT_TRUE(x.Start(true, error)) << error.toStdString();
    QProcess program;
    Start(program, x, {QStringLiteral("/auto")});
    ASSERT_TRUE(program.waitForStarted(10000));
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
    QFile lock(QFileInfo(SettingsFile()).dir().filePath(QStringLiteral("Vellbrin.lock")));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write(reinterpret_cast<const char*>(task.utf16()), task.size() * 2);
    lock.close();

    QString error;
    ASSERT_TRUE(x.Start(true, error)) << error.toStdString();
    QProcess program;
    Start(program, x, {QStringLiteral("/auto")});
    ASSERT_TRUE(program.waitForStarted(10000));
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

}  // namespace
