#include "scheduler/systemd_runner.h"

#include "foundation/date_format.h"
#include "foundation/safe_format.h"
#include "foundation/system_errors.h"
#include "platform/sys_errors.h"
#include "platform/translation.h"
#include "scheduler/systemd_units.h"
#include "scheduler/task_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <unistd.h>

namespace corvasta {

namespace {

constexpr uint32_t LogonFailure = 0x8007052E;  // 1326: the wizard offers to retry

const QString SystemctlProgram = QStringLiteral("systemctl");

// Empty, or why the unit file could not be written, naming it.
QString SaveUnit(const QString& path, const QString& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile f(path);
    if (f.open(QIODevice::WriteOnly) && f.write(text.toUtf8()) >= 0 && f.commit()) return QString();
    return SafeFormat(Tr("Error writing to \"%s\""), path) + QStringLiteral(": ") + f.errorString();
}

// The capability a timer needs to wake the computer (linux/capability.h).
constexpr int CapWakeAlarm = 35;

// Whether the process holds capability cap in its effective set, read from
// its status in /proc; false when that cannot be read.
bool ProcessHoldsCapability(qint64 pid, int cap)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return false;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (!line.startsWith("CapEff:")) continue;
        bool ok = false;
        const quint64 mask = line.mid(7).trimmed().toULongLong(&ok, 16);
        return ok && (mask >> cap) & 1;
    }
    return false;
}

}  // namespace

// A user manager without CAP_WAKE_ALARM does not merely ignore WakeSystem=:
// it cannot start such a timer at all, so the task would never run. Whether
// it holds the right is read from the manager's process, which the system
// manager names as the main process of the user's user@.service.
uint32_t TSystemdRunner::CheckWakeSystem()
{
    const QString unit = QStringLiteral("user@%1.service").arg(getuid());
    const TCommandResult r =
        c_.Commands->Run(SystemctlProgram, {QStringLiteral("show"), QStringLiteral("--property=MainPID"), unit});
    qint64 pid = 0;
    if (r.Started && r.ExitCode == 0)
        for (const QString& line : r.Output.split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("MainPID="))) pid = line.mid(8).trimmed().toLongLong();
    if (pid <= 0)
        return Fail(HResultFromWin32(ERROR_PRIVILEGE_NOT_HELD),
                    SafeFormat(Tr("The task is to wake the computer, but the user's service manager (%s) cannot be "
                                  "found to tell whether it may do so."),
                               unit));
    if (!ProcessHoldsCapability(pid, CapWakeAlarm))
        return Fail(HResultFromWin32(ERROR_PRIVILEGE_NOT_HELD),
                    Tr("The task is to wake the computer, but the user's service manager lacks the right to do so "
                       "(CAP_WAKE_ALARM): its timer would not start at all."));
    return 0;
}

QString TSystemdRunner::DefaultUnitFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/systemd/user");
}

QString TSystemdRunner::UnitPath(const QString& name, const char* suffix) const
{
    return c_.UnitFolder + QLatin1Char('/') + TaskUnitBaseName(name) + QLatin1String(suffix);
}

uint32_t TSystemdRunner::Fail(uint32_t code, const QString& message)
{
    message_ = message;
    return code;
}

bool TSystemdRunner::Systemctl(const QStringList& args, TCommandResult* result)
{
    const TCommandResult r = c_.Commands->Run(SystemctlProgram, QStringList{QStringLiteral("--user")} + args);
    if (result) *result = r;
    if (r.Started && r.ExitCode == 0) return true;
    message_ = r.Output.trimmed();
    if (message_.isEmpty()) message_ = QStringLiteral("systemctl --user ") + args.join(QLatin1Char(' '));
    return false;
}

uint32_t TSystemdRunner::Available()
{
    if (!Systemctl({QStringLiteral("show"), QStringLiteral("--property=Version")}))
        return Fail(SCHED_E_SERVICE_NOT_RUNNING, Tr("No service manager of the user is running."));
    return 0;
}

uint32_t TSystemdRunner::Apply(const QString& name, const TTaskDefinitionData& task)
{
    // Running while logged off is the service manager's lingering; no
    // password is involved, so none is kept.
    if (task.LogonType == ltPassword || task.LogonType == ltTokenPassword) {
        const TCommandResult r = c_.Commands->Run(QStringLiteral("loginctl"), {QStringLiteral("enable-linger")});
        if (!r.Started || r.ExitCode != 0) return Fail(LogonFailure, r.Output.trimmed());
    }
    const TUnitFiles units = MakeTaskUnits(name, task, c_.GateProgram);
    if (!units.Timer.isEmpty() && task.Settings.WakeToRun)
        if (const uint32_t e = CheckWakeSystem()) return e;
    const QString base = TaskUnitBaseName(name);
    if (const QString error = SaveUnit(UnitPath(name, ".service"), units.Service); !error.isEmpty())
        return Fail(HResultFromWin32(ERROR_ACCESS_DENIED), error);
    const bool timer = !units.Timer.isEmpty();
    if (const QString error = timer ? SaveUnit(UnitPath(name, ".timer"), units.Timer) : QString(); !error.isEmpty())
        return Fail(HResultFromWin32(ERROR_ACCESS_DENIED), error);
    if (!Systemctl({QStringLiteral("daemon-reload")})) return SCHED_E_SERVICE_NOT_RUNNING;
    if (timer && task.Settings.Enabled) {
        if (!Systemctl({QStringLiteral("enable"), QStringLiteral("--now"), base + QStringLiteral(".timer")}))
            return SCHED_E_SERVICE_NOT_RUNNING;
    } else {
        // Nothing to fire (disabled, or only triggers without a time): a
        // timer left from before must not fire any more.
        if (QFile::exists(UnitPath(name, ".timer")))
            Systemctl({QStringLiteral("disable"), QStringLiteral("--now"), base + QStringLiteral(".timer")});
        if (!timer && QFile::exists(UnitPath(name, ".timer"))) {
            QFile::remove(UnitPath(name, ".timer"));
            Systemctl({QStringLiteral("daemon-reload")});
        }
    }
    message_.clear();
    return 0;
}

