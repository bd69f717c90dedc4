#pragma once
// The checks of a mail account before it is used or saved, and the test
// mail that shows whether it works.
#include "services/connection_params.h"

#include "foundation/unicode_ini_file.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace corvasta {

class TSendrix;

// The field a check of the settings names, so that a window can take the
// user there.
enum TMailField : uint8_t { mfNone, mfServer, mfUsername, mfRecipients, mfReply, mfPassword };

// The first problem of the settings as the user reads it (mfNone and an
// empty text when there is none). Order: server, user name, a recipient,
// an address among sender and reply address, a password the task file can
// store whole.
TMailField FirstMailProblem(const TMailData& data, QString& message);
QString CheckSettings(const TMailData& data);

// The port that goes with a transport security: 465 for implicit TLS, 25
// for the others.
int SecureModePort(TSecTransfer mode);
// Packing the log as zip means something only when the log is attached.
bool LogZipEnabled(TMailMode logMode);

// One entry of the recipient list as a window shows it.
struct TMailRecipient {
    QString Address;
    bool ErrorsOnly = false;  // stored with a leading "#"
    friend bool operator==(const TMailRecipient&, const TMailRecipient&) = default;
};
// The stored list without the switched-off ("*") and empty entries.
QList<TMailRecipient> RecipientsFromList(const QString& list);
QString RecipientsToList(const QList<TMailRecipient>& recipients);

// Most further files a report attaches (the task file has ten keys).
inline constexpr int MaxMailAttachments = 10;
// The chosen files that still fit into a list of count entries, in order;
// the others are refused rather than lost when the list is stored.
QStringList AttachmentsThatFit(int count, const QStringList& chosen);

// One bullet per character: the length of a password without the password.
QString PasswordBullets(const QString& password);

// The addresses sender and reply boxes offer, newest first, kept in the
// program settings as [MailTo] Address0, Address1, ...
inline constexpr int MaxMailAddresses = 50;
QStringList ReadMailAddresses(const TMemIniFile& ini);
void WriteMailAddresses(TMemIniFile& ini, const QStringList& addresses);
// address moves (or comes) to the top, its case as given.
void AddMailAddress(QStringList& addresses, const QString& address);

// "Mail notifications were sent to:" with the addresses on the next line.
QString TestMailSentText(const TSendrix& mailer);

// Sends the test mail to every recipient with the protocol log on
// (logFile). Empty on success, else the error text with one line per error.
QString SendTestMail(TSendrix& mailer, const TMailData& data, const QString& logFile);

// The sender of a report or test: a text without "@" is a display name for
// the reply address.
void SetMailSender(TSendrix& mailer, const TMailData& data);

// "Error during mail delivery (SMTP: host:port)" and the detail lines of
// the last Send, each after indent.
QString MailErrorText(const TSendrix& mailer, const QString& indent);

}  // namespace corvasta
