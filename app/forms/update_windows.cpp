/*
 * Leads the user from the update check to the started installer. CheckForUpdatesNow asks the
 * server behind a status window, ShowUpdateCheckResult turns the outcome into a message, the
 * portable question or the update dialog, and OfferUpdate goes through download and installation.
 * Each step can end the chain with false; true comes back only from a started installer and is
 * passed up unchanged.
 */
#include "app/forms/update_windows.h"

#include "app/command_line.h"
#include "app/forms/download_window.h"
#include "app/forms/update_dialog.h"
#include "app/update_answers.h"
#include "app/update_service.h"
#include "foundation/forms/message_dialogs.h"
#include "foundation/safe_format.h"
#include "platform/translation.h"
#include "run/forms/status_window.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>

namespace corvasta {

namespace {

// The save dialog for the installer; a Qt dialog, so that it looks the same
// everywhere and can be answered in the tests.
QString AskInstallerFile(QWidget* parent, const QString& folder, const QString& name)
{
    QFileDialog dialog(parent, Tr("Save update as"), QDir(folder).filePath(name), InstallerFilter());
    dialog.setObjectName(QStringLiteral("dlgSaveUpdate"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Made before the dialog runs, so the folder is there to save into; it stays even when the
    // user cancels.
    QDir().mkpath(folder);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().constFirst();
}

}  // namespace

// SaveUpdateInfo gets the version after No, after a failed location request, after a cancelled
// save dialog and when installing now is declined. Later, a failed download and an installer that
// did not start return without it.
bool OfferUpdate(QWidget* parent, TUpdateService& service, TUpdateThread& Check, bool ShowNeg, bool AutoClose)
{
    const QString version = Check.Version();
    bool clean = service.Settings().DeleteOlderVersion;
    int hash = service.Settings().UseHashCheck;
    const TUpdateChoice choice = UpdateDialogChoice(ShowUpdateDialog(parent, version, ShowNeg, AutoClose, clean, hash));
    if (choice == ucLater) return false;
    if (choice == ucDecline) {
        service.SaveUpdateInfo(version);
        return false;
    }
    // From here on the answer was Yes, so clean and hash hold what the dialog showed. They are
    // handed over before the save dialog and stay set when that is cancelled.
    service.SetDownloadChoices(clean, hash);

    QString url, name;
    if (!Check.GetDownloadInfo(url, name, QString())) {
        ErrorDialog(SafeFormat(Tr("Error on downloading update (%s)"), Check.ErrorMsg()));
        service.SaveUpdateInfo(version);
        return false;
    }
    const QString file = AskInstallerFile(parent, service.DownloadFolder(), name);
    if (file.isEmpty()) {
        service.SaveUpdateInfo(version);
        return false;
    }
    QString error;
    const bool loaded = RunDownloadWindow(
        parent, SafeFormat(Tr("Download Corvasta Version %s"), version), url, file,
        [&](const std::function<void(int)>& progress, const std::function<void(TExtHttp&)>& started, QString& err) {
            // The captured locals outlive the work, because RunDownloadWindow returns only with
            // its result.
            return service.DownloadInstaller(url, file, version, err, progress, started);
        },
        error);
    // The new download is no reason to keep quiet about the old ones left.
    if (!service.LeftDownloads().isEmpty()) ErrorDialog(service.LeftDownloads().join(QLatin1Char('\n')));
    // Tested after the message about old downloads, so a failed download can bring two messages in
    // a row.
    if (!loaded) {
        ErrorDialog(DownloadFailureText(error, url, file));
        return false;
    }
    if (!ConfirmDialog(Tr("Download was successful!\r\nDo you want to proceed with installation of update right now?"))) {
        service.SaveUpdateInfo(version);
        return false;
    }
    if (!service.StartUpdateInstaller(file, version)) {
        ErrorDialog(Tr("Execution of update failed!"));
        return false;
    }
    return true;
}

bool ShowUpdateCheckResult(QWidget* parent, TUpdateService& service, TUpdateThread& Check, bool AutoClose)
{
    switch (UpdateCheckAnswer(Check.UpdateStatus(), Check.ShowFault(), service.IsPortable())) {
    case uaNothing:
        return false;
    case uaNoUpdate:
        InfoDialog(Tr("There is no new update available!"));
        return false;
    case uaNoServer:
        InfoDialog(Tr("Update server is not available!") + QStringLiteral("\r\n") + Check.ErrorMsg());
        return false;
    case uaPortable:
        // The page is opened only after a yes, and the error appears only when opening it failed.
        // No installer is started on this path, so the result is false either way.
        if (ConfirmDialog(UpdateAnnouncement(Check.Version()) + QStringLiteral("\r\n") +
                          Tr("Download updated portable version as zip file?")) &&
            !QDesktopServices::openUrl(QUrl(service.DownloadPage())))
            ErrorDialog(SafeFormat(Tr("Cannot open \"%s\""), service.DownloadPage()));
        return false;
    case uaDialog:
        // ShowFault also decides whether No is offered: a check that reports its faults passes
        // ShowNeg as false, and the dialog hides the button.
        return OfferUpdate(parent, service, Check, !Check.ShowFault(), AutoClose);
    }
    return false;
}

bool CheckForUpdatesNow(QWidget* parent, TUpdateService& service, bool AutoClose)
{
    // There is no built-in server: asking nobody would only say "not
    // available" without telling what to do.
    if (service.Settings().ServerUrl.isEmpty()) {
        InfoDialog(NoUpdateSourceText());
        return false;
    }
    TStatusWindow status(parent);
    status.ShowStatus(CenterPos, Tr("Software update"), Tr("Searching for program update"), true, 50);
    // The check polls the status window, so its cancel button can stop the search. Keep status
    // declared before check: it is then destroyed after it, and the captured reference stays
    // valid.
    std::unique_ptr<TUpdateThread> check = service.CheckForUpdate([&status] { return status.Stopped(); });
    // Hidden first, so that it does not stand beside the message or dialog that follows.
    status.hide();
    return ShowUpdateCheckResult(parent, service, *check, AutoClose);
}

bool CheckForUpdatesNow(QWidget* parent)
{
    TUpdateService service(ProgramUpdateEnv(TCommandLineOptions{}));
    // Has to come before the check, which reads the server address from these settings.
    service.LoadUpdateSettings();
    return CheckForUpdatesNow(parent, service);
}

}  // namespace corvasta
