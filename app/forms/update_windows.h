#pragma once
// The update check on request with its windows: the status window while
// the server is asked, then what the answer calls for (a message, the
// portable installation's question, or the update dialog, the save
// dialog, the download window and the question whether to install now).
#include <QString>

class QWidget;

namespace corvasta {

class TUpdateService;
class TUpdateThread;

// The check of the menus' "Check for update ...". Returns true when the
// installer was started: the program is then to end so that it can be
// replaced. AutoClose lets the update dialog close itself (a start with
// "auto").
bool CheckForUpdatesNow(QWidget* parent, TUpdateService& service, bool AutoClose = false);

// The same for this program: its configuration file, version and TLS files.
bool CheckForUpdatesNow(QWidget* parent);

// What follows when Check found a newer version: the update dialog
// (ShowNeg for an automatic check) and, with Yes, the location file, the
// save dialog, the download and the install question. True when the
// installer was started.
bool OfferUpdate(QWidget* parent, TUpdateService& service, TUpdateThread& Check, bool ShowNeg, bool AutoClose);

// Shows what a finished check calls for (nothing for a cancelled one or an
// automatic one without news). True when the installer was started.
bool ShowUpdateCheckResult(QWidget* parent, TUpdateService& service, TUpdateThread& Check, bool AutoClose);

}  // namespace corvasta
