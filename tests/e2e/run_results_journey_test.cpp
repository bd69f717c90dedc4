// A person learns how a run ended without a terminal: the built program
// under a real X server and window manager. A backup started from the
// control panel that fails keeps its progress window open until it is
// closed, listing what failed and why, and the panel's summary then names the run and why it failed; a
// run from a terminal that fails later is shown there at the next start,
// and on the automatic page of the slot that names the task.
#include "journey_support.h"
#include "slot_support.h"
#include "foundation/date_format.h"
#include "foundation/display_texts.h"
#include "support/accessible_desktop.h"
#include "support/x_session.h"
#include "task/task_file.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QHostAddress>
#include <QTcpServer>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class RunResultsJourney : public ::testing::Test, public JourneyOn<SlotFixture> {
protected:
    void SetUp() override
    {
        for (const char* tool : {"Xvfb", "jwm", "xdotool", "xprop"}) CORVASTA_REQUIRE_TOOL(tool);
    }

    // Waits until the program's windows show every text of Wanted whole;
    // what they showed last is in Shown.
    bool ShowsAll(const TAccessibleDesktop& desktop, const QStringList& wanted)
    {
        return WaitFor(
            [&] {
                shown = desktop.Names();
                for (const QString& w : wanted)
                    if (!shown.contains(w)) return false;
                return true;
            },
            30000);
    }
    std::string ShownText() const { return shown.join(QLatin1Char('\n')).toStdString(); }

    // Whether the run window's list of errors shows a row that names What
    // with its Cause; the rows it showed last are in Shown.
    bool ListsError(const TAccessibleDesktop& desktop, const QString& what, const QString& cause)
    {
        return WaitFor(
            [&] {
                shown.clear();
                for (const QStringList& row : desktop.Rows(QStringLiteral("Summary of errors:")))
                    shown << row.join(QLatin1Char(' '));
                return std::any_of(shown.cbegin(), shown.cend(),
                                   [&](const QString& row) { return row.contains(what) && row.contains(cause); });
            },
            60000);
    }

    QStringList shown;
};

