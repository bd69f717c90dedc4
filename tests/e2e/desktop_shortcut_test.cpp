// A desktop shortcut written for a task acts: its Exec line, taken apart as
// the desktop entry rules say and run in the entry's folder, starts the
// built program and backs the task up, also when the task's file name holds
// blanks, quotes, "%", "$" and non-ASCII letters.
#include "e2e_support.h"
#include "support/desktop_exec_split.h"
#include "support/external_tool.h"
#include "support/fake_logind.h"

#include "task/desktop_shortcut.h"
#include "task/shortcut_options.h"

#include <gtest/gtest.h>
#include "support/build_paths.h"

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class DesktopShortcutE2E : public ::testing::Test, public ProgramFixture {
protected:
    // Runs the entry's Exec line in its folder, as a desktop would.
    ProgramRun RunEntry(const QString& text, const QProcessEnvironment& env)
    {
        ProgramRun run;
        const auto command = SplitDesktopExec(UnescapeDesktopValue(DesktopEntryValue(text, QStringLiteral("Exec"))));
        EXPECT_TRUE(command.has_value() && command->size() > 1) << text.toStdString();
        if (!command || command->size() < 2) return run;
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(UnescapeDesktopValue(DesktopEntryValue(text, QStringLiteral("Path"))));
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(command->front(), command->mid(1));
        EXPECT_TRUE(p.waitForStarted(10000));
        if (!p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished();
            ADD_FAILURE() << "the shortcut's run did not end";
        }
        run.ExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        run.Output = QString::fromUtf8(p.readAll());
        return run;
    }
};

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

    const ProgramRun run = RunEntry(QString::fromUtf8(ReadFile(written.FileName)), Environment());
    const std::string output = run.Output.toStdString();
    EXPECT_EQ(run.ExitCode, 0) << output << Log().toStdString();
    EXPECT_EQ(ReadFile(dst + Path(QStringLiteral("src/a.txt"))), QByteArray("alpha")) << output << Log().toStdString();
}

// A shortcut of two tasks that run side by side and end with a shutdown:
// its file passes the desktop entry validator, and its Exec line backs up
// both tasks and then asks logind to power off.
TEST_F(DesktopShortcutE2E, TheShortcutOfTwoTasksRunsBothInParallelAndTakesItsEndAction)
{
    FakeLogind logind;
    if (!logind.Start()) {
        GTEST_SKIP() << logind.Error().toStdString();
    }
    Write(QStringLiteral("src1/a.txt"), "alpha");
    Write(QStringLiteral("src2/b.txt"), "bravo");
    const QStringList tasks = {
        Save(Task(Path(QStringLiteral("dst1")), {Path(QStringLiteral("src1"))}), QStringLiteral("first task.buj")),
        Save(Task(Path(QStringLiteral("dst2")), {Path(QStringLiteral("src2"))}), QStringLiteral("second \"one\".buj")),
    };
    const QString desktop = Path(QStringLiteral("home/Desktop"));
    ASSERT_TRUE(QDir().mkpath(desktop));

    // What the options window writes for parallel runs, no status window
    // and a shutdown at the end.
    TShortcutOptions options = ReadShortcutOptions(QString());
    options.Status = ssNotVisible;
    options.Parallel = true;
    options.EndAction = saShutdown;
    const TMultiShortcutProposal proposal = MultiShortcutProposal(tasks);
    EXPECT_EQ(proposal.LinkName, QStringLiteral("Qx-Bu-first task"));
    EXPECT_EQ(proposal.Description, QStringLiteral("Backup: first task, second \"one\""));
    TShortcutRequest r;
    r.Program = ProgramFile();
    r.LinkName = proposal.LinkName;
    r.Description = proposal.Description;
    r.Targets = MultiShortcutTargets(proposal.Tasks);
    EXPECT_EQ(r.Targets, tasks);
    r.Options = ShortcutOptionString(options) + QStringLiteral(" /wait:0");
    r.WorkDir = QFileInfo(tasks.front()).absolutePath();
    const TShortcutResult written = WriteDesktopShortcut(desktop, r, false);
    ASSERT_EQ(written.Outcome, TShortcutOutcome::soWritten) << written.Message().toStdString();

    const ToolResult valid = RunTool(QStringLiteral("desktop-file-validate"), {written.FileName});
    EXPECT_EQ(valid.ExitCode, 0) << valid.Output.toStdString();
    EXPECT_FALSE(valid.Output.contains(QStringLiteral("error"))) << valid.Output.toStdString();

    const QString text = QString::fromUtf8(ReadFile(written.FileName));
    EXPECT_TRUE(text.contains(QStringLiteral("/parallel"))) << text.toStdString();
    const ProgramRun run = RunEntry(text, logind.Point(Environment()));
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString() << Log().toStdString();
    EXPECT_EQ(ReadFile(Path(QStringLiteral("dst1")) + Path(QStringLiteral("src1/a.txt"))), QByteArray("alpha"))
        << run.Output.toStdString();
    EXPECT_EQ(ReadFile(Path(QStringLiteral("dst2")) + Path(QStringLiteral("src2/b.txt"))), QByteArray("bravo"))
        << run.Output.toStdString();
    EXPECT_EQ(logind.Calls(), QStringList{QStringLiteral("PowerOff false")});
}

}  // namespace
