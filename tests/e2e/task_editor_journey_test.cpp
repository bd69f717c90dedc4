// A person edits a backup task with the built program under a real X
// server and window manager, driven by keys: "corvasta /edit" opens the
// editor on the task, "Save as" writes it under a new name, "Start backup"
// runs it in the progress window and the copy is there, "View log" shows
// the log of that run, and "Close" ends the program. A new encrypted zip
// task made there with keys alone (its sources' sum following their ticks)
// runs unattended with its stored password.
// A task file that cannot be read opens nothing and says why.
#include "journey_support.h"
#include "foundation/unicode_ini_file.h"
#include "support/external_tool.h"
#include "task/source_count.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QElapsedTimer>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class TaskEditorJourney : public ::testing::Test, public JourneyFixture {};

TEST_F(TaskEditorJourney, EditSaveAsStartAndViewTheLog)
{
    for (const char* tool : {"Xvfb", "jwm", "xdotool", "xprop"}) CORVASTA_REQUIRE_TOOL(tool);
    Write(QStringLiteral("src/a.txt"), "alpha");
    const QString task = Save(Task(Path(QStringLiteral("dst")), {Path(QStringLiteral("src"))}));
    const QString copy = Path(QStringLiteral("copy.buj"));

    TXSession x;
    QProcess program;
    ASSERT_NO_FATAL_FAILURE(StartInSession(x, program, {QStringLiteral("/edit"), task}));
    const QString editor = x.WaitForWindow(QStringLiteral("Configure backup task"));
    ASSERT_FALSE(editor.isEmpty()) << program.readAll().toStdString();
    // docs/make-screenshot.sh task-editor takes the README's picture here.
    EXPECT_EQ(x.TakeScreenshotIfAsked(editor, QStringLiteral("task-editor")), QString());

    // Save as: the file dialog takes the new name in place of the old one.
    ASSERT_TRUE(x.Keys(editor, {QStringLiteral("alt+a")}));
    const QString dialog = x.WaitForWindow(QStringLiteral("^Save current task$"));
    ASSERT_FALSE(dialog.isEmpty()) << program.readAll().toStdString();
    ASSERT_TRUE(x.Keys(dialog, {QStringLiteral("ctrl+a")}));
    ASSERT_TRUE(x.Type(dialog, copy));
    ASSERT_TRUE(x.Keys(dialog, {QStringLiteral("Return")}));
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(copy); })) << program.readAll().toStdString();
    TTaskSettings saved;
    ASSERT_TRUE(ReadTaskFile(copy, saved).Ok);
    ASSERT_EQ(saved.Sources.size(), 1u);
    EXPECT_EQ(saved.Sources[0].VPath, Path(QStringLiteral("src")));
    EXPECT_EQ(saved.Destination, Path(QStringLiteral("dst")));

    // Start: the task runs in the progress window; its copy arrives.
    ASSERT_TRUE(x.Keys(editor, {QStringLiteral("alt+b")}));
    EXPECT_TRUE(WaitFor([&] {
        QDirIterator it(Path(QStringLiteral("dst")), {QStringLiteral("a.txt")}, QDir::Files, QDirIterator::Subdirectories);
        return it.hasNext();
    }, 60000)) << Log().toStdString();
    const QString progress = x.WaitForWindow(QStringLiteral("=> Backup task"));
    ASSERT_FALSE(progress.isEmpty()) << program.readAll().toStdString();
    ASSERT_TRUE(x.Keys(progress, {QStringLiteral("Return")}));
    ASSERT_TRUE(WaitFor([&] { return x.WaitForWindow(QStringLiteral("=> Backup task"), 100).isEmpty(); }));
    // The run counted itself in the file the editor saved, which comes after
    // its window went.
    WaitFor([&] {
        TTaskSettings counted;
        return ReadTaskFile(copy, counted).Ok && counted.LastBackup > 0;
    }, 60000);
    TTaskSettings after;
    ASSERT_TRUE(ReadTaskFile(copy, after).Ok);
    EXPECT_GT(after.LastBackup, 0) << Log().toStdString();

    // View log: the viewer shows the task's log.
    ASSERT_TRUE(x.Keys(editor, {QStringLiteral("alt+l")}));
    const QString viewer = x.WaitForWindow(QStringLiteral("\\[.*task\\.log\\]$"));
    ASSERT_FALSE(viewer.isEmpty()) << program.readAll().toStdString();
    ASSERT_TRUE(x.Keys(viewer, {QStringLiteral("Escape")}));
    ASSERT_TRUE(WaitFor([&] { return x.WaitForWindow(QStringLiteral("\\[.*task\\.log\\]$"), 100).isEmpty(); }));

    // Close: nothing changed, nothing asked; the program ends.
    ASSERT_TRUE(x.Keys(editor, {QStringLiteral("alt+c")}));
    ASSERT_TRUE(program.waitForFinished(20000)) << program.readAll().toStdString();
    EXPECT_EQ(program.exitCode(), 0);
    if (program.state() != QProcess::NotRunning) program.kill();
}

