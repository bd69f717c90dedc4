#include "services/ftp_backup_target.h"

#include "foundation/date_format.h"
#include "foundation/file_times.h"
#include "platform/translation.h"
#include "services/ftp_threads.h"
#include "services/ftp_transfer_pool.h"

#include <QSet>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace corvasta {

namespace {

// A transfer worker that keeps its client alive: one let go after a stall
// may still be inside the client when the target is gone.
template <class Worker>
class TClientWorker final : public Worker {
public:
    template <class... Args>
    explicit TClientWorker(std::shared_ptr<TExtFtp> ftp, Args&&... args)
        : Worker(*ftp, std::forward<Args>(args)...), client_(std::move(ftp))
    {
    }

private:
    std::shared_ptr<TExtFtp> client_;
};

// The reconnects of the uploads, kept until the run takes them. Shared
// with the clients' reports: a client let go after a stall may report
// after the target is gone.
class TReconnectNotes {
public:
    void Add(bool reconnected, const QString& dir)
    {
        const std::lock_guard lock(mutex_);
        notes_.push_back(TFtpReconnectNote{Now(), reconnected, dir});
    }
    std::vector<TFtpReconnectNote> Take()
    {
        const std::lock_guard lock(mutex_);
        return std::exchange(notes_, {});
    }
    static void Watch(TExtFtp& ftp, const std::shared_ptr<TReconnectNotes>& notes)
    {
        ftp.SetOnUploadReconnect([notes](bool reconnected, const QString& dir) { notes->Add(reconnected, dir); });
    }

private:
    std::mutex mutex_;
    std::vector<TFtpReconnectNote> notes_;
};

class TFtpBackupTarget final : public IFtpBackupTarget {
public:
    TFtpBackupTarget(std::unique_ptr<TExtFtp> ftp, TFtpClientMaker maker, int attempts)
        : ftp_(std::move(ftp)), base_(ftp_->CurrentDir()), attempts_(attempts)
    {
        TReconnectNotes::Watch(*ftp_, reconnects_);
        // The pool's connections for uploads together are watched alike.
        if (maker)
            maker_ = [inner = std::move(maker), notes = reconnects_](QString& why) {
                std::unique_ptr<TExtFtp> client = inner(why);
                if (client) TReconnectNotes::Watch(*client, notes);
                return client;
            };
    }
    ~TFtpBackupTarget() override
    {
        pool_.reset();
        ftp_->Disconnect();
    }

    void SetTransferWatch(TFtpTransferWatch watch) override { watch_ = std::move(watch); }

    QString ListedName(const QString& name) const override { return ftp_->RetrieveName(ftp_->ModifyName(name)); }

    QString BaseDir() const override { return base_; }

    bool EnterDir(const QString& relDir, QString& error) override
    {
        const QString dir = relDir.isEmpty() ? base_ : JoinFtpPath(base_, relDir);
        // After a failure the client's idea of its folder is not trusted.
        if (placeKnown_ && ftp_->CurrentDir() == dir) return true;
        const QStringList levels = relDir.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        const auto upTo = [&](qsizetype n) {
            return n == 0 ? base_ : JoinFtpPath(base_, levels.mid(0, n).join(QLatin1Char('/')));
        };
        // A folder below one this run made cannot be there yet: no probe.
        const bool fresh = !levels.isEmpty() && !knownDirs_.contains(upTo(levels.size())) &&
                           madeDirs_.contains(upTo(levels.size() - 1));
        // An existing folder is entered in one step.
        if (!fresh && ftp_->ChangeToDir(dir)) {
            placeKnown_ = true;
            return true;
        }
        if (relDir.isEmpty()) return Failed(error);
        // A missing one is made from the deepest folder known to be there.
        qsizetype known = levels.size() - 1;
        while (known > 0 && !knownDirs_.contains(upTo(known))) --known;
        const QString start = upTo(known);
        if (!(placeKnown_ && ftp_->CurrentDir() == start) && !ftp_->ChangeToDir(start)) return Failed(error);
        for (qsizetype i = known; i < levels.size(); ++i) {
            const QString path = upTo(i + 1);
            const int made = madeDirs_.contains(upTo(i)) ? ftp_->MakeNewDir(levels[i]) : ftp_->ChangeToNewDir(levels[i]);
            if (made < 0) return Failed(error);
            knownDirs_.insert(path);
            if (made > 0) {
                madeDirs_.insert(path);
                emptyDirs_.insert(ftp_->CurrentDir());
            }
        }
        placeKnown_ = true;
        return true;
    }

