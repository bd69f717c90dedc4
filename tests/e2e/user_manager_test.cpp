// Scheduled tasks with a real systemd user manager: a task registered by
// the task service becomes a timer the manager runs, a start asked for
// runs the built program through the manager (its gate, then its command
// line, both read by the manager's own parser), and a deleted task leaves
// the manager.
#include "e2e_support.h"
#include "user_manager.h"

#include "foundation/date_format.h"
#include "scheduler/command_runner.h"
#include "scheduler/systemd_runner.h"
#include "scheduler/systemd_units.h"
#include "scheduler/task_command_line.h"
#include "scheduler/task_service.h"
#include "support/build_paths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class UserManagerE2E : public ::testing::Test, public ProgramFixture {
protected:
    void SetUp() override
    {
        if (!manager.Start(Environment())) {
            GTEST_SKIP() << manager.Error.toStdString();
        }
        // systemctl, started by the runner, finds the manager through the
        // runtime folder, and the unit files as the manager does (enabling
        // one is done by systemctl itself): the program's environment is
        // the manager's.
        const QProcessEnvironment env = Environment();
        for (const char* name : {"XDG_RUNTIME_DIR", "HOME", "XDG_CONFIG_HOME"}) {
            saved.push_back({name, qgetenv(name)});
            qputenv(name, QFile::encodeName(env.value(QLatin1String(name))));
        }
        ctx = std::make_shared<TTaskServiceContext>();
        ctx->Store = std::make_shared<TTaskStore>(Path(QStringLiteral("home/.config/corvasta/scheduler")));
        TSystemdRunnerConfig c;
        c.UnitFolder = Path(QStringLiteral("home/.config/systemd/user"));
        c.GateProgram = ProgramFile();
        c.Store = ctx->Store;
        c.Commands = std::make_shared<TProcessCommandRunner>();
        ctx->Runner = std::make_shared<TSystemdRunner>(c);
        ctx->Clock = [] { return Now(); };
        ASSERT_EQ(InitTaskService(scheduler, ctx), 0u) << ctx->Runner->LastMessage().toStdString();
    }
    void TearDown() override
    {
        manager.Stop();
        for (const auto& [name, value] : saved) {
            if (value.isNull()) qunsetenv(name);
            else qputenv(name, value);
        }
    }

    // A task that verifies a backup of two files, logging to log; its
    // definition as the program page makes it for the built program.
    TTaskDefinitionData VerifyTask(const QString& log)
    {
        Write(QStringLiteral("bk/a.txt"), "alpha");
        Write(QStringLiteral("bk/sub/b c.txt"), "beta");
        Write(QStringLiteral("src/a.txt"), "alpha");
        Write(QStringLiteral("src/sub/b c.txt"), "beta");
        const QString file = QFileInfo(log).completeBaseName() + QStringLiteral(".vfj");
        Write(file, (QStringLiteral("[Verify]\nLogFile=2\nLogName=") + log +
                     QStringLiteral("\nSource=%1\nOrigin=0\nDestDir=%2\n").arg(Path(QStringLiteral("bk")), Path(QStringLiteral("src"))))
                        .toUtf8());
        TProgramPage page;
        page.Tasks = TaskFieldEntry(Path(QString()), Path(file));
        TTaskDefinitionData d;
        d.UserId = QStringLiteral("ann");
        TActionData a;
        a.Path = QLatin1Char('"') + ProgramFile() + QLatin1Char('"');
        a.Arguments = BuildArguments(page, paVerify, Path(QString()));
        a.WorkingDirectory = Path(QString());
        d.Actions << a;
        // Every day from tomorrow: the timer waits, a start is asked for.
        TTriggerData daily;
        daily.Type = ttDaily;
        daily.DaysInterval = 1;
        daily.StartTime = std::floor(Now()) + 1 + 3.0 / 24;
        d.Triggers << daily;
        return d;
    }

    // Registers the task with its one trigger of kind ttTime a few seconds
    // from now: time for the timer to be started. A calendar time already
    // past when the manager got the timer never comes, so a registration
    // that outlasted its margin (a loaded machine) is made again with a
    // wider one. What the registration took in *took.
    ::testing::AssertionResult RegisterSoon(const QString& name, TTaskDefinitionData d, TTriggerData once, double* took)
    {
        once.Type = ttTime;
        for (int margin = 8; margin <= 64; margin *= 2) {
            const TDateTime asked = Now();
            once.StartTime = (std::floor(asked * 86400.0) + margin) / 86400.0;
            d.Triggers = {once};
            if (scheduler->TaskFolder()->RegisterTask(name, TTaskDefinition(d), QString(), QString()) < 0)
                return ::testing::AssertionFailure() << scheduler->TaskFolder()->ErrorMessage().toStdString();
            *took = (Now() - asked) * 86400.0;
            if ((once.StartTime - Now()) * 86400.0 >= 1.0) return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "registering the task took " << *took << " s, past its start time";
    }

    // Fails with what the manager knows when the timer never ran the task.
    void ExplainNoRun(const QString& name, double took)
    {
        QString timers, status;
        manager.Systemctl({QStringLiteral("list-timers"), QStringLiteral("--all")}, &timers);
        manager.Systemctl({QStringLiteral("status"), TaskUnitBaseName(name) + QStringLiteral(".service")}, &status);
        FAIL() << "the timer never ran the task (registering it took " << took << " s)\n"
               << timers.toStdString() << status.toStdString() << manager.Output().toStdString();
    }

    TUserManager manager;
    std::vector<std::pair<const char*, QByteArray>> saved;
    std::shared_ptr<TTaskServiceContext> ctx;
    std::unique_ptr<TTaskService> scheduler;
};

}  // namespace

