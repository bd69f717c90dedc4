#pragma once
// The program's mail sender: a message of a handful of properties (server,
// account, sender, recipients, subject, body, attachments, extra headers)
// built as MIME and delivered over SMTP on a line session, with STARTTLS
// (if offered or required) or implicit TLS and SASL LOGIN, PLAIN, CRAM-MD5
// or CRAM-SHA1. Send never raises: every problem becomes an entry of the
// error list. The connection is closed after every attempt.
//
// Credentials never cross a connection in clear text unless the user chose
// no security: LOGIN and PLAIN are used only over TLS then, and a server
// that offers nothing else is refused. The protocol log masks them.
#include "services/connection_params.h"
#include "services/line_session.h"
#include "services/mime_message.h"
#include "services/protocol_log.h"

#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>
#include <vector>

namespace corvasta {

enum TSendErrorType : uint8_t { seUnknown, seSmtp, seFailedRecipient, seNoSecure };

struct TSendError {
    TSendErrorType ErrType = seUnknown;
    QString ErrMsg;
    QString Reply;  // a refused recipient's: the server's reply, code and text
};
using TSendErrors = std::vector<TSendError>;

class TSendrix {
public:
    QString Host;
    int Port = 25;
    QString UserId;
    QString Password;
    // The greeting's name; empty: the machine's full name, else the
    // connection's own address as a literal.
    QString HeloName;
    TSecTransfer SecureTransfer = stNone;
    TMailAddress From;
    QString Recipients;          // comma-separated addresses
    QString CCList;              // copies, named in the message
    QString BCCList;             // blind copies: in the envelope only
    QString Subject;
    QStringList Body;
    QStringList HTMLBody;        // with Body: the alternative to it
    QStringList Attachments;     // "file" or "file|type"
    bool HighPriority = false;
    bool ContinueOnFailedRecipient = false;
    int ConnectTimeout = 30000;
    int ReadTimeout = 30000;
    // The wait for the server's verdict on a whole message, at least.
    static constexpr int FinalReplyTimeout = 10 * 60 * 1000;
    TTlsOptions Tls;             // CA file, pinned certificate; verified against the system's CAs

    // The message size before the transfer, then the bytes written so far.
    std::function<void(int64_t total)> OnBeginSend;
    std::function<void(int64_t count)> OnSending;
    std::function<void()> OnEndSend;

    void ClearBody() { Body.clear(); }
    void AddToBody(const QString& line) { Body << line; }
    void ClearExtraHeaders() { extraHeaders_.clear(); }
    // Replaces a header of the same name.
    void AddExtraHeader(const QString& name, const QString& value);

    // The protocol log ("QxSmtp.log"); off until WriteLogFile is set.
    TProtocolLog& Log() { return log_; }
    void SetLogname(const QString& name) { log_.SetFileName(name); }
    void SetWriteLogFile(bool on) { log_.SetActive(on); }

    // The message as Send would deliver it.
    QByteArray BuildMessage(bool allow8Bit) const;
    // The message as Send would build it, written whole or not at all;
    // false (and the reason in the error list) when that fails.
    bool SaveToFile(const QString& fileName);
    bool Send();
    const TSendErrors& ErrorList() const { return errors_; }
    // Any thread: the delivery under way (or the next one to start before
    // ResetCancel) ends at its next wait with an error.
    void Cancel();
    void ResetCancel();

private:
    void Deliver(TLineSession& s);
    void Authenticate(TLineSession& s, const QStringList& mechanisms);
    TServerReply Command(TLineSession& s, const QByteArray& line, const QString& display = QString(),
                         bool secret = false);
    void SendData(TLineSession& s, const QByteArray& message);

    std::mutex cancelLock_;
    TLineSession* active_ = nullptr;
    bool cancelled_ = false;
    QList<QPair<QString, QString>> extraHeaders_;
    TProtocolLog log_;
    TSendErrors errors_;
};

// What EHLO names the client as: the host's name when it has a domain,
// else the local address as a literal ("[192.0.2.1]", "[IPv6:...]").
QString HeloNameFor(const QString& hostName, const QString& domainName, const QHostAddress& local);

// "STARTTLS", "TLS", "SSL" or the translated "No".
QString SecureModeName(TSecTransfer mode);

// Sends the mailer's message (TSendrix::Send), as the network library
// defines it.
bool SendSmtpMessage(TSendrix& mailer);

}  // namespace corvasta
