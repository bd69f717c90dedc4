// Starts of the built program without a display: the end action after the
// runs (through a logind of the test's own), the waits before the runs and
// before the end action, the log shown on standard output, and what the
// program says on standard error and standard output instead of showing it.
#include "e2e_support.h"
#include "support/fake_logind.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFileInfo>

#include <csignal>
#include <functional>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class BatchStartE2E : public ::testing::Test, public ProgramFixture {
protected:
    void SetUp() override
    {
        Write(QStringLiteral("src/a.txt"), "alpha");
        src = Path(QStringLiteral("src"));
        dst = Path(QStringLiteral("dst"));
    }

    SplitRun Run(const QStringList& args, const QProcessEnvironment& env,
                 const std::function<void(QProcess&)>& started = {}) const
    {
        return RunSplit(args, env, started);
    }

    // No logind at all: a system bus that is not there.
    QProcessEnvironment NoLogind() const
    {
        QProcessEnvironment env = Environment();
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"),
                   QStringLiteral("unix:path=") + Path(QStringLiteral("no-bus")));
        return env;
    }

    bool BackedUp() const { return ReadFile(dst + Path(QStringLiteral("src/a.txt"))) == "alpha"; }

    QString src, dst;
};

// The end action follows the runs, whether they had errors or not, unless
// the erractions: mask names the exit status; a restart of the command line
// is held to the same mask.
TEST_F(BatchStartE2E, TheEndActionFollowsTheRunsUnlessTheMaskNamesTheirError)
{
    FakeLogind logind;
    if (!logind.Start()) GTEST_SKIP() << logind.Error().toStdString();
    const QString missing = Path(QStringLiteral("not-there"));
    const struct {
        const char* what;
        QStringList options;
        bool sourceMissing;
        int exitCode;
        QStringList calls;
    } cases[] = {
        {"power off", {QStringLiteral("/end:poweroff")}, false, 0, {QStringLiteral("PowerOff false")}},
        {"power off after an error", {QStringLiteral("/end:poweroff")}, true, 3, {QStringLiteral("PowerOff false")}},
        {"power off, error masked", {QStringLiteral("/end:poweroff"), QStringLiteral("/erractions:4")}, true, 3, {}},
        {"mask of another error", {QStringLiteral("/end:poweroff"), QStringLiteral("/erractions:16")}, true, 3,
         {QStringLiteral("PowerOff false")}},
        {"restart", {QStringLiteral("/end:restart")}, false, 0, {QStringLiteral("Reboot false")}},
        {"restart, error masked", {QStringLiteral("/end:restart"), QStringLiteral("/erractions:31")}, true, 3, {}},
        {"standby", {QStringLiteral("/suspend:standby")}, false, 0, {QStringLiteral("Suspend false")}},
        {"hibernate of end:", {QStringLiteral("/end:hibernate"), QStringLiteral("/force")}, false, 0,
         {QStringLiteral("Hibernate false")}},
    };
    int seen = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(dst).removeRecursively();
        QStringList sources{src};
        if (c.sourceMissing) sources << missing;
        const QString task = Save(Task(dst, sources));
        const SplitRun run = Run(c.options + QStringList{QStringLiteral("/wait:0"), task}, logind.Point(Environment()));
        EXPECT_EQ(run.ExitCode, c.exitCode) << Show(run) << Log().toStdString();
        EXPECT_TRUE(BackedUp()) << Show(run);
        const QStringList calls = logind.Calls().mid(seen);
        seen += calls.size();
        EXPECT_EQ(calls, c.calls) << Show(run) << Log().toStdString();
    }
}

// Without logind the action is reported as not available in the log and on
// standard error, and the exit code is the runs'.
TEST_F(BatchStartE2E, WithoutLogindTheEndActionIsReportedAsNotAvailable)
{
    const QString task = Save(Task(dst, {src}));
    const SplitRun run = Run({QStringLiteral("/end:poweroff"), QStringLiteral("/wait:0"), task}, NoLogind());
    EXPECT_EQ(run.ExitCode, 0) << Show(run);
    EXPECT_TRUE(BackedUp());
    EXPECT_TRUE(Log().contains(QStringLiteral("End action: Power off - not available"))) << Log().toStdString();
    // Whoever started it from a terminal is told too.
    EXPECT_TRUE(run.Err.contains(QStringLiteral("End action: Power off - not available"))) << Show(run);
}

