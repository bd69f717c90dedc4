// Making an FTP destination usable before the first source: the server's
// folder with its placeholders and the command line's subfolder, the
// passwords and certificates only a person can vouch for, and what the log
// tells about the connection.
#include "run/backup_run_impl.h"

#include "foundation/path_names.h"
#include "foundation/placeholders.h"
#include "foundation/safe_format.h"
#include "foundation/string_utils.h"
#include "platform/folder_links.h"
#include "platform/translation.h"
#include "run/ftp_security_lines.h"
#include "run/time_stamp_file.h"
#include "services/certificate_trust.h"

namespace corvasta {

namespace {

const QString kArrow = QStringLiteral("   => ");
const QString kLineIndent = QStringLiteral("      ");

QString ServerText(const TFtpParams& par)
{
    QString dir = par.Directory;
    if (!dir.startsWith(QLatin1Char('/'))) dir.prepend(QLatin1Char('/'));
    return QStringLiteral("ftp://%1:%2%3").arg(par.Host).arg(par.Port).arg(dir);
}

}  // namespace

bool TBackupRun::PrepareFtpDestination()
{
    TFtpParams par = task_.FtpPar;
    par.Directory = ExpandNamePlaceholders(par.Directory, task_.Sources.front().VName, task_.BackupCount);
    QString shown = ServerText(par);
    observer_->Destination(shown);
    observer_->LockStatus(1);

    // Only a run with a window has somebody to ask; a refused question
    // ends the attempt before anything is sent to the server.
    const std::shared_ptr<IDestinationPrompts> prompts = destEnv_.Prompts;
    const bool canAsk = prompts && prompts->CanAsk();
    bool passwordRefused = false;
    TFtpOpenOptions options;
    options.AskPassword = [&](const QString& title, const QString& prompt, QString& password) {
        const bool ok = canAsk && prompts->AskPassword(title, prompt, password);
        passwordRefused = !ok;
        return ok;
    };
    // A certificate the person trusts for the task goes into its file, for
    // the runs without a window that follow.
    auto trusted = std::make_shared<QString>();
    if (canAsk) {
        // The client keeps this for its reconnects: it holds what it uses,
        // and a certificate accepted once is not asked for again.
        auto accepted = std::make_shared<QString>();
        const bool canStore = !req_.TaskPath.isEmpty();
        options.ConfirmCertificate = [prompts, accepted, trusted, canStore](const TCertificateInfo& cert) {
            return ConfirmFtpCertificate(
                cert, canStore, [&prompts](const QString& question) { return prompts->YesOrNo(question); }, *accepted,
                *trusted);
        };
    }

    observer_->Prompt(ssNoSrc, Tr("Trying to connect to FTP server"), QString(), 0);
    Log(lmLong, kArrow + Tr("Trying to connect to FTP server") + QLatin1String(": ") + GetFtpUrl(par));
    QString error;
    ftp_ = OpenFtpBackupTarget(par, options, error);
    observer_->LockStatus(0);
    observer_->Prompt(ssNoSrc, ftp_ ? Tr("Connection to FTP server established") : Tr("Connection to FTP server failed"),
                      QString(), 0);
    if (!ftp_) {
        if (passwordRefused) {
            QString why = canAsk ? Tr("Canceled by user")
                                 : Tr("The FTP password cannot be asked for in a run without a window!");
            // Which key lacks it, when it is the server's and not the proxy's.
            const QString stored = FtpPasswordProblem(par, QStringLiteral("Ftp"), canAsk);
            if (!stored.isEmpty()) why += QLatin1Char(' ') + stored;
            Log(lmShort, QLatin1String("  *** ") + why);
        }
        Log(lmShort, QLatin1String("  *** ") + Tr("Connection to FTP server failed") + QLatin1String(": ") + error);
        mail_->AddToMail(QLatin1String("   *** ") + Tr("Connection to FTP server failed"));
        SetExitCode(2);
        const QString text = SafeFormat(Tr("Directory \"%s\" not available for backup!"), shown);
        LogMail(lmShort, QLatin1String("  *** ") + text);
        // The server's or the network's own words, which the run's window
        // and the task's record then give as its reason.
        finalText_ = error.isEmpty() ? text : Tr("Connection to FTP server failed") + QLatin1String(": ") + error;
        return false;
    }
    LogFtpConnection(par);
    if (!trusted->isEmpty()) {
        QString storeError;
        if (StoreFtpFingerprint(req_.TaskPath, *trusted, storeError)) {
            task_.FtpPar.Fingerprint = *trusted;
            LogMail(lmShort, QLatin1String("  ") + Tr("The server certificate is trusted for this task from now on") +
                                 QLatin1String(": ") + *trusted);
        } else {
            ErrorText(QStringLiteral("B"), Tr("The trusted server certificate could not be stored"), storeError);
            ++c_.ErrorCount;
        }
    }
    ftp_->SetTransferWatch(FtpTransferWatch());

    // A full path from the command line would leave the task's server
    // folder; a relative one is a folder below it. ".." or "." parts would
    // make a parent folder the base, where clearing and synchronisation
    // then reach other backups.
    const QString buDir = req_.Cmd.BuDir;
    if (!buDir.isEmpty() && (IsFullPath(buDir) || ClimbsOutOfFolder(buDir, true))) {
        Log(lmShort, QLatin1String("  *** ") + Tr("Invalid FTP destination directory: ") + buDir);
    } else if (!buDir.isEmpty()) {
        QString sub = buDir;
        sub.replace(QLatin1Char('\\'), QLatin1Char('/'));
        while (sub.endsWith(QLatin1Char('/'))) sub.chop(1);
        shown += QLatin1Char('/') + sub;
        if (!ftp_->MoveBase(sub, error)) {
            ErrorText(QStringLiteral("B"), SafeFormat(Tr("Could not create directory: \"%s\""), shown), error);
            finalText_ = SafeFormat(Tr("Could not create directory:\r\n\"%s\""), shown);
            return false;
        }
    }
    Log(lmVerbose, kLineIndent + QLatin1String("=> ") + Tr("Directory") + QLatin1String(": ") + ftp_->BaseDir());

    destPath_ = shown;
    baseDir_ = shown;
    ApplyRunMode();
    if (!finalText_.isEmpty()) return false;
    // The last backup's time decides whether an archive-bit run clears
    // today: a second run of a day must not clear what the first one put
    // there (its files' archive bits are reset already).
    if (task_.ClearDest) {
        QByteArray stamp;
        QString stampError;
        lastTsTime_ = ftp_->GetBaseFile(QLatin1String(TimeStampFileName), stamp, stampError)
                          ? TimeStampFromBytes(stamp)
                          : 0;
    }
    // An archive run names its mode once its local folder is ready.
    if (!zip_) LogMail(lmShort, QLatin1String("  ") + Tr("Backup mode") + QLatin1String(": ") + modeText_ + Tr(" to ") + baseDir_);
    else LogMail(lmShort, QLatin1String("  ") + Tr("Destination: ") + baseDir_);
    observer_->Destination(baseDir_ + cycleText_);
    return true;
}

void TBackupRun::LogFtpConnection(const TFtpParams& par)
{
    WriteFtpSecurityLines(log_, *mail_, par.SecureMode, ftp_->Secure(), par.Host);
    Log(lmLong, kArrow + Tr("Connection to FTP server established"));
    Log(lmLong, kArrow + Tr("User name: ") + ftp_->UserName());
    if (log_.CurrentLogMode() < lmVerbose) return;
    Log(lmVerbose, kArrow + Tr("FTP welcome message:"));
    for (const QString& line : ftp_->Welcome()) Log(lmVerbose, kLineIndent + line);
    int code = 0;
    QStringList lines;
    if (ftp_->Status(code, lines)) {
        Log(lmVerbose, kArrow + Tr("FTP status query:"));
        Log(lmVerbose, kLineIndent + Tr("Response code: ") + QString::number(code));
        for (const QString& line : lines) Log(lmVerbose, kLineIndent + line);
    }
    Log(lmVerbose, kArrow + Tr("Supported features: ") + ftp_->Features());
}

bool TBackupRun::MakeFtpBaseFolder(const QString& relDir)
{
    QString error;
    if (ftp_->MoveBase(relDir, error)) return true;
    ErrorText(QStringLiteral("B"), SafeFormat(Tr("Could not create directory: \"%s\""), relDir), error);
    return false;
}

}  // namespace corvasta
