#include "scheduler/task_gate.h"
#include "scheduler/scheduled_task_page.h"
#include "scheduler/systemd_units.h"

#include "foundation/date_format.h"
#include "foundation/display_texts.h"
#include "foundation/qstring_print.h"
#include "scheduler/fake_runner.h"
#include "scheduler/last_result_text.h"
#include "task/task_file.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace corvasta;

TEST(TaskGateTest, LogonAndCalendarStartsOncePerOccasion)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const TTaskStore store(dir.path());
    TTaskDefinitionData task;
    TActionData a;
    a.Path = QStringLiteral("/opt/corvasta/corvasta");
    task.Actions << a;
    TTriggerData logon;
    logon.Type = ttLogon;
    logon.LogonUserId = QStringLiteral("ann");
    TTriggerData daily;
    daily.Type = ttDaily;
    daily.DaysInterval = 1;
    daily.StartTime = EncodeDateTime(2024, 5, 1, 8, 0, 0, 0);
    task.Triggers << logon << daily;
    ASSERT_EQ(store.Write(QStringLiteral("t"), task), 0u);

    const TDateTime login = EncodeDateTime(2024, 5, 10, 7, 0, 0, 0);
    QString message;
    // The user manager started with the logon: one run for it.
    EXPECT_EQ(CheckTaskGate(store, QStringLiteral("t"), login + 1.0 / 1440, login, message), grRun);
    EXPECT_EQ(CheckTaskGate(store, QStringLiteral("t"), login + 2.0 / 1440, login, message), grNotDue);
    // The timer firing a few seconds before 08:00 is that start.
    const TDateTime eight = EncodeDateTime(2024, 5, 10, 8, 0, 0, 0);
    EXPECT_EQ(CheckTaskGate(store, QStringLiteral("t"), eight - 3.0 / 86400, login, message), grRun);
    EXPECT_EQ(CheckTaskGate(store, QStringLiteral("t"), eight + 1.0 / 86400, login, message), grNotDue);
    EXPECT_EQ(store.ReadState(QStringLiteral("t")).LastRunTime, eight);

    EXPECT_EQ(CheckTaskGate(store, QStringLiteral("gone"), eight, login, message), grNoTask);
    EXPECT_FALSE(message.isEmpty());
}

namespace {

TDateTime May10(int h, int n, int s = 0)
{
    return EncodeDateTime(2024, 5, 10, h, n, s, 0);
}

TTriggerData DailyOn1May(int hour)
{
    TTriggerData t;
    t.Type = ttDaily;
    t.DaysInterval = 1;
    t.StartTime = EncodeDateTime(2024, 5, 1, hour, 0, 0, 0);
    return t;
}

}  // namespace

// How long a run may go on follows the trigger whose start it is: its time
// limit, the end of its repetition where runs stop there, the more lenient
// bound of triggers sharing the start, nothing from other triggers.
TEST(TaskGateTest, ARunIsBoundedByTheTriggerItStartsFor)
{
    TTriggerData limited = DailyOn1May(8);
    limited.ExecutionTimeLimit = 7200;
    TTriggerData repeating = DailyOn1May(8);
    repeating.Interval = 1800;
    repeating.Duration = 3 * 3600;  // 08:00 to 11:00
    repeating.StopAtDurationEnd = true;
    TTriggerData both = repeating;
    both.ExecutionTimeLimit = 1800;
    TTriggerData flagOnly = limited;
    flagOnly.ExecutionTimeLimit = 0;
    flagOnly.StopAtDurationEnd = true;  // no repetition to end
    TTriggerData shorter = DailyOn1May(8);
    shorter.ExecutionTimeLimit = 600;
    TTriggerData at9 = DailyOn1May(9);
    at9.ExecutionTimeLimit = 7200;
    TTriggerData logon;
    logon.Type = ttLogon;
    logon.Delay = 60;
    logon.Interval = 60;
    logon.Duration = 600;
    logon.StopAtDurationEnd = true;
    const TDateTime login = May10(7, 0);

    const struct {
        const char* what;
        QList<TTriggerData> triggers;
        TDateTime start, now;
        uint32_t limit;
    } cases[] = {
        {"no bound", {DailyOn1May(8)}, May10(8, 0), May10(8, 0, 5), 0},
        {"time limit", {limited}, May10(8, 0), May10(8, 0, 5), 7200},
        {"repetition ends", {repeating}, May10(10, 0), May10(10, 0, 5), 3595},
        {"limit before the end", {both}, May10(10, 0), May10(10, 0, 5), 1800},
        {"end before the limit", {both}, May10(10, 30), May10(10, 45), 900},
        {"end passed (run late)", {repeating}, May10(10, 30), May10(11, 30), 1},
        {"flag without repetition", {flagOnly}, May10(8, 0), May10(8, 0), 0},
        {"shared start, one unbounded", {shorter, DailyOn1May(8)}, May10(8, 0), May10(8, 0), 0},
        {"shared start, the longer", {shorter, limited}, May10(8, 0), May10(8, 0), 7200},
        {"another trigger's limit", {shorter, at9}, May10(8, 0), May10(8, 0), 600},
        {"logon repetition", {logon}, 0, login + 120.0 / 86400, 540},
    };
    for (const auto& c : cases) {
        TTaskDefinitionData task;
        task.Triggers = c.triggers;
        EXPECT_EQ(RunTimeLimit(task, c.start, login, c.now), c.limit) << c.what;
    }

    // Through the gate: a timer's start gets it, a start the user asked for
    // does not.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const TTaskStore store(dir.path());
    TTaskDefinitionData task;
    task.Triggers << limited;
    ASSERT_EQ(store.Write(QStringLiteral("t"), task), 0u);
    QString message;
    uint32_t limit = 1;
    EXPECT_EQ(CheckTaskGate(store, QStringLiteral("t"), May10(8, 0, 2), 0, message, &limit), grRun);
    EXPECT_EQ(limit, 7200u);
    TTaskRunState asked = store.ReadState(QStringLiteral("t"));
    asked.RunRequested = true;
    ASSERT_EQ(store.WriteState(QStringLiteral("t"), asked), 0u);
    EXPECT_EQ(CheckTaskGate(store, QStringLiteral("t"), May10(12, 0), 0, message, &limit), grRun);
    EXPECT_EQ(limit, 0u);
}

