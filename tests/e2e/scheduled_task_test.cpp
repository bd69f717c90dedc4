// Scheduled tasks with the built program: the command line a registered
// task's service starts, and the gate its service asks before the run.
#include "e2e_support.h"

#include "foundation/date_format.h"
#include "scheduler/systemd_units.h"
#include "scheduler/task_command_line.h"
#include "scheduler/task_service.h"

#include <gtest/gtest.h>

#include <cmath>
#include "support/build_paths.h"
#include "support/external_tool.h"

#include <QProcess>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

// Records what the service asks of the service manager; the units are
// made here from what the service stored.
class NoManager : public TTaskRunner {
public:
    uint32_t Available() override { return 0; }
    uint32_t Apply(const QString&, const TTaskDefinitionData&) override { return 0; }
    uint32_t Remove(const QString&) override { return 0; }
    uint32_t Run(const QString&) override { return 0; }
    uint32_t Stop(const QString&) override { return 0; }
    TRunnerState State(const QString&) override { return {}; }
    QString LastMessage() const override { return {}; }
};

// The arguments of an Exec line as the service manager reads them.
QStringList ExecArguments(const QString& unit, const QString& key)
{
    const qsizetype at = unit.indexOf(QLatin1Char('\n') + key + QLatin1Char('='));
    if (at < 0) return {};
    const QString line = unit.mid(at + key.size() + 2).section(QLatin1Char('\n'), 0, 0);
    QStringList args;
    QString cur;
    bool in = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (!in) {
            if (c == QLatin1Char('"')) {
                in = true;
                cur.clear();
            }
            continue;
        }
        if (c == QLatin1Char('\\') && i + 1 < line.size()) cur += line[++i];
        else if ((c == QLatin1Char('%') || c == QLatin1Char('$')) && i + 1 < line.size() && line[i + 1] == c) cur += line[i++];
        else if (c == QLatin1Char('"')) {
            in = false;
            args << cur;
        } else cur += c;
    }
    return args;
}

class ScheduledTaskE2E : public ::testing::Test, public ProgramFixture {
protected:
    void SetUp() override
    {
        ctx = std::make_shared<TTaskServiceContext>();
        // Where the program keeps its task service in this home.
        ctx->Store = std::make_shared<TTaskStore>(Path(QStringLiteral("home/.config/corvasta/scheduler")));
        ctx->Runner = std::make_shared<NoManager>();
        ctx->Clock = [] { return Now(); };
        ASSERT_EQ(InitTaskService(scheduler, ctx), 0u);
    }

    // Registers a task that starts the built program with the arguments
    // the program page builds, and returns the service unit made from what
    // was stored.
    QString Register(const QString& name, TQxAction kind, const QString& taskFile, const TTriggerData& trigger)
    {
        TProgramPage page;
        page.Tasks = TaskFieldEntry(Path(QString()), taskFile);
        page.UserOptions = QStringLiteral("/nosound");
        TTaskDefinitionData d;
        d.UserId = QStringLiteral("ann");
        TActionData a;
        a.Path = QLatin1Char('"') + ProgramFile() + QLatin1Char('"');
        a.Arguments = BuildArguments(page, kind, Path(QString()));
        a.WorkingDirectory = Path(QString());
        d.Actions << a;
        d.Triggers << trigger;
        EXPECT_GE(scheduler->TaskFolder()->RegisterTask(name, TTaskDefinition(d), QString(), QString()), 0)
            << scheduler->TaskFolder()->ErrorMessage().toStdString();
        TRegisteredTask& t = scheduler->TaskFolder()->Tasks(scheduler->TaskFolder()->IndexOfTask(name));
        return MakeTaskUnits(name, t.Definition().Data(), ProgramFile()).Service;
    }

    // The unit as the service manager's own parser reads it: its quoting,
    // escapes and specifiers, and that each Exec line's program is there.
    void VerifyWithSystemd(const QString& unit)
    {
        const QString file = Path(QStringLiteral("units/corvasta-verify.service"));
        QDir().mkpath(QFileInfo(file).path());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(unit.toUtf8());
        f.close();
        QProcess analyze;
        analyze.setProcessChannelMode(QProcess::MergedChannels);
        analyze.start(QStringLiteral("systemd-analyze"), {QStringLiteral("verify"), QStringLiteral("--man=no"), file});
        ASSERT_TRUE(analyze.waitForFinished(60000)) << "systemd-analyze did not end";
        EXPECT_EQ(analyze.exitCode(), 0) << analyze.readAll().toStdString() << "\n" << unit.toStdString();
    }

