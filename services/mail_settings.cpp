/*
 * Checks a mail account's settings, converts the stored recipient and address lists, and fills a
 * mailer with them for a test mail. SendTestMail ties most of it together: it stops at the first
 * problem found, otherwise overwrites the caller's mailer, has SetMailSender set the sender and
 * headers, sends, and turns a failure into text with MailErrorText. The recipient text marks
 * entries by their first character, "*" for switched off and "#" for errors only. The functions
 * hold no state of their own, so results stay in the mailer, lists or ini file passed in.
 */
#include "services/mail_settings.h"

#include "engine/password_protection.h"
#include "foundation/date_format.h"
#include "foundation/display_texts.h"
#include "foundation/program_identity.h"
#include "foundation/safe_format.h"
#include "platform/translation.h"
#include "services/mime_message.h"
#include "services/smtp_client.h"

#include <algorithm>

namespace corvasta {

TMailField FirstMailProblem(const TMailData& data, QString& message)
{
    // Cleared first, so text left from an earlier call cannot pass for a problem when mfNone is
    // returned.
    message.clear();
    if (data.SMTP.trimmed().isEmpty()) {
        message = Tr("Please specify an SMTP server!");
        return mfServer;
    }
    // Relays that take mail without a login need no user name; a password
    // without one would never be sent.
    if (data.Username.trimmed().isEmpty() && !data.Password.isEmpty()) {
        message = Tr("Please specify a user name!");
        return mfUsername;
    }
    // Counted after filtering: a list with nothing but "*" entries has no recipient here.
    if (RecipientsFromList(data.Recipients).isEmpty()) {
        message = Tr("Please specify at least one recipient!");
        return mfRecipients;
    }
    // One "@" in either field is enough, because SetMailSender takes the address from Sender if it
    // has one and from ReplyTo otherwise.
    if (!data.Sender.contains(QLatin1Char('@')) && !data.ReplyTo.contains(QLatin1Char('@'))) {
        message = Tr("Please specify a valid reply address!");
        return mfReply;
    }
    // A password the file cannot hold whole would fail the next login
    // without a hint: refused here instead of cut.
    if (data.Password.toUtf8().size() > MaxProtectedTextLength) {
        message = SafeFormat(Tr("The password is too long (at most %u characters)!"), MaxProtectedTextLength);
        return mfPassword;
    }
    return mfNone;
}

QString CheckSettings(const TMailData& data)
{
    QString message;
    FirstMailProblem(data, message);
    return message;
}

int SecureModePort(TSecTransfer mode)
{
    return mode == stImplicit ? 465 : 25;
}

bool LogZipEnabled(TMailMode logMode)
{
    return logMode != mmNone;
}

QList<TMailRecipient> RecipientsFromList(const QString& list)
{
    QList<TMailRecipient> result;
    for (const QString& item : SplitAddressList(list)) {
        if (item.startsWith(QLatin1Char('*'))) continue;
        if (item.startsWith(QLatin1Char('#'))) {
            if (item.size() > 1) result.append({item.mid(1), true});
        } else {
            result.append({item, false});
        }
    }
    return result;
}

// Puts the "#" back, but "*" entries that RecipientsFromList dropped are not in the result.
QString RecipientsToList(const QList<TMailRecipient>& recipients)
{
    QStringList items;
    for (const TMailRecipient& r : recipients) {
        if (r.Address.isEmpty()) continue;
        items << (r.ErrorsOnly ? QLatin1String("#") + r.Address : r.Address);
    }
    return items.join(QLatin1Char(','));
}

QStringList AttachmentsThatFit(int count, const QStringList& chosen)
{
    // With 8 entries present, 2 more fit. The clamp matters once the list is over-full: 11 would
    // give -1, which mid() takes as "all the rest".
    return chosen.mid(0, std::max(0, MaxMailAttachments - count));
}

QString PasswordBullets(const QString& password)
{
    return QString(password.size(), QChar(0x25CF));
}

QStringList ReadMailAddresses(const TMemIniFile& ini)
{
    QStringList result;
    // All key numbers are tried, so a gap does not end the list. Of addresses differing just in
    // case, the first and therefore newest stays.
    for (int i = 0; i < MaxMailAddresses; ++i) {
        const QString a = ini.ReadString(QStringLiteral("MailTo"), QStringLiteral("Address%1").arg(i), QString());
        const bool known = std::any_of(result.cbegin(), result.cend(), [&a](const QString& b) {
            return b.compare(a, Qt::CaseInsensitive) == 0;
        });
        if (!a.isEmpty() && !known) result << a;
    }
    return result;
}

void WriteMailAddresses(TMemIniFile& ini, const QStringList& addresses)
{
    // Without this, a list shorter than the stored one would leave old higher-numbered keys
    // behind, and ReadMailAddresses would bring them back.
    ini.EraseSection(QStringLiteral("MailTo"));
    for (int i = 0; i < addresses.size() && i < MaxMailAddresses; ++i)
        ini.WriteString(QStringLiteral("MailTo"), QStringLiteral("Address%1").arg(i), addresses[i]);
}

void AddMailAddress(QStringList& addresses, const QString& address)
{
    if (address.isEmpty()) return;
    // Removing before prepending moves a known address instead of doubling it, and replaces its
    // old spelling.
    addresses.removeIf([&address](const QString& a) { return a.compare(address, Qt::CaseInsensitive) == 0; });
    addresses.prepend(address);
    while (addresses.size() > MaxMailAddresses) addresses.removeLast();
}

QString TestMailSentText(const TSendrix& mailer)
{
    QString text = SafeFormat(Tr("Mail notifications were sent to: %s"), mailer.Recipients);
    // Works on the finished text, so a translation without ": " stays on one line.
    text.replace(QLatin1String(": "), QLatin1String(":\r\n"));
    return text;
}

void SetMailSender(TSendrix& mailer, const TMailData& data)
{
    if (data.Sender.contains(QLatin1Char('@'))) {
        // "Name <address>" is how mail programs write a sender; taken whole as
        // an address it was refused as invalid and no report went out.
        // One mailbox: a separator in its display name is part of the name.
        const TMailAddress parsed = ParseMailbox(data.Sender);
        if (data.Sender.contains(QLatin1Char('<')))
            mailer.From = {parsed.Name.isEmpty() ? QStringLiteral("Corvasta") : parsed.Name, parsed.Address};
        else
            mailer.From = {QStringLiteral("Corvasta"), data.Sender};
    } else
        mailer.From = {data.Sender, data.ReplyTo};
    // A reused mailer would otherwise keep the previous Reply-To. Extra headers a caller wants
    // must be added after this call.
    mailer.ClearExtraHeaders();
    mailer.AddExtraHeader(QStringLiteral("User-Agent"), ProgramNameText(true));
    mailer.AddExtraHeader(QStringLiteral("Sender"), mailer.From.Address);
    if (!data.ReplyTo.isEmpty()) mailer.AddExtraHeader(QStringLiteral("Reply-To"), data.ReplyTo);
}

QString MailErrorText(const TSendrix& mailer, const QString& indent)
{
    QString text = SafeFormat(Tr("Error during mail delivery (SMTP: %s:%u)"), mailer.Host, mailer.Port);
    for (const TSendError& e : mailer.ErrorList()) {
        text += QLatin1String("\r\n") + indent + QLatin1String("- ");
        // For a failed recipient ErrMsg is put into the sentence as the address; for other kinds
        // it is the whole message.
        if (e.ErrType != seFailedRecipient) {
            text += e.ErrMsg;
            continue;
        }
        // Why the server refused the address is its reply alone (unknown
        // user, relay denied, mailbox full): told as it gave it.
        text += SafeFormat(Tr("Could not deliver mail to %s!"), e.ErrMsg);
        if (!e.Reply.isEmpty()) text += QLatin1String(" (") + e.Reply + QLatin1Char(')');
    }
    return text;
}

QString SendTestMail(TSendrix& mailer, const TMailData& data, const QString& logFile)
{
    // Returns before the mailer is touched, so bad settings leave it as it was.
    const QString problem = CheckSettings(data);
    if (!problem.isEmpty()) return problem;
    mailer.ClearBody();
    mailer.Subject = QStringLiteral("Corvasta: ") + Tr("Mail delivery test on ") + DateTimeToStr(Now());
    mailer.AddToBody(Tr("This is a test mail from ") + ProgramVersionInfo.InternalName + QLatin1String(" (") +
                     ProgramVersionInfo.Version + QLatin1Char(')'));
    QStringList all;
    for (QString r : SplitAddressList(data.Recipients)) {
        if (r.startsWith(QLatin1Char('*'))) continue;
        // Errors-only recipients get the test too, without their mark.
        if (r.startsWith(QLatin1Char('#'))) r.remove(0, 1);
        all << r;
    }
    mailer.Recipients = all.join(QLatin1Char(','));
    mailer.Host = data.SMTP;
    mailer.Port = data.Port;
    mailer.UserId = data.Username;
    mailer.Password = data.Password;
    mailer.SecureTransfer = data.SecureMode;
    mailer.HighPriority = false;
    // Files left from an earlier mail must not go out with the test.
    mailer.Attachments.clear();
    mailer.SetLogname(logFile);
    mailer.SetWriteLogFile(true);
    SetMailSender(mailer, data);
    const bool ok = mailer.Send();
    // Switched off whether or not Send succeeded, so later mails from this mailer do not write to
    // the test's log.
    mailer.SetWriteLogFile(false);
    return ok ? QString() : MailErrorText(mailer, QStringLiteral(" "));
}

}  // namespace corvasta
