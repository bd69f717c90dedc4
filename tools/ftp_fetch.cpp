#include "tools/ftp_fetch.h"

#include "foundation/display_texts.h"
#include "foundation/drive_info.h"
#include "foundation/ext_file_stream.h"
#include "foundation/path_names.h"
#include "foundation/safe_format.h"
#include "foundation/time_limit_stop.h"
#include "platform/posix_file.h"
#include "platform/translation.h"
#include "services/ftp_connection.h"
#include "services/ftp_transfer_pool.h"
#include "services/ftp_listing.h"
#include "services/ftp_reconnect.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <vector>

namespace corvasta {

namespace {

QDateTime FromUtcDays(TDateTime days)
{
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC)
        .addMSecs(static_cast<qint64>(std::llround(days * 86400000.0)));
}

// A listed name that could leave the folder it was listed in.
bool UnsafeName(const QString& name)
{
    return name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral("..") ||
           name.contains(QLatin1Char('/')) || name.contains(QChar(0));
}

// The permission bits a file read from a server gets, which its restore
// passes on. What a server lists is the mode of its own copy: of a file
// uploaded by a client that could not set it, the server's default for new
// files (often readable by everyone), not the mode the file had. Only the
// owner's bits are taken from it (a program stays one); others get no
// access, so a private file never comes back readable by them. A file
// listed without a mode is the owner's to read and write only.
uint32_t FetchedFileMode(int listed)
{
    return listed >= 0 ? (static_cast<uint32_t>(listed) & 0700) | 0600 : 0600;
}

bool IsWholeMinute(TDateTime t)
{
    const double secs = (t - std::floor(t)) * 86400.0;
    return std::fabs(std::remainder(secs, 60.0)) < 0.5;
}

// The listed moment: in UTC where the server gave it.
TDateTime ListedTime(const TFtpFileInfo& info)
{
    return info.FModifiedDateGMT >= 0.1 ? info.FModifiedDateGMT : info.FModifiedDate;
}

QString ReasonOf(TExtFtp& ftp)
{
    const QString text = ftp.IndyError();
    return text.isEmpty() ? ftp.LastResponseString().trimmed() : text;
}

QString Under(const QString& dir, const QString& name)
{
    return JoinFtpPath(ExcludeTrailingSlash(dir), name);
}

// The task's folder as the client names it: a path the server reported is
// in the server's spelling, which the client's name changes (lower case)
// would alter.
QString BaseOf(const TFtpParams& ftpPar, TExtFtp& ftp)
{
    const QString dir = ftpPar.Directory.trimmed();
    return dir.isEmpty() ? ftp.CurrentDir() : IncludeLeadingSlash(MakeFtpPath(dir));
}

// A connection that comes back. An operation that failed because the line
// broke (the client's own retries included) is tried again on a new
// connection, in the folder it ran in, as often as the task allows
// connection attempts; only then is the connection lost. An operation the
// server answered is never repeated.
class TFtpSession {
public:
    TFtpSession(const TFtpParams& ftpPar, TRunControl* control, TFtpOutcome& outcome)
        : par_(ftpPar), control_(control), outcome_(&outcome), attempts_(std::max(1, ftpPar.ConnAttempts))
    {
    }
    ~TFtpSession()
    {
        if (ftp_) ftp_->Disconnect();
    }
    TFtpSession(const TFtpSession&) = delete;
    TFtpSession& operator=(const TFtpSession&) = delete;

    const TFtpParams& Params() const { return par_; }
    // Where what becomes of the connection is told from now on.
    void ReportTo(TFtpOutcome& outcome) { outcome_ = &outcome; }

