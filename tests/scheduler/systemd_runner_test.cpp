/*
 * Runs the systemd-backed task runner through the task service, with a fake command runner that
 * records command lines and gives prepared answers, so that whole command sequences can be
 * compared as text. The fixture puts a temporary store and unit folder, the fake and a fixed clock
 * into one context; InitTaskService turns that context into a service, whose folder then
 * registers, runs and deletes the task. What a step did is read back from the recorded commands,
 * the unit files and the stored run state. The last test leaves the fake aside and lets real
 * processes meet a runtime folder with no manager in it.
 */
#include "scheduler/systemd_runner.h"
#include "scheduler/systemd_units.h"
#include "scheduler/task_service.h"

#include "foundation/date_format.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>

using namespace corvasta;

namespace {

// Answers every command with success (or the set failure) and records it.
class FakeCommands : public TCommandRunner {
public:
    // Grows over the whole test, so a test clears it just before the step whose commands it
    // compares.
    QStringList calls;
    QString failOn;  // a command line containing this fails
    QString showOutput = QStringLiteral("ActiveState=inactive\nExecMainStartTimestamp=\nExecMainStatus=0\n");
    // Zero is what systemd reports as MainPID of a unit that has no running process.
    QString managerPid = QStringLiteral("0");  // the system manager's answer for user@UID.service

    // Started is true even for a failure, so what is played here is a command that ran and exited
    // with 1, not a program that could not be launched.
    TCommandResult Run(const QString& program, const QStringList& args) override
    {
        const QString line = program + QLatin1Char(' ') + args.join(QLatin1Char(' '));
        calls << line;
        TCommandResult r;
        r.Started = true;
        // The test for an empty failOn is needed because every string contains the empty string:
        // without it each command would fail by default.
        r.ExitCode = !failOn.isEmpty() && line.contains(failOn) ? 1 : 0;
        // A failing query gets the error text in place of its answer, so neither showOutput nor
        // managerPid reaches the runner then. Commands that ask for neither succeed with empty
        // output.
        if (r.ExitCode) r.Output = QStringLiteral("Failed to connect to bus");
        else if (args.contains(QStringLiteral("--timestamp=unix"))) r.Output = showOutput;
        else if (args.contains(QStringLiteral("--property=MainPID"))) r.Output = QStringLiteral("MainPID=") + managerPid + QLatin1Char('\n');
        return r;
    }
};

// A daily start at 20:30 from 1 May 2024 on. The fixture's clock stands at 09:00 on 10 May, so the
// next start falls on that same day.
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
        // The store has to exist before the runner's configuration copies the pointer below:
        // service and runner must share one store, because the tests read from it what the
        // runner's actions left behind.
        ctx->Store = std::make_shared<TTaskStore>(dir.filePath(QStringLiteral("store")));
        TSystemdRunnerConfig c;
        c.UnitFolder = dir.filePath(QStringLiteral("units"));
        c.GateProgram = QStringLiteral("/opt/corvasta/corvasta");
        c.Store = ctx->Store;
        c.Commands = commands;
        ctx->Runner = std::make_shared<TSystemdRunner>(c);
        ctx->Clock = [] { return EncodeDateTime(2024, 5, 10, 9, 0, 0, 0); };
    }
    // The suffix carries its own dot, as in ".timer". The base name comes from the same function
    // the runner's units are named by, with the task name in its registered spelling.
    QString Unit(const char* suffix) const
    {
        return dir.filePath(QStringLiteral("units/") + TaskUnitBaseName(QStringLiteral("Backup-daily")) +
                            QLatin1String(suffix));
    }

    // Declared first and therefore destroyed last, after the context and the store and runner that
    // work inside this folder.
    QTemporaryDir dir;
    std::shared_ptr<FakeCommands> commands;
    std::shared_ptr<TTaskServiceContext> ctx;
};

// The hyphen of the task name is escaped as \x2d while those of the prefix stay plain. Spelled out
// by hand, so a change in the escaping shows up in the command comparisons.
const QString Base = QStringLiteral("corvasta-task-Backup\\x2ddaily");

// A file that cannot be opened reads as empty, so looking for a line in a missing unit fails like
// looking for it in a wrong one.
QString ReadText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

}  // namespace