// /parallel runs each task in a child of its own; the parent's exit code
// and end action follow all of them.
TEST_F(BatchStartE2E, ParallelTasksRunInChildrenWhoseErrorsCount)
{
    FakeLogind logind;
    if (!logind.Start()) GTEST_SKIP() << logind.Error().toStdString();
    Write(QStringLiteral("other/b.txt"), "bravo");
    const QString first = Save(Task(dst, {src}), QStringLiteral("first.buj"));
    TTaskSettings t = Task(Path(QStringLiteral("dst2")), {Path(QStringLiteral("other"))});
    t.LogName = Path(QStringLiteral("second.log"));
    const QString second = Save(t, QStringLiteral("second.buj"));

    SplitRun run = Run({QStringLiteral("/force"), QStringLiteral("/parallel"), QStringLiteral("/end:poweroff"),
                        QStringLiteral("/wait:0"), first, second, first},
                       logind.Point(Environment()));
    EXPECT_EQ(run.ExitCode, 0) << Show(run);
    EXPECT_TRUE(BackedUp());
    EXPECT_EQ(ReadFile(Path(QStringLiteral("dst2")) + Path(QStringLiteral("other/b.txt"))), QByteArray("bravo"));
    EXPECT_EQ(run.Out.count(QStringLiteral("Status: OK")), 2) << "the same task twice runs once: " << Show(run);
    EXPECT_EQ(logind.Calls(), QStringList{QStringLiteral("PowerOff false")}) << "only the parent acts";

    // A child's error is the parent's exit code, for the mask to decide on.
    QDir(Path(QStringLiteral("other"))).removeRecursively();
    run = Run({QStringLiteral("/force"), QStringLiteral("/parallel"), QStringLiteral("/end:poweroff"),
               QStringLiteral("/erractions:4"), QStringLiteral("/wait:0"), first, second},
              logind.Point(Environment()));
    EXPECT_EQ(run.ExitCode, 3) << Show(run);
    EXPECT_EQ(logind.Calls(), QStringList{QStringLiteral("PowerOff false")}) << "masked, yet powered off";
}

// /wait: is how long the end action waits; a signal in that time stops it
// and leaves the exit code alone.
TEST_F(BatchStartE2E, TheEndActionWaitsAndCanBeStopped)
{
    FakeLogind logind;
    if (!logind.Start()) GTEST_SKIP() << logind.Error().toStdString();
    const QString task = Save(Task(dst, {src}));

    SplitRun run = Run({QStringLiteral("/end:poweroff"), QStringLiteral("/wait:2"), task}, logind.Point(Environment()));
    EXPECT_EQ(run.ExitCode, 0) << Show(run);
    EXPECT_TRUE(run.Out.contains(QStringLiteral("Power off in 2 seconds"))) << Show(run);
    EXPECT_GE(run.Ms, 2000);
    EXPECT_EQ(logind.Calls(), QStringList{QStringLiteral("PowerOff false")});

    run = Run({QStringLiteral("/end:poweroff"), QStringLiteral("/wait:60"), task}, logind.Point(Environment()),
              [](QProcess& p) {
                  QByteArray out;
                  while (!out.contains("seconds") && p.waitForReadyRead(30000)) out += p.peek(4096);
                  p.terminate();
              });
    EXPECT_EQ(run.ExitCode, 0) << Show(run);
    EXPECT_LT(run.Ms, 30000);
    EXPECT_EQ(logind.Calls(), QStringList{QStringLiteral("PowerOff false")}) << "the stopped one was carried out";
    EXPECT_TRUE(Log().contains(QStringLiteral("End action: Power off - stopped by the user"))) << Log().toStdString();
}

// /delay: waits before the run, not after it.
TEST_F(BatchStartE2E, TheStartDelayComesBeforeTheRun)
{
    const QString task = Save(Task(dst, {src}));
    bool waitedFirst = false;
    const SplitRun run = Run({QStringLiteral("/force"), QStringLiteral("/delay:3"), task}, NoLogind(),
                             [&](QProcess& p) {
                                 p.waitForFinished(1500);
                                 waitedFirst = !QFileInfo::exists(dst);
                             });
    EXPECT_EQ(run.ExitCode, 0) << Show(run);
    EXPECT_TRUE(waitedFirst) << "the backup did not wait";
    EXPECT_GE(run.Ms, 3000);
    EXPECT_TRUE(BackedUp());
}

