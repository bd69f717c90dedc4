// Scheduled tasks that run on waking up, with the built program: a logon
// start that stays hears logind's resume signal (a logind of the test's
// own) and starts the task through the user's service manager, here a
// stand-in systemctl that does what the real one does with the units the
// task service wrote: the gate first, then the task's command, in the
// background (--no-block).
#include "slot_support.h"
#include "support/fake_logind.h"

#include "scheduler/systemd_runner.h"
#include "scheduler/systemd_units.h"
#include "scheduler/task_command_line.h"
#include "scheduler/task_service.h"

#include <gtest/gtest.h>

#include <csignal>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

// What the task service asks of systemctl while tasks are registered.
class RecordedCommands : public TCommandRunner {
public:
    QStringList calls;
    TCommandResult Run(const QString& program, const QStringList& args) override
    {
        calls << program + QLatin1Char(' ') + args.join(QLatin1Char(' '));
        return {true, 0, {}};
    }
};

// Plain arguments only (what the stand-in's shell can take as they
// stand); anything else is refused aloud rather than run differently.
const char* const StandInSystemctl = R"(#!/bin/sh
here=$(dirname "$0")
echo "$*" >>"$here/calls.log"
[ "$1" = --user ] || { echo "only the user's manager stands in here"; exit 1; }
shift
case "$1" in
show)
    echo ActiveState=inactive; echo ExecMainStartTimestamp=; echo ExecMainStatus=0 ;;
