// A person restores with the restore window: the built program opened on a
// restore task file under a real X server and window manager, driven by
// keys. "Show selected files and start restore" lists the backup's files;
// a folder unticked there is not restored, the rest is. The same task file
// run without a display restores everything. The window is also reached
// from the main window's tools page, prefilled from the selected backup
// task, and the task it saves joins the page's list. "View file" in the
// list hands an encrypted copy to the viewer of the settings as a readable
// copy that goes with the list.
#include "restore_journey.h"
#include "support/external_tool.h"
#include "support/x_session.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QElapsedTimer>

#include <algorithm>
#include <csignal>

#include <signal.h>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class RestoreWindowJourney : public RestoreJourneyFixture {
protected:
    // The titles of the windows on the screen, one a line.
    static QString Titles(const TXSession& x)
    {
        QString titles;
        for (const QString& id : x.Search({QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QStringLiteral(".")}))
            titles += x.Title(id) + QLatin1Char('\n');
        return titles;
    }

    QStringList Tree(const QString& root) const
    {
        QStringList files;
        QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) files << QDir(root).relativeFilePath(it.next());
        files.sort();
        return files;
    }

};

TEST_F(RestoreWindowJourney, AFolderUntickedInTheListStaysBehindAndTheTaskRunsTheSameWithoutWindows)
{
    for (const char* tool : {"Xvfb", "jwm", "xdotool", "xprop"}) CORVASTA_REQUIRE_TOOL(tool);
    for (const char* p : {"backup/d1/x.txt", "backup/d2/y.txt", "backup/z.txt"}) Write(QLatin1String(p), QByteArray(p));
    const QString out = Path(QStringLiteral("out"));
    const QString task = WriteRestoreTask(QStringLiteral("back"), Path(QStringLiteral("backup")), out);

    // Without a display nobody is asked: everything comes back. That run
    // also leaves the settings file, so no first-start question follows.
    ASSERT_EQ(RunProgram({QStringLiteral("/restore"), task}).ExitCode, 0) << Log().toStdString();
    const QStringList all{QStringLiteral("d1/x.txt"), QStringLiteral("d2/y.txt"), QStringLiteral("z.txt")};
    EXPECT_EQ(Tree(out), all);
    ASSERT_TRUE(QDir(out).removeRecursively());

    TXSession x;
    TAccessibleDesktop desktop;
    QProcess program;
    QString window;
    ASSERT_NO_FATAL_FAILURE(OpenRestoreWindow(x, desktop, program, QStringLiteral("back"), window));
    // docs/make-screenshot.sh restore-window and confirm-list take the
    // README's pictures of the window and of its list of files.
    EXPECT_EQ(x.TakeScreenshotIfAsked(window, QStringLiteral("restore-window")), QString());

    QString list;
    ASSERT_NO_FATAL_FAILURE(ShowRestoreList(x, program, window, list));
    EXPECT_EQ(x.TakeScreenshotIfAsked(list, QStringLiteral("confirm-list")), QString());
    // From "No" the tab goes round to the folder tree; typing a name goes
    // to that folder: untick d1, and confirm.
    ASSERT_TRUE(x.Keys(list, {QStringLiteral("Tab")}));
    ASSERT_TRUE(x.Type(list, QStringLiteral("d1")));
    ASSERT_TRUE(x.Keys(list, {QStringLiteral("space"), QStringLiteral("alt+y")}));
    EXPECT_TRUE(WaitFor([&] { return QFileInfo::exists(out + QStringLiteral("/z.txt")); }, 60000)) << Log().toStdString();
    // The progress window keeps the outcome on show until the person
    // closes it; no other message follows.
    const QStringList shown = CloseClosingDisplay(x, desktop, QStringLiteral("Restore task: back\\.rsj"));
    EXPECT_TRUE(shown.contains(QStringLiteral("Restore finished"))) << shown.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("2 files restored"))) << shown.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(QString::fromUtf8(Read(QStringLiteral("back.log"))).contains(QStringLiteral("Status: OK")));
    EXPECT_EQ(Tree(out), (QStringList{QStringLiteral("d2/y.txt"), QStringLiteral("z.txt")}));
    program.kill();
    program.waitForFinished(10000);
}

