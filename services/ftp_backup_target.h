#pragma once
// An FTP server as the destination of a backup run, seen from the run's
// core library: the run walks its sources and asks this object to make
// folders, list them and put copies there. It lives in the network library
// (see app/net_calls.h), so the core reaches it only through this
// interface.
#include "engine/copy_thread.h"
#include "engine/aes_stream.h"
#include "engine/win_copy_thread.h"
#include "foundation/time_types.h"
#include "services/ftp_connection.h"

#include <QHash>
#include <QString>

#include <memory>

namespace corvasta {

struct TFtpTargetEntry {
    int64_t Size = 0;
    TDateTime Modified = 0;  // local time, as the server's listing gives it
};

class IFtpBackupTarget {
public:
    virtual ~IFtpBackupTarget() = default;
    // The base folder on the server the run writes below.
    virtual QString BaseDir() const = 0;
    // Enters the folder relative to the base folder (empty: the base),
    // making what is missing.
    virtual bool EnterDir(const QString& relDir, QString& error) = 0;
    // The files of the current folder by name.
    virtual bool ListFiles(QHash<QString, TFtpTargetEntry>& files, QString& error) = 0;
    // The time of a file of the current folder by MDTM, for listings that
    // give minutes only; 0 when the server does not tell.
    virtual TDateTime ExactTime(const QString& name) = 0;
    // Puts the local file into the current folder as destName, through a
    // temporary name: a failed upload leaves what was there before. Sets
    // the server's time of the copy to the local file's.
    virtual EngineError Upload(const QString& sourceFile, const QString& destName,
                               std::shared_ptr<TEncryption> encryption, TCopyOptions options, int bufSize,
                               QString& error) = 0;
    // Writes a small file of given bytes into the base folder.
    virtual bool PutBaseFile(const QString& name, const QByteArray& data, TDateTime localTime, QString& error) = 0;
    // The connection broke for good (reconnects failed).
    virtual bool Lost() const = 0;

    // Destination preparation: what the run logs of the connection, and
    // folders below the base that become the base.
    virtual bool Secure() const = 0;
    virtual QString UserName() const = 0;
    virtual QStringList Welcome() const = 0;
    // STAT: false when the server did not answer it (reply code 500 or none).
    virtual bool Status(int& code, QStringList& lines) = 0;
    virtual QString Features() const = 0;
    // Makes relDir below the base folder and stands in it as the new base.
    virtual bool MoveBase(const QString& relDir, QString& error) = 0;
};

// The connected target standing in the task's base folder, or nullptr with
// the reason in error.
std::unique_ptr<IFtpBackupTarget> OpenFtpBackupTarget(const TFtpParams& ftpPar, const TFtpOpenOptions& options,
                                                      QString& error);

}  // namespace corvasta
