// What a desktop shortcut of a tools page starts: the program with the task
// file, the tool's short option and "/h". Run as the desktop would run it
// (without a display), it does that tool's work.
#include "e2e_support.h"

#include "app/tool_list_commands.h"
#include "task/desktop_shortcut.h"

#include <gtest/gtest.h>

#include <utime.h>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class ToolShortcut : public ::testing::Test, public ProgramFixture {};

TEST_F(ToolShortcut, TheShortcutsCommandRunsItsToolWithoutAsking)
{
    Write(QStringLiteral("backup/d/x.txt"), "x");
    Write(QStringLiteral("old/a.txt"), "a");
    const QString out = Path(QStringLiteral("out"));
    Write(QStringLiteral("back.rsj"), QStringLiteral("[Restore]\nSource=%1\nDestDir=%2\nOverwrite=0\nCreationTime=0\n")
                                          .arg(Path(QStringLiteral("backup")), out)
                                          .toUtf8());
    // A file of last month, cleaned up as older than 10 days.
    const struct utimbuf lastMonth{time(nullptr) - 30 * 86400, time(nullptr) - 30 * 86400};
    ASSERT_EQ(::utime(QFile::encodeName(Path(QStringLiteral("old/a.txt"))).constData(), &lastMonth), 0);
    Write(QStringLiteral("tidy.cuj"),
          QStringLiteral("[Cleanup]\nDirectory=%1\nMode=1\nTimeCount=10\nUseRecycler=0\n").arg(Path(QStringLiteral("old"))).toUtf8());
    struct Case {
        TTaskListKind kind;
        const char* task;
    };
    for (const Case& c : {Case{tlRestore, "back.rsj"}, Case{tlCleanup, "tidy.cuj"}}) {
        QStringList command =
            ShortcutCommand(ToolShortcutRequest(c.kind, Path(QLatin1String(c.task)), ProgramFile()));
        ASSERT_EQ(command.takeFirst(), ProgramFile());
        const ProgramRun run = RunProgram(command);
        EXPECT_EQ(run.ExitCode, 0) << c.task << ": " << run.Output.toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("/d/x.txt")));
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("old/a.txt"))));
}

}  // namespace
