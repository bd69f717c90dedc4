// The control panel keeps its shape on a laptop's screen of 1366x768, under
// Xvfb and jwm, in the program as a person starts it and in the program
// started at logon that stays (its panel reached from its icon's menu):
// made nearly as wide as the screen, ten rounds of German, hidden to the
// notification area and brought back by the icon's menu, and English again leave
// it as wide and high as it was, inside the part of the screen left to
// windows. The panel had crept wider at each round until it touched the
// screen's edge.
#include "journey_support.h"
#include "slot_support.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <csignal>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

const QString Screen = QStringLiteral("1366x768");
// What the desktop's panel (28 lines at the bottom) leaves to windows.
const QRect Area(0, 0, 1366, 768 - 28);
const QString PanelTitle = QStringLiteral("Control Panel");

class PanelShapeJourney : public ::testing::Test, public JourneyOn<SlotFixture> {
protected:
    void SetUp() override
    {
        for (const char* tool : {"Xvfb", "jwm", "xdotool", "xprop", "xwininfo", "dbus-daemon"}) CORVASTA_REQUIRE_TOOL(tool);
    }
    void TearDown() override
    {
        if (program_.state() == QProcess::NotRunning) return;
        program_.kill();
        program_.waitForFinished(5000);
    }

    bool Serving(const std::function<bool()>& done, int ms = 30000) { return WaitReading(program_, output_, done, ms); }

    // The program with args on a laptop's screen with a desktop.
    void StartProgram(const QStringList& args)
    {
        QString error;
        ASSERT_TRUE(x_.Start(true, error, Screen)) << error.toStdString();
        ASSERT_TRUE(desktop_.Start(Environment(), error)) << error.toStdString();
        StartOn(program_, x_, desktop_, args);
        ASSERT_TRUE(program_.waitForStarted(10000));
    }

    // The program's windows on the screen with a title (its icon left out).
    QStringList Shown() const
    {
        QStringList shown;
        const QString icon = x_.TrayIcon(program_.processId());
        for (const QString& id : x_.Search({QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                            QString::number(program_.processId()), QStringLiteral("--name"),
                                            QStringLiteral(".")}))
            if (id != icon) shown << id;
        return shown;
    }

    QString Title(const QString& window) const
    {
        return x_.Title(window);
    }

    // The size of the window's inside, as the program sets it.
    QSize Size(const QString& window) const
    {
        static const QRegularExpression geometry(QStringLiteral("Geometry: ([0-9]+)x([0-9]+)"));
        const QRegularExpressionMatch m = geometry.match(x_.Xdo({QStringLiteral("getwindowgeometry"), window}).Output);
        return m.hasMatch() ? QSize(m.captured(1).toInt(), m.captured(2).toInt()) : QSize();
    }

    // "Control Panel", the first entry of the menu the right button opens
    // at the program's icon in the notification area (the left button
    // lists the pending backups).
    ::testing::AssertionResult ChooseControlPanel()
    {
        if (::testing::AssertionResult opened = OpenIconMenu(x_, program_, output_); !opened)
            return opened << "; " << output_.toStdString();
        if (x_.Xdo({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60"), QStringLiteral("Down"),
                    QStringLiteral("Return")})
                .ExitCode != 0)
            return ::testing::AssertionFailure() << "the keys in the menu failed";
        return ::testing::AssertionSuccess();
    }

    // The panel kept running in the notification area when it is closed.
    void KeepRunning(const QString& panel)
    {
        const QString box = QStringLiteral("Keep running in background");
        if (desktop_.Shows(PanelTitle, box, QStringLiteral("check box"), true)) return;
        ASSERT_TRUE(Tick(x_, desktop_, panel, PanelTitle, box, QStringLiteral("alt+k")));
    }

