#include "services/mail_settings.h"

#include "engine/password_protection.h"
#include "foundation/date_format.h"
#include "foundation/display_texts.h"
#include "foundation/program_identity.h"
#include "foundation/safe_format.h"
#include "platform/translation.h"
#include "services/smtp_client.h"

namespace corvasta {

QString CheckSettings(const TMailData& data)
{
    if (data.SMTP.trimmed().isEmpty()) return Tr("Please specify an SMTP server!");
    if (data.Username.trimmed().isEmpty()) return Tr("Please specify a user name!");
    bool anyRecipient = false;
    for (const QString& r : data.Recipients.split(QLatin1Char(',')))
        if (!r.isEmpty() && !r.startsWith(QLatin1Char('*'))) anyRecipient = true;
    if (!anyRecipient) return Tr("Please specify at least one recipient!");
    if (!data.Sender.contains(QLatin1Char('@')) && !data.ReplyTo.contains(QLatin1Char('@')))
        return Tr("Please specify a valid reply address!");
    // A password the file cannot hold whole would fail the next login
    // without a hint: refused here instead of cut.
    if (data.Password.toUtf8().size() > MaxProtectedTextLength)
        return SafeFormat(Tr("The password is too long (at most %u characters)!"), MaxProtectedTextLength);
    return QString();
}

void SetMailSender(TSendrix& mailer, const TMailData& data)
{
    if (data.Sender.contains(QLatin1Char('@')))
        mailer.From = {QStringLiteral("Corvasta"), data.Sender};
    else
        mailer.From = {data.Sender, data.ReplyTo};
    mailer.ClearExtraHeaders();
    mailer.AddExtraHeader(QStringLiteral("User-Agent"), ProgramNameText(true));
    mailer.AddExtraHeader(QStringLiteral("Sender"), mailer.From.Address);
    if (!data.ReplyTo.isEmpty()) mailer.AddExtraHeader(QStringLiteral("Reply-To"), data.ReplyTo);
}

QString MailErrorText(const TSendrix& mailer, const QString& indent)
{
    QString text = SafeFormat(Tr("Error during mail delivery (SMTP: %s:%u)"), mailer.Host, mailer.Port);
    for (const TSendError& e : mailer.ErrorList())
        text += QLatin1String("\r\n") + indent + QLatin1String("- ") +
                (e.ErrType == seFailedRecipient ? SafeFormat(Tr("Could not deliver mail to %s!"), e.ErrMsg) : e.ErrMsg);
    return text;
}

QString SendTestMail(TSendrix& mailer, const TMailData& data, const QString& logFile)
{
    const QString problem = CheckSettings(data);
    if (!problem.isEmpty()) return problem;
    mailer.ClearBody();
    mailer.Subject = QStringLiteral("Corvasta: ") + Tr("Mail delivery test on ") + DateTimeToStr(Now());
    mailer.AddToBody(Tr("This is a test mail from ") + ProgramVersionInfo.InternalName + QLatin1String(" (") +
                     ProgramVersionInfo.Version + QLatin1Char(')'));
    QStringList all;
    for (QString r : data.Recipients.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (r.startsWith(QLatin1Char('*'))) continue;
        if (r.startsWith(QLatin1Char('#'))) r.remove(0, 1);
        all << r;
    }
    mailer.Recipients = all.join(QLatin1Char(','));
    mailer.Host = data.SMTP;
    mailer.Port = data.Port;
    mailer.UserId = data.Username;
    mailer.Password = data.Password;
    mailer.SecureTransfer = data.SecureMode;
    mailer.HeloName = QStringLiteral("Corvasta");
    mailer.HighPriority = false;
    mailer.Attachments.clear();
    mailer.SetLogname(logFile);
    mailer.SetWriteLogFile(true);
    SetMailSender(mailer, data);
    const bool ok = mailer.Send();
    mailer.SetWriteLogFile(false);
    return ok ? QString() : MailErrorText(mailer, QStringLiteral(" "));
}

}  // namespace corvasta
