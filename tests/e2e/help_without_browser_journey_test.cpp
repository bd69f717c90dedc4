// A desktop with no web browser: the desktop's opener (a stand-in for
// xdg-open on PATH that answers as xdg-open does when no program takes a
// web page) opens nothing. Help, F1 and "License" in the control panel and
// F1 in the program's preferences each show their page of the manual in the
// program's own window, whose links lead on to other pages and back.
#include "journey_support.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class HelpWithoutBrowserJourney : public ::testing::Test, public JourneyFixture {
protected:
    void SetUp() override
    {
        for (const char* tool : {"Xvfb", "jwm", "xdotool", "xprop", "dbus-daemon"}) CORVASTA_REQUIRE_TOOL(tool);
        bin_ = Path(QStringLiteral("bin"));
        QDir().mkpath(bin_);
        QFile script(bin_ + QStringLiteral("/xdg-open"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\necho \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void TearDown() override
    {
        if (program_.state() != QProcess::NotRunning) program_.kill();
        program_.waitForFinished();
    }

    bool Serving(const std::function<bool()>& done, int ms = 20000)
    {
        return WaitReading(program_, output_, done, ms);
    }

    // Keys pressed in window; then the manual's window shows the page
    // whose title ends with title, and no box says anything.
    QString ShowsPage(const QString& window, const QStringList& keys, const QString& title)
    {
        SCOPED_TRACE(title.toStdString());
        if (!x_.Keys(window, keys)) {
            ADD_FAILURE() << "keys not taken";
            return QString();
        }
        QString manual;
        const bool shown = Serving([&] { return !(manual = x_.WaitForWindow(title + QLatin1Char('$'), 100)).isEmpty(); });
        EXPECT_TRUE(shown) << "no page titled " << title.toStdString() << "; shown: "
                           << desktop_.Names().join(QLatin1String(" | ")).toStdString();
        EXPECT_TRUE(x_.WaitForWindow(QStringLiteral("^Error$"), 100).isEmpty());
        return manual;
    }

    TXSession x_;
    TAccessibleDesktop desktop_;
    QProcess program_;
    QByteArray output_;
    QString bin_;
};

TEST_F(HelpWithoutBrowserJourney, HelpF1AndLicenseShowTheManualInTheProgramWithItsLinks)
{
    // A task run once: the program has its settings and asks nothing at
    // its start.
    Write(QStringLiteral("src/a.txt"), "alpha");
    ASSERT_EQ(RunProgram({QStringLiteral("/force"), Save(Task(Path(QStringLiteral("dst")), {Path(QStringLiteral("src"))}))})
                  .ExitCode,
              0);
    QString error;
    ASSERT_TRUE(x_.Start(true, error)) << error.toStdString();
    ASSERT_TRUE(desktop_.Start(Environment(), error)) << error.toStdString();
    Start(program_, x_, {}, bin_, [this](QProcessEnvironment& env) { desktop_.Prepare(env); });
    ASSERT_TRUE(program_.waitForStarted(10000));
    QString panel;
    ASSERT_TRUE(Serving([&] { return !(panel = x_.WaitForWindow(QStringLiteral("Control Panel"), 100)).isEmpty(); }))
        << output_.toStdString();
    ASSERT_TRUE(Serving([&] {
        return desktop_.TakesKeys(QStringLiteral("Control Panel"), QStringLiteral("Keep running in background"),
                                  QStringLiteral("check box"));
    }));

    const QString down = QStringLiteral("Down"), right = QStringLiteral("Right"), ret = QStringLiteral("Return");
    const QString menu = QStringLiteral("alt+m"), tab = QStringLiteral("Tab");
    const QString manual = ShowsPage(panel, {menu, down, down, down, down, down, right, ret}, QStringLiteral("User manual"));
    ASSERT_FALSE(manual.isEmpty());
    // The third link of the contents' bar, then back where it came from.
    ASSERT_EQ(ShowsPage(manual, {tab, tab, tab, ret}, QStringLiteral("Task editor")), manual);
    ASSERT_EQ(ShowsPage(manual, {QStringLiteral("alt+b")}, QStringLiteral("User manual")), manual);
    // The panel's other entries show their pages in the same window.
    ASSERT_EQ(ShowsPage(panel, {QStringLiteral("F1")}, QStringLiteral("My backup tasks")), manual);
    ASSERT_EQ(ShowsPage(panel, {menu, down, down, down, down, down, right, down, down, ret},
                        QStringLiteral("menus and licence")),
              manual);
    ASSERT_TRUE(x_.Keys(manual, {QStringLiteral("Escape")}));
    ASSERT_TRUE(Serving([&] { return x_.WaitForWindow(QStringLiteral("menus and licence$"), 100).isEmpty(); }));

    // F1 in a window of its own goes through the key every window has.
    ASSERT_TRUE(x_.Keys(panel, {menu, down, down, down, right, ret}));
    QString settings;
    ASSERT_TRUE(Serving([&] {
        return !(settings = x_.WaitForWindow(QStringLiteral("^Program preferences$"), 100)).isEmpty();
    })) << output_.toStdString();
    const QString again = ShowsPage(settings, {QStringLiteral("F1")}, QStringLiteral("menus and licence"));
    ASSERT_FALSE(again.isEmpty());
    ASSERT_TRUE(x_.Keys(again, {QStringLiteral("Escape")}));
    ASSERT_TRUE(x_.Keys(settings, {QStringLiteral("Escape")}));
    ASSERT_TRUE(Serving([&] { return x_.WaitForWindow(QStringLiteral("^Program preferences$"), 100).isEmpty(); }));
}

}  // namespace