    // Connected and standing in the task's folder, which must be there: a
    // backup is read or pruned, never made where there was none. again: the
    // run has had a connection to the server already (a clean-up deletes
    // after its scan); one that cannot be made now is a line lost for good,
    // not a server that was never there.
    bool Open(bool again = false)
    {
        QString error;
        ftp_ = NewConnection(error);
        if (!ftp_) {
            if (error.isEmpty()) error = Tr("Connection to FTP server failed");
            if (again) return Lose(error);
            outcome_->Error = error;
            return false;
        }
        outcome_->Tls = ftp_->IsTls();
        base_ = BaseOf(par_, *ftp_);
        if (par_.Directory.trimmed().isEmpty() || Do(QString(), [this] { return ftp_->ChangeToDir(base_); }))
            return true;
        if (!outcome_->Lost)
            outcome_->Error = SafeFormat(Tr("Could not find directory: \"%s\""), par_.Directory.trimmed()) +
                             QStringLiteral(" - ") + ReasonOf(*ftp_);
        return false;
    }

    TExtFtp& Ftp() { return *ftp_; }
    QString Base() const { return base_; }
    int Attempts() const { return attempts_; }

    // Another connection of the same server, user and encryption, standing
    // where a login puts it; any thread.
    std::unique_ptr<TExtFtp> NewConnection(QString& error) const
    {
        TFtpOpenOptions options;  // a batch run asks nobody
        TFtpParams atLogin = par_;
        atLogin.Directory.clear();
        return OpenFtpConnection(atLogin, options, error);
    }

    // Runs op standing in dir (empty: wherever a new connection starts).
    // tookEffect, after a new connection: whether the broken attempt did
    // its work before the line broke (a deletion the server carried out
    // but could not confirm).
    bool Do(const QString& dir, const std::function<bool()>& op, const std::function<bool()>& tookEffect = {})
    {
        switch (TryAcrossReconnects(*ftp_, attempts_, dir, op, tookEffect, [this] { return Canceled(); })) {
        case TFtpTry::Done: return true;
        case TFtpTry::Failed: return false;
        case TFtpTry::Lost: break;
        }
        return Lose();
    }

    // Into dir unless the client stands there.
    bool Enter(const QString& dir)
    {
        return Do(dir, [&] { return ftp_->CurrentDir() == dir || ftp_->ChangeToDir(dir); });
    }

    bool Canceled() const { return control_ && control_->Stopped(); }

    bool Lose() { return Lose(ReasonOf(*ftp_)); }

    bool Lose(const QString& reason)
    {
        outcome_->Lost = true;
        outcome_->Error = Tr("FTP connection lost!") + (reason.isEmpty() ? QString() : QStringLiteral(" (") + reason + QLatin1Char(')'));
        return false;
    }

private:
    const TFtpParams& par_;
    TRunControl* control_;
    TFtpOutcome* outcome_;
    const int attempts_;
    std::unique_ptr<TExtFtp> ftp_;
    QString base_;
};

// A server path that names nothing: the answer to a deletion whose reply
// was lost with the line.
bool Gone(TExtFtp& ftp, const QString& path)
{
    TServerReply reply;
    return ftp.Quote(QStringLiteral("MDTM ") + ftp.MakeQuotedPath(ftp.ModifyName(path)), reply) && reply.Code == 550;
}

bool GoneFolder(TExtFtp& ftp, const QString& path)
{
    const QString here = ftp.CurrentDir();
    if (ftp.ChangeToDir(path)) {
        ftp.ChangeToDir(here);
        return false;
    }
    return ftp.Connected() && ftp.LastResponseCode() == 550;
}

class TTreeFetch {
public:
    // kept: the pool whose connections stay for the next fetch (none: one
    // for this fetch).
    TTreeFetch(TFtpSession& session, bool withData, const TFtpNeedsData& needsData, TRunControl* control,
               TFtpOutcome& outcome, const TFtpFetchProgress& progress, TFtpTransferPool* kept = nullptr)
        : session_(session), ftp_(session.Ftp()), withData_(withData), needsData_(needsData), control_(control),
          outcome_(outcome), progress_(progress), kept_(kept)
    {
    }