// The progress window comes a moment before the list of files, for which
// it steps aside. A window manager slow to take it on (held still here
// until the program has shown it) must find it still there when it gets to
// it, and the window must come back in its frame for the list's answer and
// take the closing display's Return. Withdrawn before the manager got to
// it, it was mapped by the manager all the same and left on the screen
// without a frame or the keyboard focus.
TEST_F(RestoreWindowJourney, TheProgressWindowStepsAsideForTheListAlsoBeforeTheWindowManagerTookItOn)
{
    for (const char* tool : {"Xvfb", "jwm", "xdotool", "xprop", "xwininfo"}) CORVASTA_REQUIRE_TOOL(tool);
    for (const char* p : {"backup/d1/x.txt", "backup/z.txt"}) Write(QLatin1String(p), QByteArray(p));
    const QString out = Path(QStringLiteral("out"));
    WriteRestoreTask(QStringLiteral("back"), Path(QStringLiteral("backup")), out);
    // Answered once without windows: no first-start question follows.
    ASSERT_EQ(RunProgram({QStringLiteral("/restore"), Path(QStringLiteral("back.rsj"))}).ExitCode, 0);
    ASSERT_TRUE(QDir(out).removeRecursively());

    TXSession x;
    TAccessibleDesktop desktop;
    QProcess program;
    QString window;
    ASSERT_NO_FATAL_FAILURE(OpenRestoreWindow(x, desktop, program, QStringLiteral("back"), window));
    const qint64 manager = x.WindowManagerPid();
    ASSERT_GT(manager, 0);
    struct Resumed {
        qint64 pid;
        ~Resumed() { ::kill(static_cast<pid_t>(pid), SIGCONT); }
    } resumed{manager};
    ASSERT_EQ(::kill(static_cast<pid_t>(manager), SIGSTOP), 0);
    // The keys go to the window that has the focus; the manager is not asked.
    ASSERT_TRUE(x.Keys(window, {QStringLiteral("alt+r")}));
    const QString progress = QStringLiteral(" => Restore task: back\\.rsj$");
    const QString listTitle = QStringLiteral("^Restore files \\[");
    ASSERT_TRUE(WaitFor([&] {
        return desktop.TakesKeys(progress, QStringLiteral("Cancel"), QStringLiteral("push button")) ||
               !desktop.Names(listTitle).isEmpty();
    })) << "the program showed neither its progress nor its list";
    ASSERT_EQ(::kill(static_cast<pid_t>(manager), SIGCONT), 0);

    const QString list = x.WaitForWindow(listTitle, 60000);
    ASSERT_FALSE(list.isEmpty()) << program.readAll().toStdString();
    ASSERT_TRUE(x.Keys(list, {QStringLiteral("alt+y")}));
    EXPECT_TRUE(WaitFor([&] { return QFileInfo::exists(out + QStringLiteral("/z.txt")); }, 60000)) << Log().toStdString();
    const QStringList shown = CloseClosingDisplay(x, desktop, QStringLiteral("Restore task: back\\.rsj"));
    EXPECT_TRUE(shown.contains(QStringLiteral("2 files restored"))) << shown.join(QLatin1Char('|')).toStdString();
    program.kill();
    program.waitForFinished(10000);
}

