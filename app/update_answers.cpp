/*
 * Turns the status of an update check and the result of the update dialog into values a window can
 * act on, and builds the translated texts that go with them. Nothing here keeps state or opens a
 * window.
 */
#include "app/update_answers.h"

#include "foundation/safe_format.h"
#include "platform/translation.h"

namespace corvasta {

TUpdateAnswer UpdateCheckAnswer(TUpdateStatus Status, bool ShowFault, bool Portable)
{
    switch (Status) {
    case usAvail:
        return Portable ? uaPortable : uaDialog;
    case usNotAvail:
        return ShowFault ? uaNoUpdate : uaNothing;
    case usNoServer:
        return ShowFault ? uaNoServer : uaNothing;
    case usCancel:
        break;
    }
    // Reached by usCancel and by a value outside the enum, so both show nothing.
    return uaNothing;
}

TUpdateChoice UpdateDialogChoice(int ModalResult)
{
    if (ModalResult == UpdateDialogYes) return ucDownload;
    if (ModalResult == UpdateDialogNo) return ucDecline;
    // Whatever is neither yes nor no counts as later, so a version is declined only by an explicit
    // no.
    return ucLater;
}

QString UpdateAnnouncement(const QString& Version)
{
    return SafeFormat(TrDomain("dialogs", "There is an update available to\r\nCorvasta Version %s"), Version);
}

QString DownloadFailureText(const QString& Error, const QString& Url, const QString& File)
{
    return SafeFormat(Tr("Error on downloading update (%s)\r\nfrom \"%s\"\r\nto \"%s\""), Error, Url, File);
}

QString NoUpdateSourceText()
{
    // Said as a check that reached no server says it, then what to set up.
    return Tr("Update server is not available!") + QStringLiteral("\r\n") + Tr("Invalid IP Address") +
           QStringLiteral("\r\n") +
           Tr("No update server is set up, so there is nothing to check.\r\nEnter its https address as \"Update "
              "server\" on the \"Program start\" page of the program preferences.");
}

QString InstallerFilter()
{
    return Tr("All files (*)");
}

}  // namespace corvasta
