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

// OpenWithDesktop with a box that names what was not opened (the file of a
// page of the manual, so that it can be read by other means) and why; true,
// since a failure is told by the box.
bool OpenOrTell(const QUrl& url);

}  // namespace corvasta