TEST_F(SystemdRunnerTest, RegisterEnableRunStopDelete)
{
    std::unique_ptr<TTaskService> s;
    ASSERT_EQ(InitTaskService(s, ctx), 0u);
    // Starting the service sends a single harmless query, whose success shows that the user's
    // manager can be reached.
    EXPECT_EQ(commands->calls, QStringList{QStringLiteral("systemctl --user show --property=Version")});
    commands->calls.clear();

    TTaskFolder& f = *s->TaskFolder();
    // The result is the index of the task in the folder, 0 for the first one, and -1 when the
    // registration failed.
    ASSERT_EQ(f.RegisterTask(QStringLiteral("Backup-daily"), TTaskDefinition(DailyTask()), QString(), QString()), 0);
    // The order matters: the manager must have read the new unit files before it can enable the
    // timer. With --now the timer also starts at once instead of at the next login.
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
    // Running by hand starts the service and leaves the timer alone. With --no-block systemctl
    // returns once the start is queued, so Run does not wait for the task to end.
    EXPECT_EQ(commands->calls, (QStringList{QStringLiteral("systemctl --user start --no-block ") + Base + QStringLiteral(".service"),
                                            QStringLiteral("systemctl --user stop ") + Base + QStringLiteral(".service")}));
    // The gate lets the requested start through once.
    EXPECT_TRUE(ctx->Store->ReadState(QStringLiteral("Backup-daily")).RunRequested);
    // A start the manager refused leaves no request behind for the gate.
    TTaskRunState cleared = ctx->Store->ReadState(QStringLiteral("Backup-daily"));
    // The fake starts no gate that could use up the request, so it is cleared by hand. Left set,
    // it would make the check after the refused start read the old request.
    cleared.RunRequested = false;
    ASSERT_EQ(ctx->Store->WriteState(QStringLiteral("Backup-daily"), cleared), 0u);
    // Matches the start command by its text; the store itself keeps working, so a request left in
    // it would be seen below.
    commands->failOn = QStringLiteral("start");
    EXPECT_THROW(f.Tasks(0).Run(), ETaskServiceError);
    EXPECT_FALSE(ctx->Store->ReadState(QStringLiteral("Backup-daily")).RunRequested);
    commands->failOn.clear();

    commands->calls.clear();
    // The name is given in lower case on purpose: the lookup ignores case, while the commands
    // below still carry the registered spelling.
    ASSERT_TRUE(f.DeleteTask(QStringLiteral("backup-daily")));
    // The timer goes first, so it cannot start the service again after that has been stopped. The
    // reload comes last and lets the manager forget the removed units.
    EXPECT_EQ(commands->calls, (QStringList{QStringLiteral("systemctl --user disable --now ") + Base + QStringLiteral(".timer"),
                                            QStringLiteral("systemctl --user stop ") + Base + QStringLiteral(".service"),
                                            QStringLiteral("systemctl --user stop ") +
                                                TaskStopUnitName(QStringLiteral("Backup-daily")) + QStringLiteral(".timer"),
                                            QStringLiteral("systemctl --user daemon-reload")}));
    EXPECT_FALSE(QFile::exists(Unit(".service")));
    EXPECT_FALSE(QFile::exists(Unit(".timer")));
    EXPECT_EQ(f.TaskCount(), 0);
}

TEST_F(SystemdRunnerTest, StateReadBackFromTheManager)
{
    std::unique_ptr<TTaskService> s;
    ASSERT_EQ(InitTaskService(s, ctx), 0u);
    TTaskFolder& f = *s->TaskFolder();
    f.RegisterTask(QStringLiteral("Backup-daily"), TTaskDefinition(DailyTask()), QString(), QString());
    TRegisteredTask& t = f.Tasks(0);
    EXPECT_EQ(t.Status(), tsReady);
    // The empty ExecMainStartTimestamp of the default answer means the task has never run, which
    // is reported as time 0.
    EXPECT_EQ(t.LastRunTime(), 0.0);
    // Converted from local time, so the expected 20:30:05 holds in whatever zone the test runs.
    const qint64 started = QDateTime(QDate(2024, 5, 9), QTime(20, 30, 5), Qt::LocalTime).toSecsSinceEpoch();
    // With unix timestamps systemctl writes "@" and the seconds since 1970. Changing the answer
    // under the same task object also shows that status, time and result are asked for again and
    // not kept from the registration.
    commands->showOutput = QStringLiteral("ActiveState=activating\nExecMainStartTimestamp=@%1\nExecMainStatus=4\n").arg(started);
    // A unit still in the state "activating" counts as running.
    EXPECT_EQ(t.Status(), tsRunning);
    EXPECT_EQ(t.LastRunTime(), EncodeDateTime(2024, 5, 9, 20, 30, 5, 0));
    EXPECT_EQ(t.LastResult(), 4);
    EXPECT_EQ(t.NextRunTime(), EncodeDateTime(2024, 5, 10, 20, 30, 0, 0));
}