// Without a display /showlog prints the log: named in the log folder, the
// log of a backup task, or the default log; a missing one is an error.
TEST_F(BatchStartE2E, ShowLogPrintsTheLog)
{
    Write(QStringLiteral("logs/weekly.log"), "Corvasta - weekly\n   *** an error\n");
    const QString logDir = QStringLiteral("/logdir:") + Path(QStringLiteral("logs"));
    SplitRun run = Run({QStringLiteral("/showlog"), logDir, QStringLiteral("weekly")}, Environment());
    EXPECT_EQ(run.ExitCode, 0) << Show(run);
    EXPECT_EQ(run.Out, QStringLiteral("Corvasta - weekly\n   *** an error\n"));

    const QString task = Save(Task(dst, {src}));
    ASSERT_EQ(Run({QStringLiteral("/force"), task}, NoLogind()).ExitCode, 0);
    run = Run({QStringLiteral("/showlog"), task}, Environment());
    EXPECT_EQ(run.ExitCode, 0) << Show(run);
    EXPECT_EQ(run.Out, Log());
    EXPECT_TRUE(run.Out.contains(QStringLiteral("Status: OK"))) << Show(run);

    // A task that names no log writes, and shows, the default one.
    TTaskSettings unnamed = Task(dst, {src});
    unnamed.LogName.clear();
    const QString other = Save(unnamed, QStringLiteral("other.buj"));
    ASSERT_EQ(Run({QStringLiteral("/force"), other}, NoLogind()).ExitCode, 0);
    run = Run({QStringLiteral("/showlog"), other}, Environment());
    EXPECT_EQ(run.ExitCode, 0) << Show(run);
    EXPECT_TRUE(run.Out.contains(QStringLiteral("Backup task: ") + other)) << Show(run);

    run = Run({QStringLiteral("/showlog"), logDir, QStringLiteral("monthly")}, Environment());
    EXPECT_EQ(run.ExitCode, 1) << Show(run);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("Log file not found"))) << Show(run);
    EXPECT_TRUE(run.Err.contains(Path(QStringLiteral("logs/monthly.log")))) << Show(run);
}

// What a window would show goes to standard error, with the exit code of
// the start; what the end-of-run display shows to standard output.
TEST_F(BatchStartE2E, AStartWithoutDisplayTellsWhatItsWindowsWould)
{
    const QString task = Save(Task(dst, {src}));
    const struct {
        const char* what;
        QStringList args;
        int exitCode;
        const char* err;
    } cases[] = {
        {"unknown option", {QStringLiteral("/force"), QStringLiteral("/erractoins:16"), task}, 6,
         "Unknown option \"/erractoins\""},
        {"unknown value", {QStringLiteral("/end:never"), task}, 6, "the value \"never\" is not known"},
        {"option not built", {QStringLiteral("/force"), QStringLiteral("/repldrive:/media/usb"), task}, 6,
         "\"/repldrive:\" is not available"},
        {"missing task file", {QStringLiteral("/force"), Path(QStringLiteral("none.buj"))}, 1, "not found!"},
        {"interactive start", {task}, 4, "This start needs a display"},
        {"missing restore task", {QStringLiteral("/restore"), Path(QStringLiteral("new.rsj"))}, 1, "not found!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const SplitRun run = Run(c.args, NoLogind());
        EXPECT_EQ(run.ExitCode, c.exitCode) << Show(run);
        EXPECT_TRUE(run.Err.contains(QString::fromUtf8(c.err))) << Show(run);
        EXPECT_FALSE(QFileInfo::exists(dst)) << "a backup ran";
    }

    // A value that cannot be read is replaced and said; the run goes on and
    // ends with its status line and the log's name.
    const SplitRun run = Run({QStringLiteral("/force"), QStringLiteral("/wait:soon"), task}, NoLogind());
    EXPECT_EQ(run.ExitCode, 0) << Show(run);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("\"soon\" is not a number"))) << Show(run);
    EXPECT_TRUE(BackedUp());
    const QStringList lines = run.Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << Show(run);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("daily.buj - Status: OK - 1 of 1 files copied"))) << Show(run);
    EXPECT_EQ(lines[1], QStringLiteral("Log file: ") + Path(QStringLiteral("task.log")));

    // In the user's language.
    const SplitRun german = Run({QStringLiteral("/lang:de"), QStringLiteral("/force"), task}, NoLogind());
    EXPECT_EQ(german.ExitCode, 0) << Show(german);
    EXPECT_TRUE(german.Out.contains(QStringLiteral("Protokolldatei: ") + Path(QStringLiteral("task.log"))))
        << Show(german);
}

}  // namespace
