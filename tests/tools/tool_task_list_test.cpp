// A list of task files on the command line: its exit status is the most
// severe of its runs, whatever order they came in.
#include "tools/tool_task_run.h"

#include "foundation/system_services.h"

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

}  // namespace