    ProgramRun RunExec(const QString& unit, const QString& key)
    {
        VerifyWithSystemd(unit);
        QStringList args = ExecArguments(unit, key);
        EXPECT_FALSE(args.isEmpty()) << unit.toStdString();
        if (args.isEmpty()) return {};
        EXPECT_EQ(args.takeFirst(), ProgramFile());
        return RunProgram(args);
    }

    static TTriggerData OneTime(TDateTime at)
    {
        TTriggerData t;
        t.Type = ttTime;
        t.StartTime = at;
        return t;
    }

    std::shared_ptr<TTaskServiceContext> ctx;
    std::unique_ptr<TTaskService> scheduler;
};

}  // namespace

TEST_F(ScheduledTaskE2E, ServiceStartsTheBackupAndItsVerify)
{
    CORVASTA_REQUIRE_TOOL("systemd-analyze");
    Write(QStringLiteral("src/a.txt"), "alpha");
    Write(QStringLiteral("src/sub/b c.txt"), "beta");
    const QString src = Path(QStringLiteral("src"));
    const QString bk = Path(QStringLiteral("my backups"));
    const QString task = Save(Task(bk, {src}), QStringLiteral("my daily.buj"));

    const QString backup = Register(QStringLiteral("Backup-my daily"), paBackup, task, OneTime(Now() + 1));
    const ProgramRun run = RunExec(backup, QStringLiteral("ExecStart"));
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << Log().toStdString();
    EXPECT_TRUE(Log().contains(QStringLiteral("Status: OK"))) << Log().toStdString();
    EXPECT_EQ(Read(QStringLiteral("my backups") + src + QStringLiteral("/sub/b c.txt")), QByteArray("beta"));

    Write(QStringLiteral("v.vfj"), (QStringLiteral("[Verify]\nLogFile=2\nLogName=") + Path(QStringLiteral("verify.log")) +
                                    QStringLiteral("\nSource=%1%2\nOrigin=0\nDestDir=%2\n").arg(bk, src))
                                       .toUtf8());
    const QString verify = Register(QStringLiteral("Verify-v"), paVerify, Path(QStringLiteral("v.vfj")), OneTime(Now() + 1));
    EXPECT_TRUE(verify.contains(QStringLiteral("\"/verify\"")));
    const ProgramRun checked = RunExec(verify, QStringLiteral("ExecStart"));
    EXPECT_EQ(checked.ExitCode, 0) << checked.Output.toStdString();
    EXPECT_TRUE(QString::fromUtf8(Read(QStringLiteral("verify.log"))).contains(QStringLiteral("Status: OK")));
}

TEST_F(ScheduledTaskE2E, GateLetsARealStartThroughOnce)
{
    const QString task = Save(Task(Path(QStringLiteral("bk")), {Path(QStringLiteral("src"))}));
    // Every day at the current second, from yesterday: a start is due now.
    TTriggerData daily;
    daily.Type = ttDaily;
    daily.DaysInterval = 1;
    daily.StartTime = std::round((Now() - 1) * 86400) / 86400;
    const QString due = Register(QStringLiteral("Backup-due"), paBackup, task, daily);
    EXPECT_EQ(RunExec(due, QStringLiteral("ExecCondition")).ExitCode, 0);
    // The same start is not run twice.
    EXPECT_EQ(RunExec(due, QStringLiteral("ExecCondition")).ExitCode, 1);

    // Every second day from yesterday: today is not one of them.
    daily.DaysInterval = 2;
    const QString odd = Register(QStringLiteral("Backup-odd"), paBackup, task, daily);
    EXPECT_EQ(RunExec(odd, QStringLiteral("ExecCondition")).ExitCode, 1);
    // A start the user asked for goes through, once.
    TTaskRunState s = ctx->Store->ReadState(QStringLiteral("Backup-odd"));
    s.RunRequested = true;  // what the real runner records before it starts the service
    ASSERT_EQ(ctx->Store->WriteState(QStringLiteral("Backup-odd"), s), 0u);
    EXPECT_EQ(RunExec(odd, QStringLiteral("ExecCondition")).ExitCode, 0);
    EXPECT_EQ(RunExec(odd, QStringLiteral("ExecCondition")).ExitCode, 1);

    const ProgramRun unknown = RunProgram({QStringLiteral("/taskgate:Backup-gone")});
    EXPECT_EQ(unknown.ExitCode, 2);
    EXPECT_TRUE(unknown.Output.contains(QStringLiteral("Backup-gone"))) << unknown.Output.toStdString();
    // Without a name the gate still answers, and never starts anything else.
    EXPECT_EQ(RunProgram({QStringLiteral("/taskgate:")}).ExitCode, 2);
}