TEST_F(SystemdRunnerTest, LingerForRunsWhileLoggedOffAndItsRefusal)
{
    std::unique_ptr<TTaskService> s;
    ASSERT_EQ(InitTaskService(s, ctx), 0u);
    TTaskDefinitionData d = DailyTask();
    // A task with a stored logon must run while the user is logged off. A user's manager normally
    // ends with the last session, and lingering keeps it alive.
    d.LogonType = ltPassword;
    commands->calls.clear();
    ASSERT_EQ(s->TaskFolder()->RegisterTask(QStringLiteral("Backup-daily"), TTaskDefinition(d), QStringLiteral("ann"),
                                            QStringLiteral("pw")),
              0);
    // Lingering is asked for before any unit command, so its refusal can end the registration
    // early.
    EXPECT_EQ(commands->calls.first(), QStringLiteral("loginctl enable-linger"));
    commands->failOn = QStringLiteral("enable-linger");
    EXPECT_EQ(s->TaskFolder()->RegisterTask(QStringLiteral("Backup-daily"), TTaskDefinition(d), QStringLiteral("ann"),
                                            QStringLiteral("pw")),
              -1);
    // A logon failure: the wizard offers to try again.
    EXPECT_EQ(s->TaskFolder()->ErrorCode() & 0xFFFF, 1326u);
}

