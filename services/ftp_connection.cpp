/*
 * Builds an FTP client from a task's settings, connects it and changes into the configured folder,
 * handing it over only when both worked. The settings are checked first, then TLS, pin, proxy and
 * passwords are put on the client, and the connecting comes last. Each failure returns null.
 */
#include "services/ftp_connection.h"

#include "foundation/path_names.h"
#include "foundation/program_folders.h"
#include "foundation/safe_format.h"
#include "foundation/settings_folder.h"
#include "platform/translation.h"

#include <QRegularExpression>

namespace corvasta {

// Wants one hex pair and then 31 more, each of these with at most one colon or blank before it: 64
// characters without separators, 95 with all of them. Blanks around the text are ignored, but a
// text of blanks alone is refused.
bool IsValidFingerprint(const QString& fingerprint)
{
    static const QRegularExpression form(QStringLiteral("^[0-9A-Fa-f]{2}([: ]?[0-9A-Fa-f]{2}){31}$"));
    return fingerprint.isEmpty() || form.match(fingerprint.trimmed()).hasMatch();
}

namespace {

// A missing handler returns false just as a cancelled prompt does, so a batch run ends at the
// first password it lacks.
bool AskFor(const TFtpOpenOptions& options, const QString& prompt, QString& password)
{
    if (!options.AskPassword) return false;
    password.clear();
    return options.AskPassword(Tr("FTP connection"), prompt, password);
}

}  // namespace

std::unique_ptr<TExtFtp> OpenFtpConnection(const TFtpParams& settings, const TFtpOpenOptions& options, QString& error)
{
    error.clear();
    if (settings.Host.isEmpty()) {
        error = Tr("No FTP server or user name given");
        return nullptr;
    }
    // Servers open to all take "anonymous"; there is no password to ask.
    TFtpParams ftpPar = settings;
    const bool anonymous = IsAnonymousFtpUser(ftpPar.Username);
    if (ftpPar.Username.isEmpty()) ftpPar.Username = QStringLiteral("anonymous");
    // A damaged pin would refuse every server silently, or look like a
    // pin while checking nothing.
    if (!IsValidFingerprint(ftpPar.Fingerprint)) {
        error = SafeFormat(Tr("The server fingerprint \"%s\" is not a SHA-256 fingerprint"), ftpPar.Fingerprint);
        return nullptr;
    }
    auto ftp = std::make_unique<TExtFtp>();
    ftp->SetTempDir(GetProgramTempDir());
    ftp->SetLogname(options.LogName.isEmpty() ? IncludeTrailingPathDelimiter(GetLogDir()) + QStringLiteral("QxFtp.log")
                                              : options.LogName);
    TTlsOptions tls;
    tls.CaFile = options.CaFile;
    tls.Confirm = options.ConfirmCertificate;
    ftp->SetTls(tls);
    // After SetTls: the settings' pin goes into the TLS options.
    ftp->SetParams(ftpPar);

    QString password = ftpPar.Password;
    if (password.isEmpty() && !anonymous &&
        !AskFor(options,
                SafeFormat(Tr("Connection to FTP server: %s:%u\r\nfor user: %s\r\nrequires a password!"), ftpPar.Host,
                           ftpPar.Port, ftpPar.Username),
                password)) {
        error = SafeFormat(Tr("No password for the FTP server %s"), ftpPar.Host);
        return nullptr;
    }
    if (ftpPar.Proxy.Mode != fpcmNone) {
        TFtpProxyParams proxy = ftpPar.Proxy;
        if (proxy.Password.isEmpty() &&
            !AskFor(options,
                    SafeFormat(Tr("Connection to FTP proxy server: %s:%u\r\nfor user: %s\r\nrequires a password!"),
                               proxy.Server, proxy.Port, proxy.Username),
                    proxy.Password)) {
            error = SafeFormat(Tr("No password for the FTP proxy server %s"), proxy.Server);
            return nullptr;
        }
        ftp->SetProxy(proxy);
    }
    ftp->SetPassword(password);
    // The returns above come before this call, so Client is given null only after it was given the
    // client.
    if (options.Client) options.Client(ftp.get());

    // A count of 0 or less still gives one attempt. The folder is changed only once connected, and
    // a failure there drops the connection too.
    if (!ftp->DoConnect(std::max(1, ftpPar.ConnAttempts), false) || !ftp->SetRemoteDir(ftpPar.Directory)) {
        error = ftp->IndyError();
        if (options.Client) options.Client(nullptr);
        ftp->Disconnect();
        return nullptr;
    }
    return ftp;
}

}  // namespace corvasta
