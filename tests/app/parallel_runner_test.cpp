#include "app/parallel_runner.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <QTemporaryDir>

using namespace corvasta;

namespace {

TCommandLineOptions Parsed(const QStringList& params)
{
    return ParseCommandLine(params).Options;
}

}  // namespace

TEST(ParallelRunner, OnlyAListOfSeveralTaskFilesRunsInParallel)
{
    EXPECT_TRUE(RunsInParallel(Parsed({"/force", "/parallel", "a.buj", "b.buj"})));
    EXPECT_FALSE(RunsInParallel(Parsed({"/force", "/parallel", "a.buj"})));
    EXPECT_FALSE(RunsInParallel(Parsed({"/force", "/parallel", "#"})));
    EXPECT_FALSE(RunsInParallel(Parsed({"/force", "a.buj", "b.buj"})));
}

// The children run their tasks as the parent's sequence would, with no end
// action and the instance number of their place in the queue.
TEST(ParallelRunner, ChildrenGetTheOptionsThatChangeHowATaskRuns)
{
    const TCommandLineOptions plain = Parsed({"/force", "/parallel", "a.buj", "b.buj", "/end:poweroff", "/delay:9"});
    EXPECT_EQ(ParallelOptions(plain, QString()), (QStringList{"/force", "/noaction", "/hide"}));

    const TCommandLineOptions full =
        Parsed({"/parallel", "/force", "/prompt:error", "/speed:slow", "/logdir:/var/log/b", "/mode:incremental",
                "/timeslot:D7", "/zipname:week", "/backupdir:sub", "/tempdir:/tmp/t", "/logmode:2", "/wait:3",
                "/user:bob:pw", "/retain", "/sched", "/ini:/etc/c.ini", "/erractions:16", "/status:ontop"});
    EXPECT_EQ(ParallelOptions(full, QStringLiteral("/home/me/.config/corvasta/corvasta.ini")),
              (QStringList{"/force", "/noaction", "/hide", "/ini:/etc/c.ini", "/prompt:error", "/speed:slow",
                           "/logdir:/var/log/b", "/tempdir:/tmp/t", "/zipname:week", "/backupdir:sub", "/timeslot:D7",
                           "/mode:incremental", "/logmode:2", "/wait:3", "/user:bob:pw", "/retain",
                           "/startapp:scheduler"}));
    // The options the children get read back to the parent's values.
    const TCommandLineOptions child = Parsed(ParallelOptions(full, QString()) + QStringList{"/xinst:2", "a.buj"});
    EXPECT_EQ(child.InterActiveMode, full.InterActiveMode);
    EXPECT_EQ(child.BuThPr, full.BuThPr);
    EXPECT_EQ(child.BuM, full.BuM);
    EXPECT_EQ(child.tp.Mode, full.tp.Mode);
    EXPECT_EQ(child.User + child.Pwd, QStringLiteral("bobpw"));
    EXPECT_EQ(child.StartedBy, 1);
    EXPECT_EQ(child.QxInstance, 2);
    EXPECT_FALSE(child.AllowAction);
    EXPECT_EQ(ParallelOptions(plain, QStringLiteral("/s/V.ini")).value(3), QStringLiteral("/ini:/s/V.ini"));

    TRunTasks runner(QStringLiteral("corvasta"), {QStringLiteral("/force")});
    runner.AddTask(QStringLiteral("/t/a.buj"));
    runner.AddTask(QStringLiteral("/t/b.buj"));
    runner.AddTask(QStringLiteral("/t/a.buj"));
    runner.AddTask(QStringLiteral("/t/A.buj"));  // another file here
    EXPECT_EQ(runner.Tasks(), (QStringList{"/t/a.buj", "/t/b.buj", "/t/A.buj"}));
    EXPECT_EQ(runner.ChildArguments(2, QStringLiteral("/t/two words.buj")),
              (QStringList{"/force", "/xinst:2", "/t/two words.buj"}));
}

// The exit codes of the children merge as a sequence of runs does; one that
// cannot start is said, counts as an error, and the others still run.
TEST(ParallelRunner, TheChildrenExitCodesBecomeTheParents)
{
    // The child exits with its task's name.
    const auto run = [](const QString& program, const QStringList& tasks, QStringList& errors) {
        TRunTasks runner(program, {QStringLiteral("-c"), QStringLiteral("exit \"$2\""), QStringLiteral("sh")});
        for (const QString& t : tasks) runner.AddTask(t);
        return runner.Run([&errors](const QString& text) { errors << text; });
    };
    QStringList errors;
    EXPECT_EQ(run(QStringLiteral("/bin/sh"), {"0", "00"}, errors), 0);
    EXPECT_EQ(run(QStringLiteral("/bin/sh"), {"0", "3", "4", "00"}, errors), 3) << "errors do not hide a missing source";
    EXPECT_EQ(run(QStringLiteral("/bin/sh"), {"4", "5"}, errors), 5);
    EXPECT_TRUE(errors.isEmpty());

    EXPECT_EQ(run(QStringLiteral("/nonexistent/corvasta"), {"0", "00"}, errors), 4);
    ASSERT_EQ(errors.size(), 2);
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Error on starting Corvasta: "))) << errors[0].toStdString();
}

// A cancel of the parent reaches every child still running (SIGTERM, which
// cancels a child's run); the parent waits for them and takes their codes.
TEST(ParallelRunner, ACancelOfTheParentEndsEveryChild)
{
    TRunTasks runner(QStringLiteral("/bin/sh"),
                     {QStringLiteral("-c"), QStringLiteral("trap 'kill $!; exit 5' TERM; sleep 30 & wait"),
                      QStringLiteral("sh")});
    runner.AddTask(QStringLiteral("a"));
    runner.AddTask(QStringLiteral("b"));
    QElapsedTimer clock;
    clock.start();
    const int status = runner.Run({}, [&clock] { return clock.elapsed() > 300; });
    EXPECT_EQ(status, 5);
    EXPECT_LT(clock.elapsed(), 10000) << "the children ran on after the cancel";
}
