#include "services/line_session.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QThread>

#include <cerrno>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvasta {

namespace {

// Waits are cut into slices so that a cancel from another thread is seen soon.
constexpr int SliceMs = 100;

QString FormatSerial(const QByteArray& serial)
{
    QString s = QString::fromLatin1(serial);
    s.remove(QLatin1Char(':'));
    return s.toUpper();
}

QSslKey LoadKey(const QString& path, const QByteArray& password)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QSslKey();
    const QByteArray pem = file.readAll();
    for (const QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec, QSsl::Dsa}) {
        QSslKey key(pem, algorithm, QSsl::Pem, QSsl::PrivateKey, password);
        if (!key.isNull()) return key;
    }
    return QSslKey();
}

void FillCertificate(TCertificateInfo& info, const QSslCertificate& cert, const QString& host)
{
    if (cert.isNull()) return;
    info.Version = cert.version().toInt();
    info.SerialNumber = FormatSerial(cert.serialNumber());
    info.Server = host;
    info.Subject = cert.subjectDisplayName();
    info.Issuer = cert.issuerDisplayName();
    info.Fingerprint = FormatFingerprint(cert.digest(QCryptographicHash::Sha256));
    info.ValidUntil = cert.expiryDate();
}

}  // namespace

QString FormatFingerprint(const QByteArray& digest)
{
    return QString::fromLatin1(digest.toHex(':').toUpper());
}

bool SameFingerprint(const QString& a, const QString& b)
{
    auto norm = [](QString s) {
        s.remove(QLatin1Char(':'));
        s.remove(QLatin1Char(' '));
        return s.toUpper();
    };
    const QString x = norm(a);
    return !x.isEmpty() && x == norm(b);
}

TLineSession::TLineSession(TProtocolLog* log) : log_(log), cancel_(std::make_shared<std::atomic<bool>>(false)) {}

TLineSession::~TLineSession()
{
    Abort();
}

void TLineSession::CheckCancel() const
{
    if (cancel_->load()) throw ELineSession(ELineSession::Cancelled, QStringLiteral("Operation cancelled"));
}

void TLineSession::Fail(ELineSession::Kind kind, const QString& message)
{
    Abort();
    throw ELineSession(kind, message);
}

void TLineSession::Prepare()
{
    Abort();
    socket_ = std::make_unique<QSslSocket>();
    pending_.clear();
    peerCert_ = TCertificateInfo();
    confirmed_ = false;
    refused_ = false;
    peerClosed_ = false;
    // A TLS peer that sent its close notice may keep the connection open
    // until ours arrives (vsftpd on data connections): the stream has ended
    // all the same. Kept as a flag, as the next wait's time-out replaces the
    // socket's error.
    QObject::connect(socket_.get(), &QAbstractSocket::errorOccurred, [this](QAbstractSocket::SocketError e) {
        if (e != QAbstractSocket::RemoteHostClosedError) return;
        peerClosed_ = true;
        // The socket's wait for more data would otherwise last its whole
        // slice, once per listing and download: our side ends too (what
        // arrived stays readable; Close sends the same once more).
        if (socket_ && socket_->isEncrypted() && socket_->state() == QAbstractSocket::ConnectedState)
            socket_->disconnectFromHost();
    });
    QObject::connect(socket_.get(), &QSslSocket::sslErrors, [this](const QList<QSslError>& errors) {
        // The chain or the name did not verify: a pinned or confirmed
        // certificate may still go through, nothing else does.
        const QSslCertificate cert = socket_->peerCertificate();
        FillCertificate(peerCert_, cert, host_);
        QStringList problems;
        for (const QSslError& e : errors) problems.append(e.errorString());
        // A certificate other than the trusted one: the server's or a
        // stranger's, which the person has to know of.
        if (!tls_.PinnedFingerprint.isEmpty() && !SameFingerprint(tls_.PinnedFingerprint, peerCert_.Fingerprint))
            problems.prepend(QStringLiteral("The server's certificate is not the trusted one (its SHA-256 fingerprint "
                                            "is %1, the trusted one %2)")
                                 .arg(peerCert_.Fingerprint, tls_.PinnedFingerprint));
        peerCert_.Problems = problems.join(QStringLiteral("; "));
        if (cert.isNull()) return;
        if (SameFingerprint(tls_.PinnedFingerprint, peerCert_.Fingerprint) ||
            (tls_.Confirm && tls_.Confirm(peerCert_))) {
            confirmed_ = true;
            socket_->ignoreSslErrors();
        } else {
            refused_ = true;
        }
    });
}