TEST_F(UserManagerE2E, ATaskIsATimerOfTheManagerItsStartRunsTheProgramAndItsDeletionLeavesNothing)
{
    const QString log = Path(QStringLiteral("my check.log"));
    const QString name = QStringLiteral("Verify-my check");
    const TTaskDefinitionData d = VerifyTask(log);
    ASSERT_GE(scheduler->TaskFolder()->RegisterTask(name, TTaskDefinition(d), QString(), QString()), 0)
        << scheduler->TaskFolder()->ErrorMessage().toStdString();

    const QString base = TaskUnitBaseName(name);
    QString out;
    EXPECT_EQ(manager.Systemctl({QStringLiteral("is-active"), base + QStringLiteral(".timer")}, &out), 0)
        << out.toStdString();
    EXPECT_EQ(manager.Systemctl({QStringLiteral("is-enabled"), base + QStringLiteral(".timer")}, &out), 0)
        << out.toStdString();
    // The manager read the units without a complaint.
    manager.Systemctl({QStringLiteral("show"), QStringLiteral("--property=LoadState,LoadError"),
                       base + QStringLiteral(".service")},
                      &out);
    EXPECT_TRUE(out.contains(QStringLiteral("LoadState=loaded"))) << out.toStdString();

    TRegisteredTask& task = scheduler->TaskFolder()->Tasks(scheduler->TaskFolder()->IndexOfTask(name));
    ASSERT_NO_THROW(task.Run());
    ASSERT_TRUE(WaitFor([&] { return QString::fromUtf8(ReadFile(log)).contains(QStringLiteral("Status: OK")); }, 120000))
        << ReadFile(log).toStdString();
    // The service ran to its end and the gate let it through once.
    ASSERT_TRUE(WaitFor([&] {
        manager.Systemctl({QStringLiteral("show"), QStringLiteral("--property=ActiveState,Result,ExecMainStatus"),
                           base + QStringLiteral(".service")},
                          &out);
        return out.contains(QStringLiteral("ActiveState=inactive"));
    })) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Result=success"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("ExecMainStatus=0"))) << out.toStdString();

    ASSERT_TRUE(scheduler->TaskFolder()->DeleteTask(name)) << scheduler->TaskFolder()->ErrorMessage().toStdString();
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("home/.config/systemd/user/")) + base + QStringLiteral(".timer")));
    manager.Systemctl({QStringLiteral("show"), QStringLiteral("--property=LoadState"), base + QStringLiteral(".timer")},
                      &out);
    EXPECT_TRUE(out.contains(QStringLiteral("LoadState=not-found"))) << out.toStdString();
}

