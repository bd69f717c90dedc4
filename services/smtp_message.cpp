// What a mail is before it is sent: the parts of the mail component that
// need no connection, so that the core library builds messages without the
// network library.
#include "services/smtp_client.h"

#include "foundation/exceptions.h"
#include "foundation/safe_format.h"
#include "platform/translation.h"

#include <QSaveFile>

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
    m.Cc = ParseAddressList(CCList);
    m.Subject = Subject;
    m.Body = Body;
    m.HtmlBody = HTMLBody;
    m.Attachments = Attachments;
    m.ExtraHeaders = extraHeaders_;
    m.HighPriority = HighPriority;
    m.Allow8Bit = allow8Bit;
    m.MessageIdHost = HeloName;
    return BuildMimeMessage(m);
}

bool TSendrix::SaveToFile(const QString& fileName)
{
    errors_.clear();
    try {
        // Without a server there is no 8BITMIME: the file holds what any
        // relay would take.
        const QByteArray message = BuildMessage(false);
        QSaveFile f(fileName);
        if (!f.open(QIODevice::WriteOnly) || f.write(message) != message.size() || !f.commit())
            throw Exception(SafeFormat(Tr("Cannot write the file \"%s\": %s"), fileName, f.errorString()));
    } catch (const Exception& e) {
        errors_.push_back({seUnknown, e.Message(), QString()});
    }
    return errors_.empty();
}

}  // namespace corvasta