// A timer that is to wake the computer is written only where the user's
// service manager holds the right to: without it the manager cannot start
// the timer at all, so the registration is refused aloud and nothing of it
// stays behind. The manager's process is a real one, read through /proc.
TEST_F(SystemdRunnerTest, WakingTheComputerNeedsTheManagersRight)
{
    // Root drops the capability from what sleep may hold; anyone else's
    // sleep never had it.
    QProcess withoutRight;
    // Root regains its capabilities when it executes a program, up to the bounding set. Taking
    // wake_alarm out of that set is what keeps the right away from sleep.
    if (geteuid() == 0)
        withoutRight.start(QStringLiteral("setpriv"), {QStringLiteral("--bounding-set=-wake_alarm"), QStringLiteral("--"),
                                                        QStringLiteral("sleep"), QStringLiteral("60")});
    else
        withoutRight.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(withoutRight.waitForStarted(5000));
    // The manager below is read once setpriv has handed over to sleep.
    const QString comm = QStringLiteral("/proc/%1/comm").arg(withoutRight.processId());
    // setpriv replaces itself by sleep under the same process id, so the name in /proc tells when
    // the change has happened.
    const auto handedOver = [&comm] {
        QFile f(comm);
        return f.open(QIODevice::ReadOnly) && f.readAll().trimmed() == "sleep";
    };
    // Read too early, the process would still be setpriv with the right in hand, and the case of a
    // manager lacking it would go wrong.
    const QDeadlineTimer deadline(30000);
    while (!handedOver() && !deadline.hasExpired()) QThread::msleep(20);
    ASSERT_TRUE(handedOver()) << "setpriv did not start sleep within 30 s";
    // The test's own process plays the manager that holds the right, so it must really have it.
    QFile self(QStringLiteral("/proc/self/status"));
    ASSERT_TRUE(self.open(QIODevice::ReadOnly));
    const QByteArray status = self.readAll();
    // Skips the seven characters of "CapEff:" and reads the hexadecimal mask up to the line end.
    // CAP_WAKE_ALARM is capability 35, so a mask of 0000000800000000 holds that right and no
    // other.
    const int at = status.indexOf("CapEff:") + 7;
    const quint64 effective = status.mid(at, status.indexOf('\n', at) - at).trimmed().toULongLong(nullptr, 16);
    ASSERT_TRUE(effective >> 35 & 1) << "this test needs a process holding CAP_WAKE_ALARM: run it as root";

    std::unique_ptr<TTaskService> s;
    ASSERT_EQ(InitTaskService(s, ctx), 0u);
    TTaskDefinitionData d = DailyTask();
    d.Settings.WakeToRun = true;
    const QString user = QStringLiteral("user@%1.service").arg(getuid());
    struct Case {
        const char* what;
        QString managerPid;
        QString failOn;
        const char* refusal;  // a part of the message, nullptr when registered
    };
    // The rows cover a manager with and without the right, no running manager, and a failed query.
    // In the last row the fake prints its error text instead of the 1, so the refusal must come
    // from the failed command.
    const Case cases[] = {
        {"manager holds the right", QString::number(QCoreApplication::applicationPid()), QString(), nullptr},
        {"manager lacks the right", QString::number(withoutRight.processId()), QString(), "CAP_WAKE_ALARM"},
        {"no manager for the user", QStringLiteral("0"), QString(), "user@"},
        {"system manager unreachable", QStringLiteral("1"), QStringLiteral("--property=MainPID"), "user@"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row starts without units or a stored task from the row before. The result of
        // DeleteTask does not matter, since in the first row there is nothing to delete.
        QDir(dir.filePath(QStringLiteral("units"))).removeRecursively();
        s->TaskFolder()->DeleteTask(QStringLiteral("Backup-daily"));
        commands->managerPid = c.managerPid;
        commands->failOn = c.failOn;
        commands->calls.clear();
        const int index = s->TaskFolder()->RegisterTask(QStringLiteral("Backup-daily"), TTaskDefinition(d), QString(), QString());
        // The user's manager is itself a unit of the system manager, hence no --user in this
        // query.
        EXPECT_TRUE(commands->calls.contains(QStringLiteral("systemctl show --property=MainPID ") + user))
            << commands->calls.join(QLatin1Char('\n')).toStdString();
        if (!c.refusal) {
            EXPECT_EQ(index, 0) << s->TaskFolder()->ErrorMessage().toStdString();
            // The line breaks on both sides make sure of a whole line, not a part of another one.
            EXPECT_TRUE(ReadText(Unit(".timer")).contains(QStringLiteral("\nWakeSystem=true\n")));
            EXPECT_TRUE(commands->calls.contains(QStringLiteral("systemctl --user enable --now ") + Base + QStringLiteral(".timer")));
            continue;
        }
        EXPECT_EQ(index, -1);
        EXPECT_EQ(s->TaskFolder()->ErrorCode() & 0xFFFF, 1314u);  // a privilege not held: no retry offered
        EXPECT_TRUE(s->TaskFolder()->ErrorMessage().contains(QLatin1String(c.refusal)))
            << s->TaskFolder()->ErrorMessage().toStdString();
        EXPECT_FALSE(QFile::exists(Unit(".timer")));
        EXPECT_FALSE(QFile::exists(Unit(".service")));
        EXPECT_FALSE(ctx->Store->Exists(QStringLiteral("Backup-daily")));
        // No timer was enabled and no lingering switched on, as either command line would contain
        // this word.
        EXPECT_FALSE(commands->calls.join(QLatin1Char('\n')).contains(QStringLiteral("enable")));
    }
    // Without the wish to wake nobody is asked.
    commands->calls.clear();
    // The failing MainPID query of the last row is still set, so this registration would be
    // refused if it depended on that answer.
    d.Settings.WakeToRun = false;
    EXPECT_EQ(s->TaskFolder()->RegisterTask(QStringLiteral("Backup-daily"), TTaskDefinition(d), QString(), QString()), 0);
    EXPECT_FALSE(commands->calls.join(QLatin1Char('\n')).contains(QStringLiteral("MainPID")));
    EXPECT_FALSE(ReadText(Unit(".timer")).contains(QStringLiteral("WakeSystem")));
    withoutRight.kill();
    withoutRight.waitForFinished();
}

TEST_F(SystemdRunnerTest, NoManagerNoScheduler)
{
    // Has to be set before the service is started, because the start itself makes this query.
    commands->failOn = QStringLiteral("show --property=Version");
    std::unique_ptr<TTaskService> s;
    EXPECT_EQ(InitTaskService(s, ctx), SCHED_E_SERVICE_NOT_RUNNING);
    EXPECT_EQ(s, nullptr);
}

// The same through the real systemctl: with no user manager behind the
// runtime folder, the service says it is not running.
TEST(SystemdRunnerRealTest, NoReachableManagerIsUnavailable)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    // The environment belongs to the whole process and is handed on to systemctl, so the values
    // are kept for the end of the test.
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray oldBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    // systemctl --user looks for its manager below this folder or at the session bus address. An
    // empty folder and no address close both ways.
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    TSystemdRunnerConfig c;
    c.UnitFolder = runtime.filePath(QStringLiteral("units"));
    c.Commands = std::make_shared<TProcessCommandRunner>();
    c.Store = std::make_shared<TTaskStore>(runtime.filePath(QStringLiteral("store")));
    TSystemdRunner runner(c);
    EXPECT_EQ(runner.Available(), SCHED_E_SERVICE_NOT_RUNNING);
    EXPECT_FALSE(runner.LastMessage().isEmpty());
    // Nor is a timer that is to wake the computer written blindly: where
    // no manager tells whose right it is, the registration is refused.
    TTaskDefinitionData wake = DailyTask();
    wake.Settings.WakeToRun = true;
    const uint32_t refused = runner.Apply(QStringLiteral("Backup-daily"), wake);
    EXPECT_NE(refused, 0u);
    // Where the right can be established, Apply may still fail at a later step with another error.
    // The missing timer file is therefore required only after a refusal for lack of the right.
    if ((refused & 0xFFFF) == 1314u) {
        EXPECT_FALSE(QFile::exists(c.UnitFolder + QLatin1Char('/') + TaskUnitBaseName(QStringLiteral("Backup-daily")) +
                                   QStringLiteral(".timer")));
    }
    qputenv("XDG_RUNTIME_DIR", oldRuntime);
    if (!oldBus.isEmpty()) qputenv("DBUS_SESSION_BUS_ADDRESS", oldBus);
}
