// A person edits a backup task with the built program under a real X
// server and window manager, driven by keys: "corvasta /edit" opens the
// editor on the task, "Save as" writes it under a new name, "Start backup"
// runs it in the progress window and the copy is there, "View log" shows
// the log of that run, and "Close" ends the program. A task file that
// cannot be read opens nothing and says why.
#include "e2e_support.h"
#include "support/external_tool.h"
#include "support/x_session.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QElapsedTimer>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class TaskEditorJourney : public ::testing::Test, public ProgramFixture {
protected:
    void Start(QProcess& program, const TXSession& x, const QStringList& args) const
    {
        QProcessEnvironment env = Environment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("DISPLAY"), x.Display());
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(Path(QString()));
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(ProgramFile(), args);
    }

};

TEST_F(TaskEditorJourney, EditSaveAsStartAndViewTheLog)
{
    for (const char* tool : {"Xvfb", "jwm", "xdotool", "xprop"}) CORVASTA_REQUIRE_TOOL(tool);
    Write(QStringLiteral("src/a.txt"), "alpha");
    const QString task = Save(Task(Path(QStringLiteral("dst")), {Path(QStringLiteral("src"))}));
    const QString copy = Path(QStringLiteral("copy.buj"));

    TXSession x;
    QString error;
    ASSERT_TRUE(x.Start(true, error)) << error.toStdString();
    QProcess program;
    Start(program, x, {QStringLiteral("/edit"), task});
    ASSERT_TRUE(program.waitForStarted(10000));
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
    // The run counted itself in the file the editor saved.
    TTaskSettings after;
    ASSERT_TRUE(ReadTaskFile(copy, after).Ok);
    EXPECT_GT(after.LastBackup, 0);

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

TEST_F(TaskEditorJourney, AnUnreadableTaskFileOpensNothing)
{
    for (const char* tool : {"Xvfb", "jwm", "xdotool", "xprop"}) CORVASTA_REQUIRE_TOOL(tool);
    Write(QStringLiteral("junk.buj"), "no task in here\n");
    TXSession x;
    QString error;
    ASSERT_TRUE(x.Start(true, error)) << error.toStdString();
    QProcess program;
    Start(program, x, {QStringLiteral("/edit"), Path(QStringLiteral("junk.buj"))});
    ASSERT_TRUE(program.waitForStarted(10000));
    const QString box = x.WaitForWindow(QStringLiteral("^Error$"));
    ASSERT_FALSE(box.isEmpty()) << program.readAll().toStdString();
    ASSERT_TRUE(x.Keys(box, {QStringLiteral("Return")}));
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(program.readAll()).contains(QStringLiteral("is not a backup task file")));
    EXPECT_TRUE(x.WaitForWindow(QStringLiteral("Configure backup task"), 500).isEmpty());
}

}  // namespace
