/*
 * Browses a server's folders over one connection that successive worker threads take in turn.
 * OpenFtpBrowser makes the session, EnterFtpFolder moves its Root, and ListFtpFolders lists from
 * that Root. These calls must follow one another, as Root has no lock. CancelFtpBrowser may come
 * in between from another thread through the atomic flag, and it ends the session for good because
 * nothing resets the flag.
 */
#include "services/ftp_folder_tree.h"

#include <atomic>

namespace corvasta {

class TFtpBrowseSession {
public:
    explicit TFtpBrowseSession(std::unique_ptr<TExtFtp> ftp) : ftp_(std::move(ftp)) {}
    ~TFtpBrowseSession()
    {
        if (!cancelled_.load()) ftp_->Disconnect();
    }

    TExtFtp& Ftp() { return *ftp_; }
    QString Root;
    std::atomic<bool> cancelled_{false};

private:
    std::unique_ptr<TExtFtp> ftp_;
};

namespace {

// Each call may come from another worker thread: the connection is let go
// at its end, for the next thread (or the window's, at the end) to take.
struct TReleaseAtEnd {
    TFtpBrowseSession& Session;
    ~TReleaseAtEnd() { Session.Ftp().ReleaseThread(); }
};

TFtpBrowseResult Failure(TFtpBrowseSession& s, QString& error)
{
    // An aborted call fails like any other, so the flag tells the two apart; the empty error goes
    // with a cancel.
    if (s.cancelled_.load()) {
        error.clear();
        return TFtpBrowseResult::Cancelled;
    }
    error = s.Ftp().IndyError();
    return TFtpBrowseResult::Failed;
}

}  // namespace

std::shared_ptr<TFtpBrowseSession> OpenFtpBrowser(const TFtpParams& ftpPar, const TFtpOpenOptions& options,
                                                  QString& error)
{
    TFtpParams par = ftpPar;
    par.ConnAttempts = 1;
    // Folders are entered afterwards, without making any the person did
    // not ask for.
    par.Directory.clear();
    bool refused = false;
    TFtpOpenOptions asking = options;
    if (options.AskPassword)
        asking.AskPassword = [&options, &refused](const QString& title, const QString& prompt, QString& password) {
            // Opening stops at the first refusal with a text in error, which is cleared below:
            // null with an empty error then means the user cancelled the prompt.
            refused = !options.AskPassword(title, prompt, password);
            return !refused;
        };
    std::unique_ptr<TExtFtp> ftp = OpenFtpConnection(par, asking, error);
    if (!ftp) {
        if (refused) error.clear();
        return nullptr;
    }
    auto session = std::make_shared<TFtpBrowseSession>(std::move(ftp));
    session->Root = session->Ftp().CurrentDir();
    session->Ftp().ReleaseThread();
    return session;
}

TFtpBrowseResult EnterFtpFolder(TFtpBrowseSession& s, const QString& dir, bool make, QString& root, QString& error)
{
    error.clear();
    if (s.cancelled_.load()) return TFtpBrowseResult::Cancelled;
    const TReleaseAtEnd release{s};
    TExtFtp& ftp = s.Ftp();
    const QString target = dir.trimmed().isEmpty() ? ftp.RemoteDir() : dir.trimmed();
    // Going to RemoteDir first makes a relative target count from there and not from the folder
    // last listed.
    if (make) {
        if (!ftp.ChangeToDir(ftp.RemoteDir()) || !ftp.ForceDir(target)) return Failure(s, error);
    } else {
        if (!ftp.ChangeToDir(ftp.RemoteDir())) return Failure(s, error);
        if (!ftp.ChangeToDir(target)) {
            // Missing is returned only while the connection holds; root then keeps the caller's
            // value.
            if (!ftp.Connected() || s.cancelled_.load()) return Failure(s, error);
            ftp.IndyError();
            // Back where the session was, so that a later call finds it there.
            ftp.ChangeToDir(s.Root);
            return TFtpBrowseResult::Missing;
        }
    }
    const QString now = ftp.GetCurrentDir();
    s.Root = now.isEmpty() ? ftp.CurrentDir() : now;
    root = s.Root;
    return TFtpBrowseResult::Done;
}

TFtpBrowseResult ListFtpFolders(TFtpBrowseSession& s, const QString& path, QStringList& names, QString& error)
{
    names.clear();
    error.clear();
    if (s.cancelled_.load()) return TFtpBrowseResult::Cancelled;
    const TReleaseAtEnd release{s};
    TExtFtp& ftp = s.Ftp();
    // With Root "/pub" and path "a/b" this is "/pub/a/b", wherever the previous listing left the
    // connection.
    const QString folder = path.isEmpty() ? s.Root : IncludeTrailingSlash(s.Root) + path;
    TDirectoryList list;
    if (!ftp.ChangeToDir(folder) || !ftp.GetDirList(&list)) return Failure(s, error);
    for (const QString& name : list.Names())
        if (name != QLatin1String(".") && name != QLatin1String("..")) names << name;
    return TFtpBrowseResult::Done;
}

void CancelFtpBrowser(TFtpBrowseSession& s)
{
    // The flag goes first: the abort can make the worker's call fail at once, and Failure would
    // report Failed if it did not see the flag yet.
    s.cancelled_.store(true);
    s.Ftp().AbortTransfer();
}

}  // namespace corvasta
