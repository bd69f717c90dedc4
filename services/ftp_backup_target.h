#pragma once
// An FTP server as the destination of a backup run, seen from the run's
// core library: the run walks its sources and asks this object to make
// folders, list them and put copies there. It lives in the network library
// (see app/net_calls.h), so the core reaches it only through this
// interface.
#include "engine/copy_thread.h"
#include "engine/aes_stream.h"
#include "engine/file_copy_worker.h"
#include "foundation/time_types.h"
#include "services/ftp_connection.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

#include <memory>

namespace corvasta {

struct TFtpTargetEntry {
    int64_t Size = 0;
    TDateTime Modified = 0;  // local time, as the server's listing gives it
};

// How the run watches a transfer worker of the target, as it watches its
// local copies: Attach gives the worker its progress handler and lets the
// run's pause and cancel reach it, Detach cuts both once it ended or was
// let go, and Stalled tells that it has shown no sign of life for longer
// than the task allows (never while paused).
struct TFtpTransferWatch {
    std::function<void(TCopyThread& worker)> Attach;
    std::function<void(TCopyThread& worker)> Detach;
    std::function<bool()> Stalled;
    // Any thread: the run was cancelled; uploads in flight together are cut.
    std::function<bool()> Canceled;
    // Any thread: the run is paused; uploads in flight together start no
    // further file until it goes on.
    std::function<bool()> Paused;
    // How long an upload sent together with others may go without progress
    // before it is given up; 0: no limit.
    int64_t StallMs = 0;
};

// One file of an upload of many (SendAll).
struct TFtpSendItem {
    QString SourceFile;
    QString DestName;  // in the current folder
    std::shared_ptr<TEncryption> Encryption;
    TCopyOptions Options;
    int BufSize = 0;
    TDateTime Stamp = 0;  // as Send's stamp
};

struct TFtpSendResult {
    EngineError Code = 0;
    bool Stamped = false;
    int64_t Sent = 0;
    QString Error;
};

// A new line an upload asked for after its line broke.
struct TFtpReconnectNote {
    TDateTime At = 0;          // local time
    bool Reconnected = false;  // false: broken, a new line is tried; true: got, standing in Dir again
    QString Dir;
};

class IFtpBackupTarget {
public:
    virtual ~IFtpBackupTarget() = default;
    // Every later upload and check is watched so; a stalled one ends with
    // the FTP time-out (0x11D).
    virtual void SetTransferWatch(TFtpTransferWatch watch) = 0;
    // The name a listing of the server gives for the file or folder a
    // caller calls name: different from name where the names are put in
    // another case on the server. Two names with the same listed name are
    // one file there.
    virtual QString ListedName(const QString& name) const = 0;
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
    // ExactTime of many files of the current folder, asked together.
    virtual std::vector<TDateTime> ExactTimes(const QStringList& names) = 0;
    // Puts the local file into the current folder as destName, through a
    // temporary name: a failed upload leaves what was there before. Sets
    // the server's time of the copy to the local file's.
    virtual EngineError Upload(const QString& sourceFile, const QString& destName,
                               std::shared_ptr<TEncryption> encryption, TCopyOptions options, int bufSize,
                               QString& error) = 0;
    // Writes a small file of given bytes into the base folder.
    virtual bool PutBaseFile(const QString& name, const QByteArray& data, TDateTime localTime, QString& error) = 0;
    // Reads a small file of the base folder; false when it is not there or
    // cannot be read.
    virtual bool GetBaseFile(const QString& name, QByteArray& data, QString& error) = 0;
    // --- synchronisation, clearing and empty folders ---
    // Paths are relative to the base folder. Each operation first changes
    // into the folder it acts in and acts there only when that change
    // succeeded, so nothing is ever deleted by a bare name in whatever
    // folder happens to be current.
    // The folders and files of an existing folder (nothing is made).
    virtual bool ListDirAt(const QString& relDir, QStringList& dirs, QHash<QString, TFtpTargetEntry>& files,
                           QString& error) = 0;
    virtual bool DeleteFileAt(const QString& relPath, QString& error) = 0;
    // Renames a file or folder within its folder.
    virtual bool RenameAt(const QString& relDir, const QString& oldName, const QString& newName, QString& error) = 0;
    // Makes the folder and what is missing above it.
    virtual bool MakeDirAt(const QString& relDir, QString& error) = 0;
    // Removes an empty folder.
    virtual bool RemoveDirAt(const QString& relDir, QString& error) = 0;
    // Deletes everything inside the folder, and the folder itself unless
    // keepRoot; files counts the files deleted.
    virtual bool DeleteTreeAt(const QString& relDir, bool keepRoot, int& files, QString& error) = 0;
    // Removes the empty folders below the folder (not the folder itself),
    // asking canceled between folders; count is the folders removed.
    virtual bool DeleteEmptyDirsAt(const QString& relDir, int& count, const std::function<bool()>& canceled,
                                   QString& error) = 0;
    // --- per-file transfers: uploads under a temporary name, their checks,
    // renames, deletions and the security copies of replaced files ---
    // Puts the local file into the current folder as destName; sent: the
    // bytes stored (the source's size for a zip). With a stamp (> 0, local
    // time) the copy gets that time with its upload, and stamped tells
    // whether the server took it (a refused time fails no upload).
    virtual EngineError Send(const QString& sourceFile, const QString& destName,
                             std::shared_ptr<TEncryption> encryption, TCopyOptions options, int bufSize,
                             TDateTime stamp, bool& stamped, int64_t& sent, QString& error) = 0;
    // Send for many files of the current folder, several at a time over
    // connections of their own where the server allows more than one; the
    // results in the items' order. Each file reaches its name whole or not
    // at all, as with Send. The caller never gives two items one server
    // name. A line lost for good on any connection makes the target Lost.
    virtual std::vector<TFtpSendResult> SendAll(const std::vector<TFtpSendItem>& items) = 0;
    // The time SetFileTime gives name for sourceFile.
    virtual TDateTime StampTime(const QString& sourceFile, bool checkTime) const = 0;
    // Reads the server copy name back and compares it with the local file.
    virtual EngineError Compare(const QString& name, const QString& sourceFile, int64_t size,
                                std::shared_ptr<TEncryption> encryption, bool compressed, bool asZip, int bufSize,
                                QString& error) = 0;
    // Files of the current folder (a name may hold one subfolder).
    virtual bool DeleteFile(const QString& name, QString& error) = 0;
    virtual bool RenameFile(const QString& from, const QString& to, QString& error) = 0;
    // The server's time of name from the local file's; checkTime keeps a
    // time in the future from reaching the server.
    virtual bool SetFileTime(const QString& sourceFile, const QString& name, bool checkTime, QString& error) = 0;
    // Enters a subfolder of the current folder: 1 made, 0 there, -1 failed.
    virtual int EnterSubDir(const QString& name, QString& error) = 0;
    // Back into the folder the last subfolder was entered from, by its
    // full path.
    virtual bool LeaveSubDir(QString& error) = 0;
    // Writes a small file of given bytes into the current folder.
    virtual bool PutFile(const QString& name, const QByteArray& data, QString& error) = 0;

    // The reconnects uploads made since the last call, in their order. The
    // uploads run on threads of their own; the run logs these from its.
    virtual std::vector<TFtpReconnectNote> TakeReconnects() = 0;

    // The connection broke for good (reconnects failed).
    virtual bool Lost() const = 0;
    // Why it broke for good, once Lost: the operation that found it lost
    // may have failed for nothing of its own or kept no text.
    virtual QString LostCause() const = 0;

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