void TLineSession::ApplyTlsConfiguration(const QSslConfiguration* base)
{
    QSslConfiguration conf = base ? *base : QSslConfiguration::defaultConfiguration();
    if (!base) {
        // 1.2 and 1.3: servers that take only 1.3 exist. A 1.3 session
        // ticket arrives after the handshake; the replies read on the
        // control connection before any data connection bring it in, so a
        // data connection still resumes the control connection's session.
        conf.setProtocol(QSsl::TlsV1_2OrLater);
        conf.setSslOption(QSsl::SslOptionDisableSessionPersistence, false);
        conf.setSslOption(QSsl::SslOptionDisableSessionSharing, false);
        if (!tls_.CaFile.isEmpty()) {
            const auto extra = QSslCertificate::fromPath(tls_.CaFile, QSsl::Pem);
            if (extra.isEmpty())
                Fail(ELineSession::Tls, QStringLiteral("Cannot read CA certificates from %1").arg(tls_.CaFile));
            conf.addCaCertificates(extra);
        }
        if (!tls_.CertFile.isEmpty()) {
            const auto certs = QSslCertificate::fromPath(tls_.CertFile, QSsl::Pem);
            const QSslKey key = LoadKey(tls_.KeyFile, tls_.KeyPassword);
            if (certs.isEmpty() || key.isNull())
                Fail(ELineSession::Tls, QStringLiteral("Cannot load the client certificate or its key"));
            conf.setLocalCertificate(certs.first());
            conf.setPrivateKey(key);
        }
    }
    conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
    socket_->setSslConfiguration(conf);
    socket_->setPeerVerifyName(host_);
}

void TLineSession::WaitEncrypted()
{
    QElapsedTimer timer;
    timer.start();
    while (!socket_->isEncrypted()) {
        CheckCancel();
        if (socket_->state() != QAbstractSocket::ConnectedState || refused_) {
            QString why = peerCert_.Problems.isEmpty() ? socket_->errorString() : peerCert_.Problems;
            if (refused_) why = QStringLiteral("Server certificate refused: ") + why;
            Fail(ELineSession::Tls, QStringLiteral("TLS handshake failed: ") + why);
        }
        if (timer.elapsed() > readTimeout_) Fail(ELineSession::ReadTimeout, QStringLiteral("TLS handshake timed out"));
        socket_->waitForEncrypted(SliceMs);
    }
    FillCertificate(peerCert_, socket_->peerCertificate(), host_);
}

void TLineSession::Connect(const QString& host, quint16 port, bool implicitTls)
{
    CheckCancel();
    Prepare();
    host_ = host;
    const auto family = ipv6_ ? QAbstractSocket::IPv6Protocol : QAbstractSocket::IPv4Protocol;
    if (implicitTls) {
        ApplyTlsConfiguration(nullptr);
        socket_->connectToHostEncrypted(host, port, host, QIODevice::ReadWrite, family);
    } else {
        socket_->connectToHost(host, port, QIODevice::ReadWrite, family);
    }
    QElapsedTimer timer;
    timer.start();
    while (socket_->state() != QAbstractSocket::ConnectedState) {
        CheckCancel();
        if (socket_->state() == QAbstractSocket::UnconnectedState)
            Fail(ELineSession::Socket, socket_->errorString());
        if (timer.elapsed() > connectTimeout_)
            Fail(ELineSession::ConnectTimeout, QStringLiteral("Connect timed out"));
        socket_->waitForConnected(SliceMs);
    }
    if (implicitTls) WaitEncrypted();
}

void TLineSession::StartTls()
{
    Claim();
    if (!socket_) Fail(ELineSession::Socket, QStringLiteral("Not connected"));
    ApplyTlsConfiguration(nullptr);
    socket_->startClientEncryption();
    WaitEncrypted();
}