    // The listing of the whole tree first, as stand-ins; then, when the
    // volume has room for it, the data the run needs.
    bool Run(const QString& serverDir, const QString& localDir)
    {
        if (!Walk(serverDir, localDir, outcome_.Error)) return false;
        if (!FetchData(localDir)) return false;
        // After their contents, which change them: root folders are
        // selected by this time.
        for (const auto& [local, time] : dirTimes_) SetDirTime(local, time);
        return true;
    }

    // The data of stand-ins an earlier listing left.
    bool RunFiles(const std::vector<TFtpListedFile>& files)
    {
        pending_ = files;
        return pending_.empty() || FetchData(QFileInfo(pending_.front().Local).path());
    }

private:
    static constexpr int64_t kSpaceReserve = 1 << 20;
    // A copy's header with the longest name it can hold fits in these.
    static constexpr int64_t kHeadBytes = 1 << 16;
    static constexpr int64_t kTailBytes = 8;
    // A zip's end of directory, with the longest comment it may carry, and
    // the directory of a copy of one file before it.
    static constexpr int64_t kDirectoryBytes = 1 << 17;

    // The bytes a file takes on the local volume once what it needs came.
    static int64_t Taking(const TFtpListedFile& p)
    {
        const int64_t size = std::max<int64_t>(0, p.Size);
        return p.Head < 0 ? size : std::min(size, p.Head + p.Tail);
    }

    bool Canceled(QString& error) const
    {
        if (!control_ || !control_->Stopped()) return false;
        error = CanceledText();
        return true;
    }

    // The data of the files the run reads, several at a time, when the
    // volume has room for all of it. This connection takes part; a server
    // that refuses more logins leaves the work to it. Each file takes its
    // name when it came whole, in place of its stand-in; a file that failed
    // does not stop the others: it loses its stand-in, so that no run takes
    // the stand-in's zeros for its data, and is named in the outcome.
    bool FetchData(const QString& localDir)
    {
        if (pending_.empty()) return true;
        if (Canceled(outcome_.Error)) return false;
        int64_t needed = 0;
        for (const TFtpListedFile& p : pending_) needed += Taking(p);
        const int64_t free = GetDiskFreeBytes(localDir);
        if (needed + kSpaceReserve > free) {
            outcome_.NoSpace = true;
            outcome_.Error = SafeFormat(Tr("Not enough free space in \"%s\" for the files to be read from the FTP server (%s needed, %s free)"),
                                        localDir, SizeStr(needed), SizeStr(std::max<int64_t>(0, free)));
            return false;
        }
        std::vector<TFtpDownloadItem> items;
        items.reserve(pending_.size());
        for (const TFtpListedFile& p : pending_)
            items.push_back({p.ServerDir, p.Name, p.Local, p.Head, p.Tail, std::max<int64_t>(0, p.Size)});
        std::optional<TFtpTransferPool> own;
        TFtpTransferPool& pool =
            kept_ ? *kept_
                  : own.emplace([this](QString& error) { return session_.NewConnection(error); },
                                FtpTransferConnections, session_.Attempts());
        // Many files or large ones take a while: whoever watches the run
        // sees them come.
        const int total = static_cast<int>(pending_.size());
        std::mutex told;
        int done = 0;
        if (progress_) {
            progress_(0, total, QString());
            pool.OnEachEnded([&](size_t i) {
                const std::lock_guard<std::mutex> lock(told);
                progress_(++done, total,
                          FtpParamsToUrl(session_.Params(), Under(pending_[i].ServerDir, pending_[i].Name)));
            });
        } else {
            pool.OnEachEnded({});
        }
        // A cancel of the run cuts the transfers under way.
        std::atomic<bool> finished{false};
        std::thread watcher;
        if (control_)
            watcher = std::thread([&] {
                while (!finished.load()) {
                    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
                    control_->WaitFor(deadline, [&] { return control_->Stopped() || finished.load(); });
                    if (control_->Stopped()) {
                        pool.Cancel();
                        return;
                    }
                }
            });
        const std::vector<TFtpTransferResult> results = pool.Run(items, &ftp_);
        pool.OnEachEnded({});
        finished.store(true);
        if (control_) {
            control_->notify();
            watcher.join();
        }
        if (Canceled(outcome_.Error)) return false;
        for (const TFtpTransferResult& r : results)
            if (r.Lost) return session_.Lose(r.Error);
        std::vector<TFtpListedFile> whole;  // ends that would not come: the whole file then
        for (size_t i = 0; i < results.size(); ++i) {
            TFtpListedFile p = pending_[i];
            if (results[i].Done && results[i].Code == 0) {
                SetTime(p.Local, p.Time);
                PosixChmod(p.Local, FetchedFileMode(p.Mode));
                if (Taking(p) < std::max<int64_t>(0, p.Size)) {
                    p.Head = -1;
                    p.Tail = 0;
                    outcome_.Later.push_back(std::move(p));
                }
                continue;
            }
            if (p.Head >= 0) {
                // A server that does not restart a transfer still gives
                // the whole file.
                p.Head = -1;
                p.Tail = 0;
                whole.push_back(std::move(p));
                continue;
            }
            PosixUnlink(p.Local);
            outcome_.Refused.push_back({p.Local, Under(p.ServerDir, p.Name) + QStringLiteral(": ") + results[i].Error});
        }
        pending_ = std::move(whole);
        return FetchData(localDir);
    }

