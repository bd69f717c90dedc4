/*
 * Spreads a batch of numbered jobs over several FTP clients at once. RunEach starts the worker
 * threads, Work gets each of them a client, and Serve draws indexes from the shared counter next_
 * until they run out; Run is the same with Fetch as the job. Each index is handed out once and has
 * its own result slot, so results need no lock, while mutex_ guards the client lists and the
 * connection error. The counter is shared by the whole pool, so only one run may be under way at a
 * time.
 */
#include "services/ftp_transfer_pool.h"

#include "engine/engine_codes.h"
#include "foundation/ext_file_stream.h"
#include "foundation/path_names.h"
#include "platform/posix_file.h"
#include "services/ftp_reconnect.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <thread>

namespace corvasta {

TFtpTransferPool::TFtpTransferPool(TFtpClientMaker maker, int connections, int reconnects)
    : maker_(std::move(maker)), connections_(std::max(1, connections)), reconnects_(std::max(1, reconnects))
{
}

TFtpTransferPool::~TFtpTransferPool()
{
    for (std::unique_ptr<TExtFtp>& ftp : idle_) ftp->Disconnect();
}

void TFtpTransferPool::Cancel()
{
    // The flag goes up before the lock is taken. A client registering under the same lock is then
    // either found in the list here or sees the flag itself. Nothing lowers it again, so a
    // cancelled pool stays cancelled.
    cancelled_.store(true);
    std::lock_guard<std::mutex> lock(mutex_);
    for (TExtFtp* ftp : clients_) ftp->AbortTransfer();
}

std::vector<TFtpTransferResult> TFtpTransferPool::Run(const std::vector<TFtpDownloadItem>& items, TExtFtp* lent)
{
    return RunEach(items.size(), [&items](TExtFtp& ftp, size_t i) { return Fetch(ftp, items[i]); }, lent);
}

std::vector<TFtpTransferResult> TFtpTransferPool::RunEach(size_t count, const TFtpPoolWork& work, TExtFtp* lent)
{
    std::vector<TFtpTransferResult> results(count);
    next_.store(0);
    const int threads = static_cast<int>(std::min<size_t>(static_cast<size_t>(connections_), count));
    std::vector<std::thread> workers;
    workers.reserve(static_cast<size_t>(threads));
    // A lent client counts as one of the connections: with 4 allowed and 10 items, 3 threads start
    // and the caller is the fourth. With 2 items only one thread starts.
    for (int i = lent ? 1 : 0; i < threads; ++i) workers.emplace_back([&] { Work(count, work, results); });
    if (lent && threads > 0 && !cancelled_.load()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            clients_.push_back(lent);
            if (cancelled_.load()) lent->AbortTransfer();
        }
        Serve(*lent, count, work, results);
    }
    for (std::thread& t : workers) t.join();
    const QString reason = cancelled_.load() ? QStringLiteral("Operation cancelled")
                                             : (connectError_.isEmpty() ? QStringLiteral("Not done") : connectError_);
    // Work that returns without setting Done counts as not reached, and its own code and error are
    // replaced here.
    for (TFtpTransferResult& r : results) {
        if (r.Done) continue;
        r.Code = static_cast<int>(errError) | (cancelled_.load() ? errUserBreak : errFtpConnect);
        r.Error = reason;
    }
    return results;
}

void TFtpTransferPool::Work(size_t count, const TFtpPoolWork& work, std::vector<TFtpTransferResult>& results)
{
    if (cancelled_.load()) return;
    std::unique_ptr<TExtFtp> ftp;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!idle_.empty()) {
            ftp = std::move(idle_.back());
            idle_.pop_back();
        } else if (keep_ && !connectError_.isEmpty()) {
            // A server that refused a login once is not asked again for
            // every batch.
            return;
        }
    }
    QString error;
    // Called outside the lock, so that several logins can run at the same time.
    if (!ftp && maker_) ftp = maker_(error);
    if (!ftp) {
        // The files go to the connections that were made; the reason stays
        // for the files none could take.
        std::lock_guard<std::mutex> lock(mutex_);
        if (connectError_.isEmpty()) connectError_ = error.isEmpty() ? QStringLiteral("No connection") : error;
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        clients_.push_back(ftp.get());
        // A cancel between the check above and here must reach this one too.
        if (cancelled_.load()) ftp->AbortTransfer();
    }
    Serve(*ftp, count, work, results);
    if (keep_ && !cancelled_.load() && ftp->Connected()) {
        // The next batch runs on other threads.
        ftp->ReleaseThread();
        std::lock_guard<std::mutex> lock(mutex_);
        idle_.push_back(std::move(ftp));
        return;
    }
    ftp->Disconnect();
}

