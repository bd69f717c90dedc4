// A desktop with no web browser: the desktop's opener (a stand-in for
// xdg-open on PATH that answers as xdg-open does when no program takes a
// web page) opens nothing. Help, F1 and "License" in the control panel and
// F1 in the program's preferences each say so in a box that names the page of the
// manual, so that the person can read it by other means.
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

    // Keys pressed in window; then the box that tells why the manual's page
    // was not shown must name the page's file beside the program and the
    // reason, and closes with Return.
    void ToldWhereThePageIs(const QString& window, const QStringList& keys, const QString& page)
    {
        SCOPED_TRACE(page.toStdString());
        const QString file = QFileInfo(ProgramFile()).absolutePath() + QStringLiteral("/help/") + page;
        ASSERT_TRUE(QFileInfo::exists(file)) << file.toStdString();
        ASSERT_TRUE(x_.Keys(window, keys));
        QString told;
        const bool shown = Serving([&] {
            for (const QString& text : desktop_.Names())
                if (text.contains(file)) {
                    told = text;
                    return true;
                }
            return false;
        });
        ASSERT_TRUE(shown) << "nothing named " << file.toStdString() << "; shown: "
                           << desktop_.Names().join(QLatin1String(" | ")).toStdString();
        EXPECT_TRUE(told.contains(QStringLiteral("no program on this system opens this kind of file"))) << told.toStdString();
        const QString box = x_.WaitForWindow(QStringLiteral("^Error$"));
        ASSERT_FALSE(box.isEmpty());
        ASSERT_TRUE(x_.Keys(box, {QStringLiteral("Return")}));
        ASSERT_TRUE(Serving([&] { return x_.WaitForWindow(QStringLiteral("^Error$"), 100).isEmpty(); }));
    }

    TXSession x_;
    TAccessibleDesktop desktop_;
    QProcess program_;
    QByteArray output_;
    QString bin_;
};

TEST_F(HelpWithoutBrowserJourney, HelpF1AndLicenseNameThePageOfTheManualNoProgramOpened)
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
    const QString menu = QStringLiteral("alt+m");
    ASSERT_NO_FATAL_FAILURE(ToldWhereThePageIs(panel, {menu, down, down, down, down, down, right, ret},
                                               QStringLiteral("index.html")));
    ASSERT_NO_FATAL_FAILURE(ToldWhereThePageIs(panel, {QStringLiteral("F1")}, QStringLiteral("qx-task.html")));
    ASSERT_NO_FATAL_FAILURE(ToldWhereThePageIs(panel, {menu, down, down, down, down, down, right, down, down, ret},
                                               QStringLiteral("qx-info.html")));

    // F1 in a window of its own goes through the key every window has.
    ASSERT_TRUE(x_.Keys(panel, {menu, down, down, down, right, ret}));
    QString settings;
    ASSERT_TRUE(Serving([&] {
        return !(settings = x_.WaitForWindow(QStringLiteral("^Program preferences$"), 100)).isEmpty();
    })) << output_.toStdString();
    ASSERT_NO_FATAL_FAILURE(ToldWhereThePageIs(settings, {QStringLiteral("F1")}, QStringLiteral("qx-info.html")));
    ASSERT_TRUE(x_.Keys(settings, {QStringLiteral("Escape")}));
    ASSERT_TRUE(Serving([&] { return x_.WaitForWindow(QStringLiteral("^Program preferences$"), 100).isEmpty(); }));
}

}  // namespace
