#include "scheduler/task_gate.h"

#include "foundation/date_format.h"
#include "foundation/safe_format.h"
#include "platform/translation.h"
#include "scheduler/schedule_evaluator.h"

#include <QFile>

#include <algorithm>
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

bool LogonDue(const TTaskDefinitionData& task, TDateTime lastRun, TDateTime managerStart)
{
    if (managerStart <= 0) return false;
    for (const TTriggerData& t : task.Triggers)
        if (t.Enabled && t.Type == ttLogon && lastRun < managerStart) return true;
    return false;
}

}  // namespace

TGateResult CheckTaskGate(const TTaskStore& store, const QString& name, TDateTime now, TDateTime managerStart,
                          QString& message)
{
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
    state.RunRequested = false;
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

int RunTaskGate(const QString& name)
{
    QString message;
    const TTaskStore store(TTaskStore::DefaultFolder());
    const TGateResult r = CheckTaskGate(store, name, Now(), ManagerStartTime(), message);
    if (!message.isEmpty()) std::fprintf(stderr, "%s\n", message.toUtf8().constData());
    return r;
}

}  // namespace corvasta
