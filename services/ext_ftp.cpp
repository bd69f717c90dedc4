/*
 * Drives the control connection of an FTP session: it turns text into bytes for the wire, sends
 * commands, reads replies, logs in directly or through a proxy and brings a new line to the state
 * where transfers can start. Command encodes with encoding_, sends through control_ and leaves the
 * reply in last_; Expect adds a throw on refusal and Pipeline sends a batch. DoConnect repeats
 * ConnectOnce, then settles encoding and folder, and turns exceptions into a bool with the first
 * error text in error_. Set the parameters before DoConnect: time-outs, IPv6 and TLS options reach
 * control_ only when ConnectOnce runs.
 */
#include "services/ext_ftp.h"

#include "foundation/safe_format.h"
#include "platform/posix_file.h"

#include <QThread>

namespace corvasta {

// control_ keeps a pointer to log_, so log_ must stay declared before control_ in the class: it is
// then built first and destroyed last.
TExtFtp::TExtFtp() : control_(&log_) {}

TExtFtp::~TExtFtp()
{
    // Drops the line without a QUIT; a caller that wants a polite goodbye calls Disconnect first.
    control_.Abort();
}

void TExtFtp::SetParams(const TFtpParams& par)
{
    // The password and the proxy are not taken from par; they come through SetPassword and
    // SetProxy.
    secureMode_ = par.SecureMode;
    host_ = par.Host;
    port_ = par.Port;
    passive_ = par.Passive;
    forceUtf8_ = par.ForceUtf8;
    keepAlive_ = par.KeepAlive != 0;
    ipv6_ = par.UseIPv6;
    useOpts_ = par.UseOpts;
    useExts_ = par.UseExts;
    useHost_ = par.UseHost;
    user_ = par.Username;
    // Only this one field of tls_ is written. SetTls replaces the whole record, so calling it
    // after SetParams also replaces the fingerprint set here.
    tls_.PinnedFingerprint = par.Fingerprint;
    log_.SetActive(par.WriteLog);
    caseMode_ = par.CaseMode;
    quotes_ = par.Quotes;
    repl_ = par.InvalidChars;
    timeOffset_ = par.UseTimeOffset ? par.TimeOffset : 0;
    connectTimeout_ = par.ConnTimeout;
    readTimeout_ = par.ResponseTimeOut;
}

void TExtFtp::SetTempDir(const QString& dir)
{
    // An empty dir stays empty, since adding the slash would turn "not set" into the root folder.
    // "/tmp" becomes "/tmp/", and "/tmp/" is kept as it is.
    tempDir_ = dir.isEmpty() || dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
}

// ---- encoding and names ------------------------------------------------------

QByteArray TExtFtp::Encode(const QString& text) const
{
    switch (encoding_) {
    case TFtpEncoding::feUtf8: {
        // A local name that is not UTF-8 goes out with its own bytes, as
        // the file system gave them, never with "?" in their place.
        const QByteArray raw = EncodeFileName(text);
        // An empty result means there are no raw bytes to use, so the text is converted as
        // ordinary UTF-8.
        return raw.isEmpty() ? text.toUtf8() : raw;
    }
    case TFtpEncoding::fe8Bit: return text.toLatin1();
    case TFtpEncoding::feASCII: break;
    }
    // ASCII keeps the length of the Latin-1 form and masks what lies above 127: "é" is 0xE9 (233)
    // and goes out as "?". Such a name cannot be turned back into the original.
    QByteArray out = text.toLatin1();
    for (char& c : out)
        if (static_cast<unsigned char>(c) > 127) c = '?';
    return out;
}

QString TExtFtp::Decode(const QByteArray& bytes) const
{
    if (encoding_ != TFtpEncoding::feUtf8) return QString::fromLatin1(bytes);
    // Bytes that are not UTF-8 read as a local name of those bytes reads,
    // so that the copy of such a file is found under its own name.
    QString text;
    DecodeFileName(bytes, text);
    return text;
}

void TExtFtp::ForceEncoding(TFtpEncoding value, bool useOpts)
{
    if (value == TFtpEncoding::feUtf8) {
        if (useOpts) {
            // The reply only decides whether the second spelling is tried. A refusal of both is
            // ignored and UTF-8 is used all the same; only a lost line throws, and encoding_ then
            // keeps its old value.
            const TServerReply r = Command(QStringLiteral("OPTS UTF8 ON"));
            if (r.Code != 200 && r.Code != 220) Command(QStringLiteral("OPTS UTF-8 NLST"));
        }
    } else if (useOpts) {
        Command(QStringLiteral("OPTS UTF8 OFF"));
    }
    encoding_ = value;
}

QString TExtFtp::ModifyName(const QString& name) const
{
    // Replaces each character listed in repl_ by "%" and four upper-case hex digits of its UTF-16
    // code: with ":" in repl_, "a:b" becomes "a%003Ab". RetrieveName undoes this, so both must run
    // with the same repl_. With repl_ empty nothing is escaped, and only the case change applies.
    QString s = name;
    if (!repl_.isEmpty()) {
        // A "%" that would read back as an escape is escaped itself, so that
        // every local name returns unchanged.
        QString out;
        static const QString hex = QStringLiteral("0123456789abcdefABCDEF");
        for (qsizetype i = 0; i < s.size(); ++i) {
            const QChar c = s[i];
            bool escape = repl_.contains(c);
            // An escape needs four characters after the "%", and the bound keeps s[i + k] inside
            // the string. "50%" stays as it is, while a local "%0041" becomes "%00250041".
            if (!escape && c == QLatin1Char('%') && i + 4 < s.size()) {
                escape = true;
                for (int k = 1; k <= 4; ++k) escape = escape && hex.contains(s[i + k]);
            }
            if (escape)
                out += QLatin1Char('%') + QStringLiteral("%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
            else
                out += c;
        }
        s = out;
    }
    // The case change comes after the escaping and so also touches the hex digits; the test above
    // therefore accepts both cases.
    return ChangeTextCase(s, caseMode_);
}

QString TExtFtp::RetrieveName(const QString& name) const
{
    // Unescapes only while ModifyName would escape; otherwise a "%0041" in a server name is plain
    // text. A case change made by ModifyName is not undone.
    return repl_.isEmpty() ? name : UnescapeChars(name);
}

QString TExtFtp::MakeQuotedPath(const QString& s) const
{
    // Only a space calls for quotes. Inner quotes are doubled so that they do not end the quoted
    // text: my "x" dir becomes "my ""x"" dir". A path without a space goes out unchanged even if
    // it contains quotes.
    if (quotes_ && s.contains(QLatin1Char(' '))) {
        QString inner = s;
        inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        return QLatin1Char('"') + inner + QLatin1Char('"');
    }
    return s;
}

// ---- errors --------------------------------------------------------------------

void TExtFtp::RecordError(const QString& text)
{
    // The first error wins, because later ones tend to be consequences of it. It stays until
    // IndyError or DoConnect clears it, so error_ can still be filled after a later success.
    if (!error_.isEmpty()) return;
    QString t = text.trimmed();
    t.remove(QLatin1Char('\r'));
    t.remove(QLatin1Char('\n'));
    error_ = t;
}

void TExtFtp::RecordException(const std::exception& e)
{
    if (const auto* ex = dynamic_cast<const Exception*>(&e))
        RecordError(ex->Message());
    else
        RecordError(QStringLiteral("Unknown/unspecified error"));
}

QString TExtFtp::IndyError()
{
    QString s = error_.isEmpty() ? QStringLiteral("Last FTP response: ") + LastResponseString()
                                 : QStringLiteral("Reported error: ") + error_;
    // Reading the error uses it up: a second call reports the last response instead, and the next
    // failure can be recorded again.
    error_.clear();
    return s;
}

QString TExtFtp::LastResponseString() const
{
    QString s = last_.Code ? QString::number(last_.Code) : QString();
    if (!last_.Lines.isEmpty()) s += QLatin1Char(' ') + last_.FirstLine();
    // The recorded error is often the reply itself, so it is added only when the text does not
    // already contain it.
    if (!error_.isEmpty() && !s.contains(error_, Qt::CaseInsensitive)) s += QStringLiteral(" (") + error_ + QLatin1Char(')');
    return s;
}

void TExtFtp::LogRetry()
{
    log_.Error(QStringLiteral("Trying to reconnect - ") + error_);
}

void TExtFtp::Pause(int ms) const
{
    // In slices, so that an abort is not kept waiting.
    for (int waited = 0; waited < ms && !control_.IsCancelled(); waited += 20) QThread::msleep(20);
}

// ---- commands ------------------------------------------------------------------

TServerReply TExtFtp::ReadReply()
{
    // last_ is set before the check for 421, so LastResponseString can still show that reply after
    // the throw. Decoding follows the encoding_ in force when the reply is read.
    last_ = control_.ReadReply([this](const QByteArray& b) { return Decode(b); });
    // 421 is the server closing the control connection (idle time-out,
    // shutdown), whatever command it came after: the line is gone, not the
    // command refused, so the work goes on over a new connection.
    if (last_.Code == 421) {
        control_.Abort();
        throw ELineSession(ELineSession::Closed, last_.CodeAndFirstLine());
    }
    return last_;
}

TServerReply TExtFtp::Command(const QString& text, bool secret)
{
    // A negative reply is returned, not thrown: callers must look at Code or use Expect.
    // Exceptions from here mean that the line failed.
    control_.SendLine(Encode(text), text, secret);
    TServerReply r = ReadReply();
    // A preliminary reply outside a transfer: the final one follows.
    while (r.Code >= 100 && r.Code < 200) r = ReadReply();
    return r;
}

bool TExtFtp::Quote(const QString& text, TServerReply& reply)
{
    try {
        reply = Command(text);
        return true;
    } catch (const std::exception& e) {
        RecordException(e);
        return false;
    }
}

TServerReply TExtFtp::Expect(const QString& text, bool secret)
{
    const TServerReply r = Command(text, secret);
    // Codes 200 to 399 pass, so a 3xx reply that asks for a further command counts as success
    // here.
    if (r.Code >= 400) throw EFtpReply(r);
    return r;
}

std::vector<TServerReply> TExtFtp::Pipeline(const QStringList& commands)
{
    std::vector<TServerReply> replies;
    replies.reserve(static_cast<size_t>(commands.size()));
    QList<QByteArray> lines;
    lines.reserve(commands.size());
    for (const QString& c : commands) lines.append(Encode(c));
    try {
        control_.SendLines(lines, commands);
        for (qsizetype i = 0; i < commands.size(); ++i) {
            TServerReply r = ReadReply();
            while (r.Code >= 100 && r.Code < 200) r = ReadReply();
            // Exactly one final reply is stored for each command, refusals included, so replies[i]
            // answers commands[i].
            replies.push_back(r);
        }
    } catch (...) {
        control_.Abort();
        throw;
    }
    return replies;
}

void TExtFtp::AskForModeFact()
{
    // A server may offer a file's mode in its listings without giving it
    // unasked ("unix.mode" listed without its "*"): a restore needs it, so
    // it is asked for beside the facts the server gives now (RFC 3659 7.9).
    for (const QString& f : features_) {
        // Only the first MLST line counts. From "MLST size*;modify*;type;unix.mode;" the loop
        // keeps size, modify and unix.mode, and "OPTS MLST size;modify;unix.mode;" is sent. The
        // starred facts must be repeated because the command replaces the whole selection.
        if (!f.startsWith(QLatin1String("MLST "), Qt::CaseInsensitive)) continue;
        QStringList facts;
        bool offered = false;
        for (const QString& fact : f.mid(5).trimmed().split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const bool given = fact.endsWith(QLatin1Char('*'));
            const QString name = given ? fact.chopped(1) : fact;
            if (name.compare(QLatin1String("unix.mode"), Qt::CaseInsensitive) == 0) {
                if (given) return;
                offered = true;
                facts << name;
            } else if (given) {
                facts << name;
            }
        }
        if (offered) Command(QStringLiteral("OPTS MLST ") + facts.join(QLatin1Char(';')) + QLatin1Char(';'));
        return;
    }
}

bool TExtFtp::HasFeature(const QString& name) const
{
    // The name must match the whole line or be followed by a space: "REST" finds "REST STREAM" but
    // not "RESTX".
    for (const QString& f : features_)
        if (f.compare(name, Qt::CaseInsensitive) == 0 || f.startsWith(name + QLatin1Char(' '), Qt::CaseInsensitive))
            return true;
    return false;
}

// ---- connection ----------------------------------------------------------------

void TExtFtp::LoginUser(const QString& user, const QString& password, bool optional)
{
    if (optional && user.isEmpty()) return;
    TServerReply r = Command(QStringLiteral("USER ") + user);
    // A server that accepts the user name alone answers 230, and no PASS is sent.
    if (r.Code == 331 || r.Code == 332) r = Command(QStringLiteral("PASS ") + password);
    if (r.Code >= 400) throw EFtpReply(r);
}

void TExtFtp::Login()
{
    const bool viaProxy = proxy_.Mode != fpcmNone;
    // The port is named only when it is not 21: "host" or "host:2121".
    const QString hostPort = port_ == 21 ? host_ : host_ + QLatin1Char(':') + QString::number(port_);
    if (useHost_ && !viaProxy) {
        // Virtual hosts: the server learns the name before the user; one that
        // does not know HOST says so, and the login goes on.
        Command(QStringLiteral("HOST ") + host_);
    }
    switch (proxy_.Mode) {
    case fpcmNone: LoginUser(user_, password_, false); break;
    case fpcmUserSite:
        LoginUser(proxy_.Username, proxy_.Password, true);
        LoginUser(user_ + QLatin1Char('@') + hostPort, password_, false);
        break;
    case fpcmSite:
        LoginUser(proxy_.Username, proxy_.Password, true);
        Expect(QStringLiteral("SITE ") + hostPort);
        LoginUser(user_, password_, false);
        break;
    case fpcmOpen:
        LoginUser(proxy_.Username, proxy_.Password, true);
        Expect(QStringLiteral("OPEN ") + hostPort);
        LoginUser(user_, password_, false);
        break;
    case fpcmUserPass:
        // "user@proxyuser@host" with "password@proxypassword".
        LoginUser(user_ + QLatin1Char('@') + proxy_.Username + QLatin1Char('@') + hostPort,
                  password_ + QLatin1Char('@') + proxy_.Password, false);
        break;
    case fpcmTransparent:
        LoginUser(proxy_.Username, proxy_.Password, true);
        LoginUser(user_, password_, false);
        break;
    case fpcmUserHostFireWallID: {
        TServerReply r = Command(QStringLiteral("USER ") + user_ + QLatin1Char('@') + hostPort + QLatin1Char(' ') +
                                 proxy_.Username);
        if (r.Code == 331) r = Command(QStringLiteral("PASS ") + password_);
        // The firewall's own password goes as the account.
        if (r.Code == 332) r = Command(QStringLiteral("PASS ") + proxy_.Password);
        if (r.Code >= 400) throw EFtpReply(r);
        break;
    }
    }
}

void TExtFtp::ConnectOnce()
{
    // A prepared port belongs to the control connection that asked for it, so it must not outlive
    // that connection.
    preparedPort_ = -1;
    chmodRefusedHere_ = false;
    control_.ResetCancel();
    control_.SetConnectTimeout(connectTimeout_);
    control_.SetReadTimeout(readTimeout_);
    control_.SetIPv6(ipv6_);
    control_.SetTls(tls_);
    encoding_ = TFtpEncoding::fe8Bit;
    features_.clear();
    protData_ = false;
    const bool viaProxy = proxy_.Mode != fpcmNone;
    const QString host = viaProxy ? proxy_.Server : host_;
    const int port = viaProxy ? proxy_.Port : port_;
    control_.Connect(host, static_cast<quint16>(port), secureMode_ >= 3);
    const TServerReply greeting = ReadReply();
    if (greeting.Code != 220) throw EFtpReply(greeting);
    greeting_ = greeting.Lines.join(QLatin1Char('\n'));
    bool tls = secureMode_ >= 3;
    // Modes 1 and 2 start in clear text and ask for TLS before Login, so that the user name and
    // password travel encrypted once the server agrees. Modes from 3 up have asked Connect for TLS
    // already and skip AUTH.
    if (secureMode_ == 1 || secureMode_ == 2) {
        const TServerReply r = Command(QStringLiteral("AUTH TLS"));
        if (r.Code == 234) {
            control_.StartTls();
            tls = true;
        } else if (secureMode_ == 2) {
            throw EFtpReply(r);
        }
        // "If available" against a server without TLS goes on in clear text.
    }
    Login();
    const TServerReply feat = Command(QStringLiteral("FEAT"));
    if (feat.Code == 211)
        for (qsizetype i = 1; i + 1 < feat.Lines.size(); ++i)
            features_.append(feat.Lines[i].trimmed());
    utf8Feature_ = HasFeature(QStringLiteral("UTF8"));
    if (tls) {
        // PBSZ has to come before PROT (RFC 4217). A refusal of either fails the connection
        // instead of leaving the data channel in clear text.
        Expect(QStringLiteral("PBSZ 0"));
        Expect(QStringLiteral("PROT P"));
        protData_ = true;
    }
    Expect(QStringLiteral("TYPE I"));
}

bool TExtFtp::DoConnect(int nRepeat, bool)
{
    error_.clear();
    log_.Status(SafeFormat(QStringLiteral("Connection to FTP server: %s:%u"), host_, static_cast<unsigned>(port_)));
    validListing_ = false;
    const int attempts = nRepeat > 0 ? nRepeat : 1;
    bool ok = false;
    for (int i = 0; i < attempts && !ok; ++i) {
        try {
            ConnectOnce();
            ok = true;
        } catch (const ELineSession& e) {
            RecordException(e);
            control_.Abort();
            // Neither a TLS failure nor a cancel is cured by repeating, so these end the loop at
            // once.
            if (e.ErrorKind() == ELineSession::Tls || e.ErrorKind() == ELineSession::Cancelled) break;
        } catch (const EFtpReply& e) {
            RecordException(e);
            control_.Abort();
            // A refused login will be refused again.
            if (e.Reply().Code == 530) break;
        }
        if (!ok && i + 1 < attempts) Pause(RetryDelayMs);
    }
    if (ok) {
        try {
            // A server that lists UTF8 takes UTF-8 names, whether or not it
            // also answers the OPTS some servers want to hear first.
            if (forceUtf8_) {
                ForceEncoding(TFtpEncoding::feUtf8, useOpts_);
            } else if (utf8Feature_) {
                if (useOpts_) Command(QStringLiteral("OPTS UTF8 ON"));
                encoding_ = TFtpEncoding::feUtf8;
            }
            AskForModeFact();
            useExtsNow_ = useExts_ || ipv6_;
            // The login folder becomes both dir_ and currentDir_. A connection whose folder cannot
            // be read counts as failed, even though the login worked.
            ok = ReadCurrentDir(dir_);
            currentDir_ = dir_;
            folderKnown_ = ok;
        } catch (const std::exception& e) {
            RecordException(e);
            control_.Abort();
            ok = false;
        }
    }
    if (!ok) log_.Error(QStringLiteral("Reported error: ") + error_);
    return ok;
}

bool TExtFtp::ReConnect(const QString& folder, bool check, bool updateList)
{
    // With check set, a live connection is left untouched: neither the folder nor the listing is
    // renewed.
    if (check && Connected()) return true;
    // Callers pass currentDir_, which the logon below resets to the login
    // folder: the folder to return to must be kept apart from it.
    const QString dir = folder;
    Disconnect();
    // DoConnect clears error_, so the reason for reconnecting is saved here and put back if the
    // new connection recorded nothing itself.
    const QString err = error_;
    const bool ok = DoConnect(3, false);
    if (!err.isEmpty() && error_.isEmpty()) error_ = err;
    if (ok) {
        if (!dir.isEmpty() && dir != currentDir_ && !ChangeToDir(dir)) return false;
        if (updateList) GetFileList();
    }
    return ok;
}

bool TExtFtp::Connected() const
{
    return control_.IsOpen();
}

void TExtFtp::Disconnect()
{
    preparedPort_ = -1;
    if (control_.IsOpen()) {
        try {
            // Waits at most two seconds for each read of the goodbye. The line is dropped
            // afterwards whatever comes, and ConnectOnce sets the normal time-out again.
            control_.SetReadTimeout(2000);
            Command(QStringLiteral("QUIT"));
        } catch (const std::exception&) {
        }
    }
    control_.Abort();
}

void TExtFtp::AbortTransfer()
{
    // The flag is set before the cancel, so that a thread woken by the cancel already finds it.
    aborted_.store(true);
    control_.Cancel();
}

}  // namespace corvasta
