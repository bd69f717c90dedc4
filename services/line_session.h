#pragma once
// One connection of a line protocol (FTP control and data connections, SMTP)
// over TCP, with or without TLS. Blocking: every call waits on the socket
// itself, so a worker thread without an event loop can use it; the socket
// belongs to the thread that connects it. Every wait is bounded by the
// connect or read time-out, and Cancel() from any other thread ends the
// wait within a fraction of a second.
//
// TLS peers are verified against the system's CA store (plus a CA file when
// one is given) and the host name. A certificate that fails that check is
// still accepted when its SHA-256 fingerprint is the pinned one, or when
// the confirmation callback accepts it (an interactive client shows it to
// the user; a batch client has no callback and refuses).
#include "services/protocol_log.h"
#include "services/server_reply.h"
#include "services/session_error.h"

#include <QByteArray>
#include <QDateTime>
#include <QHostAddress>
#include <QList>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class QElapsedTimer;
class QSslSocket;

namespace corvasta {

struct TCertificateInfo {
    int Version = 0;
    QString SerialNumber;
    QString Server;
    QString Subject;
    QString Issuer;
    QString Fingerprint;  // SHA-256, upper-case hex pairs separated by ":"
    QDateTime ValidUntil;
    QString Problems;     // why verification failed; empty when it passed
};

// True accepts a certificate that failed verification.
using TConfirmCertificate = std::function<bool(const TCertificateInfo&)>;

struct TTlsOptions {
    QString CaFile;          // added to the system's CA certificates
    QString CertFile;        // client certificate, PEM
    QString KeyFile;         // its key, PEM, possibly encrypted
    QByteArray KeyPassword;
    QString PinnedFingerprint;
    TConfirmCertificate Confirm;
};

// "AB:CD:..." of a SHA-256 digest; comparison ignores case and separators.
QString FormatFingerprint(const QByteArray& digest);
bool SameFingerprint(const QString& a, const QString& b);

class TLineSession {
public:
    explicit TLineSession(TProtocolLog* log = nullptr);
    ~TLineSession();
    TLineSession(const TLineSession&) = delete;
    TLineSession& operator=(const TLineSession&) = delete;

    void SetConnectTimeout(int ms) { connectTimeout_ = ms > 0 ? ms : 60000; }
    void SetReadTimeout(int ms) { readTimeout_ = ms > 0 ? ms : 60000; }
    int ReadTimeout() const { return readTimeout_; }
    void SetTls(const TTlsOptions& tls) { tls_ = tls; }
    const TTlsOptions& Tls() const { return tls_; }
    void SetIPv6(bool on) { ipv6_ = on; }
    // Lines longer than this (without CR LF) are a protocol error.
    void SetMaxLineLength(int bytes) { maxLine_ = bytes; }

    // Throws ELineSession; a session that fails is closed.
    void Connect(const QString& host, quint16 port, bool implicitTls);
    // Turns the open connection into a TLS one (after AUTH TLS, STARTTLS).
    void StartTls();
    // A data connection that takes over TLS settings and the TLS session of
    // the control connection (servers may insist on the same session).
    void StartTlsLike(const TLineSession& control);
    // Takes an accepted connection (active data connections).
    void Adopt(qintptr descriptor);

    bool IsOpen() const;
    bool Encrypted() const;
    const TCertificateInfo& PeerCertificate() const { return peerCert_; }
    // True when the certificate passed only because it was pinned or confirmed.
    bool CertificateConfirmed() const { return confirmed_; }
    QHostAddress LocalAddress() const;
    QHostAddress PeerAddress() const;
    QString HostName() const { return host_; }
    void SetKeepAlive(bool on, int idleSeconds = 30, int intervalSeconds = 10);
    // Closes at once (no TLS close_notify); never throws.
    void Abort();
    // Lets the socket go from the thread that has it, for another thread
    // (a transfer worker) to use: the first call there takes it over, and
    // so does the next use on the first thread once the other let it go.
    void Release();
    // Sends the TLS close_notify where there is one and, for TLS, waits for
    // the peer to close after it (bounded by the read time-out), then closes.
    void Close();

    // Any thread. The current and every later wait throws Cancelled until
    // ResetCancel(). Data sessions share the flag of their control session.
    void Cancel() { cancel_->store(true); }
    void ResetCancel() { cancel_->store(false); }
    bool IsCancelled() const { return cancel_->load(); }
    void ShareCancel(const TLineSession& other) { cancel_ = other.cancel_; }

    // A line: the bytes go on the wire with CR LF; Display is what the log
    // shows (masked there; Secret hides all of it).
    void SendLine(const QByteArray& bytes, const QString& display, bool secret = false);
    // Several lines in one write, for commands whose replies are read
    // afterwards in the same order (displays: one per line, for the log).
    void SendLines(const QList<QByteArray>& lines, const QStringList& displays);
    // One line without CR LF; Decode turns it into text for the log.
    QByteArray ReadLine();
    // A whole reply; Decode turns the raw lines into text.
    TServerReply ReadReply(const std::function<QString(const QByteArray&)>& decode);

    void WriteAll(const char* data, qint64 size);
    // Up to max bytes; 0 when the peer has ended the stream.
    qint64 ReadSome(char* data, qint64 max);

private:
    void Prepare();
    void ApplyTlsConfiguration(const QSslConfiguration* base);
    void WaitEncrypted();
    void CheckCancel() const;
    [[noreturn]] void Fail(ELineSession::Kind kind, const QString& message);
    bool FillBuffer();
    void Claim();
    void DrainUntilPeerCloses(int descriptor, const QElapsedTimer& timer) const;

    TProtocolLog* log_;
    std::unique_ptr<QSslSocket> socket_;
    std::shared_ptr<std::atomic<bool>> cancel_;
    TTlsOptions tls_;
    TCertificateInfo peerCert_;
    QString host_;
    QByteArray pending_;
    int connectTimeout_ = 60000;
    int readTimeout_ = 60000;
    int maxLine_ = 64 * 1024;
    bool ipv6_ = false;
    bool confirmed_ = false;
    bool refused_ = false;
    bool peerClosed_ = false;
};

}  // namespace corvasta
