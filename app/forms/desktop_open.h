#pragma once
// Addresses handed to the desktop's opener (a browser for the manual and web
// pages, a viewer for files).
#include <QString>
#include <QUrl>

#include <functional>

namespace corvasta {

// Hands url to xdg-open without waiting for it: a browser started in the
// foreground keeps the opener running as long as the browser runs. When the
// opener cannot be started or ends saying it opened nothing, failed gets
// why in a sentence; it is called later, from the event loop, or at once
// when the opener is not there at all.
void OpenWithDesktop(const QUrl& url, const std::function<void(const QString& reason)>& failed);

// Why xdg-open opened nothing, by its exit code.
QString DesktopOpenerFailure(int exitCode);

// From now on QDesktopServices::openUrl hands file and web addresses to
// OpenOrTell (the platform's own opener says nothing when it fails), unless
// a handler of their scheme is set after this.
void InstallDesktopOpener();

// OpenWithDesktop; when nothing opened it, a local web page (the manual's)
// is shown in the program's manual window, anything else is told in a box
// that names what was not opened and why. True, since a failure is told.
bool OpenOrTell(const QUrl& url);

}  // namespace corvasta