start)
    [ "$2" = --no-block ] || { echo "the stand-in starts without waiting only"; exit 1; }
    name=$3
    unit="$XDG_CONFIG_HOME/systemd/user/$name"
    [ -f "$unit" ] || { echo "Unit $name not found."; exit 5; }
    cond=$(sed -n 's/^ExecCondition=//p' "$unit")
    run=$(sed -n 's/^ExecStart=//p' "$unit")
    dir=$(sed -n 's/^WorkingDirectory=//p' "$unit")
    case "$cond$run$dir" in *[\\%\$\`]*) echo "the stand-in takes plain arguments only"; exit 1 ;; esac
    (cd "${dir:-$HOME}" && eval "set -- $cond" && "$@" && eval "set -- $run" && "$@"; echo "ended $name: $?") \
        >>"$here/runs.log" 2>&1 </dev/null &
    ;;
*) ;;
esac
exit 0
)";

class WakeUpTasksE2E : public ::testing::Test, public SlotFixture {
protected:
    void SetUp() override
    {
        Write(QStringLiteral("bin/systemctl"), StandInSystemctl);
        QFile::setPermissions(Path(QStringLiteral("bin/systemctl")), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        commands = std::make_shared<RecordedCommands>();
        ctx = std::make_shared<TTaskServiceContext>();
        // The program's own task service in this home.
        ctx->Store = std::make_shared<TTaskStore>(Path(QStringLiteral("home/.config/corvasta/scheduler")));
        TSystemdRunnerConfig c;
        c.UnitFolder = Path(QStringLiteral("home/.config/systemd/user"));
        c.GateProgram = ProgramFile();
        c.Store = ctx->Store;
        c.Commands = commands;
        ctx->Runner = std::make_shared<TSystemdRunner>(c);
        ctx->Clock = [] { return Now(); };
        ASSERT_EQ(InitTaskService(scheduler, ctx), 0u);
    }

    // Registers the backup of a slot task under name, as the wizard does.
    void Register(const QString& name, const QString& taskFile, const TTriggerData& trigger)
    {
        TProgramPage page;
        page.Tasks = TaskFieldEntry(Path(QString()), taskFile);
        TTaskDefinitionData d;
        TActionData a;
        a.Path = QLatin1Char('"') + ProgramFile() + QLatin1Char('"');
        a.Arguments = BuildArguments(page, paBackup, Path(QString()));
        a.WorkingDirectory = Path(QString());
        d.Actions << a;
        d.Triggers << trigger;
        ASSERT_GE(scheduler->TaskFolder()->RegisterTask(name, TTaskDefinition(d), QString(), QString()), 0)
            << scheduler->TaskFolder()->ErrorMessage().toStdString();
    }

    // The task "Wake", registered to run when the computer wakes up, in a
    // home with empty program settings.
    void RegisterWakeUpTask()
    {
        WriteSettings({});
        TTriggerData wake;
        wake.Type = ttEvent;
        wake.Subscription = QString::fromLatin1(WakeUpQuery);
        Register(QStringLiteral("Wake"), SlotTask(QStringLiteral("W")), wake);
    }

    QString Unit(const QString& name, const char* suffix) const
    {
        return Path(QStringLiteral("home/.config/systemd/user/")) + TaskUnitBaseName(name) + QLatin1String(suffix);
    }

    QProcessEnvironment StandIn(QProcessEnvironment env) const
    {
        env.insert(QStringLiteral("PATH"), Path(QStringLiteral("bin")) + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
        return env;
    }

    QString Calls() const { return QString::fromUtf8(Read(QStringLiteral("bin/calls.log"))); }
    QString Runs() const { return QString::fromUtf8(Read(QStringLiteral("bin/runs.log"))); }

    std::shared_ptr<RecordedCommands> commands;
    std::shared_ptr<TTaskServiceContext> ctx;
    std::unique_ptr<TTaskService> scheduler;
};

}  // namespace

TEST_F(WakeUpTasksE2E, AWakeUpRunsTheTaskOnceAndNoOther)
{
    FakeLogind logind;
    if (!logind.Start()) {
        GTEST_SKIP() << logind.Error().toStdString();
    }
    RegisterWakeUpTask();
    // Every day, an hour from now: not due at the wake-up.
    TTriggerData daily;
    daily.Type = ttDaily;
    daily.DaysInterval = 1;
    daily.StartTime = Now() + 1.0 / 24;
    Register(QStringLiteral("Daily"), SlotTask(QStringLiteral("D")), daily);

    // The service manager has nothing to fire for the wake-up trigger: its
    // service is written, and no timer for it.
    EXPECT_TRUE(QFileInfo::exists(Unit(QStringLiteral("Wake"), ".service")));
    EXPECT_FALSE(QFileInfo::exists(Unit(QStringLiteral("Wake"), ".timer")));
    EXPECT_TRUE(QFileInfo::exists(Unit(QStringLiteral("Daily"), ".timer")));
    EXPECT_EQ(commands->calls.filter(QStringLiteral("enable")),
              QStringList{QStringLiteral("systemctl --user enable --now ") + TaskUnitBaseName(QStringLiteral("Daily")) +
                          QStringLiteral(".timer")});

    BackgroundRun program(StandIn(logind.Point(Environment())), Path(QString()),
                          {QStringLiteral("/auto"), QStringLiteral("/noupdate")});
    ASSERT_TRUE(program.Started());
    // No slot is due, but it stays for the task.
    ASSERT_TRUE(program.WaitForOutput("will remain active")) << program.Output().toStdString();
    EXPECT_FALSE(BackedUp(QStringLiteral("W"))) << "the task ran before any wake-up";

    logind.SendSignal(QStringLiteral("PrepareForSleep"), true);
    logind.SendSignal(QStringLiteral("PrepareForSleep"), false);
    // logind says it once; a second resume signal without a sleep is the
    // same wake-up.
    logind.SendSignal(QStringLiteral("PrepareForSleep"), false);
    ASSERT_TRUE(program.WaitForOutput("\"Wake\" started on waking up")) << program.Output().toStdString();
    QElapsedTimer clock;
    clock.start();
    while (!Runs().contains(QStringLiteral("ended")) && clock.elapsed() < 60000) QThread::msleep(50);
    EXPECT_TRUE(Runs().contains(QStringLiteral("ended ") + TaskUnitBaseName(QStringLiteral("Wake")) +
                                QStringLiteral(".service: 0")))
        << Runs().toStdString();
    EXPECT_TRUE(BackedUp(QStringLiteral("W"))) << Runs().toStdString();
    EXPECT_FALSE(BackedUp(QStringLiteral("D")));
    EXPECT_EQ(Calls().count(QStringLiteral("start --no-block")), 1) << Calls().toStdString();
    // The gate let the start through once and recorded it.
    const TTaskRunState state = ctx->Store->ReadState(QStringLiteral("Wake"));
    EXPECT_FALSE(state.RunRequested);
    EXPECT_GT(state.LastRunTime, 0);

    program.Signal(SIGTERM);
    EXPECT_EQ(program.Finish(30000), 0) << program.Output().toStdString();
}

// Without a user's service manager to start it (the real systemctl, with
// no manager behind this home's runtime folder), the wake-up says aloud
// that the task could not start, and the program stays for the next one.
TEST_F(WakeUpTasksE2E, AStartThatFailsIsToldAloud)
{
    FakeLogind logind;
    if (!logind.Start()) {
        GTEST_SKIP() << logind.Error().toStdString();
    }
    RegisterWakeUpTask();

    BackgroundRun program(logind.Point(Environment()), Path(QString()), {QStringLiteral("/auto"), QStringLiteral("/noupdate")});
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(program.WaitForOutput("will remain active")) << program.Output().toStdString();
    logind.SendSignal(QStringLiteral("PrepareForSleep"), true);
    logind.SendSignal(QStringLiteral("PrepareForSleep"), false);
    ASSERT_TRUE(program.WaitForOutput("\"Wake\" could not be started on waking up: ")) << program.Output().toStdString();
    EXPECT_FALSE(BackedUp(QStringLiteral("W")));
    EXPECT_TRUE(program.Running()) << program.Output().toStdString();
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Finish(30000), 0) << program.Output().toStdString();
}
