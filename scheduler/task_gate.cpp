#include "scheduler/task_gate.h"

#include "foundation/date_format.h"
#include "foundation/safe_format.h"
#include "foundation/system_errors.h"
#include "foundation/time_limit_stop.h"
#include "platform/translation.h"
#include "scheduler/schedule_evaluator.h"
#include "scheduler/scheduled_task_page.h"
#include "scheduler/scheduled_tasks.h"
#include "scheduler/systemd_units.h"
#include "scheduler/task_definition.h"
#include "task/task_file.h"

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>

#include <algorithm>
#include <cstdint>
#include <cmath>

#include <cstdio>
#include <unistd.h>

namespace corvasta {

namespace {

// A timer fires within its accuracy after the start; the gate may run a
// little before the evaluator's time too when clocks are adjusted.
constexpr uint32_t SlackSeconds = 120;

// The start of the process that started us through the service manager
// ($MANAGERPID), from its start in clock ticks after boot.
TDateTime ManagerStartTime()
{
    const QByteArray pid = qgetenv("MANAGERPID");
    if (pid.isEmpty()) return 0;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(pid)));
    QFile procStat(QStringLiteral("/proc/stat"));
    if (!stat.open(QIODevice::ReadOnly) || !procStat.open(QIODevice::ReadOnly)) return 0;
    const QByteArray line = stat.readAll();
    // Fields after the command name, which is in parentheses and may hold blanks.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 20) return 0;
    const double ticks = fields[19].toDouble();
    qint64 boot = 0;
    for (const QByteArray& l : procStat.readAll().split('\n'))
        if (l.startsWith("btime ")) boot = l.mid(6).trimmed().toLongLong();
    if (boot == 0) return 0;
    const qint64 started = boot + static_cast<qint64>(ticks / static_cast<double>(sysconf(_SC_CLK_TCK)));
    return DateTimeFromQDateTime(QDateTime::fromSecsSinceEpoch(started).toLocalTime());
}

int64_t Seconds(TDateTime v)
{
    return std::llround(v * 86400.0);
}

bool LogonDue(const TTaskDefinitionData& task, TDateTime lastRun, TDateTime managerStart)
{
    if (managerStart <= 0) return false;
    for (const TTriggerData& t : task.Triggers)
        if (t.Enabled && t.Type == ttLogon && lastRun < managerStart) return true;
    return false;
}

}  // namespace

uint32_t RunTimeLimit(const TTaskDefinitionData& task, TDateTime start, TDateTime managerStart, TDateTime now)
{
    bool any = false;
    int64_t longest = 0;
    for (const TTriggerData& t : task.Triggers) {
        if (!t.Enabled) continue;
        // When the series of repetitions this run belongs to began.
        TDateTime activation = 0;
        if (start > 0) {
            if (Seconds(PreviousTriggerRun(t, start)) != Seconds(start)) continue;
            TTriggerData once = t;
            once.Interval = 0;
            activation = PreviousTriggerRun(once, start);
        } else {
            if (t.Type != ttLogon || managerStart <= 0) continue;
            activation = managerStart + t.Delay / 86400.0;
        }
        any = true;
        int64_t bound = t.ExecutionTimeLimit;
        if (t.StopAtDurationEnd && t.Interval > 0 && t.Duration > 0 && activation > 0) {
            // A run that starts after its repetition ended (a missed start
            // run late) is stopped at once.
            const int64_t left = std::max<int64_t>(1, Seconds(activation) + t.Duration - Seconds(now));
            bound = bound > 0 ? std::min(bound, left) : left;
        }
        if (bound == 0) return 0;
        longest = std::max(longest, bound);
    }
    return any ? static_cast<uint32_t>(std::min<int64_t>(longest, UINT32_MAX)) : 0;
}

bool PrepareRunStop(TCommandRunner& commands, const QString& name, uint32_t runLimit, QString& message)
{
    // Not there when the last run had no limit or its timer fired.
    commands.Run(QStringLiteral("systemctl"),
                 {QStringLiteral("--user"), QStringLiteral("stop"), TaskStopUnitName(name) + QStringLiteral(".timer")});
    // The mark of the last run's limit is not this run's.
    const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString mark = runtimeDir.isEmpty() ? QString() : TimeLimitMarkPath(runtimeDir, TaskStopUnitName(name));
    if (!mark.isEmpty()) QFile::remove(mark);
    if (runLimit == 0) return true;
    const auto find = [](const char* program) {
        const QString found = QStandardPaths::findExecutable(QLatin1String(program));
        return found.isEmpty() ? QStringLiteral("/usr/bin/") + QLatin1String(program) : found;
    };
    const TCommandResult r = commands.Run(QStringLiteral("systemd-run"),
                                          StopTimerArguments(name, runLimit, {find("touch"), find("systemctl")}, mark));
    if (r.Started && r.ExitCode == 0) return true;
    message = SafeFormat(Tr("Scheduled task \"%s\" does not run: its time limit could not be set (systemd-run: %s)"),
                         name, r.Output.trimmed().isEmpty() ? QString::number(r.ExitCode) : r.Output.trimmed());
    return false;
}