    bool ListFiles(QHash<QString, TFtpTargetEntry>& files, QString& error) override
    {
        files.clear();
        // A folder this run made and put nothing in has no files to list.
        if (emptyDirs_.remove(ftp_->CurrentDir())) return true;
        TFileList list;
        if (!ftp_->GetFileList(&list)) return Failed(error);
        for (int i = 0; i < list.Count(); ++i)
            files.insert(list.Strings(i), TFtpTargetEntry{list.Info(i).FSize, list.Info(i).FModifiedDate});
        return true;
    }

    TDateTime ExactTime(const QString& name) override
    {
        return ftp_->GetModTime(ftp_->MakeQuotedPath(ftp_->ModifyName(name)));
    }

    std::vector<TDateTime> ExactTimes(const QStringList& names) override
    {
        QStringList serverNames;
        for (const QString& name : names) serverNames.append(ftp_->MakeQuotedPath(ftp_->ModifyName(name)));
        std::vector<TDateTime> times;
        ftp_->GetModTimes(serverNames, times);
        // A line that broke on the way is repaired here, not by the next
        // command that finds it closed.
        CheckLost();
        return times;
    }

    EngineError Upload(const QString& sourceFile, const QString& destName, std::shared_ptr<TEncryption> encryption,
                       TCopyOptions options, int bufSize, QString& error) override
    {
        Touch();
        ftp_->ReleaseThread();
        auto worker = std::make_unique<TClientWorker<TWriteFtpThread>>(ftp_, sourceFile, ftp_->CurrentDir(), destName,
                                                                       std::move(encryption), options, bufSize);
        if (const EngineError code = RunWorker(std::move(worker), error)) return code;
        // A copy without the source's time would be taken for changed by
        // every later run.
        if (!ftp_->SetTimeStampFromFile(sourceFile, destName, true)) {
            error = ftp_->IndyError();
            CheckLost();
            return EngineCode(errWarning, errTimestamp);
        }
        return 0;
    }

    bool PutBaseFile(const QString& name, const QByteArray& data, TDateTime localTime, QString& error) override
    {
        emptyDirs_.clear();
        if (!EnterDir(QString(), error)) return false;
        TMemoryStream stream;
        stream.Write(data.constData(), data.size());
        stream.SetPosition(0);
        if (ftp_->Flush(stream, name, false) != 0 || !ftp_->SetTimeStamp(name, localTime)) return Failed(error);
        return true;
    }

    bool GetBaseFile(const QString& name, QByteArray& data, QString& error) override
    {
        if (!EnterDir(QString(), error)) return false;
        TMemoryStream stream;
        if (ftp_->Fill(name, stream) != 0) return Failed(error);
        data.resize(static_cast<qsizetype>(stream.Size()));
        stream.SetPosition(0);
        stream.Read(data.data(), data.size());
        return true;
    }

    // --- synchronisation, clearing and empty folders ---
    bool ListDirAt(const QString& relDir, QStringList& dirs, QHash<QString, TFtpTargetEntry>& files,
                   QString& error) override
    {
        dirs.clear();
        files.clear();
        if (!GoTo(relDir, error)) return false;
        TDirectoryList dirList;
        if (!ftp_->GetDirList(&dirList) || !ListFiles(files, error)) return Failed(error);
        dirs = dirList.Names();
        return true;
    }

