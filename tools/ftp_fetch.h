#pragma once
// What restore, verify and clean-up need of a backup on an FTP server. The
// engines work on local folders; a server folder is brought to them as a
// copy in a private folder (with the data for restore and verify, as empty
// stand-ins of the listed size and time for the clean-up selection), and
// what the clean-up selected is then deleted on the server by full path.
// These live in the network library; the core reaches them through
// TNetCalls.
#include "run/run_interfaces.h"
#include "foundation/time_types.h"
#include "services/connection_params.h"

#include <QString>
#include <QFileInfo>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace corvasta {

// What a run reads of a listed file before its list, judged on its stand-in:
// nothing yet (the data comes when the run asks for it), the first bytes
// (a copy's header: its name and time), the first and last ones (a
// compressed copy's trailer holds its size), the first ones and its end
// (a zip's directory, with the names, times and sizes of its entries), or
// all of it.
enum class TFtpNeed { Later, Start, Ends, Directory, All };
using TFtpNeedsData = std::function<TFtpNeed(const QFileInfo& standIn)>;

// How far the data of a fetch has come: done of total files ended (came or
// failed), the last one by its address on the server (empty before the
// first). Called
// from the threads of the connections, one call at a time.
using TFtpFetchProgress = std::function<void(int done, int total, const QString& serverPath)>;

// A listed file whose data stayed on the server: its stand-in waits for
// it at Local.
struct TFtpListedFile {
    QString ServerDir;  // the server folder, a full path
    QString Name;       // the file in it, as listed
    QString Local;
    int64_t Size = 0;
    TDateTime Time = 0;  // listed, in UTC; below 0.1: none
    int Mode = -1;       // the permission bits listed; -1: none
    // What is taken now: the first Head bytes and the last Tail bytes
    // (Head -1: all of it).
    int64_t Head = -1;
    int64_t Tail = 0;
};

// A file the server would not give: Text names it by its server path with
// the server's reply. Its stand-in is gone, so nothing reads it for data.
struct TFtpRefusedFile {
    QString Local;
    QString Text;
};

// What became of the connection, for the run's report. A connection that
// breaks is made again (the task's number of attempts) and the operation
// goes on where it was; Lost says that this failed.
struct TFtpOutcome {
    bool Tls = false;      // the connection was encrypted
    bool Lost = false;     // broken and not restored
    bool NoSpace = false;  // the local folder has no room for the data
    QString Error;         // why it failed
    // Files that failed one by one while the others came: the fetch itself
    // succeeded.
    std::vector<TFtpRefusedFile> Refused;
    // Listed files with data whose data was not all taken yet (an
    // IFtpFileReader brings it).
    std::vector<TFtpListedFile> Later;
};

// Copies the tree below ftpPar.Directory into localDir (which exists) and
// gives each file the server's modification time. withData false: files
// are sparse stand-ins of the listed size. With data and a needsData, each
// file gets what it takes (judged on its stand-in); a file whose data is
// not all there yet is listed in outcome.Later (its stand-in may hold its
// ends). With data, the program's own upload leftovers (part names) are no
// files of the backup and are left out. The whole tree is listed before
// any data comes, and the data comes only when localDir's volume has room
// for all of it, over a few connections at once (the task's one alone
// where the server takes no more logins); a file takes its name only when
// it came whole. A file the server will not give loses its stand-in and is
// named in outcome.Refused while the others come. False with the reason in
// the outcome (nothing of the server is changed either way); a cancel
// through control ends it with "Canceled by user".
bool FetchFtpTree(const TFtpParams& ftpPar, const QString& localDir, bool withData, const TFtpNeedsData& needsData,
                  TRunControl* control, TFtpOutcome& outcome, const TFtpFetchProgress& progress = {});

// Brings the data of files FetchFtpTree left in outcome.Later, a few at a
// time as the run comes to them, over connections that stay logged on
// from one call to the next: a run that reads each file just after it
// came needs room for those few only.
class IFtpFileReader {
public:
    virtual ~IFtpFileReader() = default;
    // As the data of FetchFtpTree comes (room checked first, several at
    // once, refusals in outcome.Refused). False with the reason in the
    // outcome when nothing more can be read.
    virtual bool Fetch(const std::vector<TFtpListedFile>& files, TFtpOutcome& outcome,
                       const TFtpFetchProgress& progress = {}) = 0;
};

// The connection is made at the first Fetch.
std::unique_ptr<IFtpFileReader> OpenFtpFileReader(const TFtpParams& ftpPar, TRunControl* control);

// Deletes the files (folders: the empty folders) given by their path
// relative to ftpPar.Directory, each by its full server path. failed gets
// "path: reason" per entry that stays. False when the connection could
// not be made again or was lost (outcome.Lost, its cause in
// outcome.Error), or when the folder could not be entered; the entries in
// neither list were not tried.
bool DeleteFtpFiles(const TFtpParams& ftpPar, const QStringList& relPaths, bool folders, QStringList& deleted,
                    QStringList& failed, TFtpOutcome& outcome);

// Deletes the folders given by their path relative to ftpPar.Directory with
// everything below them, each by its full server path; deleteSelf false
// keeps the emptied folder. files counts the files deleted, also in a tree
// that stays in part; failed gets "path: reason" per folder not deleted
// completely. A cancel through control ends it before the next folder
// (those left are in neither list). False as for DeleteFtpFiles.
bool DeleteFtpTrees(const TFtpParams& ftpPar, const QStringList& relPaths, bool deleteSelf, TRunControl* control,
                    QStringList& deleted, QStringList& failed, int& files, TFtpOutcome& outcome);

}  // namespace corvasta
