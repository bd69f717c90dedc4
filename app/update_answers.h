#pragma once
// What the windows make of a finished update check and of the user's
// answers to it, apart from the windows so that each choice can be tried
// without one.
#include "app/update_check.h"

#include <QString>

namespace corvasta {

// What a finished check shows.
enum TUpdateAnswer : int {
    uaNothing,    // cancelled, or an automatic check without news
    uaNoUpdate,   // "There is no new update available!"
    uaNoServer,   // "Update server is not available!" with the reason
    uaPortable,   // the question whether to open the download page
    uaDialog,     // the update dialog
};
TUpdateAnswer UpdateCheckAnswer(TUpdateStatus Status, bool ShowFault, bool Portable);

// The update dialog's modal results.
inline constexpr int UpdateDialogYes = 6;
inline constexpr int UpdateDialogLater = 2;
inline constexpr int UpdateDialogNo = 7;
// The dialog of a start with "auto" closes itself as Later after this.
inline constexpr int UpdateDialogAutoCloseMs = 10000;

// What an answer of the update dialog sets going.
enum TUpdateChoice : int {
    ucLater,     // nothing; the version is offered again
    ucDecline,   // the version is stored and not offered again
    ucDownload,  // the installer is downloaded
};
TUpdateChoice UpdateDialogChoice(int ModalResult);

// "There is an update available to" / "Corvasta Version <v>".
QString UpdateAnnouncement(const QString& Version);
// The error box of a failed download.
QString DownloadFailureText(const QString& Error, const QString& Url, const QString& File);
// What a check on request says when no update server is set up.
QString NoUpdateSourceText();
// The save dialog's filter for the installer.
QString InstallerFilter();

}  // namespace corvasta
