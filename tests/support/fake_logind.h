#pragma once
// A logind of the tests' own on a private bus (a dbus-daemon the test
// starts), so that no test ever asks the real one. The program reaches it
// through DBUS_SYSTEM_BUS_ADDRESS, or a test connects to Address() itself.
#include "support/short_dir.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSemaphore>
#include <QThread>

#include <poll.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <vector>

namespace corvasta::testing {

// A dbus-daemon with its socket in a folder of its own, for as long as the
// object lives.
class PrivateBus {
public:
    PrivateBus() = default;
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;
    ~PrivateBus()
    {
        daemon_.terminate();
        daemon_.waitForFinished(5000);
    }

    // False, with Error(), when the bus did not start (no dbus-daemon here,
    // or the daemon's own reason).
    bool Start()
    {
        if (!dir_.IsValid()) {
            error_ = QStringLiteral("no folder for the bus's socket below /tmp");
            return false;
        }
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                       QStringLiteral("--address=unix:path=") + dir_.FilePath(QStringLiteral("bus"))});
        if (!daemon_.waitForStarted(5000)) {
            error_ = QStringLiteral("dbus-daemon: ") + daemon_.errorString();
            return false;
        }
        // The address, or the daemon's end with its reason.
        QElapsedTimer clock;
        clock.start();
        while (!daemon_.canReadLine() && daemon_.state() == QProcess::Running && clock.elapsed() < 10000)
            daemon_.waitForReadyRead(100);
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        if (address_.isEmpty()) {
            daemon_.waitForFinished(1000);
            error_ = QStringLiteral("dbus-daemon gave no address: ") + QString::fromLocal8Bit(daemon_.readAllStandardError());
            return false;
        }
        return true;
    }

    QString Address() const { return address_; }
    QString Error() const { return error_; }

private:
    ShortDir dir_;
    QProcess daemon_;
    QString address_;
    QString error_;
};

// Serves an object under logind's name and path on a thread of its own: the
// program's calls may block the thread that sent them. The object is made
// on that thread, which its bus calls arrive on.
class LogindServiceThread : public QThread {
public:
    static constexpr const char* ConnectionName = "fake-logind";
    using Factory = std::function<std::unique_ptr<QDBusVirtualObject>()>;

    LogindServiceThread(QString address, Factory make) : address_(std::move(address)), make_(std::move(make)) {}
    ~LogindServiceThread() override
    {
        quit();
        wait();
    }

    // False when the name or the object could not be registered.
    bool Begin()
    {
        start();
        ready_.acquire();
        return registered_;
    }

protected:
    void run() override
    {
        {
            std::unique_ptr<QDBusVirtualObject> object = make_();
            QDBusConnection bus = QDBusConnection::connectToBus(address_, QLatin1String(ConnectionName));
            registered_ = bus.registerService(QStringLiteral("org.freedesktop.login1")) &&
                          bus.registerVirtualObject(QStringLiteral("/org/freedesktop/login1"), object.get(),
                                                    QDBusConnection::SubPath);
            ready_.release();
            exec();
            bus.unregisterObject(QStringLiteral("/org/freedesktop/login1"));
        }
        QDBusConnection::disconnectFromBus(QLatin1String(ConnectionName));
    }

private:
    QString address_;
    Factory make_;
    QSemaphore ready_;
    bool registered_ = false;
};

struct FakeInhibitor {
    QStringList Arguments;  // what, who, why, mode
    int ReadEnd = -1;       // hangs up when the program releases the lock
    // Whether every lock handed out before this one had been released when
    // this one was asked for.
    bool EarlierReleased = true;
};

inline bool PipeHungUp(int readEnd, int waitMs = 0)
{
    pollfd p{readEnd, POLLIN, 0};
    return poll(&p, 1, waitMs) == 1 && (p.revents & POLLHUP);
}

// Hands out inhibitor locks as pipes, so a test sees when the program lets
// one go; records the end actions (and session locks) asked of it; sends
// the signals logind sends before sleep and shutdown, and waits for "delay"
// locks no longer than logind does; and puts every process in one session.
class FakeLogind {
public:
    FakeLogind() = default;
    FakeLogind(const FakeLogind&) = delete;
    FakeLogind& operator=(const FakeLogind&) = delete;
    ~FakeLogind()
    {
        thread_.reset();
        for (const FakeInhibitor& i : record_.inhibitors) close(i.ReadEnd);
    }

    // False, with Error(), when no bus can be run here.
    bool Start()
    {
        if (!bus_.Start()) return false;
        thread_ = std::make_unique<LogindServiceThread>(bus_.Address(),
                                                        [this] { return std::make_unique<Service>(record_); });
        return thread_->Begin();
    }

    QString Address() const { return bus_.Address(); }
    // Why Start failed.
    QString Error() const
    {
        return bus_.Error().isEmpty() ? QStringLiteral("logind's name could not be taken on the private bus") : bus_.Error();
    }

    std::vector<FakeInhibitor> Inhibitors() const
    {
        QMutexLocker guard(&record_.mutex);
        return record_.inhibitors;
    }