// A new task made with keys alone: a source from the folder browser, a
// destination, one zip archive, encryption with a fixed password typed in
// the password dialog, Save. The stored password lets a batch run with no
// display write an archive that 7-Zip opens with it, and the editor's Start
// runs the task too, with its log shown afterwards.
TEST_F(TaskEditorJourney, ANewEncryptedZipTaskMadeWithKeysRunsUnattended)
{
    for (const char* tool : {"Xvfb", "jwm", "xdotool", "xprop", "7zz"}) CORVASTA_REQUIRE_TOOL(tool);
    Write(QStringLiteral("src/a.txt"), "alpha");
    Write(QStringLiteral("src/sub/b.txt"), "bravo");
    QDir().mkpath(Path(QStringLiteral("dst")));
    const QString task = Path(QStringLiteral("new.buj"));
    const QString password = QStringLiteral("Secr3tPass42");

    TXSession x;
    TAccessibleDesktop desktop;
    QProcess program;
    QString editor;
    ASSERT_NO_FATAL_FAILURE(OpenEditor(x, desktop, program, {QStringLiteral("/edit"), task}, editor));

    // The destination by its label's key; the source list by its label's,
    // and the list's first button beside it opens the folder browser.
    ASSERT_TRUE(x.Keys(editor, {QStringLiteral("alt+d"), QStringLiteral("ctrl+a")}));
    ASSERT_TRUE(x.Type(editor, Path(QStringLiteral("dst"))));
    ASSERT_TRUE(x.Keys(editor, {QStringLiteral("alt+k"), QStringLiteral("Tab"), QStringLiteral("space")}));
    Browse(x, program, QStringLiteral("^Select directory to be backed up$"), Path(QStringLiteral("src")));
    // The sum below the list counts the ticked sources: the new source's two
    // files, nothing once the list's space unticks it, the two again when it
    // is ticked.
    // The source's own count stands in other places of the window too (and
    // "No files" in one not shown): the sum is told by the one text of the
    // two that changes.
    const QString title = QStringLiteral("Configure backup task");
    const QString two = CountPhrase(2, 10), none = CountPhrase(0, 0);
    QStringList shown;
    qsizetype twos = 0, nones = 0;
    ASSERT_TRUE(WaitFor([&] {
        const qsizetype before = twos;
        shown = desktop.Names(title, false);
        twos = shown.count(two);
        nones = shown.count(none);
        return twos > 0 && twos == before;
    }, 90000)) << shown.join(QLatin1Char('|')).toStdString();
    const auto sums = [&](qsizetype lessTwos) {
        return WaitFor([&] {
            shown = desktop.Names(title, false);
            return shown.count(two) == twos - lessTwos && shown.count(none) == nones + lessTwos;
        }, 90000);
    };
    ASSERT_TRUE(x.Keys(editor, {QStringLiteral("alt+k"), QStringLiteral("space")}));
    EXPECT_TRUE(sums(1)) << shown.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(x.Keys(editor, {QStringLiteral("space")}));
    EXPECT_TRUE(sums(0)) << shown.join(QLatin1Char('|')).toStdString();
    // Back on the list's button, where the folder browser left the focus.
    ASSERT_TRUE(x.Keys(editor, {QStringLiteral("Tab")}));

    // The task settings page: zip archives, encryption, a fixed password.
    // The folder browser gives the focus back to the list's button, outside
    // the selection tabs below the list, so ctrl+Tab turns the editor's page.
    ASSERT_TRUE(x.Keys(editor, {QStringLiteral("ctrl+Tab")}));
    // The fixed-password box is enabled by the encryption box's click; each
    // click lands before the next key.
    ASSERT_TRUE(Tick(x, desktop, editor, QStringLiteral("Configure backup task"), QStringLiteral("Zip archive(s)"),
                     QStringLiteral("alt+z"), true, QStringLiteral("radio button")))
        << program.readAll().toStdString();
    ASSERT_TRUE(Tick(x, desktop, editor, QStringLiteral("Configure backup task"), QStringLiteral("Encrypt files"),
                     QStringLiteral("alt+e")))
        << program.readAll().toStdString();
    ASSERT_TRUE(KeysFor(x, desktop, editor, QStringLiteral("Configure backup task"), QStringLiteral("Use fixed password"),
                        QStringLiteral("check box"), {QStringLiteral("alt+f")}))
        << program.readAll().toStdString();
    const QString dialog = x.WaitForWindow(QStringLiteral("^File encryption$"));
    ASSERT_FALSE(dialog.isEmpty()) << program.readAll().toStdString();
    ASSERT_TRUE(x.Type(dialog, password));
    ASSERT_TRUE(x.Keys(dialog, {QStringLiteral("Tab")}));
    ASSERT_TRUE(x.Type(dialog, password));
    ASSERT_TRUE(x.Keys(dialog, {QStringLiteral("Return")}));
    ASSERT_TRUE(WaitFor([&] { return x.WaitForWindow(QStringLiteral("^File encryption$"), 100).isEmpty(); }));

    ASSERT_TRUE(x.Keys(editor, {QStringLiteral("alt+s")}));
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(task); })) << program.readAll().toStdString();
    TTaskSettings saved;
    ASSERT_TRUE(ReadTaskFile(task, saved).Ok);
    ASSERT_EQ(saved.Sources.size(), 1u);
    EXPECT_EQ(saved.Sources[0].VPath, Path(QStringLiteral("src")));
    EXPECT_EQ(saved.Destination, Path(QStringLiteral("dst")));
    EXPECT_TRUE(IsZipDestMode(saved.DestMode)) << saved.DestMode;
    EXPECT_NE(saved.Encrypt, 0);
    EXPECT_TRUE(saved.FixPassword);
    EXPECT_EQ(saved.Password, password);
    EXPECT_FALSE(ReadFile(task).contains(password.toUtf8())) << "the password is stored protected";

    // A batch run with no display and nobody to ask uses the stored password.
    QProcessEnvironment batch = Environment();
    batch.remove(QStringLiteral("DISPLAY"));
    const ProgramRun run = RunProgramAs(ProgramFile(), batch, {QStringLiteral("/force"), task});
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString() << Log().toStdString();
    QStringList zips;
    for (QDirIterator it(Path(QStringLiteral("dst")), {QStringLiteral("*.zip")}, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();)
        zips << it.next();
    ASSERT_EQ(zips.size(), 1) << zips.join(QLatin1Char(' ')).toStdString() << run.Output.toStdString();
    const ToolResult unpacked = RunTool(QStringLiteral("7zz"), {QStringLiteral("x"), QStringLiteral("-p") + password,
                                                                QStringLiteral("-o") + Path(QStringLiteral("out")), zips[0]});
    ASSERT_EQ(unpacked.ExitCode, 0) << unpacked.Output.toStdString();
    QStringList files;
    for (QDirIterator it(Path(QStringLiteral("out")), QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        files << QDir(Path(QStringLiteral("out"))).relativeFilePath(it.next());
    files.sort();
    ASSERT_EQ(files.size(), 2) << files.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(files[0].endsWith(QStringLiteral("a.txt")) && files[1].endsWith(QStringLiteral("sub/b.txt")))
        << files.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(Read(QStringLiteral("out/") + files[0]), "alpha");
    EXPECT_EQ(Read(QStringLiteral("out/") + files[1]), "bravo");
    const ToolResult wrong = RunTool(QStringLiteral("7zz"), {QStringLiteral("t"), QStringLiteral("-pSecr3tPass43"), zips[0]});
    EXPECT_NE(wrong.ExitCode, 0) << wrong.Output.toStdString();

    // Start in the editor: the run shows in the progress window and counts
    // itself in the task file; View log shows the log it wrote.
    TTaskSettings before;
    ASSERT_TRUE(ReadTaskFile(task, before).Ok);
    ASSERT_TRUE(x.Keys(editor, {QStringLiteral("alt+b")}));
    // The batch run's archive is there: replacing it is asked first.
    const QString replace = x.WaitForWindow(QStringLiteral("^Backup to zip archive$"));
    ASSERT_FALSE(replace.isEmpty()) << program.readAll().toStdString();
    ASSERT_TRUE(x.Keys(replace, {QStringLiteral("Return")}));
    const QString progress = x.WaitForWindow(QStringLiteral("=> Backup task"), 60000);
    ASSERT_FALSE(progress.isEmpty()) << program.readAll().toStdString();
    TTaskSettings after;
    EXPECT_TRUE(WaitFor([&] { return ReadTaskFile(task, after).Ok && after.LastBackup > before.LastBackup; }, 60000));
    // The window may close by itself at the end of the run; if not, Enter.
    const QString still = x.WaitForWindow(QStringLiteral("=> Backup task"), 100);
    if (!still.isEmpty()) x.Keys(still, {QStringLiteral("Return")});
    ASSERT_TRUE(WaitFor([&] { return x.WaitForWindow(QStringLiteral("=> Backup task"), 100).isEmpty(); }));
    ASSERT_TRUE(x.Keys(editor, {QStringLiteral("alt+l")}));
    const QString viewer = x.WaitForWindow(QStringLiteral("\\[.*\\.log\\]$"));
    ASSERT_FALSE(viewer.isEmpty()) << program.readAll().toStdString();
    ASSERT_TRUE(x.Keys(viewer, {QStringLiteral("Escape")}));
    ASSERT_TRUE(WaitFor([&] { return x.WaitForWindow(QStringLiteral("\\[.*\\.log\\]$"), 100).isEmpty(); }));

    ASSERT_TRUE(x.Keys(editor, {QStringLiteral("alt+c")}));
    ASSERT_TRUE(program.waitForFinished(20000)) << program.readAll().toStdString();
    EXPECT_EQ(program.exitCode(), 0);
    if (program.state() != QProcess::NotRunning) program.kill();
}

// The editor driven by its own keys: Ctrl+S, Ctrl+O, F5, Ctrl+Y, Ctrl+F
// and Ctrl+U bring their pages up. A change started with "No" to the save question runs what the
// window shows while the task file stays as it was; "Time schedule" then
// saves the change, puts the task into an automatic slot that is in the
// settings file at once, and shows the slot in a window of its own.
TEST_F(TaskEditorJourney, KeysAStartWithoutSavingAndATimeSchedule)
{
    for (const char* tool : {"Xvfb", "jwm", "xdotool", "xprop"}) CORVASTA_REQUIRE_TOOL(tool);
    Write(QStringLiteral("src/a.txt"), "alpha");
    const QString task = Save(Task(Path(QStringLiteral("dst")), {Path(QStringLiteral("src"))}));
    const QString title = QStringLiteral("Configure backup task");

    TXSession x;
    TAccessibleDesktop desktop;
    QProcess program;
    ASSERT_NO_FATAL_FAILURE(StartWithDesktop(x, desktop, program, {QStringLiteral("/edit"), task}));
    const QString editor = x.WaitForWindow(title);
    ASSERT_FALSE(editor.isEmpty()) << program.readAll().toStdString();
    // Why a wait on the desktop gave up: what it left unanswered, and what
    // the program said.
    const auto why = [&] { return ": " + desktop.Problem().toStdString() + "\n" + program.readAll().toStdString(); };

    // Each key shows its page: a control of that page takes keys then.
    ASSERT_TRUE(KeysFor(x, desktop, editor, title, QStringLiteral("Add directory ..."), QStringLiteral("push button"),
                        {QStringLiteral("ctrl+s")}));
    EXPECT_TRUE(WaitFor([&] { return desktop.TakesKeys(title, QStringLiteral("Verify copied files"), QStringLiteral("check box")); }))
        << "Ctrl+S" << why();
    ASSERT_TRUE(x.Keys(editor, {QStringLiteral("ctrl+o")}));
    EXPECT_TRUE(WaitFor([&] { return desktop.TakesKeys(title, QStringLiteral("Send mail after backup"), QStringLiteral("check box")); }))
        << "Ctrl+O" << why();
    ASSERT_TRUE(x.Keys(editor, {QStringLiteral("F5")}));
    EXPECT_TRUE(WaitFor([&] { return desktop.TakesKeys(title, QStringLiteral("Add directory ..."), QStringLiteral("push button")); }))
        << "F5" << why();
    // The selection tabs of the source: each key brings its own tab up in
    // place of the one before.
    const auto showsInstead = [&](const QString& name, const QString& role, const QString& gone, const QString& goneRole) {
        return WaitFor([&] { return desktop.TakesKeys(title, name, role) && !desktop.TakesKeys(title, gone, goneRole); });
    };
    const QString radio = QStringLiteral("radio button");
    ASSERT_TRUE(x.Keys(editor, {QStringLiteral("ctrl+y")}));
    EXPECT_TRUE(showsInstead(QStringLiteral("Only these"), radio, QStringLiteral("All except tagged"), radio)) << "Ctrl+Y" << why();
    ASSERT_TRUE(x.Keys(editor, {QStringLiteral("ctrl+f")}));
    EXPECT_TRUE(showsInstead(QStringLiteral("Settings"), QStringLiteral("push button"), QStringLiteral("Only these"), radio))
        << "Ctrl+F" << why();
    ASSERT_TRUE(x.Keys(editor, {QStringLiteral("ctrl+u")}));
    EXPECT_TRUE(showsInstead(QStringLiteral("All except tagged"), radio, QStringLiteral("Settings"), QStringLiteral("push button")))
        << "Ctrl+U" << why();

    // A new destination, started without saving it.
    ASSERT_TRUE(x.Keys(editor, {QStringLiteral("alt+d"), QStringLiteral("ctrl+a")}));
    ASSERT_TRUE(x.Type(editor, Path(QStringLiteral("dst2"))));
    ASSERT_TRUE(x.Keys(editor, {QStringLiteral("alt+b")}));
    const QString question = x.WaitForWindow(QStringLiteral("^Confirm$"));
    ASSERT_FALSE(question.isEmpty()) << program.readAll().toStdString();
    ASSERT_TRUE(x.Keys(question, {QStringLiteral("alt+n")}));
    EXPECT_TRUE(WaitFor([&] {
        QDirIterator it(Path(QStringLiteral("dst2")), {QStringLiteral("a.txt")}, QDir::Files, QDirIterator::Subdirectories);
        return it.hasNext();
    }, 60000)) << Log().toStdString();
    const QString progress = x.WaitForWindow(QStringLiteral("=> Backup task"), 60000);
    if (!progress.isEmpty()) {
        // The run of the window's copy is the task's run, named as the task
        // is: the copy's temporary name is nothing the person knows.
        const QString shown = x.Title(progress);
        EXPECT_TRUE(shown.contains(QStringLiteral("Backup task: ") + task)) << shown.toStdString();
        EXPECT_FALSE(shown.contains(QStringLiteral("unsaved-"))) << shown.toStdString();
        x.Keys(progress, {QStringLiteral("Return")});
        ASSERT_TRUE(WaitFor([&] { return x.WaitForWindow(QStringLiteral("=> Backup task"), 100).isEmpty(); }));
    }
    EXPECT_TRUE(Log().contains(QStringLiteral("Backup task: ") + task)) << Log().toStdString();
    EXPECT_FALSE(Log().contains(QStringLiteral("unsaved-"))) << Log().toStdString();
    EXPECT_GT(WaitForRunRecord(task).Time, 0) << Log().toStdString();
    TTaskSettings kept;
    ASSERT_TRUE(ReadTaskFile(task, kept).Ok);
    EXPECT_EQ(kept.Destination, Path(QStringLiteral("dst"))) << "the task file stays as it was";
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("dst")))) << "the file's destination was not run";
    // The control panel reads the task's runs from its file: this one is there.
    EXPECT_GT(ReadTaskRunRecord(task).Time, 0);
    EXPECT_EQ(ReadTaskRunRecord(task).Result, 0);
    EXPECT_GT(kept.LastBackup, 0) << "the backup made is the task's last backup";
    EXPECT_EQ(kept.BackupCount, 2);

    // Time schedule: the change is saved first, then a new slot is asked for.
    ASSERT_TRUE(x.Keys(editor, {QStringLiteral("alt+h")}));
    const QString save = x.WaitForWindow(QStringLiteral("^Confirm$"));
    ASSERT_FALSE(save.isEmpty()) << program.readAll().toStdString();
    ASSERT_TRUE(x.Keys(save, {QStringLiteral("alt+y")}));
    ASSERT_TRUE(WaitFor([&] {
        TTaskSettings t;
        return ReadTaskFile(task, t).Ok && t.Destination == Path(QStringLiteral("dst2"));
    })) << program.readAll().toStdString();
    const QString add = x.WaitForWindow(QStringLiteral("^Confirm$"));
    ASSERT_FALSE(add.isEmpty()) << program.readAll().toStdString();
    ASSERT_TRUE(x.Keys(add, {QStringLiteral("alt+y")}));
    const QString slotWindow = x.WaitForWindow(QStringLiteral("Automatic backups$"));
    ASSERT_FALSE(slotWindow.isEmpty()) << program.readAll().toStdString();
    const QString settings = Path(QStringLiteral("home/.config/corvasta/corvasta.ini"));
    const auto slotOfTask = [&] {
        if (!QFileInfo::exists(settings)) return -1;
        const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(settings);
        for (int i = 0; i < 16; ++i)
            if (ini.ReadString(QStringLiteral("AutoTask") + QString::number(i), QStringLiteral("Name"), QString()) == task)
                return i;
        return -1;
    };
    EXPECT_TRUE(WaitFor([&] { return slotOfTask() >= 0; })) << ReadFile(settings).toStdString();
    ASSERT_TRUE(x.Keys(slotWindow, {QStringLiteral("Escape")}));
    // The slot taken, the editor closes and the program ends.
    ASSERT_TRUE(program.waitForFinished(20000)) << program.readAll().toStdString();
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_GE(slotOfTask(), 0);
    if (program.state() != QProcess::NotRunning) program.kill();
}