void TLineSession::StartTlsLike(const TLineSession& control)
{
    if (!socket_) Fail(ELineSession::Socket, QStringLiteral("Not connected"));
    tls_ = control.tls_;
    host_ = control.host_;
    const QSslConfiguration conf = control.socket_ ? control.socket_->sslConfiguration() : QSslConfiguration();
    ApplyTlsConfiguration(&conf);
    // The control connection's certificate was accepted already; the data
    // connection must present the same one.
    tls_.PinnedFingerprint = control.peerCert_.Fingerprint;
    tls_.Confirm = nullptr;
    socket_->startClientEncryption();
    WaitEncrypted();
    if (!SameFingerprint(peerCert_.Fingerprint, control.peerCert_.Fingerprint))
        Fail(ELineSession::Tls, QStringLiteral("Data connection presented another certificate"));
}

void TLineSession::Adopt(qintptr descriptor)
{
    Prepare();
    if (!socket_->setSocketDescriptor(descriptor))
        Fail(ELineSession::Socket, socket_->errorString());
}

bool TLineSession::IsOpen() const
{
    return socket_ && socket_->state() == QAbstractSocket::ConnectedState;
}

bool TLineSession::Encrypted() const
{
    return socket_ && socket_->isEncrypted();
}

QHostAddress TLineSession::LocalAddress() const
{
    return socket_ ? socket_->localAddress() : QHostAddress();
}

QHostAddress TLineSession::PeerAddress() const
{
    return socket_ ? socket_->peerAddress() : QHostAddress();
}

void TLineSession::SetKeepAlive(bool on, int idleSeconds, int intervalSeconds)
{
    Claim();
    if (!IsOpen()) return;
    socket_->setSocketOption(QAbstractSocket::KeepAliveOption, on ? 1 : 0);
    const auto fd = static_cast<int>(socket_->socketDescriptor());
    if (on && fd >= 0) {
        setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idleSeconds, sizeof idleSeconds);
        setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &intervalSeconds, sizeof intervalSeconds);
    }
}

void TLineSession::Claim()
{
    if (socket_ && socket_->thread() == nullptr) socket_->moveToThread(QThread::currentThread());
}

void TLineSession::Release()
{
    if (!socket_ || socket_->thread() != QThread::currentThread()) return;
    // The TLS socket posts itself a flush after a write, and every move to
    // another thread leaves an empty entry in the list of posted events of
    // the thread it left. A thread without an event loop never clears that
    // list, and each later move scans all of it: an upload of many files
    // took quadratic time. Delivering this thread's posted events, as its
    // event loop would, empties the list (deferred deletes stay queued).
    QCoreApplication::sendPostedEvents(nullptr, 0);
    socket_->moveToThread(nullptr);
}

void TLineSession::Abort()
{
    Claim();
    if (socket_) {
        socket_->abort();
        socket_.reset();
    }
    pending_.clear();
}