    // What CanHybridSleep answers ("na" until set, as where the system has
    // no swap to write the memory to).
    void SetCanHybridSleep(const QString& answer)
    {
        QMutexLocker guard(&record_.mutex);
        record_.canHybridSleep = answer;
    }
    // The state of the one session: "active", or "closing" after a logout.
    void SetSessionState(const QString& state)
    {
        QMutexLocker guard(&record_.mutex);
        record_.sessionState = state;
    }

    // Member and first argument of each end action asked for.
    QStringList Calls() const
    {
        QMutexLocker guard(&record_.mutex);
        return record_.calls;
    }

    // The environment with the system bus pointed at this one.
    QProcessEnvironment Point(QProcessEnvironment env) const
    {
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), Address());
        return env;
    }

    // Sends PrepareForSleep or PrepareForShutdown (start: true before, false
    // after).
    void SendSignal(const QString& name, bool start)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                         QStringLiteral("org.freedesktop.login1.Manager"), name);
        signal << start;
        QDBusConnection::connectToBus(Address(), QLatin1String(LogindServiceThread::ConnectionName)).send(signal);
    }

    // What logind waits for "delay" locks at most (InhibitDelayMaxSec, 5 s
    // unless the administrator changed it).
    static constexpr int InhibitDelayMaxMs = 5000;

    // A shutdown as logind carries it out: PrepareForShutdown(true), then a
    // wait until every "delay" lock on shutdown is let go, but never longer
    // than delayMaxMs; after that the system goes down whatever the locks
    // say. True when the locks were let go in time, false when the limit
    // cut them off.
    bool Shutdown(int delayMaxMs = InhibitDelayMaxMs)
    {
        SendSignal(QStringLiteral("PrepareForShutdown"), true);
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            bool held = false;
            for (const FakeInhibitor& lock : Inhibitors())
                if (lock.Arguments.value(0).split(QLatin1Char(':')).contains(QStringLiteral("shutdown")) &&
                    lock.Arguments.value(3) == QLatin1String("delay") && !PipeHungUp(lock.ReadEnd))
                    held = true;
            if (!held) return true;
            if (clock.elapsed() >= delayMaxMs) return false;
            QThread::msleep(20);
        }
    }

private:
    // What the service saw, read by the test's thread.
    struct Record {
        mutable QMutex mutex;
        std::vector<FakeInhibitor> inhibitors;
        QStringList calls;
        QString sessionState = QStringLiteral("active");
        QString canHybridSleep = QStringLiteral("na");
    };

    static constexpr const char* SessionPath = "/org/freedesktop/login1/session/c1";

    struct Service : QDBusVirtualObject {
        explicit Service(Record& record) : record_(record) {}
        QString introspect(const QString&) const override { return QString(); }
        bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
        {
            static const QStringList actions = {QStringLiteral("PowerOff"), QStringLiteral("Reboot"),
                                                QStringLiteral("Suspend"), QStringLiteral("Hibernate"),
                                                QStringLiteral("HybridSleep"),
                                                QStringLiteral("LockSession")};
            const QString member = message.member();
            if (member == QLatin1String("Inhibit")) return Inhibit(message, connection);
            // Every process is in the one session of the test's user.
            if (member == QLatin1String("GetSessionByPID")) {
                connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(SessionPath))));
                return true;
            }
            if (member == QLatin1String("CanHybridSleep")) {
                QString answer;
                {
                    QMutexLocker guard(&record_.mutex);
                    answer = record_.canHybridSleep;
                }
                connection.send(message.createReply(answer));
                return true;
            }
            if (member == QLatin1String("GetAll") && message.path() == QLatin1String(SessionPath)) {
                QString state;
                {
                    QMutexLocker guard(&record_.mutex);
                    state = record_.sessionState;
                }
                const QVariantMap properties{{QStringLiteral("Id"), QStringLiteral("c1")},
                                             {QStringLiteral("Class"), QStringLiteral("user")},
                                             {QStringLiteral("State"), state},
                                             {QStringLiteral("Active"), state == QLatin1String("active")}};
                connection.send(message.createReply(QVariant::fromValue(properties)));
                return true;
            }
            if (!actions.contains(member)) {
                connection.send(
                    message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.NotSupported"), member));
                return true;
            }
            {
                // "interactive" must be false: nobody may be there to answer.
                QMutexLocker guard(&record_.mutex);
                record_.calls << member + QLatin1Char(' ') + message.arguments().value(0).toString();
            }
            connection.send(message.createReply());
            return true;
        }

        bool Inhibit(const QDBusMessage& message, const QDBusConnection& connection)
        {
            int fds[2];
            if (pipe(fds) != 0) return false;
            {
                QMutexLocker guard(&record_.mutex);
                FakeInhibitor lock;
                for (const QVariant& a : message.arguments()) lock.Arguments << a.toString();
                lock.ReadEnd = fds[0];
                for (const FakeInhibitor& earlier : record_.inhibitors)
                    lock.EarlierReleased = lock.EarlierReleased && PipeHungUp(earlier.ReadEnd);
                record_.inhibitors.push_back(lock);
            }
            connection.send(message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(fds[1]))));
            close(fds[1]);
            return true;
        }

        Record& record_;
    };

    PrivateBus bus_;
    Record record_;
    std::unique_ptr<LogindServiceThread> thread_;
};

}  // namespace corvasta::testing
