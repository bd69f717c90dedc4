// A person with a desktop reads a task's log: the built program under a
// real X server and window manager, driven by keys only. /showlog opens the
// viewer on the task's log; a search for "***" finds the first error, the
// next-section button reaches the second run, and printing (to a PDF file,
// no printer being installed) gives pages with their header and the lines.
#include "e2e_support.h"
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
    // Starts "corvasta /showlog <log>" on the session's display. No print
    // server answers: whatever printers the machine has, a print goes to a
    // PDF file.
    void StartShowLog(QProcess& program, const TXSession& x, const QString& log) const
    {
        QProcessEnvironment env = Environment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("DISPLAY"), x.Display());
        env.insert(QStringLiteral("CUPS_SERVER"), QStringLiteral("127.0.0.1:9"));
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(Path(QString()));
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(ProgramFile(), {QStringLiteral("/showlog"), log});
    }

    // Waits for the PDF the viewer prints beside the log and returns its
    // text without its white space: a line longer than the page (a long
    // path) wraps, at any place. The file is removed for the next print.
    QString PrintedText()
    {
        const QString pdf = Path(QStringLiteral("task.pdf"));
        // Complete once its end-of-file marker, written last, is there.
        EXPECT_TRUE(WaitFor([&] { return ReadFile(pdf).trimmed().endsWith("%%EOF"); }, 20000)) << "no whole " << pdf.toStdString();
        QByteArray text;
        EXPECT_EQ(RunToolForData(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}, &text),
                  0);
        QFile::remove(pdf);
        return QString::fromUtf8(text).remove(QRegularExpression(QStringLiteral("\\s")));
    }
};

TEST_F(ViewerJourney, ShowLogSearchesJumpsAndPrints)
{
    for (const char* tool : {"Xvfb", "jwm", "xdotool", "xprop", "pdftotext"}) CORVASTA_REQUIRE_TOOL(tool);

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

    TXSession x;
    QString error;
    ASSERT_TRUE(x.Start(true, error)) << error.toStdString();
    QProcess program;
    StartShowLog(program, x, QStringLiteral("daily.buj"));
    ASSERT_TRUE(program.waitForStarted(10000));

    const QString viewer = x.WaitForWindow(QStringLiteral("\\[.*task\\.log\\]$"));
    ASSERT_FALSE(viewer.isEmpty()) << program.readAll().toStdString();

    // The search from the top, downwards, finds the first error; its line
    // is printed.
    // The asterisks as keys of the keyboard map: typing them as text lets
    // xdotool remap a key for a moment, and a shortcut right after it may
    // meet the changed map.
    ASSERT_TRUE(x.Keys(viewer, {QStringLiteral("ctrl+Home"), QStringLiteral("ctrl+f"), QStringLiteral("asterisk"),
                                QStringLiteral("asterisk"), QStringLiteral("asterisk"), QStringLiteral("alt+u"),
                                QStringLiteral("Return"), QStringLiteral("alt+p")}));
    const QString ask = x.WaitForWindow(QStringLiteral("^Confirm$"));
    ASSERT_FALSE(ask.isEmpty());
    ASSERT_TRUE(x.Keys(ask, {QStringLiteral("Return")}));
    QString dialog = x.WaitForWindow(QStringLiteral("^Print"));
    ASSERT_FALSE(dialog.isEmpty());
    ASSERT_TRUE(x.Keys(dialog, {QStringLiteral("Return")}));
    const QString first = PrintedText();
    // docs/make-screenshot.sh log-viewer takes the README's picture here: the
    // viewer with its title bar and the first error found.
    EXPECT_EQ(x.TakeScreenshotIfAsked(viewer, QStringLiteral("log-viewer")), QString());
    EXPECT_TRUE(first.contains(QStringLiteral("gone-first"))) << first.toStdString();
    EXPECT_FALSE(first.contains(QStringLiteral("gone-second"))) << first.toStdString();

    // "Next section": printing left the focus in the text; Tab goes from
    // there through the tools to the button. The second run is selected to
    // its end and printed.
    QStringList keys;
    for (int i = 0; i < 9; ++i) keys << QStringLiteral("Tab");
    keys << QStringLiteral("space");
    for (int i = 0; i < 9; ++i) keys << QStringLiteral("shift+Tab");
    keys << QStringLiteral("shift+ctrl+End") << QStringLiteral("alt+p");
    ASSERT_TRUE(x.Keys(viewer, keys));
    ASSERT_FALSE((dialog = x.WaitForWindow(QStringLiteral("^Confirm$"))).isEmpty());
    ASSERT_TRUE(x.Keys(dialog, {QStringLiteral("Return")}));
    ASSERT_FALSE((dialog = x.WaitForWindow(QStringLiteral("^Print"))).isEmpty());
    ASSERT_TRUE(x.Keys(dialog, {QStringLiteral("Return")}));
    const QString second = PrintedText();
    EXPECT_TRUE(second.contains(QStringLiteral("gone-second"))) << second.toStdString();
    EXPECT_FALSE(second.contains(QStringLiteral("gone-first"))) << second.toStdString();

    // The whole log: every page with its header, every line.
    ASSERT_TRUE(x.Keys(viewer, {QStringLiteral("ctrl+Home"), QStringLiteral("alt+p")}));
    ASSERT_FALSE((dialog = x.WaitForWindow(QStringLiteral("^Print"))).isEmpty());
    ASSERT_TRUE(x.Keys(dialog, {QStringLiteral("Return")}));
    const QString all = PrintedText();
    EXPECT_TRUE(all.contains(QStringLiteral("Page:1"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("File:")));
    EXPECT_TRUE(all.contains(QStringLiteral("gone-first")) && all.contains(QStringLiteral("gone-second")));

    // Escape closes the viewer and the program ends.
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
