// A person with a desktop reads a task's log: the built program under a
// real X server and window manager, driven by keys. /showlog opens the
// viewer on the task's log; a search for "***" finds the first error, the
// next-section button reaches the second run, and with no printer
// installed the Print button is greyed and says why.
#include "e2e_support.h"
#include "support/accessible_desktop.h"
#include "support/external_tool.h"
#include "support/x_session.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QRegularExpression>
#include "support/build_paths.h"

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class ViewerJourney : public ::testing::Test, public ProgramFixture {
protected:
    // Starts "corvasta /showlog <log>" on the session's display, seen by
    // Desktop when given. No print server answers: whatever printers the
    // machine has, the program finds none.
    void StartShowLog(QProcess& program, const TXSession& x, const QString& log,
                      const TAccessibleDesktop* desktop = nullptr) const
    {
        QProcessEnvironment env = Environment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("DISPLAY"), x.Display());
        env.insert(QStringLiteral("CUPS_SERVER"), QStringLiteral("127.0.0.1:9"));
        if (desktop) desktop->Prepare(env);
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(Path(QString()));
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(ProgramFile(), {QStringLiteral("/showlog"), log});
    }
};

// The line (from 1) the viewer's status bar gives for the caret, once it
// says it is at a line that Wanted takes; 0 when it never does.
int CaretLine(const TAccessibleDesktop& desktop, const QString& window, const std::function<bool(int)>& wanted)
{
    static const QRegularExpression position(QStringLiteral("Line: (\\d+) of \\d+"));
    int line = 0;
    WaitFor([&] {
        for (const QString& name : desktop.Names(window, false)) {
            const QRegularExpressionMatch m = position.match(name);
            if (m.hasMatch() && wanted(m.captured(1).toInt())) {
                line = m.captured(1).toInt();
                return true;
            }
        }
        return false;
    });
    return line;
}

TEST_F(ViewerJourney, ShowLogSearchesJumpsAndGreysPrintWithoutAPrinter)
{
    for (const char* tool : {"Xvfb", "jwm", "xdotool", "xprop"}) CORVASTA_REQUIRE_TOOL(tool);

    // Two runs of the task, each missing one of its source folders: two
    // sections in the log, an error line in each.
    Write(QStringLiteral("src/a.txt"), "alpha");
    const QString task =
        Save(Task(Path(QStringLiteral("dst")), {Path(QStringLiteral("src")), Path(QStringLiteral("gone-first"))}));
    ASSERT_NE(RunProgram({QStringLiteral("/force"), task}).ExitCode, -1);
    Save(Task(Path(QStringLiteral("dst")), {Path(QStringLiteral("src")), Path(QStringLiteral("gone-second"))}));
    ASSERT_NE(RunProgram({QStringLiteral("/force"), task}).ExitCode, -1);
    const QString log = Log();
    ASSERT_GE(log.count(QStringLiteral(" *** ")), 2) << log.toStdString();
    const QStringList lines = log.split(QLatin1Char('\n'));
    const auto lineHas = [&lines](int line, const char* text) {
        return line >= 1 && line <= lines.size() && lines[line - 1].contains(QLatin1String(text));
    };

    TXSession x;
    QString error;
    ASSERT_TRUE(x.Start(true, error)) << error.toStdString();
    TAccessibleDesktop desktop;
    ASSERT_TRUE(desktop.Start(Environment(), error)) << error.toStdString();
    QProcess program;
    StartShowLog(program, x, QStringLiteral("daily.buj"), &desktop);
    ASSERT_TRUE(program.waitForStarted(10000));

    const QString titled = QStringLiteral("\\[.*task\\.log\\]$");
    const QString viewer = x.WaitForWindow(titled);
    ASSERT_FALSE(viewer.isEmpty()) << program.readAll().toStdString();

    // The search from the top, downwards, finds the first error.
    // The asterisks as keys of the keyboard map: typing them as text lets
    // xdotool remap a key for a moment, and a shortcut right after it may
    // meet the changed map.
    ASSERT_TRUE(x.Keys(viewer, {QStringLiteral("ctrl+Home"), QStringLiteral("ctrl+f"), QStringLiteral("asterisk"),
                                QStringLiteral("asterisk"), QStringLiteral("asterisk"), QStringLiteral("alt+u"),
                                QStringLiteral("Return")}));
    const int found = CaretLine(desktop, titled, [&](int line) { return lineHas(line, " *** "); });
    EXPECT_TRUE(lineHas(found, "gone-first")) << found << ": " << log.toStdString();
    // docs/make-screenshot.sh log-viewer takes the README's picture here: the
    // viewer with its title bar and the first error found.
    EXPECT_EQ(x.TakeScreenshotIfAsked(viewer, QStringLiteral("log-viewer")), QString());

    // "Next section" reaches the second run: its error follows, the first's
    // lies behind.
    ASSERT_TRUE(desktop.Press(titled, QStringLiteral("Next section"), QStringLiteral("push button")));
    const int next = CaretLine(desktop, titled, [&](int line) { return line > found; });
    ASSERT_GT(next, found);
    const QString after = lines.mid(next - 1).join(QLatin1Char('\n'));
    EXPECT_TRUE(after.contains(QStringLiteral("gone-second"))) << after.toStdString();
    EXPECT_FALSE(after.contains(QStringLiteral("gone-first"))) << after.toStdString();

    // No printer: the Print button is there, greyed, and says why.
    EXPECT_TRUE(desktop.Names(titled, false).contains(QStringLiteral("Print")));
    EXPECT_FALSE(desktop.TakesKeys(titled, QStringLiteral("Print"), QStringLiteral("push button")));
    EXPECT_EQ(desktop.Descriptions(titled, QStringLiteral("Print"), QStringLiteral("push button")),
              QStringList{QStringLiteral("No printers available on this system!")});

    // The search bar kept the keys: Escape closes it, a second Escape the
    // viewer, and the program ends.
    ASSERT_TRUE(x.Keys(viewer, {QStringLiteral("Escape")}));
    ASSERT_TRUE(WaitFor([&] { return !desktop.TakesKeys(titled, QStringLiteral("Find next"), QStringLiteral("push button")); }));
    ASSERT_TRUE(x.Keys(viewer, {QStringLiteral("Escape")}));
    EXPECT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitCode(), 0) << program.readAll().toStdString();
    if (program.state() != QProcess::NotRunning) program.kill();
}

// Without a log the start says so, on the desktop and to a script.
TEST_F(ViewerJourney, AMissingLogSaysNoLogAvailable)
{
    for (const char* tool : {"Xvfb", "jwm", "xdotool", "xprop"}) CORVASTA_REQUIRE_TOOL(tool);
    const QString task = Save(Task(Path(QStringLiteral("dst")), {Path(QStringLiteral("src"))}));
    TXSession x;
    QString error;
    ASSERT_TRUE(x.Start(true, error)) << error.toStdString();
    QProcess program;
    StartShowLog(program, x, task);
    ASSERT_TRUE(program.waitForStarted(10000));
    const QString ask = x.WaitForWindow(QStringLiteral("^View log$"));
    ASSERT_FALSE(ask.isEmpty()) << program.readAll().toStdString();
    // "Default": the default log is missing too.
    ASSERT_TRUE(x.Keys(ask, {QStringLiteral("alt+d")}));
    const QString info = x.WaitForWindow(QStringLiteral("^Information$"));
    ASSERT_FALSE(info.isEmpty());
    ASSERT_TRUE(x.Keys(info, {QStringLiteral("Return")}));
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(program.readAll()).contains(QStringLiteral("No log available!")));
}

}  // namespace