uint32_t TSystemdRunner::Remove(const QString& name)
{
    const QString base = TaskUnitBaseName(name);
    // Either may be gone already; what counts is that nothing is left.
    if (QFile::exists(UnitPath(name, ".timer")))
        Systemctl({QStringLiteral("disable"), QStringLiteral("--now"), base + QStringLiteral(".timer")});
    Systemctl({QStringLiteral("stop"), base + QStringLiteral(".service")});
    // The time limit of the last run, which would outlive the task.
    Systemctl({QStringLiteral("stop"), TaskStopUnitName(name) + QStringLiteral(".timer")});
    QFile::remove(UnitPath(name, ".timer"));
    QFile::remove(UnitPath(name, ".service"));
    Systemctl({QStringLiteral("daemon-reload")});
    message_.clear();
    return 0;
}

uint32_t TSystemdRunner::Run(const QString& name)
{
    // The gate lets a start asked for by the user through once.
    TTaskRunState s = c_.Store->ReadState(name);
    s.RunRequested = true;
    if (const SysError e = c_.Store->WriteState(name, s)) return Fail(HResultFromWin32(e), SystemErrorMessage(e));
    if (!Systemctl({QStringLiteral("start"), QStringLiteral("--no-block"), TaskUnitBaseName(name) + QStringLiteral(".service")})) {
        // Left standing, the request would let a later firing of the timer
        // through that is not due.
        s.RunRequested = false;
        c_.Store->WriteState(name, s);
        return SCHED_E_SERVICE_NOT_RUNNING;
    }
    return 0;
}

uint32_t TSystemdRunner::Stop(const QString& name)
{
    if (!Systemctl({QStringLiteral("stop"), TaskUnitBaseName(name) + QStringLiteral(".service")}))
        return SCHED_E_SERVICE_NOT_RUNNING;
    return 0;
}

TRunnerState TSystemdRunner::State(const QString& name)
{
    TRunnerState s;
    TCommandResult r;
    if (!Systemctl({QStringLiteral("show"), QStringLiteral("--timestamp=unix"), QStringLiteral("--property=ActiveState"),
                    QStringLiteral("--property=ExecMainStartTimestamp"), QStringLiteral("--property=ExecMainStatus"),
                    TaskUnitBaseName(name) + QStringLiteral(".service")},
                   &r))
        return s;
    s.Known = true;
    for (const QString& line : r.Output.split(QLatin1Char('\n'))) {
        const QString key = line.section(QLatin1Char('='), 0, 0).trimmed();
        const QString value = line.section(QLatin1Char('='), 1).trimmed();
        if (key == QLatin1String("ActiveState")) {
            s.Running = value == QLatin1String("activating") || value == QLatin1String("active") ||
                        value == QLatin1String("deactivating");
        } else if (key == QLatin1String("ExecMainStartTimestamp") && value.startsWith(QLatin1Char('@'))) {
            const qint64 secs = value.mid(1).toLongLong();
            if (secs > 0) s.LastRunTime = DateTimeFromQDateTime(QDateTime::fromSecsSinceEpoch(secs).toLocalTime());
        } else if (key == QLatin1String("ExecMainStatus")) {
            s.LastResult = value.toInt();
        }
    }
    s.HasResult = s.LastRunTime > 0;
    return s;
}

std::shared_ptr<TTaskServiceContext> DefaultTaskServiceContext()
{
    auto ctx = std::make_shared<TTaskServiceContext>();
    ctx->Store = std::make_shared<TTaskStore>(TTaskStore::DefaultFolder());
    TSystemdRunnerConfig c;
    c.UnitFolder = TSystemdRunner::DefaultUnitFolder();
    c.GateProgram = QCoreApplication::applicationFilePath();
    c.Store = ctx->Store;
    c.Commands = std::make_shared<TProcessCommandRunner>();
    ctx->Runner = std::make_shared<TSystemdRunner>(c);
    ctx->Clock = [] { return Now(); };
    return ctx;
}

}  // namespace corvasta
