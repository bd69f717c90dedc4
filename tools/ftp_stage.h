#pragma once
// A backup on an FTP server brought to the local engines: the task's
// server folder copied into a private folder that goes with the stage.
#include "run/run_interfaces.h"
#include "services/connection_params.h"
#include "tools/ftp_fetch.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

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
    static std::unique_ptr<TFtpStage> Fetch(const TFtpParams& ftpPar, bool withData, TRunControl* control,
                                            QString& error, const TFtpNeedsData& needsData = {});

private:
    explicit TFtpStage(const QString& pattern) : dir_(pattern) {}

    QTemporaryDir dir_;
    QString folder_;
    bool tls_ = false;
};

}  // namespace corvasta