    bool DeleteFileAt(const QString& relPath, QString& error) override
    {
        const qsizetype slash = relPath.lastIndexOf(QLatin1Char('/'));
        if (!GoTo(slash < 0 ? QString() : relPath.left(slash), error)) return false;
        return ftp_->DeleteFile(relPath.mid(slash + 1), true) || Failed(error);
    }

    bool RenameAt(const QString& relDir, const QString& oldName, const QString& newName, QString& error) override
    {
        emptyDirs_.clear();
        if (!GoTo(relDir, error)) return false;
        return ftp_->RenameFile(oldName, newName, true) || Failed(error);
    }

    bool MakeDirAt(const QString& relDir, QString& error) override { return EnterDir(relDir, error); }

    bool RemoveDirAt(const QString& relDir, QString& error) override
    {
        ForgetDirs();
        const qsizetype slash = relDir.lastIndexOf(QLatin1Char('/'));
        if (relDir.isEmpty() || !GoTo(slash < 0 ? QString() : relDir.left(slash), error)) return false;
        return ftp_->DeleteDir(relDir.mid(slash + 1)) || Failed(error);
    }

    bool DeleteTreeAt(const QString& relDir, bool keepRoot, int& files, QString& error) override
    {
        ForgetDirs();
        if (keepRoot) {
            if (!GoTo(relDir, error)) return false;
            return ftp_->DeleteTree(QString(), false, files) || Failed(error);
        }
        const qsizetype slash = relDir.lastIndexOf(QLatin1Char('/'));
        if (relDir.isEmpty() || !GoTo(slash < 0 ? QString() : relDir.left(slash), error)) return false;
        return ftp_->DeleteTree(relDir.mid(slash + 1), true, files) || Failed(error);
    }

    bool DeleteEmptyDirsAt(const QString& relDir, int& count, const std::function<bool()>& canceled,
                           QString& error) override
    {
        ForgetDirs();
        if (!GoTo(relDir, error)) return false;
        return ftp_->DeleteEmptyDirs(QString(), false, count, canceled) || Failed(error);
    }

    // --- per-file transfers ---
    EngineError Send(const QString& sourceFile, const QString& destName, std::shared_ptr<TEncryption> encryption,
                     TCopyOptions options, int bufSize, TDateTime stamp, bool& stamped, int64_t& sent,
                     QString& error) override
    {
        Touch();
        ftp_->ReleaseThread();
        auto worker = std::make_unique<TClientWorker<TWriteFtpThread>>(ftp_, sourceFile, ftp_->CurrentDir(), destName,
                                                                       std::move(encryption), options, bufSize);
        if (stamp > 0) worker->SetDestTime(stamp);
        sent = 0;
        stamped = false;
        return RunWorker(std::move(worker), error, [&](const TWriteFtpThread& done) {
            sent = done.DestSize();
            stamped = done.DestTimeSet();
        });
    }

