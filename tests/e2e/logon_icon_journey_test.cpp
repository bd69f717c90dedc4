// The program a logon start leaves running, under Xvfb and jwm: its icon in
// the notification area is the control panel's, with the same menu and the
// same clicks. The right button opens the menu, whose first entry (the
// program's name) brings the panel up and takes the start over; the left
// button lists the pending backups, and while a slot runs quietly it shows
// the run's window; the icon moves while the slot runs.
#include "journey_support.h"
#include "slot_support.h"
#include "support/external_tool.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QProcess>

#include <csignal>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class LogonIconJourney : public ::testing::Test, public JourneyOn<SlotFixture> {
protected:
    void SetUp() override
    {
        for (const char* tool : {"Xvfb", "jwm", "xdotool", "xprop", "xwininfo", "import", "dbus-daemon"})
            CORVASTA_REQUIRE_TOOL(tool);
    }
    void TearDown() override
    {
        if (logon.state() == QProcess::NotRunning) return;
        logon.kill();
        logon.waitForFinished(5000);
    }

    bool Serving(const std::function<bool()>& done, int ms = 30000) { return WaitReading(logon, said, done, ms); }

    bool BalloonShown() const { return corvasta::testing::BalloonShown(x, logon.processId()); }

    // The start's icon in the notification area, once it is docked there
    // and no balloon of the start's covers it (a click there would be the
    // balloon's).
    QString Icon()
    {
        QString icon;
        Serving([&] { return !(icon = x.TrayIcon(logon.processId())).isEmpty() && !BalloonShown(); });
        return icon;
    }

    // A click of a button on the icon, the pointer coming from elsewhere
    // as a person's does.
    ::testing::AssertionResult ClickIcon(const QString& icon, int button)
    {
        x.Xdo({QStringLiteral("mousemove"), QStringLiteral("300"), QStringLiteral("300")});
        if (x.Xdo({QStringLiteral("mousemove"), QStringLiteral("--window"), icon, QStringLiteral("4"), QStringLiteral("4"),
                   QStringLiteral("click"), QString::number(button)})
                .ExitCode != 0)
            return ::testing::AssertionFailure() << "the click on the icon failed";
        return ::testing::AssertionSuccess();
    }

    // The icon's pixels as they are drawn now.
    QByteArray IconPixels(const QString& icon, const QString& name) const
    {
        const QString file = Path(name);
        QFile::remove(file);
        RunTool(QStringLiteral("import"), {QStringLiteral("-window"), icon, QStringLiteral("-depth"), QStringLiteral("8"),
                                           QStringLiteral("rgb:") + file},
                QString(), 10000, x.Environment());
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QString End()
    {
        if (logon.state() != QProcess::NotRunning) ::kill(static_cast<pid_t>(logon.processId()), SIGTERM);
        const bool ended = logon.state() == QProcess::NotRunning || logon.waitForFinished(30000);
        said += logon.readAll();
        EXPECT_TRUE(ended) << "the program did not end: " << said.toStdString();
        return QString::fromUtf8(said);
    }

    TXSession x;
    TAccessibleDesktop desktop;
    QProcess logon;
    QByteArray said;
};

TEST_F(LogonIconJourney, TheStayingStartsIconListsTheBackupsAndOpensTheControlPanelsMenu)
{
    ASSERT_NO_FATAL_FAILURE(WriteSettings({}));
    ASSERT_NO_FATAL_FAILURE(StartWithDesktop(x, desktop, logon, {QStringLiteral("/auto"), QStringLiteral("/stay")}));
    ASSERT_TRUE(Serving([&] { return said.contains("will remain active"); }, 60000)) << said.toStdString();
    QString icon = Icon();
    ASSERT_FALSE(icon.isEmpty()) << said.toStdString();

    // The left button: the list of the pending backups beside the icon.
    ASSERT_TRUE(ClickIcon(icon, 1));
    QString list;
    ASSERT_TRUE(Serving([&] {
        return !(list = x.WaitForWindow(QStringLiteral("^Corvasta.*\\(Version [0-9.]+\\)$"), 100)).isEmpty();
    })) << "no list of the pending backups; " << said.toStdString();
    ASSERT_TRUE(x.Keys(list, {QStringLiteral("Escape")}));
    ASSERT_TRUE(Serving([&] { return x.WaitForWindow(QStringLiteral("^Corvasta.*\\(Version [0-9.]+\\)$"), 100).isEmpty(); }));
    EXPECT_EQ(logon.state(), QProcess::Running);

    // The right button: the control panel's menu; its first entry brings
    // the control panel up, and the program goes on as the control panel.
    ASSERT_FALSE((icon = Icon()).isEmpty());
    const qsizetype before = ShownWindows(x);
    ASSERT_TRUE(ClickIcon(icon, 3));
    ASSERT_TRUE(Serving([&] { return ShownWindows(x) > before; })) << "no menu at the icon; " << said.toStdString();
    ASSERT_EQ(x.Xdo({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60"), QStringLiteral("Down"),
                     QStringLiteral("Return")})
                  .ExitCode,
              0);
    EXPECT_TRUE(Serving([&] { return !x.WaitForWindow(QStringLiteral("Control Panel"), 100).isEmpty(); }))
        << said.toStdString();
    EXPECT_TRUE(Serving([&] { return said.contains("hands the automatic backups to the control panel"); }))
        << said.toStdString();
    EXPECT_EQ(logon.state(), QProcess::Running) << "the program ended with the logon start";
    End();
}

// A quiet slot at logon held by its program before the backup: meanwhile
// the icon moves, and a click of the left button shows the run's window.
TEST_F(LogonIconJourney, WhileALogonSlotRunsTheIconMovesAndShowsTheQuietRun)
{
    const QString task = SlotTask(QStringLiteral("H"), [this](TTaskSettings& t) { HoldBeforeBackup(t); });
    ASSERT_NO_FATAL_FAILURE(WriteSettings({{task, 1}}));
    ASSERT_NO_FATAL_FAILURE(StartWithDesktop(x, desktop, logon, {QStringLiteral("/auto")}));
    ASSERT_TRUE(Serving([this] { return QFileInfo::exists(Path(QStringLiteral("started"))); }, 60000))
        << said.toStdString();
    const QString icon = Icon();
    ASSERT_FALSE(icon.isEmpty()) << said.toStdString();

    // Two looks at the icon that differ: it moves.
    EXPECT_TRUE(Serving([&] {
        const QByteArray first = IconPixels(icon, QStringLiteral("first.rgb"));
        const QByteArray second = IconPixels(icon, QStringLiteral("second.rgb"));
        return !first.isEmpty() && !second.isEmpty() && first != second;
    })) << "the icon stood still while the slot ran";

    // The run works without its window: the left button shows it.
    EXPECT_TRUE(x.WaitForWindow(QStringLiteral(" => Automatic backup 1: H$"), 100).isEmpty()) << "the quiet run showed its window";
    ASSERT_TRUE(ClickIcon(icon, 1));
    EXPECT_TRUE(Serving([&] { return !x.WaitForWindow(QStringLiteral(" => Automatic backup 1: H$"), 100).isEmpty(); }))
        << said.toStdString();

    Write(QStringLiteral("release"), "");
    ASSERT_TRUE(Serving([&] { return logon.state() == QProcess::NotRunning; }, 60000)) << said.toStdString();
    const QString output = End();
    EXPECT_EQ(logon.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(QFileInfo::exists(Copy(QStringLiteral("H")))) << output.toStdString();
}

}  // namespace
