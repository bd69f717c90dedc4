#include "scheduler/systemd_runner.h"
#include "scheduler/systemd_units.h"
#include "scheduler/win_task_scheduler.h"

#include "foundation/date_format.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace corvasta;

namespace {

// Answers every command with success (or the set failure) and records it.
class FakeCommands : public TCommandRunner {
public:
    QStringList calls;
    QString failOn;  // a command line containing this fails
    QString showOutput = QStringLiteral("ActiveState=inactive\nExecMainStartTimestamp=\nExecMainStatus=0\n");

    TCommandResult Run(const QString& program, const QStringList& args) override
    {
        const QString line = program + QLatin1Char(' ') + args.join(QLatin1Char(' '));
        calls << line;
        TCommandResult r;
        r.Started = true;
        r.ExitCode = !failOn.isEmpty() && line.contains(failOn) ? 1 : 0;
        if (r.ExitCode) r.Output = QStringLiteral("Failed to connect to bus");
        else if (args.contains(QStringLiteral("--timestamp=unix"))) r.Output = showOutput;
        return r;
    }
};

TTaskDefinitionData DailyTask()
{
    TTaskDefinitionData d;
    d.UserId = QStringLiteral("ann");
    TActionData a;
    a.Path = QStringLiteral("/opt/corvasta/corvasta");
    a.Arguments = QStringLiteral("/home/ann/daily.buj /force");
    d.Actions << a;
    TTriggerData t;
    t.Type = ttDaily;
    t.DaysInterval = 1;
    t.StartTime = EncodeDateTime(2024, 5, 1, 20, 30, 0, 0);
    d.Triggers << t;
    return d;
}

class SystemdRunnerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        commands = std::make_shared<FakeCommands>();
        ctx = std::make_shared<TTaskServiceContext>();
        ctx->Store = std::make_shared<TTaskStore>(dir.filePath(QStringLiteral("store")));
        TSystemdRunnerConfig c;
        c.UnitFolder = dir.filePath(QStringLiteral("units"));
        c.GateProgram = QStringLiteral("/opt/corvasta/corvasta");
        c.Store = ctx->Store;
        c.Commands = commands;
        ctx->Runner = std::make_shared<TSystemdRunner>(c);
        ctx->Clock = [] { return EncodeDateTime(2024, 5, 10, 9, 0, 0, 0); };
    }
    QString Unit(const char* suffix) const
    {
        return dir.filePath(QStringLiteral("units/") + TaskUnitBaseName(QStringLiteral("Backup-daily")) +
                            QLatin1String(suffix));
    }

    QTemporaryDir dir;
    std::shared_ptr<FakeCommands> commands;
    std::shared_ptr<TTaskServiceContext> ctx;
};

const QString Base = QStringLiteral("corvasta-task-Backup\\x2ddaily");

}  // namespace

TEST_F(SystemdRunnerTest, RegisterEnableRunStopDelete)
{
    std::unique_ptr<TWinTaskScheduler> s;
    ASSERT_EQ(InitWinTaskScheduler(s, ctx), 0u);
    EXPECT_EQ(commands->calls, QStringList{QStringLiteral("systemctl --user show --property=Version")});
    commands->calls.clear();

    TWinTaskFolder& f = *s->TaskFolder();
    ASSERT_EQ(f.RegisterTask(QStringLiteral("Backup-daily"), TWinTask(DailyTask()), QString(), QString()), 0);
    EXPECT_EQ(commands->calls, (QStringList{QStringLiteral("systemctl --user daemon-reload"),
                                            QStringLiteral("systemctl --user enable --now ") + Base + QStringLiteral(".timer")}));
    EXPECT_TRUE(QFile::exists(Unit(".service")));
    EXPECT_TRUE(QFile::exists(Unit(".timer")));

    commands->calls.clear();
    f.Tasks(0).SetEnabled(false);
    EXPECT_EQ(commands->calls, (QStringList{QStringLiteral("systemctl --user daemon-reload"),
                                            QStringLiteral("systemctl --user disable --now ") + Base + QStringLiteral(".timer")}));

    commands->calls.clear();
    f.Tasks(0).Run();
    f.Tasks(0).Stop();
    EXPECT_EQ(commands->calls, (QStringList{QStringLiteral("systemctl --user start --no-block ") + Base + QStringLiteral(".service"),
                                            QStringLiteral("systemctl --user stop ") + Base + QStringLiteral(".service")}));
    // The gate lets the requested start through once.
    EXPECT_TRUE(ctx->Store->ReadState(QStringLiteral("Backup-daily")).RunRequested);

    commands->calls.clear();
    ASSERT_TRUE(f.DeleteTask(QStringLiteral("backup-daily")));
    EXPECT_EQ(commands->calls, (QStringList{QStringLiteral("systemctl --user disable --now ") + Base + QStringLiteral(".timer"),
                                            QStringLiteral("systemctl --user stop ") + Base + QStringLiteral(".service"),
                                            QStringLiteral("systemctl --user daemon-reload")}));
    EXPECT_FALSE(QFile::exists(Unit(".service")));
    EXPECT_FALSE(QFile::exists(Unit(".timer")));
    EXPECT_EQ(f.TaskCount(), 0);
}

