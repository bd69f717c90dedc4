#pragma once
// The connection settings a task file carries: the FTP server and its
// proxy ([Ftp], [Proxy]), the mail report ([Mail]) and the network account
// of a destination share ([User]). Plain records with their defaults, and
// the readers and writers of their ini sections; the clients that use them
// (FTP, SMTP, share connection) live beside them in this folder.
//
// Passwords are plain in memory and encrypted in the file. Because the
// stored form is padded with random characters, writing the same password
// twice gives two different texts; a TSecretMemo handed to a reader and
// then to a writer keeps the text that was read for a password that has
// not changed, so saving an unchanged task leaves its file byte for byte
// as it was.
#include "foundation/string_utils.h"
#include "foundation/unicode_ini_file.h"

#include <QHash>
#include <QString>

#include <cstdint>

namespace corvasta {

// Stored texts of secrets as read, so that writers can keep them.
class TSecretMemo {
public:
    // Clear text of a stored password (empty for an empty or damaged text).
    QString RevealPassword(const QString& stored);
    QString RevealCommand(const QString& stored);
    // The stored form: the text read for this clear text when there was
    // one, else a fresh encryption. Empty for an empty clear text.
    QString ProtectPassword(const QString& clear) const;
    QString ProtectCommand(const QString& clear) const;

private:
    QHash<QString, QString> passwords_;  // clear -> stored
    QHash<QString, QString> commands_;
};

// A password stored under "Password" in the section that cannot be read
// (not in the program's stored form, say written by hand), and one that a
// run needs but is not stored: the texts name the key and who can set it.
QString UnreadablePasswordText(const QString& section);
QString MissingPasswordText(const QString& section);

// What keeps a login with stored settings from going ahead, named as one of
// the texts above: a stored password that cannot be read, or, with
// missingRefused (nobody to ask, or a server that asked for one), none at
// all. Empty for a login that takes no password, and for one that may go
// ahead.
QString LoginPasswordProblem(const QString& section, bool login, const QString& password, bool unreadable,
                             bool missingRefused);

// Proxy types of the FTP client; 0 is no proxy, the dialog offers 1 to 6.
enum TFtpProxyType : uint8_t {
    fpcmNone,
    fpcmUserSite,
    fpcmSite,
    fpcmOpen,
    fpcmUserPass,
    fpcmTransparent,
    fpcmUserHostFireWallID,
};

struct TFtpProxyParams {
    QString Server;
    QString Username;
    QString Password;
    int Port = 2121;
    TFtpProxyType Mode = fpcmNone;

    friend bool operator==(const TFtpProxyParams&, const TFtpProxyParams&) = default;
};

struct TFtpParams {
    QString Caption;  // not stored
    QString Host;
    QString Username;
    QString Directory;
    QString InvalidChars;
    QString Fingerprint;  // SHA-256 of a server certificate the user accepted; empty: none
    QString Password;
    int Port = 21;
    int SecureMode = 0;  // 0 none, 1 explicit TLS if offered, 2 explicit TLS required, 3 implicit TLS
    int TimeOffset = 0;  // minutes
    int ConnTimeout = 60000;
    int ConnAttempts = 1;
    int ResponseTimeOut = 60000;
    int CertVerify = 0;  // not stored
    int KeepAlive = 0;
    int KeepAliveCmd = 0;  // not stored
    bool UseTimeOffset = false;
    bool Quotes = false;
    bool Passive = true;
    bool UseHost = false;
    bool WriteLog = false;
    bool ForceUtf8 = false;
    bool UseIPv6 = false;
    bool UseExts = false;
    bool UseOpts = false;
    TTextChange CaseMode = TTextChange::tcNone;
    TFtpProxyParams Proxy;
    // Not stored: "Password" holds a text that gives no password.
    bool PasswordUnreadable = false;

    TFtpParams() { SetDefaults(); }
    // The defaults; Caption, Fingerprint and CertVerify stay as they are.
    // TimeOffset is the current offset of local time from UTC.
    void SetDefaults();

    friend bool operator==(const TFtpParams&, const TFtpParams&) = default;
};

// The minutes local time is ahead of UTC now.
int LocalUtcOffsetMinutes();

// Reads Section (callers pass "Ftp") and [Proxy]; missing keys keep the
// record's values except where the key table gives a default of its own.
void ReadFtpParams(const TMemIniFile& ini, const QString& section, TFtpParams& ftpPar, TSecretMemo* memo = nullptr);
// Erases Section and writes every stored key; writes [Proxy] (not erased).
void WriteFtpParams(TMemIniFile& ini, const QString& section, const TFtpParams& ftpPar,
                    const TSecretMemo* memo = nullptr);

// "ftp://host:21/dir" ("ftps" with TLS, "[host]" with IPv6); empty
// without host.
QString FtpParamsToUrl(const TFtpParams& ftpPar, const QString& dir);

// A server open to all takes "anonymous" (also meant by no user name) with
// any password or none.
bool IsAnonymousFtpUser(const QString& username);
// LoginPasswordProblem of the server's login (section: where the task file
// keeps it).
QString FtpPasswordProblem(const TFtpParams& ftpPar, const QString& section, bool canAsk);
QString GetFtpUrl(const TFtpParams& ftpPar);

// When a mail report goes out.
enum TMailMode : uint8_t { mmNone, mmAlways, mmError };
// TLS of the mail connection.
enum TSecTransfer : uint8_t { stNone, stExplicit, stRequired, stImplicit };

struct TMailData {
    QString SMTP;
    QString Username;
    QString Password;
    QString Sender;
    QString ReplyTo;
    QString Recipients;   // "a@x,#b@y": "#" only on errors, "*" switched off
    QString Subject;
    QString Attachments;  // comma text
    int Port = 25;
    TSecTransfer SecureMode = stNone;
    TMailMode LogMode = mmNone;
    bool AsZip = false;
    // Not stored: "Password" holds a text that gives no password.
    bool PasswordUnreadable = false;

    void SetDefaults() { *this = TMailData(); }

    friend bool operator==(const TMailData&, const TMailData&) = default;
};

// Reads Section (callers pass "Mail"); missing keys give the read defaults
// of the section (AsZip reads true when missing).
void ReadMailData(const TMemIniFile& ini, const QString& section, TMailData& data, TSecretMemo* memo = nullptr);
// LoginPasswordProblem of the mail server's login. A user name without a
// password logs in nowhere (a relay may take the mail so); loginRefused: the
// server wanted a login.
QString MailPasswordProblem(const TMailData& data, const QString& section, bool loginRefused);
// Erases Section and writes it whole.
void WriteMailData(TMemIniFile& ini, const QString& section, const TMailData& data,
                   const TSecretMemo* memo = nullptr);

// The network account of a destination share, or the one given on the
// command line for a run.
struct TUserAccount {
    QString Username;
    QString Password;

    void Init(const QString& user, const QString& password)
    {
        Username = user;
        Password = password;
    }
    bool IsEmpty() const { return Username.isEmpty(); }

    friend bool operator==(const TUserAccount&, const TUserAccount&) = default;
};

}  // namespace corvasta