// Names the units cannot carry as they stand: a Cyrillic name of 32
// letters, whose escaped unit name would pass the manager's limit of 255
// bytes, and one ending in a backslash, which would join its Description
// line to the next. Both make units the manager loads as they were written
// (the description whole, the next line its own) and runs.
TEST_F(UserManagerE2E, NamesTooLongOrEndingInABackslashMakeUnitsTheManagerRuns)
{
    // The task service takes no backslash in a name; the runner below it
    // writes the units of any name it is given.
    const struct {
        const char* what;
        QString name;
        bool throughService;
    } cases[] = {
        {"trailing backslash", QStringLiteral("Nightly copy\\"), false},
        {"long Cyrillic", QString::fromUtf8("Ежедневная копия документов дома"), true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString log = Path(QStringLiteral("check%1.log").arg(++n));
        TTaskDefinitionData d = VerifyTask(log);
        // A condition on the line after the description.
        d.Settings.DisallowOnBatteries = true;
        if (c.throughService) {
            ASSERT_GE(scheduler->TaskFolder()->RegisterTask(c.name, TTaskDefinition(d), QString(), QString()), 0)
                << scheduler->TaskFolder()->ErrorMessage().toStdString();
        } else {
            ASSERT_EQ(ctx->Store->Write(c.name, d), 0u);
            ASSERT_EQ(ctx->Runner->Apply(c.name, d), 0u) << ctx->Runner->LastMessage().toStdString();
        }
        const QString base = TaskUnitBaseName(c.name);
        EXPECT_LE(base.toUtf8().size() + 8, 255) << base.toStdString();
        EXPECT_EQ(TaskUnitBaseName(c.name), base) << "the same name, the same units";

        QString out;
        EXPECT_EQ(manager.Systemctl({QStringLiteral("is-active"), base + QStringLiteral(".timer")}, &out), 0)
            << out.toStdString();
        manager.Systemctl({QStringLiteral("show"), QStringLiteral("--property=LoadState,Description"),
                           base + QStringLiteral(".service")},
                          &out);
        EXPECT_TRUE(out.contains(QStringLiteral("LoadState=loaded"))) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("Description=Corvasta scheduled task \"") + c.name +
                                 QStringLiteral("\"\n")))
            << out.toStdString();
        const QString unit =
            QString::fromUtf8(ReadFile(Path(QStringLiteral("home/.config/systemd/user/")) + base + QStringLiteral(".service")));
        EXPECT_TRUE(unit.contains(QStringLiteral("\"\nConditionACPower=true\n"))) << unit.toStdString();

        if (c.throughService) {
            TRegisteredTask& task = scheduler->TaskFolder()->Tasks(scheduler->TaskFolder()->IndexOfTask(c.name));
            ASSERT_NO_THROW(task.Run());
        } else {
            ASSERT_EQ(ctx->Runner->Run(c.name), 0u) << ctx->Runner->LastMessage().toStdString();
        }
        EXPECT_TRUE(WaitFor([&] { return QString::fromUtf8(ReadFile(log)).contains(QStringLiteral("Status: OK")); }, 120000))
            << ReadFile(log).toStdString();
        ASSERT_TRUE(WaitFor([&] {
            manager.Systemctl({QStringLiteral("show"), QStringLiteral("--property=ActiveState,Result"),
                               base + QStringLiteral(".service")},
                              &out);
            return out.contains(QStringLiteral("ActiveState=inactive"));
        })) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("Result=success"))) << out.toStdString();
        if (c.throughService) {
            ASSERT_TRUE(scheduler->TaskFolder()->DeleteTask(c.name)) << scheduler->TaskFolder()->ErrorMessage().toStdString();
        }
    }
}

// A run its timer started ends at its trigger's time limit, or at the end
// of its trigger's repetition where runs stop there: the manager stops the
// service with SIGTERM, as a user's stop would, and the timer that stopped
// it leaves the manager. The program run notes its start and the signal.
TEST_F(UserManagerE2E, ARunEndsAtItsTriggersTimeLimitOrAtTheEndOfItsRepetition)
{
    const QString script = Path(QStringLiteral("long run.sh"));
    Write(QStringLiteral("long run.sh"), "#!/bin/sh\n"
                                         "trap 'echo stopped >> \"$1\"; exit 0' TERM\n"
                                         "echo started >> \"$1\"\n"
                                         "sleep 600 &\n"
                                         "wait\n");
    ASSERT_TRUE(QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                                  QFileDevice::ReadOther | QFileDevice::ExeOther));
    const struct {
        const char* what;
        uint32_t limit;
        bool stopAtEnd;
    } cases[] = {
        {"time limit", 3, false},
        {"end of the repetition", 0, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QStringLiteral("Long run %1").arg(++n);
        const QString marks = Path(QStringLiteral("marks%1.txt").arg(n));
        TTaskDefinitionData d;
        d.UserId = QStringLiteral("ann");
        d.Settings.DisallowOnBatteries = false;
        TActionData a;
        a.Path = QLatin1Char('"') + script + QLatin1Char('"');
        a.Arguments = QLatin1Char('"') + marks + QLatin1Char('"');
        d.Actions << a;
        TTriggerData once;
        once.ExecutionTimeLimit = c.limit;
        if (c.stopAtEnd) {
            once.Interval = 60;
            once.Duration = 4;
            once.StopAtDurationEnd = true;
        }
        double took = 0;
        ASSERT_TRUE(RegisterSoon(name, d, once, &took));
        if (!WaitFor([&] { return ReadFile(marks).contains("started"); }, 60000)) return ExplainNoRun(name, took);
        EXPECT_TRUE(WaitFor([&] { return ReadFile(marks).contains("stopped"); }, 60000)) << ReadFile(marks).toStdString();
        const QString base = TaskUnitBaseName(name);
        QString out;
        EXPECT_TRUE(WaitFor([&] {
            manager.Systemctl({QStringLiteral("show"), QStringLiteral("--property=ActiveState"), base + QStringLiteral(".service")},
                              &out);
            return out.contains(QStringLiteral("ActiveState=inactive"));
        })) << out.toStdString();
        EXPECT_TRUE(WaitFor([&] {
            manager.Systemctl({QStringLiteral("show"), QStringLiteral("--property=LoadState"),
                               TaskStopUnitName(name) + QStringLiteral(".timer")},
                              &out);
            return out.contains(QStringLiteral("LoadState=not-found"));
        })) << out.toStdString();
    }
}