    // Chooses the language by its place in the main menu's language list
    // (the system's default first, then German, then English) and waits
    // until the panel's title has left English or come back to it.
    void Switch(const QString& panel, bool german)
    {
        // Keys pressed before the panel takes them are lost: its box, named
        // in the language shown now, takes keys first.
        const QString box = german ? QStringLiteral("Keep running in background") : QStringLiteral("Im Hintergrund weiterlaufen");
        ASSERT_TRUE(Serving([&] { return desktop_.TakesKeys(QStringLiteral("."), box, QStringLiteral("check box")); }))
            << desktop_.Problem().toStdString();
        QStringList k{QStringLiteral("alt+m"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
                      QStringLiteral("Down"), QStringLiteral("Right"), QStringLiteral("Home"), QStringLiteral("Down")};
        if (!german) k << QStringLiteral("Down");
        k << QStringLiteral("Return");
        ASSERT_TRUE(KeysThen(x_, panel, k, [&] { return Title(panel).contains(PanelTitle) != german; },
                             german ? "the panel's German title" : "the panel's English title"))
            << Title(panel).toStdString();
    }

    // Made nearly as wide as the screen, then ten rounds of German, hidden
    // by Escape and shown by the icon's menu, and English again: the
    // panel's size after each round is the size it was given.
    void TenRounds(QString panel)
    {
        ASSERT_NO_FATAL_FAILURE(KeepRunning(panel));
        const QSize start = Size(panel);
        ASSERT_TRUE(start.isValid());
        const QSize wide(Area.width() - 80, start.height());
        ASSERT_EQ(x_.Xdo({QStringLiteral("windowsize"), panel, QString::number(wide.width()), QString::number(wide.height())})
                      .ExitCode,
                  0);
        ASSERT_TRUE(Serving([&] { return Size(panel) == wide; })) << Size(panel).width();
        for (int round = 1; round <= 10; ++round) {
            SCOPED_TRACE(round);
            ASSERT_NO_FATAL_FAILURE(Switch(panel, true));
            ASSERT_TRUE(x_.Keys(panel, {QStringLiteral("Escape")}));
            ASSERT_TRUE(Serving([&] { return Shown().isEmpty(); })) << "the panel was not hidden";
            ASSERT_TRUE(ChooseControlPanel());
            // The panel is the program's one window.
            ASSERT_TRUE(Serving([&] {
                const QStringList shown = Shown();
                if (shown.size() != 1) return false;
                panel = shown.front();
                return true;
            })) << "the icon's menu did not bring the panel back; " << Shown().join(QLatin1Char(' ')).toStdString()
                << output_.toStdString();
            ASSERT_NO_FATAL_FAILURE(Switch(panel, false));
            // The size settles once the new texts are measured.
            QSize now;
            Serving([&] { return (now = Size(panel)) == wide; }, 3000);
            ASSERT_EQ(now.width(), wide.width()) << "the panel's width crept";
            ASSERT_EQ(now.height(), wide.height());
            const QRect frame = x_.Frame(panel);
            EXPECT_TRUE(Area.contains(frame)) << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                              << frame.height();
        }
    }

    // Ends the program as the session's end does.
    void End()
    {
        if (program_.state() != QProcess::NotRunning) ::kill(static_cast<pid_t>(program_.processId()), SIGTERM);
        EXPECT_TRUE(Serving([&] { return program_.state() == QProcess::NotRunning; })) << output_.toStdString();
    }

    TXSession x_;
    TAccessibleDesktop desktop_;
    QProcess program_;
    QByteArray output_;
};

TEST_F(PanelShapeJourney, ThePanelOfTheProgramStartedPlainlyKeepsItsSize)
{
    ASSERT_NO_FATAL_FAILURE(WriteSettings({}));
    ASSERT_NO_FATAL_FAILURE(StartProgram({}));
    QString panel;
    ASSERT_TRUE(Serving([&] { return !(panel = x_.WaitForWindow(PanelTitle, 100)).isEmpty(); }))
        << output_.toStdString() << "; shown: " << desktop_.ShownNames().join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(Serving([&] {
        return desktop_.TakesKeys(PanelTitle, QStringLiteral("Keep running in background"), QStringLiteral("check box"));
    }));
    ASSERT_NO_FATAL_FAILURE(TenRounds(panel));
    End();
}

TEST_F(PanelShapeJourney, ThePanelOfTheProgramStartedAtLogonKeepsItsSize)
{
    ASSERT_NO_FATAL_FAILURE(WriteSettings({}));
    ASSERT_NO_FATAL_FAILURE(StartProgram({QStringLiteral("/auto"), QStringLiteral("/stay")}));
    ASSERT_TRUE(Serving([&] { return output_.contains("will remain active"); }, 60000)) << output_.toStdString();
    // What it said comes in a balloon as well, which would take the click.
    Serving([&] { return BalloonShown(x_, program_.processId()); }, 5000);
    ASSERT_TRUE(ChooseControlPanel());
    QString panel;
    ASSERT_TRUE(Serving([&] { return !(panel = x_.WaitForWindow(PanelTitle, 100)).isEmpty(); })) << output_.toStdString();
    ASSERT_TRUE(Serving([&] {
        return desktop_.TakesKeys(PanelTitle, QStringLiteral("Keep running in background"), QStringLiteral("check box"));
    }));
    ASSERT_NO_FATAL_FAILURE(TenRounds(panel));
    End();
}

}  // namespace
