#include "run/ftp_security_lines.h"

#include "foundation/safe_format.h"
#include "platform/translation.h"

namespace corvasta {

void WriteFtpSecurityLines(TLogService& log, IRunMailReport& mail, int secureMode, bool tls, const QString& host)
{
    if (secureMode < 1) return;
    if (tls) {
        log.WriteToLog(lmLong, QStringLiteral("   => ") + Tr("Using secure connection (TLS)"));
        return;
    }
    // Said in the mail as well: data and password went in clear text.
    const QString text = Tr("Requested secure connection is not available%son connection with \"%s\"!");
    log.WriteToLog(lmShort, QStringLiteral("  *** ") + SafeFormat(text, QStringLiteral(" "), host));
    mail.AddToMail(QStringLiteral("  *** ") + SafeFormat(text, QStringLiteral("\r\n"), host));
}

}  // namespace corvasta