    std::vector<TFtpSendResult> SendAll(const std::vector<TFtpSendItem>& items) override
    {
        std::vector<TFtpSendResult> results(items.size());
        // One file gains nothing from more connections.
        if (items.size() < 2 || !maker_) {
            for (size_t i = 0; i < items.size(); ++i) {
                const TFtpSendItem& item = items[i];
                TFtpSendResult& r = results[i];
                if (lost_) {
                    // Never reached: not a file that went up.
                    r.Code = EngineCode(errError, errFtpConnect);
                    r.Error = Tr("FTP connection lost!");
                    continue;
                }
                r.Code = Send(item.SourceFile, item.DestName, item.Encryption, item.Options, item.BufSize, item.Stamp,
                              r.Stamped, r.Sent, r.Error);
            }
            return results;
        }
        if (!pool_) {
            pool_ = std::make_unique<TFtpTransferPool>(maker_, FtpTransferConnections, attempts_);
            pool_->KeepConnections();
        }
        Touch();
        const QString dir = ftp_->CurrentDir();
        const QString tempDir = ftp_->TempDir();
        std::vector<char> stamped(items.size(), 0);
        const TFtpPoolWork work = [&](TExtFtp& ftp, size_t i) {
            const TFtpSendItem& item = items[i];
            TFtpTransferResult r;
            r.Done = true;
            // A pause holds the files not yet begun; those under way finish.
            while (watch_.Paused && watch_.Paused() && !(watch_.Canceled && watch_.Canceled()))
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            // Connections of the pool stand wherever their last file was.
            if (ftp.CurrentDir() != dir && !ftp.ChangeToDir(dir)) {
                r.Code = static_cast<int>(EngineCode(errError, errFtpWrite));
                r.Error = ftp.IndyError();
                return r;
            }
            if (ftp.TempDir() != tempDir) ftp.SetTempDir(tempDir);
            TWriteFtpThread worker(ftp, item.SourceFile, dir, item.DestName, item.Encryption, item.Options,
                                   item.BufSize);
            worker.SetTempDir(tempDir);
            if (item.Stamp > 0) worker.SetDestTime(item.Stamp);
            // Each file has the task's time of its own: silent for longer,
            // it is cut and given up as a single upload would be, not tried
            // again on a new line.
            const auto now = [] {
                return std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                    .count();
            };
            std::atomic<int64_t> lastProgress{now()};
            worker.SetSynchronizedProgress(false);
            worker.SetOnProgress([&](TFileAction, int64_t, bool) { lastProgress.store(now()); });
            worker.Start();
            const bool stalled = !worker.WaitUntilDone(
                [&] { return watch_.StallMs > 0 && now() - lastProgress.load() > watch_.StallMs; });
            if (stalled) {
                // The cut ends every wait of the client, whose own waits are
                // all bounded.
                worker.Cancel();
                worker.WaitUntilDone();
                ftp.IndyError();
                r.Code = static_cast<int>(EngineCode(errError, errFtpTimeout));
                r.GaveUp = true;
                return r;
            }
            r.Code = static_cast<int>(worker.ErrorCode());
            r.Bytes = worker.DestSize();
            stamped[i] = worker.DestTimeSet() ? 1 : 0;
            if (r.Code != 0) {
                r.Error = worker.SysErrorMsg();
                if (r.Error.isEmpty()) r.Error = ftp.IndyError();
            }
            return r;
        };
        // A cancel of the run cuts every transfer under way.
        std::atomic<bool> finished{false};
        std::thread watcher;
        if (watch_.Canceled)
            watcher = std::thread([&] {
                while (!finished.load()) {
                    if (watch_.Canceled()) {
                        pool_->Cancel();
                        return;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
            });
        const std::vector<TFtpTransferResult> done = pool_->RunEach(items.size(), work, ftp_.get());
        finished.store(true);
        if (watcher.joinable()) watcher.join();
        for (size_t i = 0; i < items.size(); ++i) {
            TFtpSendResult& r = results[i];
            r.Code = static_cast<EngineError>(done[i].Code);
            r.Error = done[i].Error;
            r.Sent = done[i].Bytes;
            r.Stamped = stamped[i] != 0;
            // As on the one connection: a line that could not be made again
            // ends the run.
            if (done[i].Lost) SetLost(done[i].Error);
        }
        // The main connection took part: its folder and line are checked
        // as after any transfer of its own.
        CheckLost();
        return results;
    }

    TDateTime StampTime(const QString& sourceFile, bool checkTime) const override
    {
        return TExtFtp::StampTimeOf(sourceFile, checkTime);
    }

    EngineError Compare(const QString& name, const QString& sourceFile, int64_t size,
                        std::shared_ptr<TEncryption> encryption, bool compressed, bool asZip, int bufSize,
                        QString& error) override
    {
        ftp_->ReleaseThread();
        auto worker = std::make_unique<TClientWorker<TCompareFtpThread>>(ftp_, name, sourceFile, size,
                                                                         std::move(encryption), compressed, asZip,
                                                                         bufSize);
        return RunWorker(std::move(worker), error);
    }

    bool DeleteFile(const QString& name, QString& error) override
    {
        return ftp_->DeleteFile(name, true) || Failed(error);
    }

    bool RenameFile(const QString& from, const QString& to, QString& error) override
    {
        Touch();
        return ftp_->RenameFile(from, to, true) || Failed(error);
    }

    bool SetFileTime(const QString& sourceFile, const QString& name, bool checkTime, QString& error) override
    {
        return ftp_->SetTimeStampFromFile(sourceFile, name, checkTime) || Failed(error);
    }

    int EnterSubDir(const QString& name, QString& error) override
    {
        Touch();
        const QString parent = ftp_->CurrentDir();
        const int r = ftp_->ChangeToNewDir(name);
        if (r < 0) {
            Failed(error);
        } else {
            subParents_.push_back(parent);
        }
        return r;
    }

    // Back by the parent's full path: one folder up from where a reconnect
    // left the client may be outside the task's folders.
    bool LeaveSubDir(QString& error) override
    {
        if (subParents_.empty()) {
            error = QStringLiteral("No subfolder to leave");
            return false;
        }
        const QString parent = subParents_.back();
        subParents_.pop_back();
        if (!parent.isEmpty() && ftp_->ChangeToDir(parent)) return true;
        return Failed(error);
    }

    bool PutFile(const QString& name, const QByteArray& data, QString& error) override
    {
        Touch();
        TMemoryStream stream;
        stream.Write(data.constData(), data.size());
        stream.SetPosition(0);
        return ftp_->Flush(stream, name, false) == 0 || Failed(error);
    }

    std::vector<TFtpReconnectNote> TakeReconnects() override { return reconnects_->Take(); }

    bool Lost() const override { return lost_; }
    QString LostCause() const override { return lostCause_; }

    bool Secure() const override { return ftp_->IsTls(); }
    QString UserName() const override { return ftp_->Username(); }
    QStringList Welcome() const override { return ftp_->Greeting().split(QLatin1Char('\n')); }
    bool Status(int& code, QStringList& lines) override
    {
        TServerReply reply;
        if (!ftp_->Quote(QStringLiteral("STAT"), reply) || reply.Code == 500) return false;
        code = reply.Code;
        lines = reply.Lines;
        return true;
    }
    QString Features() const override { return ftp_->CapabilitiesString(); }
    bool MoveBase(const QString& relDir, QString& error) override
    {
        emptyDirs_.clear();
        if (!EnterDir(relDir, error)) return false;
        base_ = ftp_->CurrentDir();
        return true;
    }

private:
    // Runs a transfer worker of the client to its end, watched as the run
    // asked; its error with the text of the worker or, failing that, of the
    // client. done sees the worker when it ended normally.
    template <class Worker>
    EngineError RunWorker(std::unique_ptr<TClientWorker<Worker>> worker, QString& error,
                          const std::function<void(const std::type_identity_t<Worker>&)>& done = {})
    {
        worker->SetTempDir(ftp_->TempDir());
        if (watch_.Attach) watch_.Attach(*worker);
        worker->Start();
        const bool stalled = !worker->WaitUntilDone(watch_.Stalled);
        // Its reports reach the run no more: a speed limit's wait there
        // does not hold it after a stall.
        if (watch_.Detach) watch_.Detach(*worker);
        if (stalled && !EndStalled(*worker)) {
            // It does not return from the client, whose own waits are all
            // bounded: it is let go with the client, and the server is
            // reached no more in this run.
            TCopyThread::Abandon(std::move(worker));
            ftp_ = std::make_shared<TExtFtp>();
            error = Tr("The transfer did not end after it was cut off");
            SetLost(error);
            return EngineCode(errError, errFtpTimeout);
        }
        if (done) done(*worker);
        if (stalled) {
            // The cut's own text is no later failure's reason.
            ftp_->IndyError();
            error.clear();
            CheckLost();
            return EngineCode(errError, errFtpTimeout);
        }
        const EngineError code = worker->ErrorCode();
        if (code != 0) {
            error = worker->SysErrorMsg();
            if (error.isEmpty()) error = ftp_->IndyError();
            CheckLost();
        }
        return code;
    }

    // A transfer silent for longer than the task allows: cancelling it cuts
    // its connection, which ends every wait of the client at once; the
    // worker then gets the time of a reconnect and a reply to remove its
    // partial file and return. False when it did not.
    bool EndStalled(TCopyThread& worker)
    {
        worker.Cancel();
        const auto bound = [](int ms) { return ms > 0 ? int64_t{ms} : int64_t{60000}; };
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::milliseconds(3 * bound(ftp_->ConnectTimeout()) +
                                                        4 * bound(ftp_->ReadTimeout()));
        return worker.WaitUntilDone([deadline] { return std::chrono::steady_clock::now() > deadline; });
    }

    // A file is going into the current folder: a listing must ask the
    // server again.
    void Touch() { emptyDirs_.remove(ftp_->CurrentDir()); }

    // Folders are going away: what this run knew of them no longer holds.
    void ForgetDirs()
    {
        knownDirs_.clear();
        madeDirs_.clear();
        emptyDirs_.clear();
    }

    // Into an existing folder below the base folder, by its full path.
    bool GoTo(const QString& relDir, QString& error)
    {
        const QString dir = relDir.isEmpty() ? base_ : JoinFtpPath(base_, relDir);
        // Changed into every time, even where the client believes it is.
        if (ftp_->ChangeToDir(dir)) return true;
        return Failed(error);
    }

    bool Failed(QString& error)
    {
        placeKnown_ = false;
        error = ftp_->IndyError();
        CheckLost();
        return false;
    }

    // A new connection starts in the login folder: the client goes back to
    // the folder it was in, where the caller's bare names belong.
    void CheckLost()
    {
        if (ftp_->Connected()) return;
        placeKnown_ = false;
        const QString dir = ftp_->CurrentDir().isEmpty() ? base_ : ftp_->CurrentDir();
        if (!ftp_->ReConnect(dir, false, false)) SetLost(ftp_->IndyError());
    }

    // The first cause stays: what came after followed from it.
    void SetLost(const QString& cause)
    {
        if (!lost_ || lostCause_.isEmpty()) lostCause_ = cause;
        lost_ = true;
    }

    std::shared_ptr<TReconnectNotes> reconnects_ = std::make_shared<TReconnectNotes>();
    std::shared_ptr<TExtFtp> ftp_;
    QString base_;
    // More connections of the same server and user for SendAll.
    TFtpClientMaker maker_;
    int attempts_;
    // Folders below the base this run entered or made (as JoinFtpPath
    // names them), and those it made, still without a file put there (as
    // the client names them).
    QSet<QString> knownDirs_;
    QSet<QString> madeDirs_;
    QSet<QString> emptyDirs_;
    std::unique_ptr<TFtpTransferPool> pool_;
    TFtpTransferWatch watch_;
    // The folders the subfolders entered were entered from, innermost last.
    std::vector<QString> subParents_;
    bool placeKnown_ = true;
    bool lost_ = false;
    QString lostCause_;
};

}  // namespace

std::unique_ptr<IFtpBackupTarget> OpenFtpBackupTarget(const TFtpParams& ftpPar, const TFtpOpenOptions& options,
                                                      QString& error)
{
    std::unique_ptr<TExtFtp> ftp = OpenFtpConnection(ftpPar, options, error);
    if (!ftp) return nullptr;
    // The others ask nobody: a password or certificate the user gave for
    // this connection alone leaves the uploads to it.
    TFtpOpenOptions quiet;
    quiet.CaFile = options.CaFile;
    quiet.LogName = options.LogName;
    TFtpParams atLogin = ftpPar;
    atLogin.Directory.clear();
    TFtpClientMaker maker = [quiet, atLogin](QString& why) { return OpenFtpConnection(atLogin, quiet, why); };
    return std::make_unique<TFtpBackupTarget>(std::move(ftp), std::move(maker), std::max(1, ftpPar.ConnAttempts));
}

}  // namespace corvasta