TEST_F(RunResultsJourney, AFailedRunStaysOnShowAndThePanelThenNamesItWhereverItStarted)
{
    // The task ran well once (so there is a settings file and no
    // first-start question); the automatic page's first slot names it.
    Write(QStringLiteral("src/a.txt"), "alpha");
    const QString task = Save(Task(Path(QStringLiteral("dst")), {Path(QStringLiteral("src"))}));
    ASSERT_EQ(RunProgram({QStringLiteral("/force"), task}).ExitCode, 0);
    WriteSettings({{task, asByRequest}});

    TXSession x;
    TAccessibleDesktop desktop;
    QProcess program;
    StartWithDesktop(x, desktop, program, {});
    const QString panel = x.WaitForWindow(QStringLiteral("Control Panel"));
    ASSERT_FALSE(panel.isEmpty()) << program.readAll().toStdString();
    ASSERT_TRUE(x.Keys(panel, {QStringLiteral("alt+o")}));
    const QString dialog = x.WaitForWindow(QStringLiteral("^Select backup task$"));
    ASSERT_FALSE(dialog.isEmpty());
    ASSERT_TRUE(x.Type(dialog, task));
    ASSERT_TRUE(KeysThen(
        x, dialog, {QStringLiteral("Return")}, [&] { return desktop.Names().contains(Path(QStringLiteral("dst"))); },
        "the task's summary"));

    // Started from the panel with its source gone: the progress window
    // stays at its end until the person closes it.
    QDir(Path(QStringLiteral("src"))).removeRecursively();
    ASSERT_TRUE(x.Keys(panel, {QStringLiteral("alt+s")}));
    // It names the folder it missed and the system's reason, in the window
    // itself.
    EXPECT_TRUE(ListsError(desktop, Path(QStringLiteral("src")), QStringLiteral("System error"))) << ShownText();
    const QStringList atEnd = CloseClosingDisplay(x, desktop, QStringLiteral("Backup task: .*daily\\.buj"));
    ASSERT_FALSE(atEnd.isEmpty());
    // Nothing was backed up: the run failed, whatever its count of errors.
    EXPECT_TRUE(atEnd.contains(QStringLiteral("Backup failed"))) << atEnd.join(QLatin1Char('\n')).toStdString();
    const TTaskRunRecord fromPanel = WaitForRunRecord(task);
    ASSERT_GT(fromPanel.Time, 0);
    EXPECT_EQ(fromPanel.Result, 3);
    const auto line = [](const TTaskRunRecord& run) {
        return QStringLiteral("Last run time: ") + FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn"), run.Time) +
               QStringLiteral(" - ") + (run.Text.isEmpty() ? BackupErrorText(run.Result) : run.Text);
    };
    EXPECT_TRUE(ShowsAll(desktop, {line(fromPanel)})) << ShownText();

    // The program ended; the source back, the destination blocked by a
    // file: the task started at a terminal on the desktop asks what to do,
    // runs, fails on its own and stays on show until it is closed. The
    // panel started again shows that run and why, and so does the
    // automatic page for the slot that names the task.
    ASSERT_TRUE(x.Keys(panel, {QStringLiteral("alt+x")}));
    ASSERT_TRUE(program.waitForFinished(30000)) << program.readAll().toStdString();
    Write(QStringLiteral("src/a.txt"), "alpha");
    QDir(Path(QStringLiteral("dst"))).removeRecursively();
    Write(QStringLiteral("dst"), "not a folder");
    QProcess terminal;
    StartOn(terminal, x, desktop, {task});
    ASSERT_TRUE(terminal.waitForStarted(10000));
    const QString prompt = x.WaitForWindow(QStringLiteral("^Corvasta.*\\(Version [0-9.]+\\)$"));
    ASSERT_FALSE(prompt.isEmpty()) << terminal.readAll().toStdString();
    ASSERT_TRUE(KeysFor(x, desktop, prompt, QStringLiteral("Version"), QStringLiteral("Start backup"),
                        QStringLiteral("push button"), {QStringLiteral("alt+s")}));
    EXPECT_TRUE(ListsError(desktop, Path(QStringLiteral("dst")), QStringLiteral("Could not write"))) << ShownText();
    const QStringList failedAtEnd = CloseClosingDisplay(x, desktop, QStringLiteral("Backup task: .*daily\\.buj"));
    ASSERT_FALSE(failedAtEnd.isEmpty());
    if (!terminal.waitForFinished(30000)) {
        terminal.kill();
        terminal.waitForFinished();
        FAIL() << "the start at the terminal did not end: " << terminal.readAll().toStdString();
    }
    ASSERT_NE(terminal.exitCode(), 0) << terminal.readAll().toStdString();
    const TTaskRunRecord fromTerminal = ReadTaskRunRecord(task);
    ASSERT_GE(fromTerminal.Time, fromPanel.Time);
    EXPECT_EQ(fromTerminal.Result, terminal.exitCode()) << Log().toStdString();

    QProcess again;
    StartOn(again, x, desktop, {});
    ASSERT_TRUE(again.waitForStarted(10000));
    const QString reopened = x.WaitForWindow(QStringLiteral("Control Panel"));
    ASSERT_FALSE(reopened.isEmpty()) << again.readAll().toStdString();
    EXPECT_TRUE(ShowsAll(desktop, {line(fromTerminal)})) << ShownText();
    // The automatic page says it as the backup page does: the same last
    // backup (the run before the failed ones) and the same failed run.
    const QString lastBackup = [&] {
        for (const QString& s : shown)
            if (s.startsWith(QLatin1String("Last backed up: "))) return s.mid(16);
        return QString();
    }();
    ASSERT_FALSE(lastBackup.isEmpty()) << ShownText();
    ASSERT_TRUE(x.Keys(reopened, {QStringLiteral("ctrl+a")}));
    EXPECT_TRUE(ShowsAll(desktop, {lastBackup, line(fromTerminal)})) << ShownText();

    ASSERT_TRUE(x.Keys(reopened, {QStringLiteral("alt+x")}));
    if (!again.waitForFinished(30000)) {
        again.kill();
        again.waitForFinished();
        FAIL() << "the program did not end: " << again.readAll().toStdString();
    }
}