namespace {

class GateCommands : public TCommandRunner {
public:
    QStringList calls;
    QString failing;  // the program that fails
    TCommandResult Run(const QString& program, const QStringList& args) override
    {
        calls << program + QLatin1Char(' ') + args.join(QLatin1Char(' '));
        TCommandResult r;
        r.Started = true;
        r.ExitCode = program == failing ? 1 : 0;
        if (r.ExitCode) r.Output = QStringLiteral("Failed to start transient timer unit: Unit already exists.");
        return r;
    }
};

}  // namespace

// Every run first takes the stop timer of the last run away, so that it
// cannot stop this one; a run with a limit gets its own, and without it the
// run does not start.
TEST(TaskGateTest, ARunGetsItsOwnStopTimer)
{
    const QString name = QStringLiteral("Backup-daily");
    const QString clear = QStringLiteral("systemctl --user stop ") + TaskStopUnitName(name) + QStringLiteral(".timer");
    QString message;
    // The runtime folder of the manager the gate runs under, with the mark
    // the last run's limit left there.
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const QString mark = runtime.filePath(TaskStopUnitName(name) + QStringLiteral(".reached"));
    QFile last(mark);
    ASSERT_TRUE(last.open(QIODevice::WriteOnly));
    last.close();

    GateCommands none;
    EXPECT_TRUE(PrepareRunStop(none, name, 0, message));
    EXPECT_EQ(none.calls, QStringList{clear});
    EXPECT_FALSE(QFile::exists(mark)) << "the last run's mark would tell this run stopped at its limit";

    GateCommands limited;
    EXPECT_TRUE(PrepareRunStop(limited, name, 90, message));
    ASSERT_EQ(limited.calls.size(), 2);
    EXPECT_EQ(limited.calls[0], clear);
    const QString arm = limited.calls[1];
    EXPECT_TRUE(arm.startsWith(QStringLiteral("systemd-run --user "))) << arm.toStdString();
    // Its service leaves the limit's mark where the task's service looks
    // for it, and then stops that service.
    for (const QString& part : {QStringLiteral("--unit=") + TaskStopUnitName(name), QStringLiteral("--on-active=90s"),
                                QStringLiteral("touch\" \"") + mark + QLatin1Char('"'),
                                QStringLiteral(" --user --no-block stop corvasta-task-Backup\\x2ddaily.service")})
        EXPECT_TRUE(arm.contains(part)) << arm.toStdString();
    const TUnitFiles units = MakeTaskUnits(name, TTaskDefinitionData(), QStringLiteral("/opt/c/corvasta"));
    EXPECT_TRUE(units.Service.contains(QStringLiteral("\nEnvironment=\"CORVASTA_TIME_LIMIT_MARK=%t/") +
                                       TaskStopUnitName(name) + QStringLiteral(".reached\"\n")))
        << units.Service.toStdString();
    EXPECT_LE(TaskStopUnitName(QString(300, QLatin1Char('x'))).size() + 8, 255);

    GateCommands refused;
    refused.failing = QStringLiteral("systemd-run");
    EXPECT_FALSE(PrepareRunStop(refused, name, 90, message));
    EXPECT_TRUE(message.contains(name) && message.contains(QStringLiteral("Unit already exists"))) << message.toStdString();
    if (savedRuntime.isNull()) qunsetenv("XDG_RUNTIME_DIR");
    else qputenv("XDG_RUNTIME_DIR", savedRuntime);
}