    void FolderError(const QString& serverDir)
    {
        if (!outcome_.Lost && !Canceled(outcome_.Error))
            outcome_.Error =
                SafeFormat(Tr("Could not find directory: \"%s\""), serverDir) + QStringLiteral(" - ") + ReasonOf(ftp_);
    }

    bool Walk(const QString& serverDir, const QString& localDir, QString& error)
    {
        if (Canceled(error)) return false;
        // Everything below is read by name in this folder: a change that
        // did not happen would read another folder's files.
        if (!session_.Do(serverDir, [&] { return ftp_.ChangeToDir(serverDir); })) {
            FolderError(serverDir);
            return false;
        }
        TFileList files, dirs;
        if (!session_.Do(serverDir, [&] { return ftp_.GetFileList(&files) && ftp_.GetDirList(&dirs); })) {
            if (!outcome_.Lost && !Canceled(error))
                error = SafeFormat(Tr("Error reading directory: \"%s\""), serverDir) + QStringLiteral(" - ") + ReasonOf(ftp_);
            return false;
        }
        std::vector<TDateTime> times(static_cast<size_t>(files.Count()));
        for (int i = 0; i < files.Count(); ++i) times[static_cast<size_t>(i)] = ListedTime(files.Info(i));
        if (!ExactTimes(serverDir, files, times)) return false;
        for (int i = 0; i < files.Count(); ++i) {
            if (Canceled(error)) return false;
            const QString name = files.Strings(i);
            // What an upload of this program left under its part name is
            // no file of the backup: restored, it would come back into the
            // user's folder under that name.
            if (UnsafeName(name) || (withData_ && !PartNameBase(name).isEmpty())) continue;
            const TFtpFileInfo& info = files.Info(i);
            const QString local = localDir + QLatin1Char('/') + name;
            const TDateTime t = times[static_cast<size_t>(i)];
            // The stand-in first: the selection judges it by what the run
            // will see of the copy (name, size, time). Without a listed time
            // there is nothing to judge its age by, so the data comes.
            if (!MakeStandIn(local, info.FSize, error)) {
                error = Under(serverDir, name) + QStringLiteral(": ") + error;
                return false;
            }
            SetTime(local, t);
            if (!withData_) continue;
            TFtpListedFile listed{serverDir, name, local, info.FSize, t, info.FMode};
            const TFtpNeed need = needsData_ && t >= 0.1 ? needsData_(QFileInfo(local)) : TFtpNeed::All;
            if (need == TFtpNeed::Later) {
                outcome_.Later.push_back(std::move(listed));
                continue;
            }
            if (need != TFtpNeed::All) {
                listed.Head = kHeadBytes;
                listed.Tail = need == TFtpNeed::Ends ? kTailBytes : need == TFtpNeed::Directory ? kDirectoryBytes : 0;
            }
            pending_.push_back(std::move(listed));
        }
        for (int i = 0; i < dirs.Count(); ++i) {
            const QString name = dirs.Strings(i);
            if (UnsafeName(name)) continue;
            const QString local = localDir + QLatin1Char('/') + name;
            if (PosixMakeDir(local) != ERROR_SUCCESS) {
                error = SafeFormat(Tr("Could not create directory: \"%s\""), local);
                return false;
            }
            if (!Walk(Under(serverDir, name), local, error)) return false;
            dirTimes_.emplace_back(local, ListedTime(dirs.Info(i)));
        }
        return true;
    }

