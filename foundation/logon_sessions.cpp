// The shutdown-block reason, suspend and the logon sessions: the functions
// of the Windows-service layer that ask logind over the system bus. They
// stand apart from the rest of that layer because the program keeps them,
// with the bus library, in a library of their own that it loads when one
// of them is first called (app/bus_on_demand.cpp).
#include "foundation/logon_sessions.h"
#include "foundation/hybrid_sleep.h"

#include "platform/logind.h"
#include "platform/translation.h"
#include "platform/user_account.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>

#include <map>
#include <memory>
#include <mutex>

namespace corvasta {

// --- Shutdown-block reason and suspend ---------------------------------------

namespace {

// Guards blocks, which owns one lock per window key; erasing an entry destroys its lock object.
std::mutex blockLock;
std::map<quintptr, std::unique_ptr<InhibitorLock>> blocks;

}  // namespace

bool CreateShutdownBlockReason(quintptr Wnd, const QString& Reason)
{
    // Asked for before the mutex is taken, so a slow bus call does not hold up other threads. On
    // failure an earlier lock for the same Wnd stays in place.
    auto lock = Logind().Inhibit(QStringLiteral("shutdown"), QString::fromLatin1(EventSource), Reason,
                                 QStringLiteral("block"));
    if (!lock) return false;
    std::lock_guard guard(blockLock);
    // A second call for the same Wnd replaces the first lock. The new one is already held when the
    // old one is destroyed, so there is no gap between them.
    blocks[Wnd] = std::move(lock);
    return true;
}

bool DestroyShutdownBlockReason(quintptr Wnd)
{
    std::lock_guard guard(blockLock);
    return blocks.erase(Wnd) > 0;
}

namespace {

std::mutex inhibitorLock;
// Raised before use, so the first key is 1 and 0 stays free to mean failure.
quint64 lastInhibitorKey = 0;
std::map<quint64, std::unique_ptr<InhibitorLock>> inhibitors;

}  // namespace

quint64 InhibitSystem(const QString& What, const QString& Why, const QString& Mode)
{
    auto lock = Logind().Inhibit(What, QString::fromLatin1(EventSource), Why, Mode);
    if (!lock) return 0;
    std::lock_guard guard(inhibitorLock);
    inhibitors[++lastInhibitorKey] = std::move(lock);
    // Read while the mutex is still held; otherwise another thread could have raised it and the
    // caller would get the wrong key.
    return lastInhibitorKey;
}

void ReleaseInhibitor(quint64 Key)
{
    std::lock_guard guard(inhibitorLock);
    // Erasing a key that is not in the map does nothing, so the 0 of a failed InhibitSystem may be
    // passed here.
    inhibitors.erase(Key);
}

std::unique_ptr<QObject> WatchPowerSignals(std::function<void(bool)> Sleep, std::function<void(bool)> Shutdown)
{
    return Logind().WatchPowerSignals(std::move(Sleep), std::move(Shutdown));
}

// The two unnamed flags have no effect; only Hibernate decides which request is sent.
bool SuspendComputer(bool Hibernate, bool, bool)
{
    const Logind logind;
    return Hibernate ? logind.Hibernate() : logind.Suspend();
}

// --- Ending the session ------------------------------------------------------

namespace {

// A process started outside a logon session, such as by the user's service manager, belongs to
// none; the user's display session then stands in. The result is empty when there is neither.
std::optional<LogindSession> OwnSession(const Logind& logind)
{
    auto own = logind.SessionOfProcess(static_cast<pid_t>(QCoreApplication::applicationPid()));
    if (!own) own = logind.DisplaySessionOfUser(CurrentUserId());
    return own;
}

}  // namespace

// Error is written only when the reply is not Done, so a caller must not read it after success.
// NotAvailable means logind could not be asked at all, Refused that the request failed or that
// there was no session to apply it to.
TSessionReply RequestSessionAction(TSessionRequest Request, QString& Error)
{
    const Logind logind;
    if (!logind.Available()) {
        Error = Tr("logind cannot be reached");
        return TSessionReply::NotAvailable;
    }
    bool done = false;
    switch (Request) {
    case srPowerOff: done = logind.PowerOff(); break;
    case srReboot: done = logind.Reboot(); break;
    case srSuspend: done = logind.Suspend(); break;
    case srHibernate: done = logind.Hibernate(); break;
    case srLogOff:
    case srLockSession: {
        // Only these two requests act on a single session and need its id; the others concern the
        // whole machine.
        const auto own = OwnSession(logind);
        if (!own) {
            Error = Tr("this program runs in no logon session");
            return TSessionReply::Refused;
        }
        done = Request == srLogOff ? logind.TerminateSession(own->id) : logind.LockSession(own->id);
        break;
    }
    }
    if (!done) Error = logind.LastError();
    return done ? TSessionReply::Done : TSessionReply::Refused;
}

bool HybridSleepAvailable()
{
    const Logind logind;
    return logind.Available() && logind.CanHybridSleep();
}

// Replies by the same rules as RequestSessionAction, without first asking whether the machine can
// do it: a failed request comes back as Refused with logind's error text.
TSessionReply RequestHybridSleep(QString& Error)
{
    const Logind logind;
    if (!logind.Available()) {
        Error = Tr("logind cannot be reached");
        return TSessionReply::NotAvailable;
    }
    if (logind.HybridSleep()) return TSessionReply::Done;
    Error = logind.LastError();
    return TSessionReply::Refused;
}

// --- Logon sessions -----------------------------------------------------------

namespace {

TDateTime ToDateTime(const QDateTime& local)
{
    // Day 0 is 30 December 1899 and the time of day is the fraction: 1 January 1900, 18:00 gives 2
    // + 64800000 / 86400000 = 2.75.
    static const QDate base(1899, 12, 30);
    return static_cast<double>(base.daysTo(local.date())) + local.time().msecsSinceStartOfDay() / 86400000.0;
}

}  // namespace

TDateTime GetLogonTime()
{
    const Logind logind;
    auto session = logind.SessionOfProcess(static_cast<pid_t>(QCoreApplication::applicationPid()));
    if (!session) session = logind.DisplaySessionOfUser(CurrentUserId());
    if (session && session->timestampUsec > 0) {
        // The session's start is in microseconds since the epoch, Qt wants milliseconds. A missing
        // session or a zero stamp falls through to the current time.
        const auto msecs = static_cast<qint64>(session->timestampUsec / 1000);
        return ToDateTime(QDateTime::fromMSecsSinceEpoch(msecs).toLocalTime());
    }
    return ToDateTime(QDateTime::currentDateTime());
}

int GetActiveSessionCount()
{
    const auto sessions = Logind().ListSessions();
    // -1 keeps a failed query apart from a true count of 0.
    if (!sessions) return -1;
    return CountWorkingSessions(*sessions, SessionsWithProcesses(static_cast<pid_t>(QCoreApplication::applicationPid())));
}

bool OwnSessionClosing()
{
    // Unlike GetLogonTime, this does not fall back to the display session: a process outside any
    // session gets false.
    const auto session = Logind().SessionOfProcess(static_cast<pid_t>(QCoreApplication::applicationPid()));
    return session && session->state == QLatin1String("closing");
}

}  // namespace corvasta

const corvasta::TLogonSessionCalls* CorvastaLogonSessionCalls()
{
    using namespace corvasta;
    // Filled by position, so the entries must follow the member order of TLogonSessionCalls. Being
    // static, the table outlives the call and the returned pointer stays valid.
    static const TLogonSessionCalls calls{CreateShutdownBlockReason, DestroyShutdownBlockReason, SuspendComputer,
                                          InhibitSystem,           ReleaseInhibitor,           WatchPowerSignals,
                                          GetLogonTime,            GetActiveSessionCount,      RequestSessionAction,
                                          OwnSessionClosing};
    return &calls;
}
