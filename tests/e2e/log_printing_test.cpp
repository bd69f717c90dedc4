// A task whose log is to be printed, run by the built program without a
// display: the program has no printer it can drive then and says so on
// stderr and in its exit code, while the backup itself is done.
#include "e2e_support.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class LogPrintingE2E : public ::testing::Test, public ProgramFixture {};

TEST_F(LogPrintingE2E, WithoutADisplayThePrintIsRefusedAloud)
{
    Write(QStringLiteral("src/a.txt"), "alpha");
    TTaskSettings task = Task(Path(QStringLiteral("dst")), {Path(QStringLiteral("src"))});
    task.LogFile |= 0x40;
    const QString file = Save(task);
    QProcessEnvironment env = Environment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    const SplitRun run = RunSplit({QStringLiteral("/force"), file}, env);
    EXPECT_EQ(run.ExitCode, 4) << "a log not printed was reported as success";
    EXPECT_TRUE(run.Err.contains(QStringLiteral("is not printed: printing needs the program's windows")))
        << run.Err.toStdString() << run.Out.toStdString();
    EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("dst")) + Path(QStringLiteral("src/a.txt"))))
        << "the backup is done all the same";
}

}  // namespace