    // A listing without seconds (or without any time) is read in the
    // client's zone, while many servers list in UTC: the copy's time would
    // be off by the zone's offset, and age windows and newer-than checks
    // would judge wrongly. MDTM is UTC on every server; a folder's queries
    // go out together, not a round trip each. False only when the
    // connection was lost.
    bool ExactTimes(const QString& serverDir, TFileList& files, std::vector<TDateTime>& times)
    {
        QStringList names;
        std::vector<size_t> asked;
        for (int i = 0; i < files.Count(); ++i) {
            const TDateTime t = times[static_cast<size_t>(i)];
            if ((t >= 0.1 && !IsWholeMinute(t)) || UnsafeName(files.Strings(i))) continue;
            names << ftp_.MakeQuotedPath(ftp_.ModifyName(files.Strings(i)));
            asked.push_back(static_cast<size_t>(i));
        }
        if (names.isEmpty()) return true;
        std::vector<TDateTime> exact;
        if (!session_.Do(serverDir, [&] {
                ftp_.GetModTimes(names, exact);
                return ftp_.Connected();
            }))
            return false;
        for (size_t k = 0; k < asked.size(); ++k)
            if (exact[k] > 1.0) times[asked[k]] = LocalToUtcDateTime(exact[k]);
        return true;
    }

    static void SetTime(const QString& local, TDateTime t)
    {
        if (t < 0.1) return;
        // By the name's own bytes: a name that is not UTF-8 is found too.
        PosixSetTimes(local, std::nullopt, FromUtcDays(t).toMSecsSinceEpoch() * 1000000, true);
    }

    static void SetDirTime(const QString& local, TDateTime t)
    {
        if (t < 0.1) return;
        const qint64 ms = FromUtcDays(t).toMSecsSinceEpoch();
        const qint64 secs = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
        const struct timespec times[2] = {{0, UTIME_OMIT},
                                          {static_cast<time_t>(secs), static_cast<long>((ms - secs * 1000) * 1000000)}};
        ::utimensat(AT_FDCWD, EncodeFileName(local).constData(), times, AT_SYMLINK_NOFOLLOW);
    }

    // A sparse stand-in of the listed size, never over a file already
    // there (two listed names that the file system takes as one).
    static bool MakeStandIn(const QString& local, int64_t size, QString& error)
    {
        try {
            TExtFileStream out(local, fmCreate | fmExclusive);
            out.SetSize(size);
            return true;
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
            return false;
        }
    }

    TFtpSession& session_;
    TExtFtp& ftp_;
    bool withData_;
    const TFtpNeedsData& needsData_;
    TRunControl* control_;
    TFtpOutcome& outcome_;
    const TFtpFetchProgress& progress_;
    TFtpTransferPool* kept_;
    std::vector<TFtpListedFile> pending_;
    std::vector<std::pair<QString, TDateTime>> dirTimes_;
};

}  // namespace

bool FetchFtpTree(const TFtpParams& ftpPar, const QString& localDir, bool withData, const TFtpNeedsData& needsData,
                  TRunControl* control, TFtpOutcome& outcome, const TFtpFetchProgress& progress)
{
    TFtpSession session(ftpPar, control, outcome);
    if (!session.Open()) return false;
    TTreeFetch fetch(session, withData, needsData, control, outcome, progress);
    return fetch.Run(session.Base(), localDir);
}