// Takes files until none is left; leaves the clients that Cancel reaches.
void TFtpTransferPool::Serve(TExtFtp& ftp, size_t count, const TFtpPoolWork& work,
                             std::vector<TFtpTransferResult>& results)
{
    for (;;) {
        if (cancelled_.load()) break;
        const size_t i = next_.fetch_add(1);
        if (i >= count) break;
        results[i] = AcrossReconnects(ftp, i, work);
        // A file cut by a cancel is not reported as one that failed.
        if (cancelled_.load() && results[i].Code != 0) {
            // The empty result has Done false, so RunEach reports the file as cancelled. A file
            // that still succeeded keeps its result.
            results[i] = TFtpTransferResult{};
            break;
        }
        // Connections call this at the same time from their own threads, so the callback must do
        // its own locking.
        if (ended_) ended_(i);
        // Without its line this connection can take no more files.
        if (results[i].Lost) break;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Must happen before Work parks or destroys the client, or Cancel would reach it through a
    // stale pointer.
    clients_.erase(std::remove(clients_.begin(), clients_.end(), &ftp), clients_.end());
}

TFtpTransferResult TFtpTransferPool::AcrossReconnects(TExtFtp& ftp, size_t index, const TFtpPoolWork& work)
{
    TFtpTransferResult r;
    const TFtpTry outcome = TryAcrossReconnects(
        ftp, reconnects_, QString(),
        [&] {
            r = work(ftp, index);
            return r.Code == 0 || r.GaveUp;
        },
        {}, [this] { return cancelled_.load(); });
    if (outcome == TFtpTry::Lost) {
        r.Lost = true;
        // A lost file must not carry code 0, which would read as success.
        if (r.Code == 0) r.Code = static_cast<int>(errError) | errFtpConnect;
        const QString reason = ftp.IndyError();
        if (!reason.isEmpty()) r.Error = reason;
    }
    return r;
}

int TFtpTransferPool::FetchEnds(TExtFtp& ftp, const TFtpDownloadItem& item, TExtFileStream& out)
{
    int code = ftp.Fill(item.Name, out, 0, item.Head);
    // The tail never starts before the end of the head. With Size 1000, Head 100 and Tail 50 it
    // starts at 950; with Size 120 it starts at 100, not 70, and only 20 bytes follow.
    const int64_t tailAt = std::max(out.Size(), item.Size - item.Tail);
    if (code == 0 && item.Tail > 0 && tailAt < item.Size) {
        // Fill writes from the current position and cuts the stream back to it before each
        // attempt, so a retry keeps the head.
        out.SetSize(tailAt);
        out.SetPosition(tailAt);
        code = ftp.Fill(item.Name, out, tailAt, -1);
    }
    // What lies between stays a hole: nothing reads it as data.
    if (code == 0 && out.Size() < item.Size) out.SetSize(item.Size);
    return code;
}

TFtpTransferResult TFtpTransferPool::Fetch(TExtFtp& ftp, const TFtpDownloadItem& item)
{
    TFtpTransferResult r;
    r.Done = true;
    if (ftp.CurrentDir() != item.RemoteDir && !ftp.ChangeToDir(item.RemoteDir)) {
        r.Code = static_cast<int>(errError) | errFtpRead;
        r.Error = ftp.IndyError();
        return r;
    }
    const QFileInfo dest(item.LocalPath);
    const QString part = dest.path() + QLatin1Char('/') + PartNameFor(dest.fileName());
    // The stream lives only in this block, so the part file is closed before it is renamed.
    try {
        // Never over something already there under that name.
        TExtFileStream out(part, fmCreate | fmExclusive);
        r.Code = item.Head < 0 ? ftp.Fill(item.Name, out) : FetchEnds(ftp, item, out);
        // For a file fetched by its ends this is the full listed size, hole included, not the
        // bytes received.
        if (r.Code == 0) r.Bytes = out.Size();
    } catch (const Exception& e) {
        r.Code = static_cast<int>(errError) | errCreate;
        r.Error = e.Message();
    }
    // On POSIX this replaces an existing destination in one step, which QFile::rename would refuse
    // to do.
    if (r.Code == 0 && std::rename(EncodeFileName(part).constData(), EncodeFileName(item.LocalPath).constData()) != 0) {
        r.Code = static_cast<int>(errError) | errCreate;
        r.Error = QStringLiteral("Cannot rename %1 to %2").arg(part, item.LocalPath);
    }
    if (r.Code != 0) {
        if (r.Error.isEmpty()) r.Error = ftp.IndyError();
        if (r.Error.isEmpty()) r.Error = ftp.LastResponseString().trimmed();
        QFile::remove(part);
    }
    return r;
}

}  // namespace corvasta
