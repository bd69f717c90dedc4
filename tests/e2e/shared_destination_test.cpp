// Runs at the same time into one destination folder that is not there yet:
// each makes the folders it needs, takes those the other made meanwhile,
// and never removes a folder the other is writing into.
#include "e2e_support.h"

#include <gtest/gtest.h>

#include <QDirIterator>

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

// Four runs side by side into the folders of one new destination, each with
// files of its own in the same folders: a run that enters a folder finds the
// others' temporaries there, older than its own start once their times are
// set, and leaves them, as their writers still own them. Seen: a file lost
// ("Could not rename temporary file ... No such file or directory", exit 4)
// in two of twelve rounds under load.
TEST_F(SharedDestinationE2E, FourParallelRunsIntoOneNewFolderKeepEachOthersTemporaries)
{
    constexpr int Runs = 4, Folders = 8, Files = 25;
    const auto name = [](int run, int folder, int file) {
        return QStringLiteral("d%1/r%2-%3.bin").arg(folder).arg(run).arg(file);
    };
    const auto content = [](int run, int folder, int file) {
        return QByteArray(4096 + 97 * file, char('a' + run)) + QByteArray::number(folder * 1000 + file);
    };
    QStringList tasks{QStringLiteral("/force"), QStringLiteral("/parallel")};
    QList<TTaskSettings> settings;
    for (int r = 0; r < Runs; ++r) {
        for (int d = 0; d < Folders; ++d)
            for (int f = 0; f < Files; ++f) Write(QStringLiteral("s%1/").arg(r) + name(r, d, f), content(r, d, f));
        TTaskSettings t = Task(QString(), {Path(QStringLiteral("s%1").arg(r))});
        t.DestMode = dmOneDir;
        t.LogName = Path(QStringLiteral("run%1.log").arg(r));
        settings << t;
    }
    // The race is lost in a moment of the runs' timing: a bounded number of
    // rounds, each into a destination of its own.
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        const QString dest = Path(QStringLiteral("new%1/backup").arg(round));
        QStringList args = tasks;
        for (int r = 0; r < Runs; ++r) {
            settings[r].Destination = dest;
            args << Save(settings[r], QStringLiteral("run%1.buj").arg(r));
        }
        const SplitRun run = RunSplit(args);
        std::string logs;
        for (int r = 0; r < Runs; ++r) logs += Read(QStringLiteral("run%1.log").arg(r)).toStdString();
        ASSERT_EQ(run.ExitCode, 0) << Show(run) << logs;
        int wrong = 0;
        for (int r = 0; r < Runs; ++r)
            for (int d = 0; d < Folders; ++d)
                for (int f = 0; f < Files; ++f) wrong += ReadFile(dest + QLatin1Char('/') + name(r, d, f)) != content(r, d, f);
        EXPECT_EQ(wrong, 0) << logs;
        QStringList left;
        QDirIterator it(dest, {QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) left << it.next();
        EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
        if (HasFailure()) break;
    }
}

}  // namespace
