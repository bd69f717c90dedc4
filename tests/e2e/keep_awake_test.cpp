// The built program keeps the system awake while a backup works: an
// inhibitor lock of logind (here a fake one on a private bus) taken when the
// run begins and given back when it ends, also when it fails.
#include "e2e_support.h"
#include "support/fake_logind.h"

#include <gtest/gtest.h>
#include "support/build_paths.h"

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class KeepAwakeE2E : public ::testing::Test, public ProgramFixture {
protected:
    void SetUp() override
    {
        Write(QStringLiteral("src/a.txt"), "alpha");
        Write(QStringLiteral("in-the-way"), "a file where the destination's folder would be");
    }

    ProgramRun RunWithBus(const QString& busAddress, const QStringList& args) const
    {
        QProcessEnvironment env = Environment();
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), busAddress);
        return RunProgramAs(ProgramFile(), env, args);
    }
};

// Two tasks in one start, the first failing: each run holds its own lock
// with the task's name as the reason, and the failed run's lock is gone
// before the next run asks for one. A task that lets the display go idle
// keeps only sleep away.
TEST_F(KeepAwakeE2E, EachRunHoldsALockUntilItEndsAlsoWhenItFails)
{
    FakeLogind logind;
    if (!logind.Start()) GTEST_SKIP() << logind.Error().toStdString();

    const QString failing = Save(Task(Path(QStringLiteral("in-the-way/dst")), {Path(QStringLiteral("src"))}),
                                 QStringLiteral("failing.buj"));
    TTaskSettings idle = Task(Path(QStringLiteral("dst")), {Path(QStringLiteral("src"))});
    idle.AllowDisplayOff = true;
    const QString working = Save(idle, QStringLiteral("working.buj"));

    const ProgramRun run = RunWithBus(logind.Address(), {QStringLiteral("/force"), failing, working});
    EXPECT_NE(run.ExitCode, 0) << run.Output.toStdString();
    EXPECT_EQ(ReadFile(Path(QStringLiteral("dst")) + Path(QStringLiteral("src/a.txt"))), QByteArray("alpha"));

    const std::vector<FakeInhibitor> locks = logind.Inhibitors();
    ASSERT_EQ(locks.size(), 2u) << run.Output.toStdString();
    EXPECT_EQ(locks[0].Arguments.value(0), QStringLiteral("sleep:idle"));
    EXPECT_EQ(locks[0].Arguments.value(1), QStringLiteral("Corvasta"));
    EXPECT_TRUE(locks[0].Arguments.value(2).contains(QStringLiteral("failing.buj"))) << locks[0].Arguments.value(2).toStdString();
    EXPECT_EQ(locks[0].Arguments.value(3), QStringLiteral("block"));
    EXPECT_EQ(locks[1].Arguments.value(0), QStringLiteral("sleep"));
    EXPECT_TRUE(locks[1].Arguments.value(2).contains(QStringLiteral("working.buj")));
    EXPECT_TRUE(locks[1].EarlierReleased) << "the failed run still held its lock when the next run began";
    EXPECT_TRUE(PipeHungUp(locks[1].ReadEnd, 5000));
}

// Without logind the run goes on, and its long log says that the system may
// sleep meanwhile.
TEST_F(KeepAwakeE2E, WithoutLogindTheRunGoesOnAndTheLogSaysSo)
{
    const QString task = Save(Task(Path(QStringLiteral("dst")), {Path(QStringLiteral("src"))}));
    const ProgramRun run =
        RunWithBus(QStringLiteral("unix:path=") + Path(QStringLiteral("no-bus-here")), {QStringLiteral("/force"), task});
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString();
    EXPECT_EQ(ReadFile(Path(QStringLiteral("dst")) + Path(QStringLiteral("src/a.txt"))), QByteArray("alpha"));
    EXPECT_TRUE(Log().contains(QStringLiteral("The system could not be kept awake during the backup")))
        << Log().toStdString();
}

}  // namespace