TEST_F(RestoreWindowJourney, ARestoreMadeOnTheToolsPageFromABackupTaskLeavesTheUntickedFolderBehind)
{
    for (const char* tool : {"Xvfb", "jwm", "xdotool", "xprop"}) CORVASTA_REQUIRE_TOOL(tool);
    for (const char* p : {"src/d1/x.txt", "src/d2/y.txt", "src/z.txt"}) Write(QLatin1String(p), QByteArray(p));
    const QString src = Path(QStringLiteral("src"));
    const QString backupTask = Save(Task(Path(QStringLiteral("dst")), {src}));
    ASSERT_EQ(RunProgram({QStringLiteral("/force"), backupTask}).ExitCode, 0) << Log().toStdString();
    const QStringList all{QStringLiteral("d1/x.txt"), QStringLiteral("d2/y.txt"), QStringLiteral("z.txt")};
    ASSERT_EQ(Tree(src), all);
    ASSERT_TRUE(QDir(src).removeRecursively());
    // The backup task is the one selected on the backup page.
    WriteSettings({}, [&](TUnicodeIniFile& ini) {
        ini.WriteInteger(QStringLiteral("MyBackup"), QStringLiteral("Count"), 1);
        ini.WriteString(QStringLiteral("MyBackup"), QStringLiteral("Task0"), backupTask);
        ini.WriteString(QStringLiteral("Backup"), QStringLiteral("LastFile"), backupTask);
    });

    TXSession x;
    TAccessibleDesktop desktop;
    QProcess program;
    QString panel;
    ASSERT_NO_FATAL_FAILURE(OpenControlPanel(x, desktop, program, panel));

    // The tools page's restore tool, "New": the window comes prefilled.
    ASSERT_TRUE(x.Keys(panel, {QStringLiteral("ctrl+r")}));
    ASSERT_TRUE(x.Keys(panel, {QStringLiteral("alt+w")}));
    const QString window = x.WaitForWindow(QStringLiteral("Restore files from backup"));
    ASSERT_FALSE(window.isEmpty()) << program.readAll().toStdString();
    // Saved as a task file first, which the page then lists.
    const QString saved = Path(QStringLiteral("fromtools.rsj"));
    ASSERT_TRUE(x.Keys(window, {QStringLiteral("alt+a")}));
    const QString saveDialog = x.WaitForWindow(QStringLiteral("^Save restore task"));
    ASSERT_FALSE(saveDialog.isEmpty());
    ASSERT_TRUE(x.Type(saveDialog, saved));
    ASSERT_TRUE(KeysThen(
        x, saveDialog, {QStringLiteral("Return")},
        [&] { return QFileInfo::exists(saved) && x.WaitForWindow(QStringLiteral("^Save restore task"), 100).isEmpty(); },
        "the task file saved and the dialog closed"));
    const QString named = window;

    // "Show selected files and start restore", d1 unticked.
    QString list;
    ASSERT_NO_FATAL_FAILURE(ShowRestoreList(x, program, named, list));
    ASSERT_TRUE(x.Keys(list, {QStringLiteral("Tab")}));
    ASSERT_TRUE(x.Type(list, QStringLiteral("d1")));
    ASSERT_TRUE(x.Keys(list, {QStringLiteral("space"), QStringLiteral("alt+y")}));
    EXPECT_TRUE(WaitFor([&] { return QFileInfo::exists(src + QStringLiteral("/z.txt")); }, 60000));
    // The progress window keeps the outcome on show until the person
    // closes it with Return; the restore window's Escape comes after
    // that, or the display would take it.
    const QStringList shown = CloseClosingDisplay(x, desktop, QStringLiteral("Restore task: fromtools\\.rsj"));
    EXPECT_TRUE(shown.contains(QStringLiteral("2 files restored"))) << shown.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(WaitFor([&] { return DefaultLog().contains(QStringLiteral("Restore task: fromtools.rsj")) &&
                                      DefaultLog().contains(QStringLiteral("Status:")); },
                        30000)) << DefaultLog().toStdString();
    EXPECT_EQ(Tree(src), (QStringList{QStringLiteral("d2/y.txt"), QStringLiteral("z.txt")}));

    // Closing the window puts its task on the page's list, kept in the
    // settings file.
    ASSERT_TRUE(x.Keys(named, {QStringLiteral("Escape")}));
    const auto listed = [&] {
        const TUnicodeIniFile ini = Settings();
        return ini.ReadString(QStringLiteral("MyRestore"), QStringLiteral("LastFile"), QString()) == saved &&
               ini.ReadInteger(QStringLiteral("MyRestore"), QStringLiteral("Count"), 0) == 1;
    };
    // The window may ask whether to save the task once more (when it counts
    // the run as a change); the file saved before is kept.
    QString question;
    ASSERT_TRUE(WaitFor([&] { return !(question = x.WaitForWindow(QStringLiteral("^Confirm"), 100)).isEmpty() || listed(); }))
        << "neither a question nor the task on the page's list";
    if (!question.isEmpty()) {
        ASSERT_TRUE(x.Keys(question, {QStringLiteral("alt+n")}));
    }
    EXPECT_TRUE(WaitFor(listed, 20000))
        << Settings().ReadString(QStringLiteral("MyRestore"), QStringLiteral("LastFile"), QString()).toStdString() << " / "
        << x.Xdo({QStringLiteral("getactivewindow"), QStringLiteral("getwindowname")}).Output.toStdString()
        << " running " << (program.state() == QProcess::Running) << " " << program.readAll().toStdString();
    program.kill();
    program.waitForFinished(10000);

    // The saved task without a display: nobody is asked, all comes back.
    ASSERT_TRUE(QDir(src).removeRecursively());
    EXPECT_EQ(RunProgram({QStringLiteral("/restore"), saved}).ExitCode, 0);
    EXPECT_EQ(Tree(src), all);
}