TGateResult CheckTaskGate(const TTaskStore& store, const QString& name, TDateTime now, TDateTime managerStart,
                          QString& message, uint32_t* runLimit)
{
    if (runLimit) *runLimit = 0;
    TTaskDefinitionData task;
    QString error;
    if (!store.Exists(name) || !store.Read(name, task, error)) {
        message = SafeFormat(Tr("Scheduled task \"%s\" cannot be read: %s"), name,
                             error.isEmpty() ? Tr("not found") : error);
        return grNoTask;
    }
    TTaskRunState state = store.ReadState(name);
    const TDateTime start = DueStart(task, now, state.LastRunTime, SlackSeconds);
    const bool due = state.RunRequested ||
                     (task.Settings.Enabled && (start > 0 || LogonDue(task, state.LastRunTime, managerStart)));
    if (!due) return grNotDue;
    if (runLimit && !state.RunRequested) *runLimit = RunTimeLimit(task, start, managerStart, now);
    state.RunRequested = false;
    state.Refused.clear();
    // Stored in whole seconds, and never before the start let through, so
    // that a timer firing again for the same start finds it served.
    state.LastRunTime = std::max(std::ceil(now * 86400.0), std::ceil(start * 86400.0)) / 86400.0;
    if (store.WriteState(name, state) != 0) {
        // Without the record the next firing could run the same start
        // again; better to miss this one than to run it twice.
        message = SafeFormat(Tr("Scheduled task \"%s\": the run could not be recorded"), name);
        return grNoTask;
    }
    return grRun;
}

QStringList RecordRefusedStart(const TTaskStore& store, const QString& name, const QString& program, TDateTime now,
                               const QString& reason)
{
    QStringList failed;
    if (!store.Exists(name)) return failed;  // nowhere to record it
    TTaskRunState state = store.ReadState(name);
    state.LastRunTime = std::max(state.LastRunTime, now);
    state.LastResult = RefusedStartResult;
    state.Refused = reason.simplified();
    if (const SysError err = store.WriteState(name, state))
        failed << SafeFormat(Tr("Scheduled task \"%s\": the run could not be recorded"), name) + QStringLiteral(" (") +
                      SystemErrorMessage(err) + QLatin1Char(')');
    TTaskDefinitionData data;
    QString error;
    if (!store.Read(name, data, error)) return failed;
    TTaskDefinition task(data);
    const int action = task.IndexOfApp(program);
    if (action < 0) return failed;
    // An argument may name several tasks, separated by commas.
    QStringList entries;
    for (const QString& argument : ArgumentTaskFiles(data.Actions[action].Arguments))
        entries << argument.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& entry : entries) {
        // Only backup tasks keep a record of their runs.
        const QString file = ScheduledBackupTaskAt(entry, 0);
        if (file.isEmpty()) continue;
        const TTaskFileResult recorded = RecordTaskRun(file, now, RefusedStartResult, reason);
        if (!recorded.Ok) failed << recorded.Error;
    }
    return failed;
}

TGateResult GateTaskStart(const TTaskStore& store, const QString& name, TDateTime now, TDateTime managerStart,
                          TCommandRunner& commands, const QString& program, QString& message)
{
    uint32_t limit = 0;
    TGateResult r = CheckTaskGate(store, name, now, managerStart, message, &limit);
    if (r == grRun && !PrepareRunStop(commands, name, limit, message)) r = grNoTask;
    if (r == grNoTask && !message.isEmpty()) {
        const QStringList unrecorded = RecordRefusedStart(store, name, program, now, message);
        if (!unrecorded.isEmpty()) message += QLatin1Char('\n') + unrecorded.join(QLatin1Char('\n'));
    }
    return r;
}

int RunTaskGate(const QString& name)
{
    QString message;
    const TTaskStore store(TTaskStore::DefaultFolder());
    TProcessCommandRunner commands;
    const TGateResult r = GateTaskStart(store, name, Now(), ManagerStartTime(), commands,
                                        QCoreApplication::applicationFilePath(), message);
    if (!message.isEmpty()) std::fprintf(stderr, "%s\n", message.toUtf8().constData());
    return r;
}

}  // namespace corvasta
