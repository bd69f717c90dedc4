// A start with an end action (end:) closes a batch start that runs: that
// start lets its run in flight finish, then runs no further task and takes
// no end action of its own, while the new start runs on and takes its end
// action. A mark left by a batch start that was killed names a process
// that is no longer ours.
#include "e2e_support.h"
#include "support/fake_logind.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>

#include <csignal>

#include <fcntl.h>
#include <unistd.h>
#include "support/build_paths.h"

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class BatchEndE2E : public ::testing::Test, public ProgramFixture {
protected:
    void SetUp() override
    {
        if (!logind.Start()) {
            GTEST_SKIP() << logind.Error().toStdString();
        }
        Write(QStringLiteral("src/a.txt"), "alpha");
        Write(QStringLiteral("src2/b.txt"), "bravo");
        // The program before the backup holds the first run until the test
        // lets it go.
        TTaskSettings held = Task(Path(QStringLiteral("dst")), {Path(QStringLiteral("src"))});
        HoldBeforeBackup(held);
        heldTask = Save(held, QStringLiteral("held.buj"));
        otherTask = Save(Task(Path(QStringLiteral("dst2")), {Path(QStringLiteral("src2"))}), QStringLiteral("other.buj"));
        Write(QStringLiteral("src3/c.txt"), "charlie");
        laterTask = Save(Task(Path(QStringLiteral("dst3")), {Path(QStringLiteral("src3"))}), QStringLiteral("later.buj"));
    }
    void TearDown() override { Write(QStringLiteral("release"), ""); }

    bool WaitForHold() const
    {
        const QDeadlineTimer deadline(60000);
        while (!QFileInfo::exists(Path(QStringLiteral("started"))) && !deadline.hasExpired()) QThread::msleep(20);
        return QFileInfo::exists(Path(QStringLiteral("started")));
    }

    ProgramRun Run(const QStringList& args) const { return RunProgramAs(ProgramFile(), logind.Point(Environment()), args); }

    QString Marks() const
    {
        return QDir(Path(QStringLiteral("runtime/corvasta")))
            .entryList({QStringLiteral("batch-*")}, QDir::Files)
            .join(QLatin1Char(','));
    }

    FakeLogind logind;
    QString heldTask, otherTask, laterTask;

    // The held task, then a later one, and a restart as the end action.
    QStringList FirstStart() const
    {
        return {QStringLiteral("/force"), heldTask, laterTask, QStringLiteral("/end:restart"), QStringLiteral("/wait:0")};
    }
    bool Copied(const char* dst, const char* file) const
    {
        return QFileInfo::exists(Path(QLatin1String(dst)) + Path(QLatin1String(file)));
    }
};

}  // namespace

TEST_F(BatchEndE2E, AStartWithAnEndActionClosesTheRunningBatchStart)
{
    BackgroundRun first(logind.Point(Environment()), Path(QString()), FirstStart());
    ASSERT_TRUE(first.Started());
    ASSERT_TRUE(WaitForHold()) << first.Output().toStdString();
    EXPECT_FALSE(Marks().isEmpty()) << "the running batch start left no mark";

    const ProgramRun second =
        Run({QStringLiteral("/force"), otherTask, QStringLiteral("/end:poweroff"), QStringLiteral("/wait:0")});
    EXPECT_EQ(second.ExitCode, 0) << second.Output.toStdString();
    EXPECT_TRUE(Copied("dst2", "src2/b.txt"));
    EXPECT_EQ(logind.Calls(), QStringList{QStringLiteral("PowerOff false")});
    // The run in flight is not broken off for it.
    EXPECT_TRUE(first.Running()) << first.Output().toStdString();

    Write(QStringLiteral("release"), "");
    EXPECT_EQ(first.Finish(60000), 0) << first.Output().toStdString();
    EXPECT_TRUE(Copied("dst", "src/a.txt")) << first.Output().toStdString();
    EXPECT_FALSE(Copied("dst3", "src3/c.txt")) << "the closed start ran its next task";
    EXPECT_EQ(logind.Calls(), QStringList{QStringLiteral("PowerOff false")}) << "the closed start took its end action";
    EXPECT_TRUE(Marks().isEmpty()) << Marks().toStdString();
}

// Without an end action a batch start leaves the others alone: the first
// goes on to its next task and its own end action.
TEST_F(BatchEndE2E, AStartWithoutAnEndActionClosesNothing)
{
    BackgroundRun first(logind.Point(Environment()), Path(QString()), FirstStart());
    ASSERT_TRUE(first.Started());
    ASSERT_TRUE(WaitForHold()) << first.Output().toStdString();
    EXPECT_EQ(Run({QStringLiteral("/force"), otherTask}).ExitCode, 0);
    Write(QStringLiteral("release"), "");
    EXPECT_EQ(first.Finish(60000), 0) << first.Output().toStdString();
    EXPECT_TRUE(Copied("dst3", "src3/c.txt")) << first.Output().toStdString();
    EXPECT_EQ(logind.Calls(), QStringList{QStringLiteral("Reboot false")});
}

// The mark of a batch start that was killed stays behind, unlocked; the
// process number it names may belong to another program by now. It is
// removed, and that process lives on.
TEST_F(BatchEndE2E, AStaleMarkEndsNobody)
{
    QProcess stranger;
    stranger.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(stranger.waitForStarted());
    QDir().mkpath(Path(QStringLiteral("runtime/corvasta")));
    QFile::setPermissions(Path(QStringLiteral("runtime/corvasta")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString stale = QStringLiteral("runtime/corvasta/batch-") + QString::number(stranger.processId());
    Write(stale, "");

    const ProgramRun run =
        Run({QStringLiteral("/force"), otherTask, QStringLiteral("/end:poweroff"), QStringLiteral("/wait:0")});
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString();
    EXPECT_EQ(stranger.state(), QProcess::Running);
    EXPECT_FALSE(stranger.waitForFinished(500)) << "a process named by a stale mark was ended";
    EXPECT_FALSE(QFileInfo::exists(Path(stale)));
    stranger.kill();
    stranger.waitForFinished();
}
