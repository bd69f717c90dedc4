/*
 * Turns the FTP, proxy and mail sections of a task file into records and back, and words what
 * stands in the way of a login with a stored password. Readers reveal each password through a
 * TSecretMemo, which notes the stored text beside the clear one, and writers look there before
 * they encrypt. For a password to keep its text, the caller must therefore pass the same memo
 * first to the reader and then to the writer. Without a memo each call works with an empty one of
 * its own.
 */
#include "services/connection_params.h"

#include "engine/password_protection.h"
#include "foundation/safe_format.h"
#include "platform/translation.h"

#include <QDateTime>
#include <QTimeZone>

namespace corvasta {

namespace {

const QByteArray& PasswordKey()
{
    // Decoded once, on first use; being static, it stays valid behind the returned reference.
    static const QByteArray key = DecodeHexKey(QString::fromLatin1(StoredKeyString));
    return key;
}

// The stored form of a password the memo does not know; a password too long
// for the record is cut rather than lost with the whole file.
QString EncryptNew(const QString& clear, bool command)
{
    QString text = clear;
    for (;;) {
        try {
            return command ? EncryptCommand(PasswordKey(), text) : EncryptPassword(PasswordKey(), text, 64);
        } catch (const EProtectedTextError&) {
            if (text.isEmpty()) return QString();
            // Each failure takes off an eighth, but at least one character, since below eight the
            // division gives 0. So 100 characters become 88, then 77, and the loop ends at the
            // latest with the empty text, for which the result is empty.
            text.chop(qMax<qsizetype>(1, text.size() / 8));
        }
    }
}

QString ReadText(const TMemIniFile& ini, const QString& section, const char* key, const QString& def = QString())
{
    return ini.ReadString(section, QString::fromLatin1(key), def);
}

}  // namespace

QString UnreadablePasswordText(const QString& section)
{
    return SafeFormat(Tr("The password stored under \"Password\" in section [%s] cannot be read: set it in the task "
                         "editor or a window"),
                      section);
}

QString MissingPasswordText(const QString& section)
{
    return SafeFormat(Tr("No password is stored under \"Password\" in section [%s]: set it in the task editor or a "
                         "window"),
                      section);
}

QString LoginPasswordProblem(const QString& section, bool login, const QString& password, bool unreadable,
                             bool missingRefused)
{
    if (!login) return QString();
    // Must come before the test for a missing password: an unreadable one arrives here empty as
    // well and would be reported as not stored. It is reported even when a missing password would
    // be accepted.
    if (unreadable) return UnreadablePasswordText(section);
    if (password.isEmpty() && missingRefused) return MissingPasswordText(section);
    return QString();
}

bool IsAnonymousFtpUser(const QString& username)
{
    return username.isEmpty() || username.compare(QLatin1String("anonymous"), Qt::CaseInsensitive) == 0;
}

QString FtpPasswordProblem(const TFtpParams& ftpPar, const QString& section, bool canAsk)
{
    // Where somebody can be asked, a missing password is no problem, but an unreadable one still
    // is. An anonymous login passes whatever is stored.
    return LoginPasswordProblem(section, !IsAnonymousFtpUser(ftpPar.Username), ftpPar.Password,
                                ftpPar.PasswordUnreadable, !canAsk);
}

QString MailPasswordProblem(const TMailData& data, const QString& section, bool loginRefused)
{
    return LoginPasswordProblem(section, !data.Username.isEmpty(), data.Password, data.PasswordUnreadable,
                                loginRefused);
}

QString TSecretMemo::RevealPassword(const QString& stored)
{
    if (stored.isEmpty()) return QString();
    const QString clear = DecryptPassword(PasswordKey(), stored);
    // A text that gives no password is not noted, so the table holds only pairs that were really
    // decrypted.
    if (!clear.isEmpty()) passwords_.insert(clear, stored);
    return clear;
}

QString TSecretMemo::RevealCommand(const QString& stored)
{
    if (stored.isEmpty()) return QString();
    const QString clear = DecryptCommand(PasswordKey(), stored);
    // Commands have a table of their own because they are encrypted by another routine than
    // passwords: with one table, a command equal to a password could be given the password's
    // stored text.
    if (!clear.isEmpty()) commands_.insert(clear, stored);
    return clear;
}

QString TSecretMemo::ProtectPassword(const QString& clear) const
{
    if (clear.isEmpty()) return QString();
    const auto it = passwords_.constFind(clear);
    // A miss is encrypted but not noted, as the memo is const here: writing the same new password
    // again encrypts it again.
    return it != passwords_.cend() ? *it : EncryptNew(clear, false);
}

QString TSecretMemo::ProtectCommand(const QString& clear) const
{
    if (clear.isEmpty()) return QString();
    const auto it = commands_.constFind(clear);
    return it != commands_.cend() ? *it : EncryptNew(clear, true);
}

int LocalUtcOffsetMinutes()
{
    // Qt gives seconds, positive east of UTC: 7200 becomes 120, -12600 becomes -210. Daylight
    // saving counts as it stands at the moment of the call.
    return QDateTime::currentDateTime().offsetFromUtc() / 60;
}

void TFtpParams::SetDefaults()
{
    Host.clear();
    Username.clear();
    Password.clear();
    Directory.clear();
    InvalidChars.clear();
    Port = 21;
    SecureMode = 0;
    // Depends on the moment of the call, so two fresh records differ under == when a clock change
    // lies between them.
    TimeOffset = LocalUtcOffsetMinutes();
    UseTimeOffset = false;
    ConnTimeout = 60000;
    ResponseTimeOut = 60000;
    ConnAttempts = 1;
    KeepAlive = 0;
    KeepAliveCmd = 0;
    Passive = true;
    Quotes = false;
    UseHost = false;
    WriteLog = false;
    ForceUtf8 = false;
    UseIPv6 = false;
    UseExts = false;
    UseOpts = false;
    CaseMode = TTextChange::tcNone;
    Proxy = TFtpProxyParams();
    PasswordUnreadable = false;
}

// Fields without a key, such as Caption, keep what the caller's record held, and TimeOffset falls
// back on the record's own value, so what is passed in matters.
void ReadFtpParams(const TMemIniFile& ini, const QString& section, TFtpParams& ftpPar, TSecretMemo* memo)
{
    TSecretMemo local;
    TSecretMemo& secrets = memo ? *memo : local;
    const QString& s = section;
    ftpPar.Host = ReadText(ini, s, "Host");
    ftpPar.Port = ini.ReadInteger(s, QStringLiteral("Port"), 21);
    ftpPar.Username = ReadText(ini, s, "Username");
    const QString storedPassword = ReadText(ini, s, "Password");
    ftpPar.Password = secrets.RevealPassword(storedPassword);
    // Revealing gives an empty text for a damaged one, so something stored with nothing revealed
    // marks it as unreadable. A key that is missing or empty does not set the flag.
    ftpPar.PasswordUnreadable = !storedPassword.isEmpty() && ftpPar.Password.isEmpty();
    ftpPar.Directory = ReadText(ini, s, "SubDir");
    ftpPar.SecureMode = ini.ReadInteger(s, QStringLiteral("UseFTPS"), 0);
    ftpPar.Passive = ini.ReadBool(s, QStringLiteral("Passive"), true);
    ftpPar.ForceUtf8 = ini.ReadBool(s, QStringLiteral("ForceUtf8"), false);
    ftpPar.UseIPv6 = ini.ReadBool(s, QStringLiteral("UseIPv6"), false);
    ftpPar.UseOpts = ini.ReadBool(s, QStringLiteral("UseOpts"), false);
    ftpPar.UseExts = ini.ReadBool(s, QStringLiteral("UseExtensions"), false);
    ftpPar.UseHost = ini.ReadBool(s, QStringLiteral("UseHost"), false);
    // The stored number is the offset plus 720, so the default is shifted the same way; a missing
    // key then gives back the record's own offset below.
    const int offset = ini.ReadInteger(s, QStringLiteral("TimeOffset"), ftpPar.TimeOffset + 720);
    // One number carries two values: bit 4096 is UseTimeOffset, the low 12 bits are the shifted
    // minutes. 4936 is 4096 + 840, so the flag is set and the offset is 840 - 720 = 120 minutes.
    ftpPar.UseTimeOffset = (offset & 4096) != 0;
    ftpPar.TimeOffset = (offset & 0xFFF) - 720;
    ftpPar.ConnAttempts = ini.ReadInteger(s, QStringLiteral("Retry"), 1);
    ftpPar.ConnTimeout = ini.ReadInteger(s, QStringLiteral("ConnTimeout"), ftpPar.ResponseTimeOut);
    ftpPar.ResponseTimeOut = ini.ReadInteger(s, QStringLiteral("Timeout"), 60000);
    ftpPar.KeepAlive = ini.ReadInteger(s, QStringLiteral("KeepAlive"), 0);
    ftpPar.WriteLog = ini.ReadBool(s, QStringLiteral("LogFile"), false);
    // Without the key, names keep their case: this file system tells "A"
    // from "a", so a changed case could join two files into one on the
    // server and would not come back on a restore.
    const int caseMode = ini.ReadInteger(s, QStringLiteral("ChangeNames"), static_cast<int>(TTextChange::tcNone));
    // Checked before the cast, so that a number from the file that names no case mode, such as -1
    // or 3, becomes tcNone.
    ftpPar.CaseMode = caseMode >= 0 && caseMode <= 2 ? static_cast<TTextChange>(caseMode) : TTextChange::tcNone;
    // Written in quotes when it holds a blank; taken back without them, or
    // every save would add another pair.
    const QString repl = ReadText(ini, s, "ReplChar");
    // The length test keeps a single quote character, which both starts and ends with a quote,
    // from being taken for a pair.
    ftpPar.InvalidChars = repl.size() >= 2 && repl.startsWith(QLatin1Char('"')) && repl.endsWith(QLatin1Char('"'))
                              ? DequotedStr(repl)
                              : repl;
    ftpPar.Quotes = ini.ReadBool(s, QStringLiteral("Quotes"), false);
    ftpPar.Fingerprint = ReadText(ini, s, "Fingerprint");

    // The proxy section has a fixed name, whatever section the caller passed for the server.
    const QString p = QStringLiteral("Proxy");
    ftpPar.Proxy.Server = ReadText(ini, p, "Server");
    ftpPar.Proxy.Port = ini.ReadInteger(p, QStringLiteral("Port"), 2121);
    ftpPar.Proxy.Username = ReadText(ini, p, "Username");
    ftpPar.Proxy.Password = secrets.RevealPassword(ReadText(ini, p, "Password"));
    const int mode = ini.ReadInteger(p, QStringLiteral("ProxyType"), 0);
    // The upper bound is the last proxy type: one added after it in the enum would be read as
    // fpcmNone until this test is changed.
    ftpPar.Proxy.Mode = mode >= 0 && mode <= fpcmUserHostFireWallID ? static_cast<TFtpProxyType>(mode) : fpcmNone;
}

void WriteFtpParams(TMemIniFile& ini, const QString& section, const TFtpParams& ftpPar, const TSecretMemo* memo)
{
    const TSecretMemo none;
    const TSecretMemo& secrets = memo ? *memo : none;
    const QString& s = section;
    // Needed for Fingerprint, which is written only when set: without the erase, a fingerprint
    // cleared in the record would stay in the file and go on being trusted.
    ini.EraseSection(s);
    ini.WriteString(s, QStringLiteral("Host"), ftpPar.Host);
    ini.WriteInteger(s, QStringLiteral("Port"), ftpPar.Port);
    ini.WriteString(s, QStringLiteral("Username"), ftpPar.Username);
    ini.WriteString(s, QStringLiteral("Password"), secrets.ProtectPassword(ftpPar.Password));
    ini.WriteString(s, QStringLiteral("SubDir"), ftpPar.Directory);
    ini.WriteInteger(s, QStringLiteral("UseFTPS"), ftpPar.SecureMode);
    ini.WriteBool(s, QStringLiteral("Passive"), ftpPar.Passive);
    ini.WriteBool(s, QStringLiteral("ForceUtf8"), ftpPar.ForceUtf8);
    ini.WriteBool(s, QStringLiteral("UseIPv6"), ftpPar.UseIPv6);
    ini.WriteBool(s, QStringLiteral("UseOpts"), ftpPar.UseOpts);
    ini.WriteBool(s, QStringLiteral("UseExtensions"), ftpPar.UseExts);
    ini.WriteBool(s, QStringLiteral("UseHost"), ftpPar.UseHost);
    int offset = ftpPar.TimeOffset + 720;
    // The flag can share the number only while the shifted offset lies in 0 to 4095, which means
    // offsets from -720 to 3375 minutes. 120 gives 840, or 4936 with the flag, and ReadFtpParams
    // takes it apart again.
    if (ftpPar.UseTimeOffset) offset |= 4096;
    ini.WriteInteger(s, QStringLiteral("TimeOffset"), offset);
    ini.WriteInteger(s, QStringLiteral("Retry"), ftpPar.ConnAttempts);
    ini.WriteInteger(s, QStringLiteral("ConnTimeout"), ftpPar.ConnTimeout);
    ini.WriteInteger(s, QStringLiteral("Timeout"), ftpPar.ResponseTimeOut);
    ini.WriteInteger(s, QStringLiteral("KeepAlive"), ftpPar.KeepAlive);
    ini.WriteBool(s, QStringLiteral("LogFile"), ftpPar.WriteLog);
    ini.WriteInteger(s, QStringLiteral("ChangeNames"), static_cast<int>(ftpPar.CaseMode));
    ini.WriteString(s, QStringLiteral("ReplChar"), QuoteIfNeeded(ftpPar.InvalidChars, {QLatin1Char(' ')}));
    ini.WriteBool(s, QStringLiteral("Quotes"), ftpPar.Quotes);
    // Added after the other keys and only when set: a task without a pinned
    // certificate keeps the section older versions wrote.
    if (!ftpPar.Fingerprint.isEmpty()) ini.WriteString(s, QStringLiteral("Fingerprint"), ftpPar.Fingerprint);

    // This section is not erased first, so keys other than the ones written here survive.
    const QString p = QStringLiteral("Proxy");
    ini.WriteString(p, QStringLiteral("Server"), ftpPar.Proxy.Server);
    ini.WriteInteger(p, QStringLiteral("Port"), ftpPar.Proxy.Port);
    ini.WriteString(p, QStringLiteral("Username"), ftpPar.Proxy.Username);
    ini.WriteString(p, QStringLiteral("Password"), secrets.ProtectPassword(ftpPar.Proxy.Password));
    ini.WriteInteger(p, QStringLiteral("ProxyType"), ftpPar.Proxy.Mode);
}

QString FtpParamsToUrl(const TFtpParams& ftpPar, const QString& dir)
{
    if (ftpPar.Host.isEmpty()) return QString();
    // Every TLS mode gives "ftps", explicit TLS as well as implicit.
    const QString scheme = ftpPar.SecureMode > 0 ? QStringLiteral("ftps") : QStringLiteral("ftp");
    // An empty directory becomes "/", and "backup" becomes "/backup"; a leading slash is not
    // doubled.
    const QString folder = dir.startsWith(QLatin1Char('/')) ? dir : QLatin1Char('/') + dir;
    // The brackets keep the colons inside an IPv6 address apart from the one before the port.
    const QString host = ftpPar.UseIPv6 ? QLatin1Char('[') + ftpPar.Host + QLatin1Char(']') : ftpPar.Host;
    return scheme + QStringLiteral("://") + host + QLatin1Char(':') + QString::number(ftpPar.Port) + folder;
}

QString GetFtpUrl(const TFtpParams& ftpPar)
{
    return FtpParamsToUrl(ftpPar, ftpPar.Directory);
}

void ReadMailData(const TMemIniFile& ini, const QString& section, TMailData& data, TSecretMemo* memo)
{
    TSecretMemo local;
    TSecretMemo& secrets = memo ? *memo : local;
    const QString& s = section;
    data.SMTP = ReadText(ini, s, "SMTP");
    data.Port = ini.ReadInteger(s, QStringLiteral("Port"), 25);
    data.Username = ReadText(ini, s, "Username");
    const QString storedPassword = ReadText(ini, s, "Password");
    data.Password = secrets.RevealPassword(storedPassword);
    data.PasswordUnreadable = !storedPassword.isEmpty() && data.Password.isEmpty();
    data.Sender = ReadText(ini, s, "Sender");
    data.ReplyTo = ReadText(ini, s, "ReplyTo");
    data.Recipients = ReadText(ini, s, "Recipients");
    data.Subject = ReadText(ini, s, "Subject");
    const int tls = ini.ReadInteger(s, QStringLiteral("UseTLS"), 0);
    // As with the FTP settings, a number outside the enum falls back to its first value instead of
    // being cast.
    data.SecureMode = tls >= 0 && tls <= stImplicit ? static_cast<TSecTransfer>(tls) : stNone;
    const int attach = ini.ReadInteger(s, QStringLiteral("AttachLog"), 0);
    data.LogMode = attach >= 0 && attach <= mmError ? static_cast<TMailMode>(attach) : mmNone;
    // SendLog counts only when AttachLog gives no mode, so a stored mmError is not overruled.
    // WriteMailData does not write SendLog: after a save, AttachLog alone carries the result.
    if (data.LogMode == mmNone && ini.ReadBool(s, QStringLiteral("SendLog"), false)) data.LogMode = mmAlways;
    data.AsZip = ini.ReadBool(s, QStringLiteral("AsZip"), true);
    QStringList items;
    for (int i = 0; i < 10; ++i) {
        const QString v = ini.ReadString(s, QStringLiteral("Attachment%1").arg(i), QString());
        // Unused numbers are skipped, so gaps close on the next save: Attachment0 and Attachment3
        // come back as Attachment0 and Attachment1.
        if (!v.isEmpty()) items << v;
    }
    data.Attachments = items.join(QLatin1Char(','));
}

void WriteMailData(TMemIniFile& ini, const QString& section, const TMailData& data, const TSecretMemo* memo)
{
    const TSecretMemo none;
    const TSecretMemo& secrets = memo ? *memo : none;
    const QString& s = section;
    // Clears the numbered attachment keys as well: going from three attachments to one would
    // otherwise leave Attachment1 and Attachment2 behind, and the reader would bring them back.
    ini.EraseSection(s);
    ini.WriteString(s, QStringLiteral("SMTP"), data.SMTP);
    ini.WriteInteger(s, QStringLiteral("Port"), data.Port);
    ini.WriteString(s, QStringLiteral("Username"), data.Username);
    ini.WriteString(s, QStringLiteral("Password"), secrets.ProtectPassword(data.Password));
    ini.WriteString(s, QStringLiteral("Sender"), data.Sender);
    ini.WriteString(s, QStringLiteral("ReplyTo"), data.ReplyTo);
    ini.WriteString(s, QStringLiteral("Recipients"), data.Recipients);
    ini.WriteString(s, QStringLiteral("Subject"), data.Subject);
    ini.WriteInteger(s, QStringLiteral("UseTLS"), data.SecureMode);
    ini.WriteInteger(s, QStringLiteral("AttachLog"), data.LogMode);
    ini.WriteBool(s, QStringLiteral("AsZip"), data.AsZip);
    int n = 0;
    for (const QString& item : CommaTextToList(data.Attachments)) {
        // n counts only what is written, so empty items leave no gap and the keys end at
        // Attachment9, the last one ReadMailData looks at.
        if (item.isEmpty() || n >= 10) continue;
        // Each item is put into comma text form on its own, because the reader joins the values
        // with plain commas and the result has to be comma text again.
        ini.WriteString(s, QStringLiteral("Attachment%1").arg(n++), ListToCommaText({item}));
    }
}

}  // namespace corvasta
