// A person who backs up to an FTP server from the control panel learns
// which file the server would not take and what the server said, without
// a terminal: the built program under a real X server and window manager,
// a real server that refuses one upload. The run's window stays open at
// its end listing the file with the reason, its log says the same, and the
// panel's summary then names the run as failed.
#include "e2e/journey_support.h"
#include "e2e/slot_support.h"
#include "ftp_e2e_support.h"
#include "foundation/date_format.h"
#include "foundation/display_texts.h"
#include "task/task_file.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class FtpRefusedFileJourney : public JourneyOn<FtpE2EFixture<SlotFixture>> {
protected:
    void SetUp() override
    {
        FtpE2EFixture<SlotFixture>::SetUp();
        for (const char* tool : {"Xvfb", "jwm", "xdotool", "xprop"}) CORVASTA_REQUIRE_TOOL(tool);
    }
};

// Whether one of the lines names the file and carries the server's reply
// (the reply may sit on the detail line after the one naming the file).
bool NamesFileAndReply(const QStringList& lines, const QString& file, const QString& reply)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!lines[i].contains(file)) continue;
        if (lines[i].contains(reply)) return true;
        if (i + 1 < lines.size() && lines[i + 1].contains(reply)) return true;
    }
    return false;
}

TEST_F(FtpRefusedFileJourney, TheRunWindowNamesTheRefusedFileAndTheReplyAndThePanelTheFailedRun)
{
    PyFtpServer server({});
    ASSERT_GT(server.Port(), 0);
    Write(QStringLiteral("src/notes.txt"), "taken down");
    Write(QStringLiteral("src/other.txt"), "goes up");
    // A folder stands where the copy of notes.txt belongs: the server
    // answers its upload with a 550 of its own.
    ASSERT_TRUE(QDir().mkpath(server.Root() + QStringLiteral("/backup/src/notes.txt/inside")));
    const QString task = Save(FtpTask(server.Port()));
    WriteSettings({{task, asByRequest}});

    TXSession x;
    TAccessibleDesktop desktop;
    QProcess program;
    QString panel;
    ASSERT_NO_FATAL_FAILURE(OpenControlPanel(x, desktop, program, panel));
    ASSERT_TRUE(x.Keys(panel, {QStringLiteral("alt+o")}));
    const QString dialog = x.WaitForWindow(QStringLiteral("^Select backup task$"));
    ASSERT_FALSE(dialog.isEmpty()) << program.readAll().toStdString();
    ASSERT_TRUE(x.Type(dialog, task));
    ASSERT_TRUE(KeysThen(
        x, dialog, {QStringLiteral("Return")},
        [&] { return x.WaitForWindow(QStringLiteral("^Select backup task$"), 100).isEmpty(); }, "the task's loading"));

    // The run ends with its window open, counting the error; its "Log"
    // shows the log, whose error line names the file and the reply.
    ASSERT_TRUE(x.Keys(panel, {QStringLiteral("alt+s")}));
    const QString runTitle = QStringLiteral(" => Backup task: .*daily\\.buj$");
    ASSERT_FALSE(x.WaitForWindow(runTitle, 60000).isEmpty()) << program.readAll().toStdString();
    QStringList atEnd;
    ASSERT_TRUE(WaitFor([&] {
        atEnd = desktop.Names();
        return atEnd.contains(QStringLiteral("Done")) && atEnd.contains(QStringLiteral("Backup completed with errors"));
    }, 60000)) << atEnd.join(QLatin1Char('\n')).toStdString() << desktop.Problem().toStdString();
    EXPECT_TRUE(std::any_of(atEnd.begin(), atEnd.end(),
                            [](const QString& n) { return n.startsWith(QStringLiteral("1 error during backup")); }))
        << atEnd.join(QLatin1Char('\n')).toStdString();
    // The window itself lists the file with the server's reply.
    QStringList listed;
    EXPECT_TRUE(WaitFor([&] {
        listed.clear();
        for (const QStringList& row : desktop.Rows(QStringLiteral("Summary of errors:"))) listed << row.join(QLatin1Char(' '));
        return std::any_of(listed.begin(), listed.end(), [](const QString& row) {
            return row.contains(QStringLiteral("notes.txt")) && row.contains(QStringLiteral("550 Is a directory"));
        });
    })) << listed.join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(WaitFor([&] { return desktop.Press(runTitle, QStringLiteral("Log"), QStringLiteral("push button")); }))
        << desktop.Problem().toStdString();
    const QString viewerTitle = QStringLiteral("\\[.*\\.log\\]$");
    const QString viewer = x.WaitForWindow(viewerTitle);
    ASSERT_FALSE(viewer.isEmpty()) << program.readAll().toStdString();
    QStringList lines;
    EXPECT_TRUE(WaitFor([&] {
        lines = desktop.Names().join(QLatin1Char('\n')).split(QLatin1Char('\n'));
        return NamesFileAndReply(lines, QStringLiteral("notes.txt"), QStringLiteral("550 Is a directory"));
    })) << lines.join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(KeysThen(
        x, viewer, {QStringLiteral("Escape")}, [&] { return x.WaitForWindow(viewerTitle, 100).isEmpty(); },
        "the viewer's closing"));
    EXPECT_TRUE(x.WaitForWindow(runTitle, 100).isEmpty());

    // The rest went up.
    EXPECT_EQ(ReadAll(server.Root() + QStringLiteral("/backup/src/other.txt")), QByteArray("goes up"));

    const TTaskRunRecord run = WaitForRunRecord(task);
    ASSERT_GT(run.Time, 0) << Log().toStdString();
    EXPECT_NE(run.Result, 0);
    const QString summary = QStringLiteral("Last run time: ") +
                            FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn"), run.Time) + QStringLiteral(" - ") +
                            (run.Text.isEmpty() ? BackupErrorText(run.Result) : run.Text);
    QStringList shown;
    EXPECT_TRUE(WaitFor([&] { return (shown = desktop.Names()).contains(summary); }))
        << summary.toStdString() << "\n" << shown.join(QLatin1Char('\n')).toStdString();

    ASSERT_TRUE(x.Keys(panel, {QStringLiteral("alt+x")}));
    if (!WaitFor([&] { return program.state() == QProcess::NotRunning || program.waitForFinished(50); })) {
        program.kill();
        program.waitForFinished();
        FAIL() << "the program did not end: " << program.readAll().toStdString();
    }
}

}  // namespace