// The hint of a last result: the recorded cause, then the code's meaning
// where one is known; a code nothing explains stands alone only without a
// cause.
TEST(LastResultHint, TheCauseComesFirstAndTheCodesMeaningWhereKnown)
{
    const struct {
        const char* what;
        int32_t result;
        QString cause;
        QString hint;
    } cases[] = {
        {"went well", 0, QString(), QString()},
        {"exit code", 4, QString(), BackupErrorText(4)},
        {"exit code with its cause", 2, QStringLiteral("  gone:\n /mnt/b "),
         QStringLiteral("gone: /mnt/b\n") + BackupErrorText(2)},
        {"refused start", RefusedStartResult, QStringLiteral("no limit"),
         QStringLiteral("no limit\nThe request was refused. (0x800710E0)")},
        {"unknown code with a cause", 0x41303, QStringLiteral("no limit"), QStringLiteral("no limit")},
        {"unknown code alone", 0x41303, QString(), QStringLiteral("Error code = 0x00041303")},
        {"system code", static_cast<int32_t>(0x80070005), QString(), QStringLiteral("Permission denied. (0x80070005)")},
    };
    for (const auto& c : cases) EXPECT_EQ(ResultHint(c.result, c.cause), c.hint) << c.what;
}

namespace {

class RefusedStartTest : public ::testing::Test, public corvasta::testing::FakeScheduler {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartScheduler()); }

    QString TaskFile(const char* name)
    {
        const QString file = dir.filePath(QString::fromLatin1(name));
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Global]\r\nDescription=daily\r\n");
        return file;
    }
    TScheduledTaskRow Row()
    {
        const std::vector<TScheduledTaskRow> rows = ScheduledTaskRows(*scheduler, QStringLiteral("corvasta"));
        EXPECT_EQ(rows.size(), 1u);
        return rows.empty() ? TScheduledTaskRow() : rows.front();
    }
};

}  // namespace

// A start whose stop timer cannot be set does not run, and that is told
// where the person looks, not only in the service's log: the scheduled
// task's last result in the control panel's list (newer than the run the
// service manager knows) and the run record of its backup task file, both
// with the cause. The next start that runs takes the refusal back.
TEST_F(RefusedStartTest, ARunThatCannotBeBoundedIsRecordedAsTheTasksFailedRun)
{
    const QString daily = TaskFile("daily.buj");
    const QString verify = TaskFile("check.vfj");
    TTaskDefinitionData task;
    TTriggerData limited = DailyOn1May(8);
    limited.ExecutionTimeLimit = 7200;
    task.Triggers << limited;
    task.Actions << TActionData{taExec, QString(), QStringLiteral("/opt/c/corvasta"),
                                QLatin1Char('"') + daily + QStringLiteral("\" \"") + verify + QStringLiteral("\" /force"),
                                QString()};
    const QString name = QStringLiteral("Backup-daily");
    ASSERT_GE(scheduler->TaskFolder()->RegisterTask(name, TTaskDefinition(task), {}, {}), 0);
    // The service manager knows a run of yesterday that went well.
    runner->state = {true, false, May10(8, 0) - 1, 0, true};
    EXPECT_FALSE(Row().Failed());

    GateCommands refused;
    refused.failing = QStringLiteral("systemd-run");
    QString message;
    const TDateTime now = May10(8, 0, 2);
    EXPECT_EQ(GateTaskStart(*ctx->Store, name, now, 0, refused, QStringLiteral("/opt/c/corvasta"), message), grNoTask);
    EXPECT_TRUE(message.contains(QStringLiteral("Unit already exists"))) << message.toStdString();

    const TScheduledTaskRow row = Row();
    EXPECT_TRUE(row.Failed());
    EXPECT_EQ(row.LastResult, RefusedStartResult);
    // The cause first, then what the code says.
    EXPECT_EQ(row.ResultText, ResultHint(RefusedStartResult, message));
    EXPECT_TRUE(row.ResultText.simplified().startsWith(message.simplified())) << row.ResultText.toStdString();
    EXPECT_TRUE(row.ResultText.endsWith(QStringLiteral("\nThe request was refused. (0x800710E0)")))
        << row.ResultText.toStdString();
    EXPECT_GE(row.LastRun, now);
    const TTaskRunRecord record = ReadTaskRunRecord(daily);
    EXPECT_EQ(record.Time, now);
    EXPECT_EQ(record.Result, RefusedStartResult);
    EXPECT_EQ(record.Text, message);
    EXPECT_EQ(ReadTaskRunRecord(verify).Time, 0) << "only backup tasks keep a run record";
    // The start is served all the same: the timer firing again skips it.
    EXPECT_EQ(GateTaskStart(*ctx->Store, name, now + 5.0 / 86400, 0, refused, QStringLiteral("/opt/c/corvasta"), message),
              grNotDue);

    // Tomorrow's start runs: the service manager's news is the last result again.
    GateCommands bounded;
    message.clear();
    EXPECT_EQ(GateTaskStart(*ctx->Store, name, now + 1, 0, bounded, QStringLiteral("/opt/c/corvasta"), message), grRun);
    EXPECT_TRUE(message.isEmpty()) << message.toStdString();
    runner->state = {true, false, now + 1, 0, true};
    EXPECT_FALSE(Row().Failed());
    EXPECT_TRUE(Row().ResultText.isEmpty());
}
