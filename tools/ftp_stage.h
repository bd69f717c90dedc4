#pragma once
// A backup on an FTP server brought to the local engines: the task's
// server folder copied into a private folder that goes with the stage.
#include "run/run_interfaces.h"
#include "services/connection_params.h"
#include "tools/ftp_fetch.h"

#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace corvasta {

class TFtpStage {
public:
    // The copy of the task's server folder. It lies at the server path
    // below the private folder, so that drive folders in that path tell
    // the engines where the files came from, as they do for a local backup.
    QString Folder() const { return folder_; }
    // The connection to the server was encrypted.
    bool Tls() const { return tls_; }
    // The copy, in the program's temporary folder: with the files' data for
    // restore and verify, without for the clean-up selection; with data,
    // what needsData takes of each file (all of every one when it is
    // empty), the rest by FetchLater. Empty with the
    // reason in error and the exit status set (3 the server or its folder
    // could not be reached, 4 no room for the data in the temporary
    // folder, 5 cancelled or the connection lost).
    // progress: how far the data has come.
    static std::unique_ptr<TFtpStage> Fetch(const TFtpParams& ftpPar, bool withData, TRunControl* control,
                                            QString& error, const TFtpNeedsData& needsData = {},
                                            const TFtpFetchProgress& progress = {});

    // The files the server would not give, by their place in the copy
    // (where they are missing) and named by their server path with the
    // server's reply.
    const std::vector<TFtpRefusedFile>& Refused() const { return refused_; }

    // Brings the data of the copies at these paths of the copy that are
    // still stand-ins (the others are left as they are), over connections
    // kept from one call to the next: the first one, and of those after it
    // as many as the temporary folder has room for; a run that needs room
    // for the first is asked to make it (drain: let go of what it holds)
    // before it fails for want of room. Each one the server will not give
    // is taken off the copy and added to refused. False with the reason in
    // error and the exit status set, as Fetch.
    bool FetchLater(const QStringList& paths, TRunControl* control, std::vector<TFtpRefusedFile>& refused,
                    QString& error, const std::function<void()>& drain = {});
    // Whether the copy at path is a stand-in whose data FetchLater brings.
    bool Waits(const QString& path) const { return later_.count(QDir::cleanPath(path)) > 0; }
    // The run is done with the data of the copy at path: its room is given
    // back, and it is a stand-in again (its name, size and time stay), whose
    // data FetchLater would bring again.
    void Release(const QString& path);

private:
    TFtpStage(const QString& pattern, const TFtpParams& ftpPar) : dir_(pattern), ftpPar_(ftpPar) {}

    QTemporaryDir dir_;
    TFtpParams ftpPar_;
    QString folder_;
    bool tls_ = false;
    std::vector<TFtpRefusedFile> refused_;
    std::map<QString, TFtpListedFile> later_;  // by path in the copy
    std::map<QString, TFtpListedFile> fetched_;  // brought by FetchLater, until released
    std::unique_ptr<IFtpFileReader> reader_;
};

}  // namespace corvasta
