/*
 * Words the questions about a server certificate that could not be verified, puts them in order
 * and writes a trusted fingerprint into a task file. ConfirmFtpCertificate only fills accepted and
 * trusted; storing is a separate call of StoreFtpFingerprint.
 */
#include "services/certificate_trust.h"

#include "foundation/safe_format.h"
#include "foundation/unicode_ini_file.h"
#include "platform/translation.h"

#include <QFileInfo>

namespace corvasta {

QString FtpCertificateQuestion(const TCertificateInfo& cert)
{
    return SafeFormat(Tr("The certificate of the FTP server \"%s\" could not be verified:\r\n%s\r\n\r\n"
                         "Subject: %s\r\nIssuer: %s\r\nSHA-256 fingerprint: %s\r\n\r\n"
                         "Accept this certificate for this connection?"),
                      cert.Server, cert.Problems, cert.Subject, cert.Issuer, cert.Fingerprint);
}

QString FtpTrustQuestion(const TCertificateInfo& cert)
{
    return SafeFormat(Tr("Trust the certificate of the FTP server \"%s\" for this task from now on?\r\n\r\n"
                         "Its SHA-256 fingerprint %s is stored with the task's FTP settings: runs without a "
                         "window accept it as well, and a server presenting another certificate is refused."),
                      cert.Server, cert.Fingerprint);
}

bool ConfirmFtpCertificate(const TCertificateInfo& cert, bool canTrust, const std::function<bool(const QString&)>& ask,
                           QString& accepted, QString& trusted)
{
    // Both come from the connection in one form: no need to normalise.
    if (!accepted.isEmpty() && accepted == cert.Fingerprint) return true;
    // On No both accepted and trusted stay as they were, so the next connection asks again.
    if (!ask(FtpCertificateQuestion(cert))) return false;
    accepted = cert.Fingerprint;
    // The answer here does not change the result: a No keeps the connection accepted and leaves
    // trusted alone. Without canTrust the question is not put at all.
    if (canTrust && ask(FtpTrustQuestion(cert))) trusted = cert.Fingerprint;
    return true;
}

bool StoreFtpFingerprint(const QString& taskFile, const QString& fingerprint, QString& error)
{
    const QString failed = SafeFormat(Tr("Could not update task file: \"%s\""), taskFile);
    // Only an existing task is updated: a file made here would be no task.
    if (taskFile.isEmpty() || !QFileInfo(taskFile).isFile()) {
        error = failed;
        return false;
    }
    try {
        // Holds just the one key to change, not a copy of the task file.
        TMemIniFile changes;
        changes.WriteString(QStringLiteral("Ftp"), QStringLiteral("Fingerprint"), fingerprint);
        UpdateIniFileInPlace(taskFile, changes);
        return true;
    } catch (const Exception& e) {
        // The reason from the exception follows the file name in brackets; exceptions of types
        // other than Exception pass on to the caller.
        error = failed + QLatin1String(" (") + e.Message() + QLatin1Char(')');
        return false;
    }
}

}  // namespace corvasta