// A run of the program that its trigger's time limit stops says so in its
// log; the same run stopped by a person (a stop of
// its service, the same SIGTERM) says that it was cancelled.
TEST_F(UserManagerE2E, ARunStoppedAtItsTimeLimitIsToldAsThatAndAPersonsStopAsACancel)
{
    const QString log = Path(QStringLiteral("long check.log"));
    const TTaskDefinitionData d = VerifyTask(log);
    // Two copies alike of a large file without data: the compare reads
    // them for longer than the limit, and fills no disk.
    for (const char* big : {"bk/big.bin", "src/big.bin"}) {
        QFile f(Path(QLatin1String(big)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(qint64(64) << 30)) << f.errorString().toStdString();
    }
    const QString name = QStringLiteral("Long check");
    const QString base = TaskUnitBaseName(name);
    const QString limit = QStringLiteral("Stopped at the time limit of its scheduled task");
    const QString cancel = QStringLiteral("Canceled by user");
    const auto ended = [&] {
        QString out;
        const bool inactive = WaitFor([&] {
            manager.Systemctl({QStringLiteral("show"), QStringLiteral("--property=ActiveState"),
                               base + QStringLiteral(".service")},
                              &out);
            // A run cancelled ends with its exit code 5: the manager calls
            // the service failed.
            return out.contains(QStringLiteral("ActiveState=inactive")) || out.contains(QStringLiteral("ActiveState=failed"));
        }, 120000);
        return inactive ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << out.toStdString();
    };

    TTriggerData once;
    once.ExecutionTimeLimit = 3;
    double took = 0;
    ASSERT_TRUE(RegisterSoon(name, d, once, &took));
    if (!WaitFor([&] { return QFileInfo::exists(log); }, 60000)) return ExplainNoRun(name, took);
    ASSERT_TRUE(WaitFor([&] { return QString::fromUtf8(ReadFile(log)).contains(limit); }, 120000))
        << ReadFile(log).toStdString() << manager.Output().toStdString();
    ASSERT_TRUE(ended());
    EXPECT_FALSE(QString::fromUtf8(ReadFile(log)).contains(cancel)) << ReadFile(log).toStdString();

    // A start asked for has no limit; a person stops it.
    ASSERT_TRUE(QFile::remove(log));
    TRegisteredTask& task = scheduler->TaskFolder()->Tasks(scheduler->TaskFolder()->IndexOfTask(name));
    ASSERT_NO_THROW(task.Run());
    if (!WaitFor([&] { return QFileInfo::exists(log); }, 60000)) {
        QString status, units;
        manager.Systemctl({QStringLiteral("status"), base + QStringLiteral(".service")}, &status);
        manager.Systemctl({QStringLiteral("list-units"), QStringLiteral("--all")}, &units);
        FAIL() << "the start asked for never wrote its log\n"
               << status.toStdString() << units.toStdString() << manager.Output().toStdString();
    }
    EXPECT_EQ(manager.Systemctl({QStringLiteral("stop"), base + QStringLiteral(".service")}), 0);
    ASSERT_TRUE(ended());
    EXPECT_TRUE(QString::fromUtf8(ReadFile(log)).contains(cancel)) << ReadFile(log).toStdString();
    EXPECT_FALSE(QString::fromUtf8(ReadFile(log)).contains(limit)) << ReadFile(log).toStdString();
}