// The password of encrypted copies, asked while the restore runs, stays in
// sight: the question and the progress window that waits for it stand above
// the restore window the run was started from, as the X server stacks them,
// also once the person clicks the restore window. The progress window was a
// window of its own to the window manager, which raised the restore window
// above it; a raise of the program's own on asking did not hold.
TEST_F(RestoreWindowJourney, ThePasswordQuestionAndTheWaitingProgressWindowStandAboveTheRestoreWindow)
{
    for (const char* tool : {"Xvfb", "jwm", "xdotool", "xprop", "xwininfo"}) CORVASTA_REQUIRE_TOOL(tool);
    Write(QStringLiteral("src/letter.txt"), "dear reader");
    const QString src = Path(QStringLiteral("src"));
    const QString bk = Path(QStringLiteral("bk"));
    const QString pwd = QStringLiteral("correct horse");
    TTaskSettings t = Task(bk, {src});
    t.Encrypt = 2;
    t.FixPassword = true;
    t.Password = pwd;
    ASSERT_EQ(RunProgram({QStringLiteral("/force"), Save(t)}).ExitCode, 0) << Log().toStdString();
    WriteSettings({});
    // No password in the restore task: the run asks for it.
    const QString out = Path(QStringLiteral("out"));
    WriteRestoreTask(QStringLiteral("enc"), bk + src, out);

    TXSession x;
    TAccessibleDesktop desktop;
    QProcess program;
    QString window;
    ASSERT_NO_FATAL_FAILURE(OpenRestoreWindow(x, desktop, program, QStringLiteral("enc"), window));
    QString list;
    ASSERT_NO_FATAL_FAILURE(ShowRestoreList(x, program, window, list));
    ASSERT_TRUE(KeysThen(x, list, {QStringLiteral("alt+y")},
                         [&] { return x.WaitForWindow(QStringLiteral("^Restore files \\["), 100).isEmpty(); },
                         "the list's closing"));
    // The question bears the restore window's title, the progress window
    // the task's name.
    const auto question = [&] {
        for (const QString& id : x.Search({QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                           QStringLiteral("Restore files from backup \\[enc\\]")}))
            if (id != window) return id;
        return QString();
    };
    QString asking;
    ASSERT_TRUE(WaitFor([&] { return !(asking = question()).isEmpty(); }, 60000))
        << "no question came; the screen shows:\n"
        << Titles(x).toStdString() << program.readAll().toStdString() << QString::fromUtf8(Read(QStringLiteral("enc.log"))).toStdString();
    const QString progress = x.WaitForWindow(QStringLiteral(" => Restore task: enc\\.rsj$"));
    ASSERT_FALSE(progress.isEmpty());
    const QString frames[] = {x.TopLevel(window), x.TopLevel(progress), x.TopLevel(asking)};
    for (const QString& frame : frames) ASSERT_FALSE(frame.isEmpty()) << "a window went";
    // The person clicks the restore window's title bar where the others
    // leave it in sight, as one does to see what the program is doing:
    // the window manager raises it, and with it the windows that stand
    // for it.
    const QRect restoreFrame = x.Frame(window);
    const QRect others[] = {x.Frame(progress), x.Frame(asking)};
    QPoint at;
    for (int left = restoreFrame.left() + 40; left < restoreFrame.right() - 40 && at.isNull(); left += 20) {
        const QPoint p(left, restoreFrame.top() + 8);
        if (std::none_of(std::begin(others), std::end(others), [&p](const QRect& r) { return r.contains(p); })) at = p;
    }
    ASSERT_FALSE(at.isNull()) << "the restore window's title bar is covered";
    ASSERT_EQ(x.Xdo({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
                     QStringLiteral("1")})
                  .ExitCode,
              0);
    // Stacked as the window manager has settled them after the click (a
    // raise it may leave out changes nothing): the order the X server
    // reports stays the same over ten reads.
    QStringList order;
    int same = 0;
    ASSERT_TRUE(WaitFor([&] {
        const QStringList now = x.StackedFromTop();
        same = now == order ? same + 1 : 0;
        order = now;
        return same >= 10;
    })) << "the stacking never settled";
    const auto depth = [&](const QString& frame) { return order.indexOf(frame); };
    const std::string told = " (from the top: " + order.join(QLatin1Char(' ')).toStdString() + "; restore window " +
                             frames[0].toStdString() + ", progress " + frames[1].toStdString() + ", question " +
                             frames[2].toStdString() + ")";
    ASSERT_GE(depth(frames[0]), 0) << told;
    EXPECT_LT(depth(frames[2]), depth(frames[0])) << "the question lies under the restore window" << told;
    EXPECT_LT(depth(frames[1]), depth(frames[0])) << "the progress window lies under the restore window" << told;
    EXPECT_LT(depth(frames[2]), depth(frames[1])) << "the question lies under the progress window" << told;

    // Answered, the run goes on and ends.
    ASSERT_TRUE(x.Type(asking, pwd));
    ASSERT_TRUE(KeysThen(x, asking, {QStringLiteral("Return")}, [&] { return question().isEmpty(); },
                         "the question's closing"));
    EXPECT_TRUE(WaitFor([&] { return QFileInfo::exists(out + QStringLiteral("/letter.txt")); }, 60000))
        << Log().toStdString();
    const QStringList shown = CloseClosingDisplay(x, desktop, QStringLiteral("Restore task: enc\\.rsj"));
    EXPECT_TRUE(shown.contains(QStringLiteral("Restore finished"))) << shown.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(ReadFile(out + QStringLiteral("/letter.txt")), QByteArray("dear reader"));
    program.kill();
    program.waitForFinished(10000);
}

