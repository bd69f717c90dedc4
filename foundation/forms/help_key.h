#pragma once
// F1 in a window opens the manual at the page that tells of that window.
#include <QString>

#include <functional>

namespace corvasta {

// The manual's page for a window, by the window's object name
// ("qx-restore.html" ...); empty for a window the manual tells nothing of.
QString HelpPageOfWindow(const QString& windowName);

// From now on F1 in any window HelpPageOfWindow knows hands its page to
// open; when open says it could not, a box tells so. Windows that bind F1
// themselves keep their own binding. An empty open takes the key back.
void InstallHelpKey(std::function<bool(const QString& page)> open);

}  // namespace corvasta