namespace {

class TFtpFileReader final : public IFtpFileReader {
public:
    TFtpFileReader(const TFtpParams& ftpPar, TRunControl* control)
        : par_(ftpPar), control_(control), session_(par_, control, first_)
    {
    }

    bool Fetch(const std::vector<TFtpListedFile>& files, TFtpOutcome& outcome,
               const TFtpFetchProgress& progress) override
    {
        if (files.empty()) return true;
        session_.ReportTo(outcome);
        if (!open_) {
            // The run listed the server already: a connection that cannot
            // be made now is a line lost.
            if (!session_.Open(true)) return false;
            open_ = true;
            pool_ = std::make_unique<TFtpTransferPool>([this](QString& error) { return session_.NewConnection(error); },
                                                       FtpTransferConnections, session_.Attempts());
            pool_->KeepConnections();
        }
        outcome.Tls = session_.Ftp().IsTls();
        TTreeFetch fetch(session_, true, all_, control_, outcome, progress, pool_.get());
        return fetch.RunFiles(files);
    }

private:
    const TFtpParams par_;
    TRunControl* control_;
    TFtpOutcome first_;
    TFtpSession session_;
    bool open_ = false;
    const TFtpNeedsData all_;
    std::unique_ptr<TFtpTransferPool> pool_;  // after the session: its connections go first
};

}  // namespace

std::unique_ptr<IFtpFileReader> OpenFtpFileReader(const TFtpParams& ftpPar, TRunControl* control)
{
    return std::make_unique<TFtpFileReader>(ftpPar, control);
}

bool DeleteFtpFiles(const TFtpParams& ftpPar, const QStringList& relPaths, bool folders, QStringList& deleted,
                    QStringList& failed, TFtpOutcome& outcome)
{
    TFtpSession session(ftpPar, nullptr, outcome);
    if (!session.Open(true)) return false;
    TExtFtp& ftp = session.Ftp();
    const QString root = session.Base();
    for (const QString& rel : relPaths) {
        // The full path names the entry itself, whatever folder the client
        // stands in after an earlier failure. A folder goes only when the
        // server finds it empty.
        const QString path = Under(root, rel);
        // A file the server no longer has went with this deletion or an
        // attempt whose reply was lost with the line.
        const bool ok = session.Do(
            root,
            [&] {
                if (folders) return ftp.DeleteDir(path);
                return ftp.DeleteFile(path, true) || (ftp.Connected() && Gone(ftp, path));
            },
            [&] { return folders && GoneFolder(ftp, path); });
        if (outcome.Lost) return false;
        if (ok) deleted << rel;
        else failed << rel + QStringLiteral(": ") + ReasonOf(ftp);
    }
    return true;
}

bool DeleteFtpTrees(const TFtpParams& ftpPar, const QStringList& relPaths, bool deleteSelf, TRunControl* control,
                    QStringList& deleted, QStringList& failed, int& files, TFtpOutcome& outcome)
{
    TFtpSession session(ftpPar, control, outcome);
    if (!session.Open(true)) return false;
    TExtFtp& ftp = session.Ftp();
    const QString root = session.Base();
    for (const QString& rel : relPaths) {
        if (session.Canceled()) break;
        // The tree is entered by its full path, each level below by a
        // checked change, and left by name: whatever went wrong before,
        // nothing outside it is touched. After a new connection what is
        // left of it is deleted.
        const QString path = Under(root, rel);
        const bool ok = session.Do(
            root,
            [&] {
                int n = 0;
                const bool done = ftp.DeleteTree(path, deleteSelf, n);
                files += n;
                return done;
            },
            [&] { return deleteSelf && GoneFolder(ftp, path); });
        if (outcome.Lost) return false;
        if (ok) deleted << rel;
        else failed << rel + QStringLiteral(": ") + ReasonOf(ftp);
    }
    return true;
}

}  // namespace corvasta
