// What a mail is before it is sent: the parts of the mail component that
// need no connection, so that the core library builds messages without the
// network library.
#include "services/smtp_client.h"

#include "platform/translation.h"

namespace corvasta {

QString SecureModeName(TSecTransfer mode)
{
    switch (mode) {
    case stExplicit: return QStringLiteral("STARTTLS");
    case stRequired: return QStringLiteral("TLS");
    case stImplicit: return QStringLiteral("SSL");
    default: return Tr("No");
    }
}

void TSendrix::AddExtraHeader(const QString& name, const QString& value)
{
    for (auto& h : extraHeaders_) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
            h.second = value;
            return;
        }
    }
    extraHeaders_.append({name, value});
}

QByteArray TSendrix::BuildMessage(bool allow8Bit) const
{
    TMimeMessage m;
    m.From = From;
    m.To = ParseAddressList(Recipients);
    m.Subject = Subject;
    m.Body = Body;
    m.Attachments = Attachments;
    m.ExtraHeaders = extraHeaders_;
    m.HighPriority = HighPriority;
    m.Allow8Bit = allow8Bit;
    m.MessageIdHost = HeloName;
    return BuildMimeMessage(m);
}

}  // namespace corvasta
