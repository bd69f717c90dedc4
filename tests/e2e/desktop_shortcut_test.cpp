// A desktop shortcut written for a task acts: its Exec line, taken apart as
// the desktop entry rules say and run in the entry's folder, starts the
// built program and backs the task up, also when the task's file name holds
// blanks, quotes, "%", "$" and non-ASCII letters.
#include "e2e_support.h"
#include "support/desktop_exec_split.h"

#include "task/desktop_shortcut.h"
#include "task/shortcut_options.h"

#include <gtest/gtest.h>
#include "support/build_paths.h"

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class DesktopShortcutE2E : public ::testing::Test, public ProgramFixture {};

TEST_F(DesktopShortcutE2E, TheShortcutOfATaskRunsItsBackup)
{
    Write(QStringLiteral("src/a.txt"), "alpha");
    const QString dst = Path(QStringLiteral("dst"));
    QDir().mkpath(Path(QStringLiteral("my tasks")));
    const QString task = Save(Task(dst, {Path(QStringLiteral("src"))}),
                              QStringLiteral("my tasks/T\u00e4glich 100% \"neu\" $HOME `x`.buj"));
    ASSERT_TRUE(QFileInfo::exists(task));
    const QString desktop = Path(QStringLiteral("home/Desktop"));
    ASSERT_TRUE(QDir().mkpath(desktop));

    // What the options dialog writes for a shortcut without a status window.
    TShortcutOptions options = ReadShortcutOptions(QString());
    options.Status = ssNotVisible;
    TShortcutRequest r;
    r.Program = ProgramFile();
    r.LinkName = TaskShortcutName(task);
    r.Description = TaskShortcutDescription(task);
    r.Targets = TaskShortcutTargets(task, -1);
    r.Options = ShortcutOptionString(options);
    r.WorkDir = QFileInfo(task).absolutePath();
    const TShortcutResult written = WriteDesktopShortcut(desktop, r, false);
    ASSERT_EQ(written.Outcome, TShortcutOutcome::soWritten) << written.Message().toStdString();

    const QString text = QString::fromUtf8(ReadFile(written.FileName));
    const auto command = SplitDesktopExec(UnescapeDesktopValue(DesktopEntryValue(text, QStringLiteral("Exec"))));
    ASSERT_TRUE(command.has_value() && command->size() > 1) << text.toStdString();
    QProcess p;
    p.setProcessEnvironment(Environment());
    p.setWorkingDirectory(UnescapeDesktopValue(DesktopEntryValue(text, QStringLiteral("Path"))));
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(command->front(), command->mid(1));
    ASSERT_TRUE(p.waitForStarted(10000));
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        FAIL() << "the shortcut's run did not end";
    }
    const std::string output = QString::fromUtf8(p.readAll()).toStdString();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(p.exitCode(), 0) << output << Log().toStdString();
    EXPECT_EQ(ReadFile(dst + Path(QStringLiteral("src/a.txt"))), QByteArray("alpha")) << output << Log().toStdString();
}

}  // namespace
