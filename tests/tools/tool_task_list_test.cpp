// A list of task files on the command line: its exit status is the most
// severe of its runs, whatever order they came in.
#include "tools/tool_task_run.h"

#include "foundation/system_services.h"
#include "run/run_guard.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <vector>

using namespace corvasta;

namespace {

TEST(ToolTaskList, TheMostSevereRunDecidesAndAMissingFileCounts)
{
    QTemporaryDir dir;
    const auto file = [&](const char* name) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return path;
    };
    const QString a = file("a.rsj"), b = file("b.rsj"), c = file("c.rsj");
    const QString missing = dir.filePath(QStringLiteral("gone.rsj"));
    const struct {
        const char* what;
        QStringList tasks;
        std::vector<int> codes;  // each run's own exit status, in turn
        int expected;
    } cases[] = {
        {"a failure before a lesser one", {a, b}, {4, 3}, 4},
        {"a failure before a success", {a, b}, {3, 0}, 3},
        {"a success after a missing file", {missing, a}, {0}, 1},
        {"all good", {a, b, c}, {0, 0, 0}, 0},
    };
    for (const auto& c : cases) {
        size_t next = 0;
        RunToolTaskList(c.tasks, QStringLiteral("rsj"), 0, {}, [&](const QString&) {
            ExitStatus = c.codes.at(next++);
            return brOK;
        });
        EXPECT_EQ(ExitStatus, c.expected) << c.what;
        EXPECT_EQ(next, c.codes.size()) << c.what;
    }
}

// A tool's run holds its task while its closing display waits to be
// closed: a second start of the task meanwhile hears that the run has
// ended, before it that the task runs.
TEST(ToolTaskList, ASecondStartWhileTheClosingDisplayWaitsHearsThatTheRunHasEnded)
{
    QTemporaryDir dir;
    const QString task = dir.filePath(QStringLiteral("old.cuj"));
    {
        QFile f(task);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const auto secondStart = [&task] {
        const TRunGuard guard(TaskGuardNames(task), TRunGuard::grAccount);
        EXPECT_EQ(guard.State(), TRunGuard::rgBusy);
        return TaskAlreadyRunningText(task, guard.Holder(), guard.HolderEnded());
    };
    QStringList told;
    int shown = 0;
    RunToolTaskList({task}, QStringLiteral("cuj"), 0, {}, [&](const QString& file) {
        told << secondStart();
        const auto show = EndShownAsEnded(
            [&](const TToolEnd&) {
                ++shown;
                told << secondStart();
            },
            file);
        show(TToolEnd{});
        told << secondStart();
        ExitStatus = 0;
        return brOK;
    });
    EXPECT_EQ(shown, 1);
    ASSERT_EQ(told.size(), 3);
    EXPECT_TRUE(told[0].contains(QStringLiteral("is already running"))) << told[0].toStdString();
    EXPECT_TRUE(told[1].contains(QStringLiteral("has ended, but its window still waits to be closed with Done")))
        << told[1].toStdString();
    EXPECT_FALSE(told[1].contains(QStringLiteral("already running"))) << told[1].toStdString();
    EXPECT_TRUE(told[2].contains(QStringLiteral("is already running"))) << told[2].toStdString();
    EXPECT_FALSE(EndShownAsEnded({}, task)) << "no display, none made";
}

}  // namespace