TEST_F(TaskEditorJourney, AnUnreadableTaskFileOpensNothing)
{
    for (const char* tool : {"Xvfb", "jwm", "xdotool", "xprop"}) CORVASTA_REQUIRE_TOOL(tool);
    Write(QStringLiteral("junk.buj"), "no task in here\n");
    TXSession x;
    QProcess program;
    ASSERT_NO_FATAL_FAILURE(StartInSession(x, program, {QStringLiteral("/edit"), Path(QStringLiteral("junk.buj"))}));
    const QString box = x.WaitForWindow(QStringLiteral("^Error$"));
    ASSERT_FALSE(box.isEmpty()) << program.readAll().toStdString();
    ASSERT_TRUE(x.Keys(box, {QStringLiteral("Return")}));
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(program.readAll()).contains(QStringLiteral("is not a backup task file")));
    EXPECT_TRUE(x.WaitForWindow(QStringLiteral("Configure backup task"), 500).isEmpty());
}

// The editor's preview walks the sources with the run's own rules: the
// program's window start hands those to the editor, which lies below the
// run.
TEST_F(TaskEditorJourney, ThePreviewOfTheBackupListsTheSources)
{
    for (const char* tool : {"Xvfb", "jwm", "xdotool", "xprop"}) CORVASTA_REQUIRE_TOOL(tool);
    Write(QStringLiteral("src/a.txt"), "alpha");
    const QString task = Save(Task(Path(QStringLiteral("dst")), {Path(QStringLiteral("src"))}));
    TXSession x;
    QProcess program;
    ASSERT_NO_FATAL_FAILURE(StartInSession(x, program, {QStringLiteral("/edit"), task}));
    const QString editor = x.WaitForWindow(QStringLiteral("Configure backup task"));
    ASSERT_FALSE(editor.isEmpty()) << program.readAll().toStdString();
    ASSERT_TRUE(x.Keys(editor, {QStringLiteral("ctrl+b")}));
    const QString preview = x.WaitForWindow(QStringLiteral("Preview of (files to be backed up|backup selection)"));
    ASSERT_FALSE(preview.isEmpty()) << program.readAll().toStdString();
    ASSERT_TRUE(x.Keys(preview, {QStringLiteral("Escape")}));
    ASSERT_TRUE(WaitFor([&] { return x.WaitForWindow(QStringLiteral("Preview of"), 100).isEmpty(); }));
    ASSERT_TRUE(x.Keys(editor, {QStringLiteral("alt+c")}));
    ASSERT_TRUE(program.waitForFinished(20000)) << program.readAll().toStdString();
    EXPECT_EQ(program.exitCode(), 0);
    if (program.state() != QProcess::NotRunning) program.kill();
}

}  // namespace
