#pragma once
// A backup on an FTP server brought to the local engines: the task's
// server folder copied into a private folder that goes with the stage.
#include "run/run_interfaces.h"
#include "services/connection_params.h"
#include "tools/ftp_fetch.h"

#include <QString>
#include <QTemporaryDir>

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
    // restore and verify, without for the clean-up selection; with data, of
    // the files needsData takes only (all when it is empty). Empty with the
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
    // still stand-ins (the others are left as they are). Each one the
    // server will not give is taken off the copy and added to refused.
    // False with the reason in error and the exit status set, as Fetch.
    bool FetchLater(const QStringList& paths, TRunControl* control, std::vector<TFtpRefusedFile>& refused,
                    QString& error, const TFtpFetchProgress& progress = {});

private:
    TFtpStage(const QString& pattern, const TFtpParams& ftpPar) : dir_(pattern), ftpPar_(ftpPar) {}

    QTemporaryDir dir_;
    TFtpParams ftpPar_;
    QString folder_;
    bool tls_ = false;
    std::vector<TFtpRefusedFile> refused_;
    std::map<QString, TFtpListedFile> later_;  // by path in the copy
};

}  // namespace corvasta
