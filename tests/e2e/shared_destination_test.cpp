// Runs at the same time into one destination folder that is not there yet:
// each makes the folders it needs, takes those the other made meanwhile,
// and never removes a folder the other is writing into.
#include "e2e_support.h"

#include <gtest/gtest.h>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class SharedDestinationE2E : public ::testing::Test, public ProgramFixture {};

// Seen: /parallel with two tasks into a new folder ended with exit 2
// "Could not write to path" in half the tries.
TEST_F(SharedDestinationE2E, TwoParallelRunsIntoOneNewFolderBothBackUp)
{
    Write(QStringLiteral("one/a.txt"), "alpha");
    Write(QStringLiteral("two/b.txt"), "bravo");
    const QString one = Path(QStringLiteral("one"));
    const QString two = Path(QStringLiteral("two"));
    // The race is in the first moments of both runs: several tries.
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        const QString dest = Path(QStringLiteral("new%1/backup").arg(round));
        TTaskSettings first = Task(dest, {one});
        first.LogName = Path(QStringLiteral("one.log"));
        TTaskSettings second = Task(dest, {two});
        second.LogName = Path(QStringLiteral("two.log"));
        const SplitRun run = RunSplit({QStringLiteral("/force"), QStringLiteral("/parallel"),
                                       Save(first, QStringLiteral("one.buj")), Save(second, QStringLiteral("two.buj"))});
        EXPECT_EQ(run.ExitCode, 0) << Show(run) << Read(QStringLiteral("one.log")).toStdString()
                                   << Read(QStringLiteral("two.log")).toStdString();
        EXPECT_EQ(ReadFile(dest + one + QStringLiteral("/a.txt")), "alpha") << Show(run);
        EXPECT_EQ(ReadFile(dest + two + QStringLiteral("/b.txt")), "bravo") << Show(run);
        // Only the copies are left: no probe of the write test.
        const QStringList probes = QDir(dest).entryList({QStringLiteral("test-*.tmp")}, QDir::Files | QDir::Hidden);
        EXPECT_TRUE(probes.isEmpty()) << probes.join(' ').toStdString();
    }
}

}  // namespace
