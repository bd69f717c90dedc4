// The SMTP conversation of a message (the network library holds it; what
// the message is stays in smtp_message.cpp).
#include "services/smtp_client.h"

#include "foundation/safe_format.h"
#include "platform/translation.h"

#include <QHostInfo>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>

#include <algorithm>

namespace corvasta {

namespace {

// Ends a delivery with one entry of the error list.
struct TSendFailure {
    TSendErrorType Type;
    QString Message;
};

QString Decode(const QByteArray& line)
{
    return QString::fromUtf8(line);
}

// Only the first line of a multi-line reply is used, and control characters below 32 are dropped,
// not replaced by blanks.
QString ReplyText(const TServerReply& r)
{
    QString text = r.CodeAndFirstLine();
    QString clean;
    for (const QChar c : text)
        if (c.unicode() >= 32) clean += c;
    return clean;
}

[[noreturn]] void Fail(TSendErrorType type, const QString& message)
{
    throw TSendFailure{type, message};
}

// Both bounds are inclusive: 250 to 259 lets 251 pass. Any other code throws TSendFailure, which
// ends Deliver and becomes an entry in Send.
void Expect(const TServerReply& r, int low, int high)
{
    if (r.Code < low || r.Code > high) Fail(seSmtp, ReplyText(r));
}

// The mechanisms of "AUTH LOGIN PLAIN" (and the old "AUTH=LOGIN") lines.
QStringList AuthMechanisms(const QStringList& capabilities)
{
    QStringList mechs;
    for (const QString& line : capabilities) {
        const QString upper = line.toUpper();
        if (!upper.startsWith(QLatin1String("AUTH ")) && !upper.startsWith(QLatin1String("AUTH="))) continue;
        // Both prefixes are five characters long, so one mid(5) serves either form. A mechanism
        // announced in both forms appears twice, which does not matter to the contains() test in
        // Authenticate.
        mechs += upper.mid(5).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }
    return mechs;
}

// An address goes into a command line of its own: a line break or angle
// bracket in it would let the text speak to the server.
bool UnsafeAddress(const QString& address)
{
    if (address.trimmed().isEmpty()) return true;
    for (const QChar c : address)
        if (c.unicode() < 32 || c.unicode() == 127 || c == QLatin1Char('<') || c == QLatin1Char('>')) return true;
    return false;
}

bool IsAsciiText(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x80) return false;
    return true;
}

bool HasCapability(const QStringList& capabilities, const char* name)
{
    // Only the first word counts, so a line with parameters, such as "SIZE 1000", still matches
    // "SIZE".
    for (const QString& line : capabilities)
        if (line.section(QLatin1Char(' '), 0, 0).compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return true;
    return false;
}

}  // namespace

QString HeloNameFor(const QString& hostName, const QString& domainName, const QHostAddress& local)
{
    // Relays that check the greeting take a name with a domain or an
    // address literal, nothing else.
    auto fullName = [](const QString& name) {
        static const QRegularExpression form(
            QStringLiteral("^(?=.{1,253}$)([A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?\\.)+[A-Za-z]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?$"));
        return form.match(name).hasMatch();
    };
    if (fullName(hostName)) return hostName;
    // "pc" with the domain "example.org" becomes "pc.example.org".
    if (!hostName.isEmpty() && !domainName.isEmpty() && fullName(hostName + QLatin1Char('.') + domainName))
        return hostName + QLatin1Char('.') + domainName;
    QHostAddress address = local;
    bool mapped = false;
    const QHostAddress v4(address.toIPv4Address(&mapped));
    if (mapped) address = v4;
    if (address.protocol() == QAbstractSocket::IPv6Protocol)
        return QStringLiteral("[IPv6:") + address.toString() + QLatin1Char(']');
    if (address.protocol() == QAbstractSocket::IPv4Protocol) return QLatin1Char('[') + address.toString() + QLatin1Char(']');
    return QStringLiteral("[127.0.0.1]");
}

// Sends one line and blocks until its whole reply is read. An empty display stands for the line
// itself, so a caller that sends credentials must pass a masked display, the secret flag or both.
TServerReply TSendrix::Command(TLineSession& s, const QByteArray& line, const QString& display, bool secret)
{
    s.SendLine(line, display.isEmpty() ? QString::fromUtf8(line) : display, secret);
    return s.ReadReply(Decode);
}

// The flag outlasts the delivery: with none under way, the next Send cancels its session as soon
// as it registers it. The lock keeps active_ from being cleared between the test and the call.
void TSendrix::Cancel()
{
    const std::lock_guard<std::mutex> lock(cancelLock_);
    cancelled_ = true;
    if (active_) active_->Cancel();
}

void TSendrix::ResetCancel()
{
    const std::lock_guard<std::mutex> lock(cancelLock_);
    cancelled_ = false;
}

bool TSendrix::Send()
{
    errors_.clear();
    TLineSession s(&log_);
    s.SetConnectTimeout(ConnectTimeout);
    s.SetReadTimeout(ReadTimeout);
    s.SetTls(Tls);
    {
        const std::lock_guard<std::mutex> lock(cancelLock_);
        active_ = &s;
        if (cancelled_) s.Cancel();
    }
    // Declared after s and so destroyed before it: active_ is cleared while the session still
    // exists, on every way out of Send, and Cancel cannot reach a dead session.
    struct Unregister {
        TSendrix* self;
        ~Unregister()
        {
            const std::lock_guard<std::mutex> lock(self->cancelLock_);
            self->active_ = nullptr;
        }
    } unregister{this};
    // ELineSession derives from Exception, so its handler must stand before the general one, or
    // session errors would be filed as seUnknown.
    try {
        Deliver(s);
    } catch (const TSendFailure& f) {
        errors_.push_back({f.Type, f.Message, QString()});
    } catch (const ELineSession& e) {
        errors_.push_back({seSmtp, e.Message(), QString()});
    } catch (const Exception& e) {
        errors_.push_back({seUnknown, e.Message(), QString()});
    } catch (const std::exception&) {
        errors_.push_back({seUnknown, Tr("Unknown or other error: Can not determine owner, other error, or the "
                                         "error can not be revealed."),
                           QString()});
    }
    for (const TSendError& e : errors_) log_.Error(e.ErrMsg);
    // A server waiting for a command gets its QUIT; one that broke off does not.
    if (s.IsOpen()) {
        // The result is already settled in errors_, so QUIT gets a read time-out of at most five
        // seconds and its failure is ignored.
        try {
            s.SetReadTimeout(std::min(ReadTimeout, 5000));
            Command(s, "QUIT");
        } catch (...) {
        }
        s.Close();
    }
    s.Abort();
    // With ContinueOnFailedRecipient one refused recipient makes this false although the others
    // got the mail; the error list tells the cases apart.
    return errors_.empty();
}

// Runs the conversation in the order the protocol needs: greeting, EHLO, TLS, login, envelope,
// message. Failures leave by exception for Send to record; only refused recipients are added to
// errors_ here.
void TSendrix::Deliver(TLineSession& s)
{
    // Every copy is delivered by the envelope alone; the blind ones are
    // named nowhere else.
    const QList<TMailAddress> recipients =
        ParseAddressList(Recipients) + ParseAddressList(CCList) + ParseAddressList(BCCList);
    if (recipients.isEmpty()) Fail(seSmtp, Tr("No recipients specified"));
    // The sender is checked along with the recipients, so an empty From address fails before a
    // connection is made.
    for (const TMailAddress& a : recipients + QList<TMailAddress>{From})
        if (UnsafeAddress(a.Address)) Fail(seSmtp, SafeFormat(Tr("Invalid mail address: \"%s\""), a.Address));
    s.Connect(Host, static_cast<quint16>(Port), SecureTransfer == stImplicit);
    Expect(s.ReadReply(Decode), 220, 220);

    const QByteArray helo =
        (HeloName.isEmpty() ? HeloNameFor(QHostInfo::localHostName(), QHostInfo::localDomainName(), s.LocalAddress())
                            : HeloName)
            .toUtf8();
    // The first line of the EHLO reply is the server's greeting, so mid(1) leaves the
    // capabilities. A server that knows only HELO yields an empty list, and with it no STARTTLS,
    // AUTH, SMTPUTF8 or 8BITMIME.
    auto hello = [&]() {
        const TServerReply r = Command(s, "EHLO " + helo);
        if (r.Code == 250) return r.Lines.mid(1);
        Expect(Command(s, "HELO " + helo), 250, 250);
        return QStringList();
    };
    QStringList caps = hello();
    if ((SecureTransfer == stExplicit || SecureTransfer == stRequired) && !s.Encrypted()) {
        if (HasCapability(caps, "STARTTLS")) {
            Expect(Command(s, "STARTTLS"), 220, 220);
            s.StartTls();
            // What was announced before the handshake no longer counts; servers often offer AUTH,
            // or more mechanisms, only once TLS is up.
            caps = hello();
        } else if (SecureTransfer == stRequired) {
            Fail(seNoSecure, Tr("The server does not offer STARTTLS; the mail was not sent."));
        } else {
            // stExplicit goes on in clear text here, but Authenticate then skips LOGIN and PLAIN,
            // as the mode is not stNone.
            log_.Status(QStringLiteral("STARTTLS not offered, the connection stays unencrypted"));
        }
    }
    // Without a user or a password the mail is sent with no login. With both, a server that
    // announces no usable mechanism makes the delivery fail.
    if (!UserId.isEmpty() && !Password.isEmpty()) Authenticate(s, AuthMechanisms(caps));

    // An address beyond ASCII travels only with a server that takes it
    // (SMTPUTF8); any other would refuse it or pass it on mangled.
    bool utf8Addresses = false;
    for (const TMailAddress& a : recipients + QList<TMailAddress>{From})
        if (!IsAsciiText(a.Address)) {
            if (!HasCapability(caps, "SMTPUTF8"))
                Fail(seSmtp, SafeFormat(Tr("The mail address \"%s\" holds characters beyond ASCII, and the server "
                                           "does not accept such addresses (no SMTPUTF8); the mail was not sent."),
                                        a.Address));
            utf8Addresses = true;
        }
    const bool allow8 = HasCapability(caps, "8BITMIME");
    // Built only now because the encoding depends on the server's 8BITMIME, and before MAIL FROM
    // so that a failure to build leaves no transaction open.
    const QByteArray message = BuildMessage(allow8);
    QByteArray mailFrom = "MAIL FROM:<" + From.Address.trimmed().toUtf8() + '>';
    if (allow8) mailFrom += " BODY=8BITMIME";
    if (utf8Addresses) mailFrom += " SMTPUTF8";
    Expect(Command(s, mailFrom), 250, 259);
    int accepted = 0;
    // With three recipients and one refusal, ContinueOnFailedRecipient leaves accepted at 2 and
    // one entry in the list. Without it the first refusal stops the delivery before DATA and
    // leaves two entries, the recipient's and the one from Fail.
    for (const TMailAddress& to : recipients) {
        const TServerReply r = Command(s, "RCPT TO:<" + to.Address.toUtf8() + '>');
        if (r.Code >= 250 && r.Code <= 259) {
            ++accepted;
            continue;
        }
        if (to.Address.isEmpty()) errors_.push_back({seFailedRecipient, ReplyText(r), QString()});
        else errors_.push_back({seFailedRecipient, to.Address, ReplyText(r)});
        if (!ContinueOnFailedRecipient) Fail(seSmtp, ReplyText(r));
    }
    if (accepted == 0) Fail(seSmtp, Tr("No recipient was accepted by the server"));
    Expect(Command(s, "DATA"), 354, 354);
    SendData(s, message);
    // The server checks the whole message before it answers: the mail
    // standard gives it ten minutes, and a mail it then takes was delivered.
    s.SetReadTimeout(std::max(ReadTimeout, FinalReplyTimeout));
    Expect(s.ReadReply(Decode), 250, 259);
}

// Tries the announced mechanisms in the fixed order below, not the server's, and returns only on
// 235. A refusal moves on to the next one; when none is left, Fail ends the delivery.
void TSendrix::Authenticate(TLineSession& s, const QStringList& announced)
{
    // Without TLS only the challenge mechanisms keep the password off the
    // wire; the clear ones are for a user who chose no security.
    const bool clearAllowed = s.Encrypted() || SecureTransfer == stNone;
    const QByteArray user = UserId.toUtf8();
    const QByteArray pass = Password.toUtf8();
    bool refusedClear = false;
    QString lastRefusal;
    for (const char* mech : {"LOGIN", "PLAIN", "CRAM-MD5", "CRAM-SHA1"}) {
        if (!announced.contains(QLatin1String(mech))) continue;
        const bool cram = qstrncmp(mech, "CRAM", 4) == 0;
        if (!cram && !clearAllowed) {
            refusedClear = true;
            continue;
        }
        TServerReply r;
        if (qstrcmp(mech, "LOGIN") == 0) {
            r = Command(s, "AUTH LOGIN");
            // Each step runs only after a 334, so an early refusal stays in r for the common
            // checks below.
            if (r.Code == 334) r = Command(s, user.toBase64(), QStringLiteral("***"), true);
            if (r.Code == 334) r = Command(s, pass.toBase64(), QStringLiteral("***"), true);
        } else if (qstrcmp(mech, "PLAIN") == 0) {
            // PLAIN is an empty authorization identity, NUL, user, NUL, password. The NULs are
            // built by length because a "\0" literal would be taken as an empty string.
            const QByteArray blob = QByteArray(1, '\0') + user + QByteArray(1, '\0') + pass;
            r = Command(s, "AUTH PLAIN " + blob.toBase64(), QStringLiteral("AUTH PLAIN ***"));
        } else {
            r = Command(s, QByteArray("AUTH ") + mech);
            if (r.Code == 334) {
                const QByteArray challenge = QByteArray::fromBase64(r.FirstLine().trimmed().toLatin1());
                const auto algo = qstrcmp(mech, "CRAM-MD5") == 0 ? QCryptographicHash::Md5 : QCryptographicHash::Sha1;
                // The challenge is the message and the password the key of the HMAC, so only the
                // user name and a hex digest are sent.
                const QByteArray digest = QMessageAuthenticationCode::hash(challenge, pass, algo).toHex();
                r = Command(s, (user + ' ' + digest).toBase64(), QStringLiteral("***"), true);
            }
        }
        if (r.Code == 235) return;
        if (r.Code == 334) Command(s, "*");  // ends an exchange the server still holds open
        lastRefusal = ReplyText(r);
        log_.Status(QStringLiteral("AUTH %1 failed: %2").arg(QLatin1String(mech), lastRefusal));
    }
    // Comes before the general failure: if a CRAM login was refused as well, its reply appears
    // only in the log.
    if (refusedClear)
        Fail(seNoSecure, Tr("The server offers a login only over an unencrypted connection; the password was not "
                            "sent."));
    // The server's own words tell a wrong password from a locked account.
    Fail(seSmtp, lastRefusal.isEmpty() ? Tr("Authentication Failed")
                                       : Tr("Authentication Failed") + QLatin1String(" (") + lastRefusal + QLatin1Char(')'));
}

// A line holding a single dot ends the message in SMTP, so each line that begins with a dot gets a
// second one, which the receiver removes: ".x" travels as "..x".
void TSendrix::SendData(TLineSession& s, const QByteArray& message)
{
    QByteArray data;
    data.reserve(message.size() + message.size() / 50 + 8);
    if (message.startsWith('.')) data += '.';
    for (qsizetype i = 0; i < message.size(); ++i) {
        data += message.at(i);
        if (message.at(i) == '\n' && i + 1 < message.size() && message.at(i + 1) == '.') data += '.';
    }
    // The closing dot must stand on its own line; a message that already ends in CR LF gets no
    // extra blank line.
    if (!data.endsWith("\r\n")) data += "\r\n";
    data += ".\r\n";
    log_.Status(QStringLiteral("Message of %1 bytes").arg(data.size()));
    // The total includes the added dots and the terminator, so the last OnSending equals it: 70000
    // bytes report 32768, 65536 and 70000.
    if (OnBeginSend) OnBeginSend(data.size());
    constexpr qsizetype Chunk = 32 * 1024;
    for (qsizetype done = 0; done < data.size();) {
        const qsizetype n = std::min(Chunk, data.size() - done);
        s.WriteAll(data.constData() + done, n);
        done += n;
        if (OnSending) OnSending(done);
    }
    // Called when the bytes are written, before Deliver reads the server's verdict, so it does not
    // mean the mail was accepted.
    if (OnEndSend) OnEndSend();
}

bool SendSmtpMessage(TSendrix& mailer)
{
    return mailer.Send();
}

}  // namespace corvasta
