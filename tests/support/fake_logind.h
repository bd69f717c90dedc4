#pragma once
// A logind of the tests' own on a private bus (a dbus-daemon the test
// starts): it hands out inhibitor locks as pipes, so a test sees when the
// program lets one go, and it sends the signals logind sends before sleep
// and shutdown. The program reaches it through DBUS_SYSTEM_BUS_ADDRESS, or a
// test connects to Address() itself.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>

#include <poll.h>
#include <unistd.h>

#include <vector>

namespace corvasta::testing {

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

class FakeLogind {
public:
    FakeLogind() = default;
    FakeLogind(const FakeLogind&) = delete;
    FakeLogind& operator=(const FakeLogind&) = delete;
    ~FakeLogind()
    {
        if (thread_) {
            thread_->quit();
            thread_->wait();
        }
        daemon_.terminate();
        daemon_.waitForFinished(5000);
        for (const FakeInhibitor& i : record_.inhibitors) close(i.ReadEnd);
    }

    // False when no bus can be run here (no dbus-daemon).
    bool Start()
    {
        if (!dir_.isValid()) return false;
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                       QStringLiteral("--address=unix:path=") + dir_.filePath(QStringLiteral("bus"))});
        if (!daemon_.waitForStarted(5000) || !daemon_.waitForReadyRead(5000)) return false;
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        thread_ = std::make_unique<ServiceThread>(address_, record_);
        thread_->start();
        thread_->ready.acquire();
        return thread_->registered;
    }

    QString Address() const { return address_; }

    std::vector<FakeInhibitor> Inhibitors() const
    {
        QMutexLocker guard(&record_.mutex);
        return record_.inhibitors;
    }

    // Sends PrepareForSleep or PrepareForShutdown (start: true before, false
    // after).
    void SendSignal(const QString& name, bool start)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                         QStringLiteral("org.freedesktop.login1.Manager"), name);
        signal << start;
        QDBusConnection::connectToBus(address_, ConnectionName).send(signal);
    }

private:
    static constexpr const char* ConnectionName = "fake-logind-service";

    // What the service saw, read by the test's thread.
    struct Record {
        mutable QMutex mutex;
        std::vector<FakeInhibitor> inhibitors;
    };

    // Made on the service's thread, which its bus calls arrive on.
    struct Service : QDBusVirtualObject {
        explicit Service(Record& record) : record_(record) {}
        QString introspect(const QString&) const override { return QString(); }
        bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
        {
            if (message.member() != QLatin1String("Inhibit")) {
                connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.NotSupported"),
                                                         message.member()));
                return true;
            }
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

    // The service answers on a thread of its own: the program's calls may
    // block the thread that sent them.
    class ServiceThread : public QThread {
    public:
        ServiceThread(QString address, Record& record) : address_(std::move(address)), record_(record) {}
        QSemaphore ready;
        bool registered = false;

    protected:
        void run() override
        {
            QDBusConnection bus = QDBusConnection::connectToBus(address_, QLatin1String(ConnectionName));
            Service service(record_);
            registered = bus.registerService(QStringLiteral("org.freedesktop.login1")) &&
                         bus.registerVirtualObject(QStringLiteral("/org/freedesktop/login1"), &service,
                                                   QDBusConnection::SubPath);
            ready.release();
            exec();
            bus.unregisterObject(QStringLiteral("/org/freedesktop/login1"));
            QDBusConnection::disconnectFromBus(QLatin1String(ConnectionName));
        }

    private:
        QString address_;
        Record& record_;
    };

    QTemporaryDir dir_;
    QProcess daemon_;
    QString address_;
    Record record_;
    std::unique_ptr<ServiceThread> thread_;
};

}  // namespace corvasta::testing
