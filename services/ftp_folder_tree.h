#pragma once
// The folders of an FTP server, for choosing a task's server folder: one
// connection that reads a folder's subfolders when the person opens it.
// The calls block; a window makes them on a thread of its own and may
// cancel them from its own thread.
#include "services/ftp_connection.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace corvasta {

class TFtpBrowseSession;

enum class TFtpBrowseResult : uint8_t {
    Done,
    Missing,    // the folder is not there (nothing was made)
    Failed,     // the server refused or the connection failed: see error
    Cancelled,  // CancelFtpBrowser, or the password was not given
};

// Connects with one attempt and stays in the login folder; a missing
// password is asked for through options. Null with the server's answer in
// error when no connection came about (error empty: the person refused to
// give the password).
std::shared_ptr<TFtpBrowseSession> OpenFtpBrowser(const TFtpParams& ftpPar, const TFtpOpenOptions& options,
                                                  QString& error);

// Enters dir (absolute, or below the login folder; empty: the login folder)
// and gives the folder as the server names it in root. Missing when a level
// is not there; with make, the missing levels are made instead.
TFtpBrowseResult EnterFtpFolder(TFtpBrowseSession& session, const QString& dir, bool make, QString& root,
                                QString& error);

// The subfolders of path (below the folder entered last; empty: that
// folder), in the server's order.
TFtpBrowseResult ListFtpFolders(TFtpBrowseSession& session, const QString& path, QStringList& names, QString& error);

// Any thread: the call under way ends soon with Cancelled, and so does
// every later one.
void CancelFtpBrowser(TFtpBrowseSession& session);

}  // namespace corvasta
