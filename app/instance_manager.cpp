// The first instance's local socket and a second start's message to it:
// the part of the single-instance manager that needs the network library,
// which holds it (a start that asks neither never maps that library).
#include "app/instance_manager.h"

#include "platform/file_locks.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSemaphore>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvasta {

namespace {

constexpr quint32 Magic = 0x43525653;  // "CRVS"
constexpr QDataStream::Version StreamVersion = QDataStream::Qt_6_0;
// A file name is far shorter; anything longer is not a message of ours.
constexpr qint64 MaxMessageBytes = 1 << 20;

// One message from a second start, once it has come in whole; nothing while
// it is incomplete. Bad marks a peer that sends something else.
std::optional<THandOver> ReadMessage(QLocalSocket& socket, bool& bad)
{
    QDataStream in(&socket);
    in.setVersion(StreamVersion);
    in.startTransaction();
    quint32 magic = 0;
    quint32 kind = 0;
    THandOver message;
    in >> magic >> kind >> message.WParam >> message.FileName;
    const bool corrupt = in.status() == QDataStream::ReadCorruptData;
    if (!in.commitTransaction()) {
        bad = corrupt || socket.bytesAvailable() > MaxMessageBytes;
        return std::nullopt;
    }
    bad = magic != Magic || (kind != THandOver::hoCopyData && kind != THandOver::hoShowMainWindow);
    if (bad) return std::nullopt;
    message.Kind = static_cast<THandOver::TKind>(kind);
    return message;
}

// The socket's thread: it answers every message at once and passes it on.
class TListener : public QThread {
public:
    TListener(QString name, std::function<void(const THandOver&)> received)
        : name_(std::move(name)), received_(std::move(received))
    {
    }
    QSemaphore ready;
    QString error;

protected:
    void run() override
    {
        QLocalServer server;
        server.setSocketOptions(QLocalServer::UserAccessOption);
        // Only the holder of the lock gets here: a socket left by an
        // instance that was killed is taken over.
        QLocalServer::removeServer(name_);
        if (!server.listen(name_)) {
            error = server.errorString();
            ready.release();
            return;
        }
        QObject::connect(&server, &QLocalServer::newConnection, &server, [this, &server] {
            while (QLocalSocket* socket = server.nextPendingConnection()) {
                QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] { Read(*socket); });
            }
        });
        ready.release();
        exec();
    }

private:
    void Read(QLocalSocket& socket)
    {
        for (;;) {
            bool bad = false;
            const std::optional<THandOver> message = ReadMessage(socket, bad);
            if (bad) {
                socket.abort();
                return;
            }
            if (!message) return;
            // The receipt: the sender ends only when its task file is in good
            // hands, queued for the instance's thread before whatever the
            // sender's end sets off (a window closed next is handled after it).
            received_(*message);
            socket.write(QByteArray(1, '\1'));
            socket.flush();
        }
    }

    QString name_;
    std::function<void(const THandOver&)> received_;
};

class TLocalInstanceServer : public TInstanceServer {
public:
    TLocalInstanceServer() = default;
    ~TLocalInstanceServer() override
    {
        if (listener_) {
            listener_->quit();
            listener_->wait();
        }
        if (lockFd_ >= 0) close(lockFd_);
    }

    bool Start(QString& Error) override;
    void SetReceiver(std::function<void(const THandOver&)> receiver) override;
    void PutBack(const THandOver& message) override { pending_.push_back(message); }

private:
    void Deliver(const THandOver& message);

    int lockFd_ = -1;
    std::unique_ptr<QObject> context_;  // on the starting thread
    std::unique_ptr<TListener> listener_;
    std::function<void(const THandOver&)> receiver_;
    std::vector<THandOver> pending_;
};

bool TLocalInstanceServer::Start(QString& Error)
{
    Error.clear();
    const QString lockName = InstanceLockFileName();
    const QString serverName = InstanceServerName();
    if (lockName.isEmpty() || serverName.isEmpty()) {
        Error = QStringLiteral("no private runtime folder");
        return false;
    }
    // Not inherited by the programs runs start: they must not keep the lock.
    lockFd_ = open(QFile::encodeName(lockName).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd_ < 0) {
        Error = lockName + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    if (PosixTryWriteLock(lockFd_) != ERROR_SUCCESS) {
        close(lockFd_);
        lockFd_ = -1;
        return false;
    }
    context_ = std::make_unique<QObject>();
    QObject* context = context_.get();
    listener_ = std::make_unique<TListener>(serverName, [this, context](const THandOver& message) {
        QMetaObject::invokeMethod(context, [this, message] { Deliver(message); }, Qt::QueuedConnection);
    });
    listener_->start();
    listener_->ready.acquire();
    if (!listener_->error.isEmpty()) {
        Error = serverName + QStringLiteral(": ") + listener_->error;
        listener_->wait();
        listener_.reset();
        // Unreachable, this start must not keep later ones waiting for it.
        close(lockFd_);
        lockFd_ = -1;
        return false;
    }
    return true;
}

void TLocalInstanceServer::SetReceiver(std::function<void(const THandOver&)> receiver)
{
    receiver_ = std::move(receiver);
    std::vector<THandOver> pending;
    pending.swap(pending_);
    for (const THandOver& message : pending) Deliver(message);
}

void TLocalInstanceServer::Deliver(const THandOver& message)
{
    if (receiver_) receiver_(message);
    else pending_.push_back(message);
}

}  // namespace

std::unique_ptr<TInstanceServer> CreateInstanceServer(QString& Error)
{
    Error.clear();
    return std::make_unique<TLocalInstanceServer>();
}

bool SendToRunningInstance(const THandOver& Message, int TimeoutMs)
{
    const QString name = InstanceServerName();
    if (name.isEmpty()) return false;
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setVersion(StreamVersion);
    out << Magic << static_cast<quint32>(Message.Kind) << Message.WParam << Message.FileName;

    const QDeadlineTimer deadline(TimeoutMs);
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(name);
        if (socket.waitForConnected(static_cast<int>(qMax<qint64>(deadline.remainingTime(), 1)))) break;
        if (deadline.hasExpired()) return false;
        QThread::msleep(50);
    }
    socket.write(data);
    if (!socket.waitForBytesWritten(static_cast<int>(qMax<qint64>(deadline.remainingTime(), 1)))) return false;
    while (socket.bytesAvailable() < 1) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(static_cast<int>(qMax<qint64>(deadline.remainingTime(), 1))))
            return false;
    }
    return socket.read(1) == QByteArray(1, '\1');
}

}  // namespace corvasta
