#pragma once
// A logind of our own on a private bus, for the program started by a test:
// the program reaches it through DBUS_SYSTEM_BUS_ADDRESS and it records the
// end actions asked of it, so that no test ever asks the real one.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <memory>

namespace corvasta::testing {

// What the fake was asked, shared with the test's thread.
struct FakeLogindRecord {
    QStringList Calls() const
    {
        QMutexLocker lock(&mutex);
        return calls;
    }
    void Add(const QString& call)
    {
        QMutexLocker lock(&mutex);
        calls << call;
    }
    std::atomic<bool> refuse{false};

private:
    mutable QMutex mutex;
    QStringList calls;
};

// Lives on the service thread: the bus delivers its calls there, while the
// test's thread waits for the program.
class FakeLogindObject : public QDBusVirtualObject {
public:
    explicit FakeLogindObject(FakeLogindRecord& record) : record_(record) {}
    QString introspect(const QString&) const override { return QString(); }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        static const QStringList actions = {QStringLiteral("PowerOff"), QStringLiteral("Reboot"),
                                            QStringLiteral("Suspend"), QStringLiteral("Hibernate")};
        const QString member = message.member();
        QDBusMessage reply;
        if (actions.contains(member)) {
            // "interactive" must be false: nobody may be there to answer.
            record_.Add(member + QLatin1Char(' ') + message.arguments().value(0).toString());
            reply = record_.refuse ? message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                                                      QStringLiteral("Access denied"))
                           : message.createReply();
        } else {
            reply = message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.NotSupported"), member);
        }
        connection.send(reply);
        return true;
    }

private:
    FakeLogindRecord& record_;
};

// A private bus with the fake logind on it, for as long as the object lives.
class FakeLogind {
public:
    FakeLogind()
    {
        if (!dir_.isValid()) return;
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                       QStringLiteral("--address=unix:path=") + dir_.filePath(QStringLiteral("bus"))});
        if (!daemon_.waitForStarted(5000) || !daemon_.waitForReadyRead(5000)) return;
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        thread_ = std::make_unique<ServiceThread>(address_, record_);
        thread_->start();
        thread_->ready.acquire();
        if (!thread_->registered) address_.clear();
    }
    ~FakeLogind()
    {
        if (thread_) {
            thread_->quit();
            thread_->wait();
        }
        daemon_.kill();
        daemon_.waitForFinished();
    }

    // Empty when no private bus could be started.
    QString Address() const { return address_; }
    QStringList Calls() const { return record_.Calls(); }
    void Refuse(bool refuse) { record_.refuse = refuse; }

    // The environment with the system bus pointed at this one.
    QProcessEnvironment Point(QProcessEnvironment env) const
    {
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), address_);
        return env;
    }

private:
    class ServiceThread : public QThread {
    public:
        ServiceThread(QString address, FakeLogindRecord& record) : address_(std::move(address)), record_(record) {}
        QSemaphore ready;
        bool registered = false;

    protected:
        void run() override
        {
            const QString name = QStringLiteral("fake-logind");
            {
                FakeLogindObject object(record_);
                QDBusConnection bus = QDBusConnection::connectToBus(address_, name);
                registered = bus.registerService(QStringLiteral("org.freedesktop.login1")) &&
                             bus.registerVirtualObject(QStringLiteral("/org/freedesktop/login1"), &object,
                                                       QDBusConnection::SubPath);
                ready.release();
                exec();
                bus.unregisterObject(QStringLiteral("/org/freedesktop/login1"));
            }
            QDBusConnection::disconnectFromBus(name);
        }

    private:
        QString address_;
        FakeLogindRecord& record_;
    };

    QTemporaryDir dir_;
    QProcess daemon_;
    QString address_;
    FakeLogindRecord record_;
    std::unique_ptr<ServiceThread> thread_;
};

}  // namespace corvasta::testing
