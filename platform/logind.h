#pragma once
// Stand-in for the Windows session, power and shutdown-block services:
// systemd-logind on the system bus. Without a bus, or without logind on it,
// every query reports "not available" (an empty optional, false, -1) and
// nothing waits for long.
#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <sys/types.h>

namespace corvasta {

struct LogindSession {
    QString id;
    uint32_t uid = 0;
    QString user;
    QString seat;
    QString path;          // the session's object path
    QString sessionClass;  // "user", "greeter", "lock-screen", "background", "manager" ...
    QString type;          // "x11", "wayland", "tty", "unspecified" ...
    QString state;         // "active", "online", "closing"
    bool remote = false;
    bool active = false;
    uint64_t timestampUsec = 0;  // logon time, microseconds since 1970 (UTC)
};

// An inhibitor lock: held while the object lives.
class InhibitorLock {
public:
    explicit InhibitorLock(int fd) : fd_(fd) {}
    ~InhibitorLock();
    InhibitorLock(const InhibitorLock&) = delete;
    InhibitorLock& operator=(const InhibitorLock&) = delete;

private:
    int fd_;
};

// The system bus at the address the environment names now (the system's
// own bus when it names none).
QDBusConnection SystemBusConnection();

class Logind {
public:
    // logind on the system bus.
    Logind();
    // logind on the given connection (tests hand in another bus).
    explicit Logind(QDBusConnection bus);

    bool Available() const;

    // Every session logind knows, with its properties.
    std::optional<std::vector<LogindSession>> ListSessions() const;

    // The session a process belongs to; nothing when it belongs to none.
    std::optional<LogindSession> SessionOfProcess(pid_t pid) const;

    // The user's graphical (or else first) session.
    std::optional<LogindSession> DisplaySessionOfUser(uint32_t uid) const;

    // Takes an inhibitor lock (what: "shutdown", "sleep", "shutdown:sleep";
    // mode: "block" or "delay"); nothing when logind refuses or is missing.
    std::unique_ptr<InhibitorLock> Inhibit(const QString& what, const QString& who, const QString& why,
                                           const QString& mode) const;

    // Calls sleep(true) before the system sleeps and sleep(false) after it
    // wakes, shutdown(true) before a shutdown and shutdown(false) when it was
    // called off; on the calling thread's event loop while the returned
    // object lives. Null without a bus.
    std::unique_ptr<QObject> WatchPowerSignals(std::function<void(bool)> sleep,
                                               std::function<void(bool)> shutdown) const;

    bool Suspend() const;
    bool Hibernate() const;
    // Suspends with the memory also written to disk, so that the session
    // survives a loss of power.
    bool HybridSleep() const;
    // Whether this user may ask for a hybrid sleep without being asked to
    // authenticate (logind's answer is "yes").
    bool CanHybridSleep() const;

    // The end actions of a run. Never interactive: an unattended run cannot
    // answer an authentication prompt, so logind refuses when it would need one.
    bool PowerOff() const;
    bool Reboot() const;
    // Ends a logon session (the log-off of the session given by its id).
    bool TerminateSession(const QString& id) const;
    // Locks the screens of a logon session.
    bool LockSession(const QString& id) const;

    // Why the last of the requests above failed (logind's error text).
    QString LastError() const { return lastError_; }

private:
    std::optional<LogindSession> SessionAt(const QString& path) const;
    bool Request(const QString& method, const QVariantList& arguments) const;

    QDBusConnection bus_;
    mutable QString lastError_;
};

// The logind session ids that processes other than excludePid belong to,
// read from the control groups in /proc ("session-<id>.scope").
std::set<QString> SessionsWithProcesses(pid_t excludePid);

// Sessions in which a user works: class "user", not closing, and running a
// program (by the session ids in withProcesses).
int CountWorkingSessions(const std::vector<LogindSession>& sessions, const std::set<QString>& withProcesses);

}  // namespace corvasta