TEST_F(RestoreWindowJourney, AnEncryptedCopyIsViewedThroughAReadableCopyThatGoesWithTheList)
{
    for (const char* tool : {"Xvfb", "jwm", "xdotool", "xprop"}) CORVASTA_REQUIRE_TOOL(tool);
    Write(QStringLiteral("src/letter.txt"), "dear reader");
    const QString src = Path(QStringLiteral("src"));
    const QString bk = Path(QStringLiteral("bk"));
    const QString pwd = QStringLiteral("correct horse");
    TTaskSettings t = Task(bk, {src});
    t.Encrypt = 2;
    t.FixPassword = true;
    t.Password = pwd;
    ASSERT_EQ(RunProgram({QStringLiteral("/force"), Save(t)}).ExitCode, 0) << Log().toStdString();
    QStringList copies;
    for (QDirIterator it(bk, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) copies << it.next();
    ASSERT_EQ(copies.size(), 1) << copies.join(QLatin1Char(' ')).toStdString();
    ASSERT_FALSE(ReadFile(copies[0]).contains("dear reader"));

    // The stand-in viewer records the file it was given and what it read
    // there, and stays open as a real viewer does.
    const QString record = Path(QStringLiteral("record"));
    Write(QStringLiteral("viewer.sh"), QStringLiteral("#!/bin/sh\necho \"$$\" > '%1.pid'\nprintf '%s\\n' \"$1\" > '%1.tmp'\n"
                                                      "cat \"$1\" >> '%1.tmp'\nmv '%1.tmp' '%1'\nexec sleep 60\n")
                                           .arg(record)
                                           .toUtf8());
    const QString viewer = Path(QStringLiteral("viewer.sh"));
    QFile::setPermissions(viewer, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    WriteSettings({}, [&](TUnicodeIniFile& ini) { ini.WriteString(QStringLiteral("Utilities"), QStringLiteral("Viewer"), viewer); });
    const QString out = Path(QStringLiteral("out"));
    Write(QStringLiteral("view.rsj"),
          QStringLiteral("[Restore]\nSource=%1%2\nDestDir=%3\nOverwrite=0\nPassword=%4\n")
              .arg(bk, src, out, TSecretMemo().ProtectPassword(pwd))
              .toUtf8());

    TXSession x;
    QProcess program;
    ASSERT_NO_FATAL_FAILURE(StartInSession(x, program, {Path(QStringLiteral("view.rsj"))}));
    const QString window = x.WaitForWindow(QStringLiteral("Restore files from backup \\[view\\]"));
    ASSERT_FALSE(window.isEmpty()) << program.readAll().toStdString();
    QString list;
    ASSERT_NO_FATAL_FAILURE(ShowRestoreList(x, program, window, list));
    // From "No" round to the folder tree, on to the files; the menu key
    // opens the file's menu, whose first entry views it.
    ASSERT_TRUE(KeysInPopup(x, list, {QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Home"), QStringLiteral("Menu")},
                            {QStringLiteral("Down"), QStringLiteral("Return")}));
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(record); }, 20000)) << program.readAll().toStdString();
    const QStringList lines = QString::fromLocal8Bit(ReadFile(record)).split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(QFileInfo(lines[0]).fileName(), QStringLiteral("letter.txt"));
    EXPECT_FALSE(lines[0].startsWith(bk)) << lines[0].toStdString();
    EXPECT_EQ(lines[1], QStringLiteral("dear reader"));
    // The viewer still runs; the readable copy is there until the list
    // closes, and gone after it.
    EXPECT_TRUE(QFileInfo::exists(lines[0]));
    ASSERT_TRUE(x.Keys(list, {QStringLiteral("alt+n")}));
    EXPECT_TRUE(WaitFor([&] { return !QFileInfo::exists(lines[0]); }, 20000)) << lines[0].toStdString();
    EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/letter.txt")));
    QProcess::execute(QStringLiteral("kill"), {QString::fromLatin1(ReadFile(record + QStringLiteral(".pid")).trimmed())});
    program.kill();
    program.waitForFinished(10000);
}

}  // namespace