// An FTP backup whose server refuses the connection: the run's window says
// why, and so does the panel afterwards, in the run's words rather than
// what its exit status means in general. A second start of the task while
// the window waits to be closed says that the run has ended and its window
// waits, not that the task is running.
TEST_F(RunResultsJourney, AFailedFtpRunIsToldOnThePanelWithTheReasonTheRunGave)
{
    Write(QStringLiteral("src/a.txt"), "alpha");
    const QString local = Save(Task(Path(QStringLiteral("dst")), {Path(QStringLiteral("src"))}));
    ASSERT_EQ(RunProgram({QStringLiteral("/force"), local}).ExitCode, 0);
    // A port nobody listens on: the connection is refused at once.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    TTaskSettings ftp = Task(QString(), {Path(QStringLiteral("src"))});
    ftp.FtpBackup = true;
    ftp.FtpPar.Host = QStringLiteral("127.0.0.1");
    ftp.FtpPar.Port = port;
    ftp.FtpPar.Username = QStringLiteral("ann");
    ftp.FtpPar.Password = QStringLiteral("s3cret");
    ftp.FtpPar.Directory = QStringLiteral("backup");
    ftp.FtpPar.ResponseTimeOut = 5000;
    ftp.FtpPar.ConnTimeout = 5000;
    const QString task = Save(ftp);
    ASSERT_EQ(task, local);

    TXSession x;
    TAccessibleDesktop desktop;
    QProcess program;
    StartWithDesktop(x, desktop, program, {});
    const QString panel = x.WaitForWindow(QStringLiteral("Control Panel"));
    ASSERT_FALSE(panel.isEmpty()) << program.readAll().toStdString();
    ASSERT_TRUE(x.Keys(panel, {QStringLiteral("alt+o")}));
    const QString dialog = x.WaitForWindow(QStringLiteral("^Select backup task$"));
    ASSERT_FALSE(dialog.isEmpty());
    ASSERT_TRUE(x.Type(dialog, task));
    ASSERT_TRUE(KeysThen(
        x, dialog, {QStringLiteral("Return")},
        [&] {
            const QStringList names = desktop.Names();
            return std::any_of(names.cbegin(), names.cend(),
                               [](const QString& n) { return n.contains(QLatin1String("ftp://")) && n.contains(QLatin1String("127.0.0.1")); });
        },
        "the task's summary"));

    ASSERT_TRUE(x.Keys(panel, {QStringLiteral("alt+s")}));
    const QString title = QStringLiteral(" => Backup task: .*daily\\.buj$");
    ASSERT_FALSE(x.WaitForWindow(title, 60000).isEmpty());
    ASSERT_TRUE(WaitFor([&] { return desktop.TakesKeys(title, QStringLiteral("Done"), QStringLiteral("push button")); },
                        60000));
    // The run is over; its window waits to be closed.
    const ProgramRun again = RunProgram({QStringLiteral("/force"), task});
    EXPECT_NE(again.ExitCode, 0);
    EXPECT_TRUE(again.Output.contains(QStringLiteral("has ended, but its window still waits to be closed with Done")))
        << again.Output.toStdString();
    EXPECT_FALSE(again.Output.contains(QStringLiteral("already running"))) << again.Output.toStdString();
    EXPECT_TRUE(DefaultLog().contains(QStringLiteral("The last run of the task still waits to be closed: ") + task))
        << DefaultLog().toStdString();

    const QStringList atEnd = CloseClosingDisplay(x, desktop, QStringLiteral("Backup task: .*daily\\.buj"));
    ASSERT_FALSE(atEnd.isEmpty());
    const auto refused = [](const QStringList& names) {
        return std::any_of(names.cbegin(), names.cend(),
                           [](const QString& n) { return n.contains(QLatin1String("Connection refused")); });
    };
    EXPECT_TRUE(refused(atEnd)) << atEnd.join(QLatin1Char('\n')).toStdString();
    const TTaskRunRecord run = WaitForRunRecord(task);
    ASSERT_GT(run.Time, 0);
    EXPECT_NE(run.Result, 0);
    const QString said = QStringLiteral("Last run time: ") + FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn"), run.Time) +
                         QStringLiteral(" - ");
    EXPECT_TRUE(WaitFor(
        [&] {
            shown = desktop.Names();
            return std::any_of(shown.cbegin(), shown.cend(), [&](const QString& n) {
                return n.startsWith(said) && n.contains(QLatin1String("Connection refused"));
            });
        },
        30000))
        << ShownText();
    EXPECT_FALSE(shown.contains(said + BackupErrorText(run.Result))) << ShownText();

    ASSERT_TRUE(x.Keys(panel, {QStringLiteral("alt+x")}));
    if (!program.waitForFinished(30000)) {
        program.kill();
        program.waitForFinished();
        FAIL() << "the program did not end: " << program.readAll().toStdString();
    }
}

}  // namespace