TEST_F(SystemdRunnerTest, StateReadBackFromTheManager)
{
    std::unique_ptr<TWinTaskScheduler> s;
    ASSERT_EQ(InitWinTaskScheduler(s, ctx), 0u);
    TWinTaskFolder& f = *s->TaskFolder();
    f.RegisterTask(QStringLiteral("Backup-daily"), TWinTask(DailyTask()), QString(), QString());
    TWinRegisteredTask& t = f.Tasks(0);
    EXPECT_EQ(t.Status(), tsReady);
    EXPECT_EQ(t.LastRunTime(), 0.0);
    const qint64 started = QDateTime(QDate(2024, 5, 9), QTime(20, 30, 5), Qt::LocalTime).toSecsSinceEpoch();
    commands->showOutput = QStringLiteral("ActiveState=activating\nExecMainStartTimestamp=@%1\nExecMainStatus=4\n").arg(started);
    EXPECT_EQ(t.Status(), tsRunning);
    EXPECT_EQ(t.LastRunTime(), EncodeDateTime(2024, 5, 9, 20, 30, 5, 0));
    EXPECT_EQ(t.LastResult(), 4);
    EXPECT_EQ(t.NextRunTime(), EncodeDateTime(2024, 5, 10, 20, 30, 0, 0));
}

TEST_F(SystemdRunnerTest, LingerForRunsWhileLoggedOffAndItsRefusal)
{
    std::unique_ptr<TWinTaskScheduler> s;
    ASSERT_EQ(InitWinTaskScheduler(s, ctx), 0u);
    TTaskDefinitionData d = DailyTask();
    d.LogonType = ltPassword;
    commands->calls.clear();
    ASSERT_EQ(s->TaskFolder()->RegisterTask(QStringLiteral("Backup-daily"), TWinTask(d), QStringLiteral("ann"),
                                            QStringLiteral("pw")),
              0);
    EXPECT_EQ(commands->calls.first(), QStringLiteral("loginctl enable-linger"));
    commands->failOn = QStringLiteral("enable-linger");
    EXPECT_EQ(s->TaskFolder()->RegisterTask(QStringLiteral("Backup-daily"), TWinTask(d), QStringLiteral("ann"),
                                            QStringLiteral("pw")),
              -1);
    // A logon failure: the wizard offers to try again.
    EXPECT_EQ(s->TaskFolder()->ErrorCode() & 0xFFFF, 1326u);
}

TEST_F(SystemdRunnerTest, NoManagerNoScheduler)
{
    commands->failOn = QStringLiteral("show --property=Version");
    std::unique_ptr<TWinTaskScheduler> s;
    EXPECT_EQ(InitWinTaskScheduler(s, ctx), SCHED_E_SERVICE_NOT_RUNNING);
    EXPECT_EQ(s, nullptr);
}

// The same through the real systemctl: with no user manager behind the
// runtime folder, the service says it is not running.
TEST(SystemdRunnerRealTest, NoReachableManagerIsUnavailable)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray oldBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    TSystemdRunnerConfig c;
    c.UnitFolder = runtime.filePath(QStringLiteral("units"));
    c.Commands = std::make_shared<TProcessCommandRunner>();
    c.Store = std::make_shared<TTaskStore>(runtime.filePath(QStringLiteral("store")));
    TSystemdRunner runner(c);
    EXPECT_EQ(runner.Available(), SCHED_E_SERVICE_NOT_RUNNING);
    EXPECT_FALSE(runner.LastMessage().isEmpty());
    qputenv("XDG_RUNTIME_DIR", oldRuntime);
    if (!oldBus.isEmpty()) qputenv("DBUS_SESSION_BUS_ADDRESS", oldBus);
}
