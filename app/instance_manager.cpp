#include "app/instance_manager.h"

#include "platform/file_locks.h"
#include "platform/user_account.h"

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

QString LockFileName()
{
    const QString folder = InstanceFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/instance.lock");
}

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

}  // namespace

namespace {

// A folder of this user's that nobody else can enter, made when missing:
// the socket in it takes task files to run. Empty when the name is taken
// by something else.
QString PrivateFolder(const QString& folder, bool create)
{
    const QByteArray path = QFile::encodeName(folder);
    if (create && mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return QString();
    struct stat st{};
    if (lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return QString();
    if ((st.st_mode & 07777) != 0700 && (!create || chmod(path.constData(), 0700) != 0)) return QString();
    return folder;
}

}  // namespace

QString InstanceFolder()
{
    // The session's runtime folder when it is what it should be (it may be
    // unset, from cron or su); else the temporary folder holds one of the
    // user's own.
    const QString runtime = PrivateFolder(qEnvironmentVariable("XDG_RUNTIME_DIR"), false);
    if (!runtime.isEmpty()) return PrivateFolder(runtime + QStringLiteral("/corvasta"), true);
    return PrivateFolder(QDir::tempPath() + QStringLiteral("/corvasta-") + QString::number(geteuid()), true);
}

QString InstanceServerName()
{
    const QString folder = InstanceFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/Corvasta-") + QString::number(CurrentUserId());
}

// The socket's thread: it answers every message at once and passes it on.
class TInstanceServer::TListener : public QThread {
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
            // The receipt: the sender ends only when its task file is in good hands.
            socket.write(QByteArray(1, '\1'));
            socket.flush();
            received_(*message);
        }
    }

    QString name_;
    std::function<void(const THandOver&)> received_;
};

TInstanceServer::TInstanceServer() = default;

TInstanceServer::~TInstanceServer()
{
    if (listener_) {
        listener_->quit();
        listener_->wait();
    }
    if (lockFd_ >= 0) close(lockFd_);
}

bool TInstanceServer::Start(QString& Error)
{
    Error.clear();
    const QString lockName = LockFileName();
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

void TInstanceServer::SetReceiver(std::function<void(const THandOver&)> receiver)
{
    receiver_ = std::move(receiver);
    std::vector<THandOver> pending;
    pending.swap(pending_);
    for (const THandOver& message : pending) Deliver(message);
}

void TInstanceServer::Deliver(const THandOver& message)
{
    if (receiver_) receiver_(message);
    else pending_.push_back(message);
}

bool InstanceRunning()
{
    const QString lockName = LockFileName();
    return !lockName.isEmpty() && PosixWriteLockHeld(lockName);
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
