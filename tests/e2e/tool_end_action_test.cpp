// Restore, verify and clean-up started from the command line (as the
// scheduled tasks start them) end as backups do: the end: or suspend:
// action follows the run unless the erractions: mask names its error, and
// the system is kept awake while the run works (a logind of the test's own).
#include "tool_task_support.h"
#include "support/fake_logind.h"

#include <gtest/gtest.h>
#include "support/build_paths.h"

using namespace corvasta;
using namespace corvasta::testing;

namespace {

// Each test starts with a finished backup of one file, so restore, verify and clean-up have a real
// copy to work on.
class ToolEndActionE2E : public ::testing::Test, public ToolTaskFixture {
protected:
    void SetUp() override
    {
        Write(QStringLiteral("src/a.txt"), "alpha");
        src = Path(QStringLiteral("src"));
        bk = Path(QStringLiteral("bk"));
        // The empty callback leaves the task settings as the helper makes them. The tests look for
        // the copy under the full source path appended to bk, so bk and src joined name the copied
        // folder.
        BackupInto(bk, {src}, [](TTaskSettings&) {});
    }

    // The program's environment is pointed at the given logind, so its power and lock calls can be
    // read back from that object.
    ProgramRun Run(const FakeLogind& logind, const QStringList& args) const
    {
        return RunProgramAs(ProgramFile(), logind.Point(Environment()), args);
    }

    QString src, bk;
};

TEST_F(ToolEndActionE2E, TheEndActionFollowsEachKindOfToolRunUnlessMasked)
{
    // One logind serves all cases and its records pile up, which is why the loop keeps the
    // counters seen and locks.
    FakeLogind logind;
    if (!logind.Start()) {
        GTEST_SKIP() << logind.Error().toStdString();
    }
    const QString out = Path(QStringLiteral("out"));
    const QString restore = ToolTask(QStringLiteral("Restore"), 1, QStringLiteral("r.log"),
                                     QStringLiteral("Source=%1%2\nDestDir=%3\n").arg(bk, src, out),
                                     QStringLiteral("r.rsj"));
    // %2 is used twice: as the tail of the copy's path and as the folder compared with it.
    const QString verify = ToolTask(QStringLiteral("Verify"), 1, QStringLiteral("v.log"),
                                    QStringLiteral("Source=%1%2\nOrigin=0\nDestDir=%2\n").arg(bk, src),
                                    QStringLiteral("v.vfj"));
    // A backup folder that is not there: exit code 3.
    const QString lost = ToolTask(QStringLiteral("Verify"), 1, QStringLiteral("lost.log"),
                                  QStringLiteral("Source=%1\nOrigin=0\nDestDir=%2\n")
                                      .arg(Path(QStringLiteral("no-backup")), src),
                                  QStringLiteral("lost.vfj"));
    const QString clean = ToolTask(QStringLiteral("Cleanup"), 1, QStringLiteral("c.log"),
                                   QStringLiteral("Directory=%1\nMode=1\nTimeCount=30\n").arg(bk),
                                   QStringLiteral("c.cuj"));
    const QString wait0 = QStringLiteral("/wait:0");
    const struct {
        const char* what;
        QStringList args;
        int exitCode;
        // The power calls expected from this run alone, as method and argument; an empty list
        // means the action must be left out.
        QStringList calls;
    } cases[] = {
        {"restore, power off", {QStringLiteral("/restore"), restore, QStringLiteral("/end:poweroff"), wait0}, 0,
         {QStringLiteral("PowerOff false")}},
        {"verify, standby", {QStringLiteral("/verify"), verify, QStringLiteral("/suspend:standby"), wait0}, 0,
         {QStringLiteral("Suspend false")}},
        {"clean-up, restart", {QStringLiteral("/clean"), clean, QStringLiteral("/end:restart"), wait0}, 0,
         {QStringLiteral("Reboot false")}},
        {"after an error", {QStringLiteral("/verify"), lost, QStringLiteral("/end:poweroff"), wait0}, 3,
         {QStringLiteral("PowerOff false")}},
        {"error masked", {QStringLiteral("/verify"), lost, QStringLiteral("/end:poweroff"),
                          QStringLiteral("/erractions:4"), wait0},
         3, {}},
        {"mask of another error", {QStringLiteral("/verify"), lost, QStringLiteral("/end:poweroff"),
                                   QStringLiteral("/erractions:16"), wait0},
         3, {QStringLiteral("PowerOff false")}},
    };
    int seen = 0;
    size_t locks = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ProgramRun run = Run(logind, c.args);
        EXPECT_EQ(run.ExitCode, c.exitCode) << run.Output.toStdString();
        // Only the calls added since the previous case are compared. After the first four cases
        // seen is 4; the masked run adds none, so the last case again reads from index 4.
        const QStringList calls = logind.Calls().mid(seen);
        seen += calls.size();
        EXPECT_EQ(calls, c.calls) << run.Output.toStdString();

        // One lock for the run, let go by its end.
        const std::vector<FakeInhibitor> all = logind.Inhibitors();
        // This must stop the test: without a new lock, back() would be the lock of an earlier run,
        // or nothing at all in the first case.
        ASSERT_EQ(all.size(), locks + 1) << run.Output.toStdString();
        const FakeInhibitor& lock = all.back();
        locks = all.size();
        // The arguments follow logind's Inhibit call: what, who, why, mode. value() gives an empty
        // string for a missing one, so a short list fails the check instead of crashing.
        EXPECT_EQ(lock.Arguments.value(0), QStringLiteral("sleep"));
        EXPECT_EQ(lock.Arguments.value(3), QStringLiteral("block"));
        // The second argument of every case is its task file, and the lock's reason has to name
        // it.
        EXPECT_TRUE(lock.Arguments.value(2).contains(QFileInfo(c.args[1]).fileName()))
            << lock.Arguments.value(2).toStdString();
        // The read end hangs up only when no process holds the write end any more, which is how a
        // logind lock is released.
        EXPECT_TRUE(PipeHungUp(lock.ReadEnd, 5000)) << "the lock outlived the run";
    }
    EXPECT_EQ(ReadFile(out + QStringLiteral("/a.txt")), QByteArray("alpha"));
    // Three cases run this task, but only the one with mask 4 leaves its action out, so the line
    // comes from that run and must still be there after the last one.
    EXPECT_TRUE(ReadFile(Path(QStringLiteral("lost.log"))).contains("End action: Power off - left out after the errors"))
        << ReadFile(Path(QStringLiteral("lost.log"))).constData();
}

}  // namespace
