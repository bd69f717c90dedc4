#pragma once
// Many server files moved at once, each connection of the pool with a
// client and a data connection of its own, so that the round trips and
// handshakes of one file overlap with the data of others. A download goes
// to a part name beside its destination and takes the name only when it
// came whole: a failed or cancelled download leaves what was there before.
// Uploads bring their own work (RunEach); the client stages them the same
// way on the server.
#include "services/ext_ftp.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace corvasta {

class TExtFileStream;

// Files in flight at once where a run moves many: enough to hide the round
// trips of small files, few enough for servers that limit logins per user.
constexpr int FtpTransferConnections = 4;

struct TFtpDownloadItem {
    QString RemoteDir;  // the server folder, a full path
    QString Name;       // the file in it, as listed
    QString LocalPath;  // where it goes (its folder must exist)
    // Only the ends of the file, where a copy's header and trailer are:
    // its first Head bytes (-1: the whole file) and its last Tail bytes,
    // in a sparse file of the listed Size.
    int64_t Head = -1;
    int64_t Tail = 0;
    int64_t Size = 0;
};

struct TFtpTransferResult {
    bool Done = false;  // false: not reached (cancelled, or no connection)
    bool Lost = false;  // the line broke and could not be made again
    int Code = 0;       // the client's code; 0 with Done: the file is there
    bool GaveUp = false;  // failed for good: not tried again on a new line
    QString Error;
    int64_t Bytes = 0;
};

// A new connected client on the calling thread, or nullptr with the reason.
using TFtpClientMaker = std::function<std::unique_ptr<TExtFtp>(QString& error)>;

// The work for item index on a connection of the pool: Done set, Code 0 when
// it succeeded. It runs again on a new connection when the line broke.
using TFtpPoolWork = std::function<TFtpTransferResult(TExtFtp& ftp, size_t index)>;

class TFtpTransferPool {
public:
    // reconnects: how often a connection whose line broke during a file is
    // made again for that file (as a task's connection attempts, at least
    // once); then the file is told as lost and that connection takes no
    // more.
    TFtpTransferPool(TFtpClientMaker maker, int connections, int reconnects = 1);
    ~TFtpTransferPool();

    // Fetches the items, at most connections at a time, and returns when
    // every one ended; results are in the items' order. A failed file does
    // not stop the others. Not reached files carry the reason (no
    // connection could be made, or the pool was cancelled). lent: a client
    // already connected that the calling thread works with as one of the
    // connections (it stays connected and the caller's); the others are
    // made by the maker, and when the server refuses them the lent one
    // does all the work.
    std::vector<TFtpTransferResult> Run(const std::vector<TFtpDownloadItem>& items, TExtFtp* lent = nullptr);

    // The same for count items of the caller's work.
    std::vector<TFtpTransferResult> RunEach(size_t count, const TFtpPoolWork& work, TExtFtp* lent = nullptr);

    // The connections the maker made stay logged on for the next Run of a
    // caller that runs many small batches; a maker that failed is not asked
    // again. They end with the pool.
    void KeepConnections() { keep_ = true; }

    // Any thread: transfers under way are cut and no further file starts.
    void Cancel();

    // Called with an item's index once it ended, whatever its result (not
    // for one a cancel cut), on the thread of the connection that took it.
    void OnEachEnded(std::function<void(size_t index)> ended) { ended_ = std::move(ended); }

private:
    void Work(size_t count, const TFtpPoolWork& work, std::vector<TFtpTransferResult>& results);
    void Serve(TExtFtp& ftp, size_t count, const TFtpPoolWork& work, std::vector<TFtpTransferResult>& results);
    TFtpTransferResult AcrossReconnects(TExtFtp& ftp, size_t index, const TFtpPoolWork& work);
    static TFtpTransferResult Fetch(TExtFtp& ftp, const TFtpDownloadItem& item);
    static int FetchEnds(TExtFtp& ftp, const TFtpDownloadItem& item, TExtFileStream& out);

    TFtpClientMaker maker_;
    int connections_;
    int reconnects_;
    bool keep_ = false;
    std::atomic<size_t> next_{0};
    std::atomic<bool> cancelled_{false};
    std::function<void(size_t index)> ended_;
    std::mutex mutex_;
    std::vector<TExtFtp*> clients_;                // those working now, for Cancel
    std::vector<std::unique_ptr<TExtFtp>> idle_;  // kept for the next Run
    QString connectError_;
};

}  // namespace corvasta