void TLineSession::Close()
{
    Claim();
    if (!socket_) return;
    if (socket_->isEncrypted() && socket_->state() == QAbstractSocket::ConnectedState) {
        // The socket closes its descriptor as soon as close_notify is out.
        // A TLS peer may still have sent something since we last read
        // (TLS 1.3 session tickets come after the handshake, late on a busy
        // server): closing with that unread makes the kernel reset the
        // connection and drop what the peer has not received yet, and the
        // end of an upload is lost. A second descriptor keeps the
        // connection open for an orderly end after the socket let go.
        const int held = ::fcntl(static_cast<int>(socket_->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
        // Servers take a transfer without close_notify for a truncated one.
        socket_->disconnectFromHost();
        QElapsedTimer timer;
        timer.start();
        while (socket_->state() != QAbstractSocket::UnconnectedState && timer.elapsed() < readTimeout_ &&
               !cancel_->load())
            socket_->waitForDisconnected(SliceMs);
        if (held >= 0) {
            if (socket_->state() == QAbstractSocket::UnconnectedState) DrainUntilPeerCloses(held, timer);
            ::close(held);
        }
    } else if (socket_->state() == QAbstractSocket::ConnectedState) {
        socket_->disconnectFromHost();
        if (socket_->state() != QAbstractSocket::UnconnectedState) socket_->waitForDisconnected(SliceMs);
    }
    Abort();
}

void TLineSession::DrainUntilPeerCloses(int descriptor, const QElapsedTimer& timer) const
{
    // Our end is sent after everything queued before it; the peer closes
    // once it has read all of it, and only then is nothing of ours left
    // to lose. What it still sends is of no use to us.
    if (::shutdown(descriptor, SHUT_WR) != 0) return;
    char sink[4096];
    while (timer.elapsed() < readTimeout_ && !cancel_->load()) {
        pollfd p{descriptor, POLLIN, 0};
        const int ready = ::poll(&p, 1, SliceMs);
        if (ready < 0 && errno != EINTR) return;
        if (ready <= 0) continue;
        const ssize_t n = ::recv(descriptor, sink, sizeof sink, 0);
        if (n == 0) return;
        if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return;
    }
}

void TLineSession::WriteAll(const char* data, qint64 size)
{
    Claim();
    if (!IsOpen()) Fail(ELineSession::Closed, QStringLiteral("Connection closed"));
    qint64 done = 0;
    while (done < size) {
        CheckCancel();
        const qint64 n = socket_->write(data + done, size - done);
        if (n < 0) Fail(ELineSession::Socket, socket_->errorString());
        done += n;
        QElapsedTimer timer;
        timer.start();
        // Bounded buffering: wait until the socket took the data.
        while (socket_->bytesToWrite() > 0 || socket_->encryptedBytesToWrite() > 0) {
            CheckCancel();
            if (socket_->state() != QAbstractSocket::ConnectedState)
                Fail(ELineSession::Closed, QStringLiteral("Connection closed by peer"));
            if (timer.elapsed() > readTimeout_) Fail(ELineSession::ReadTimeout, QStringLiteral("Write timed out"));
            socket_->waitForBytesWritten(SliceMs);
        }
    }
}

// Reads what the socket has into pending_; false when the peer has closed
// and nothing more will come.
bool TLineSession::FillBuffer()
{
    Claim();
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        CheckCancel();
        if (!socket_) return false;
        if (socket_->bytesAvailable() > 0) {
            pending_ += socket_->readAll();
            return true;
        }
        if (socket_->state() != QAbstractSocket::ConnectedState) return false;
        if (peerClosed_) return false;
        if (timer.elapsed() > readTimeout_) Fail(ELineSession::ReadTimeout, QStringLiteral("Read timed out"));
        socket_->waitForReadyRead(SliceMs);
    }
}

qint64 TLineSession::ReadSome(char* data, qint64 max)
{
    if (pending_.isEmpty() && !FillBuffer()) return 0;
    const qint64 n = std::min<qint64>(max, pending_.size());
    memcpy(data, pending_.constData(), static_cast<size_t>(n));
    pending_.remove(0, n);
    return n;
}

QByteArray TLineSession::ReadLine()
{
    for (;;) {
        const qsizetype nl = pending_.indexOf('\n');
        if (nl >= 0) {
            if (nl > maxLine_ + 1) Fail(ELineSession::BadReply, QStringLiteral("Reply line too long"));
            QByteArray line = pending_.left(nl);
            pending_.remove(0, nl + 1);
            if (line.endsWith('\r')) line.chop(1);
            return line;
        }
        if (pending_.size() > maxLine_ + 1) Fail(ELineSession::BadReply, QStringLiteral("Reply line too long"));
        if (!FillBuffer()) Fail(ELineSession::Closed, QStringLiteral("Connection closed by peer"));
    }
}

void TLineSession::SendLine(const QByteArray& bytes, const QString& display, bool secret)
{
    if (log_) log_->Sent(display, secret);
    if (bytes.contains('\r') || bytes.contains('\n'))
        throw ELineSession(ELineSession::BadReply, QStringLiteral("Command holds a line break"));
    WriteAll((bytes + "\r\n").constData(), bytes.size() + 2);
}

void TLineSession::SendLines(const QList<QByteArray>& lines, const QStringList& displays)
{
    QByteArray all;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray& bytes = lines[i];
        if (bytes.contains('\r') || bytes.contains('\n'))
            throw ELineSession(ELineSession::BadReply, QStringLiteral("Command holds a line break"));
        if (log_) log_->Sent(i < displays.size() ? displays[i] : QString::fromLatin1(bytes), false);
        all += bytes;
        all += "\r\n";
    }
    if (!all.isEmpty()) WriteAll(all.constData(), all.size());
}

TServerReply TLineSession::ReadReply(const std::function<QString(const QByteArray&)>& decode)
{
    TReplyAssembler assembler;
    for (;;) {
        const QByteArray line = ReadLine();
        const QString text = decode ? decode(line) : QString::fromLatin1(line);
        if (log_) log_->Received(text);
        try {
            if (assembler.Add(line, text)) return assembler.Reply();
        } catch (const ELineSession&) {
            Abort();
            throw;
        }
    }
}

}  // namespace corvasta
