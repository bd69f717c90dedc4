/*
 * Walks a server's folder tree: it changes, lists, makes and removes folders, and holds the small
 * path routines this needs. Queries go through one cache: RefreshListing fills listing_ and sets
 * validListing_, and a folder change or a deletion clears the flag so that the next query reads
 * again. currentDir_ holds the folder the client takes itself to be in, in local names, and is
 * where a lost line is resumed; folderKnown_ turns false when a broken change leaves that unsure.
 * Names pass through ModifyName on the way to the server and through RetrieveName on the way back.
 * FtpChangeDir is the bare command and throws, while ChangeToDir adds one reconnection and learns
 * the new folder.
 */
#include "services/ext_ftp.h"

#include "foundation/date_format.h"

#include <QDateTime>

namespace corvasta {

// ---- path routines ---------------------------------------------------------------

QString IncludeTrailingSlash(const QString& s)
{
    // An empty path stays empty: with a slash added, "no folder" would turn into the root.
    return s.isEmpty() || s.endsWith(QLatin1Char('/')) ? s : s + QLatin1Char('/');
}

// Takes off one slash at most, so "a//" gives "a/" and the root "/" gives an empty string.
QString ExcludeTrailingSlash(const QString& s)
{
    return s.endsWith(QLatin1Char('/')) ? s.chopped(1) : s;
}

// An empty string becomes "/", unlike in IncludeTrailingSlash.
QString IncludeLeadingSlash(const QString& s)
{
    return s.startsWith(QLatin1Char('/')) ? s : QLatin1Char('/') + s;
}

bool IsAbsoluteFtpPath(const QString& s)
{
    return s.startsWith(QLatin1Char('/'));
}

QString MakeFtpPath(const QString& s)
{
    // replace works in place, so it runs on a copy and the caller's string stays as it is.
    QString r = s;
    return r.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// Searches from the end for any one character of delimiters. With "/" the path "a/b/c" gives "c",
// "a/b/" gives an empty name, and a string without a delimiter comes back whole.
QString ExtractFtpName(const QString& delimiters, const QString& s)
{
    for (qsizetype i = s.size() - 1; i >= 0; --i)
        if (delimiters.contains(s[i])) return s.mid(i + 1);
    return s;
}

QString ExtractFtpDir(const QString& s)
{
    // Server paths part at "/" only: a backslash belongs to the name.
    const qsizetype i = s.lastIndexOf(QLatin1Char('/'));
    // The slash itself is dropped: "a/b" gives "a", and both "/b" and "b" give an empty string.
    return i < 0 ? QString() : s.left(i);
}

// An empty dir adds no slash, so a relative name stays relative. dir must come without a trailing
// slash, or the result has two.
QString JoinFtpPath(const QString& dir, const QString& name)
{
    return dir.isEmpty() ? name : dir + QLatin1Char('/') + name;
}

QString ExtractRelativeFtpPath(const QString& base, const QString& path)
{
    const QString b = MakeFtpPath(base), p = MakeFtpPath(path);
    // The remainder keeps its leading slash: base "/pub" and path "/pub/a" give "/a". An empty
    // result stands for an equal path as well as for one that does not begin with base.
    return p.startsWith(b, Qt::CaseInsensitive) ? p.mid(b.size()) : QString();
}

// ---- listings --------------------------------------------------------------------

bool TExtFtp::WithReconnect(const std::function<void()>& op, bool timeoutIsLost, bool updateList)
{
    // op may run up to MaxAttempts times, each time from its beginning, so it must bear being
    // repeated. Each new round stands on a fresh connection in currentDir_.
    for (int attempt = 1;; ++attempt) {
        bool lost = false;
        try {
            // Thrown rather than returned, so that a line found closed is recorded and judged by
            // the same handler as one that breaks inside op.
            if (!Connected()) throw ELineSession(ELineSession::Closed, QStringLiteral("FTP connection lost!"));
            op();
            return true;
        } catch (const ELineSession& e) {
            RecordException(e);
            // A read timeout counts as a lost line only where the caller asks for it, as the
            // listing calls here do.
            lost = e.IsConnectionLost() || (timeoutIsLost && e.ErrorKind() == ELineSession::ReadTimeout);
        } catch (const std::exception& e) {
            // Any other failure, such as a refusal by the server, leaves lost false and so ends
            // the loop: asking again would bring the same answer.
            RecordException(e);
        }
        // aborted_ is looked at before the pause, so a cancelled operation neither waits nor
        // connects again.
        if (!lost || attempt >= MaxAttempts || aborted_.load()) return false;
        LogRetry();
        Pause(RetryDelayMs);
        if (!ReConnect(currentDir_, false, updateList)) return false;
    }
}

// Reads the folder once and then answers from listing_ until validListing_ is cleared. A failed
// read leaves the flag false, so the next call tries again.
bool TExtFtp::RefreshListing()
{
    if (validListing_) return true;
    validListing_ = WithReconnect([this] { ReadListing(listing_); }, true, false);
    return validListing_;
}

// The list is cleared only after the refresh succeeded; on failure the caller keeps its old
// content. Links and entries of other kinds are given as files, because only Kind Folder is left
// out.
bool TExtFtp::GetFileList(TFileList* list)
{
    if (!list || !RefreshListing()) return false;
    list->Clear();
    for (const TFtpListItem& it : listing_)
        if (it.Kind != TFtpEntryKind::Folder)
            list->Add(RetrieveName(it.Name), {it.Name, it.Size, FromServerTime(it.Modified), FromServerTime(it.ModifiedUtc), it.Mode});
    return true;
}

bool TExtFtp::GetDirList(TDirectoryList* list)
{
    if (!list || !RefreshListing()) return false;
    list->Clear();
    for (const TFtpListItem& it : listing_)
        if (it.Kind == TFtpEntryKind::Folder)
            list->Add(RetrieveName(it.Name), {it.Name, it.Size, FromServerTime(it.Modified), FromServerTime(it.ModifiedUtc), it.Mode});
    return true;
}

// index becomes -1 when the name is not listed or list is null.
bool TExtFtp::FindListed(const TFileList* list, const QString& name, int& index) const
{
    // Lines are decoded server names: the local name with the case change
    // of the server names finds them, escaped characters included.
    index = list ? list->IndexOf(RetrieveName(ModifyName(name))) : -1;
    return index >= 0;
}

// False also covers a listing that could not be read, so it does not prove that the file is
// absent.
bool TExtFtp::FtpFileExists(const QString& name)
{
    int i = 0;
    return GetFileList() && FindListed(&fileList_, name, i);
}

// Counts the files of a folder and of all folders below it: 2 files beside a subfolder holding 3
// give 5. An empty dname counts from the present folder. A folder that cannot be entered throws
// out of the whole count, while one whose listing fails adds 0.
int TExtFtp::DirFiles(const QString& dname)
{
    if (!dname.isEmpty()) FtpChangeDir(dname);
    int count = 0;
    if (RefreshListing()) {
        // The names need a list of their own, since the recursive calls replace listing_ with the
        // contents of other folders.
        TDirectoryList dirs;
        for (const TFtpListItem& it : listing_)
            if (it.Kind != TFtpEntryKind::Folder) ++count;
        GetDirList(&dirs);
        for (const QString& d : dirs.Names()) count += DirFiles(d);
    }
    if (!dname.isEmpty()) ChangeOneDirUp();
    return count;
}

// ---- folders ---------------------------------------------------------------------

QString TExtFtp::Pwd()
{
    const TServerReply r = Expect(QStringLiteral("PWD"));
    const QString line = r.FirstLine();
    QString rest = line.mid(line.indexOf(QLatin1Char('"')));
    // The usual reply quotes the path, which may then hold blanks; without quotes only the first
    // word is taken.
    QString dir = line.contains(QLatin1Char('"')) ? ReadNextQuotedToken(rest, QLatin1Char(' '), QLatin1Char('"'))
                                                  : line.section(QLatin1Char(' '), 0, 0);
    // The path is used in later commands, where a line break would end the command early, and a
    // relative one would name no fixed place. Such a reply counts as an error.
    if (!dir.startsWith(QLatin1Char('/')) || dir.contains(QLatin1Char('\r')) || dir.contains(QLatin1Char('\n')))
        throw EFtpReply(r);
    return dir;
}

// Writes dir only on success, so callers may pass currentDir_ itself and keep the old value on
// failure. Only a lost connection leads to the second round; other errors return after the pause.
bool TExtFtp::ReadCurrentDir(QString& dir)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            dir = RetrieveName(Pwd());
            folderKnown_ = true;
            return true;
        } catch (const ELineSession& e) {
            RecordException(e);
            if (!e.IsConnectionLost()) {
                Pause(RetryDelayMs);
                return false;
            }
        } catch (const std::exception& e) {
            RecordException(e);
            Pause(RetryDelayMs);
            return false;
        }
        Pause(RetryDelayMs);
    }
    return false;
}

// An empty result means that the folder could not be learned even after a new connection. Callers
// then keep the currentDir_ they have.
QString TExtFtp::GetCurrentDir()
{
    QString dir;
    if (ReadCurrentDir(dir)) return dir;
    LogRetry();
    Pause(RetryDelayMs);
    if (ReConnect(currentDir_, false, true) && ReadCurrentDir(dir)) return dir;
    return QString();
}

// Sends the change and throws on failure. It does not update currentDir_: that is left to the
// caller.
void TExtFtp::FtpChangeDir(const QString& dname)
{
    // Cleared before the command goes out, because after a broken line nobody knows which folder
    // listing_ would have to match.
    validListing_ = false;
    QString name = ModifyName(dname);
    // Restores the spelling of dir_ where the name differs from it in case only: with dir_
    // "/Home/Me", "/home/me/docs" is sent as "/Home/Me/docs".
    if (!dir_.isEmpty() && name.startsWith(dir_, Qt::CaseInsensitive)) name = dir_ + name.mid(dir_.size());
    try {
        Expect(QStringLiteral("CWD ") + MakeQuotedPath(name));
    } catch (const EFtpReply&) {
        // A change the server refused left it where it was.
        throw;
    } catch (...) {
        // A line that broke leaves the folder unsure.
        folderKnown_ = false;
        throw;
    }
}

bool TExtFtp::ChangeOneDirUp()
{
    validListing_ = false;
    bool ok = true;
    try {
        Expect(QStringLiteral("CDUP"));
    } catch (const std::exception& e) {
        RecordException(e);
        ok = false;
    }
    // Taken before GetCurrentDir, whose PWD replaces last_ with its own reply.
    changeDirResponse_ = last_.CodeAndFirstLine();
    // Asked even when CDUP failed, so currentDir_ follows the server's word and not the expected
    // result.
    const QString dir = GetCurrentDir();
    if (!dir.isEmpty()) currentDir_ = dir;
    return ok;
}

bool TExtFtp::ChangeToDir(const QString& dname)
{
    if (dname.isEmpty()) return true;
    bool ok = false;
    try {
        FtpChangeDir(dname);
        ok = true;
    } catch (const ELineSession& e) {
        RecordException(e);
        if (e.IsConnectionLost()) {
            LogRetry();
            Pause(RetryDelayMs);
            // Kept from before the reconnection, which may change currentDir_.
            const QString former = currentDir_;
            if (DoConnect(1)) {
                // The result is that of the change itself, never that of the
                // reconnection: the caller must be where it asked to be.
                try {
                    // A relative name means something only from the folder it was meant for, so
                    // that folder is entered first on the new connection.
                    if (!IsAbsoluteFtpPath(dname) && !former.isEmpty()) FtpChangeDir(former);
                    FtpChangeDir(dname);
                    ok = true;
                } catch (const std::exception& e2) {
                    RecordException(e2);
                }
            }
        }
    } catch (const EFtpReply& e) {
        RecordException(e);
    }
    // Saved here because the ReadCurrentDir calls below overwrite last_.
    changeDirResponse_ = last_.CodeAndFirstLine();
    if (ok && (last_.Code == 250 || last_.Code == 200)) {
        const QString line = last_.FirstLine();
        QString learned;
        if (line.contains(QLatin1Char('"'))) {
            QString rest = line.mid(line.indexOf(QLatin1Char('"')));
            learned = ReadNextQuotedToken(rest, QLatin1Char(' '), QLatin1Char('"'));
        } else if (line.contains(QLatin1Char('/'))) {
            // Without quotes the text from the first slash on is tried: "Changed to /pub/a" gives
            // "/pub/a", whereas "See /help for more" gives a text with blanks and is dropped
            // below.
            learned = line.mid(line.indexOf(QLatin1Char('/')));
        }
        learned = learned.trimmed();
        // Only a path is taken from a reply text; remarks lead to PWD.
        if (!learned.startsWith(QLatin1Char('/')) || learned.contains(QLatin1Char(' '))) learned.clear();
        if (!learned.isEmpty()) {
            currentDir_ = RetrieveName(learned);
            folderKnown_ = true;
        } else if (IsAbsoluteFtpPath(dname)) {
            currentDir_ = dname;
            folderKnown_ = true;
        } else {
            // A relative change whose reply names no path has to be asked for. If PWD fails too,
            // the whole change counts as failed, since the caller could not know where it stands.
            ok = ReadCurrentDir(currentDir_);
        }
    } else if (ok) {
        log_.Error(QStringLiteral("Reported error:  - ") + error_);
        ok = ReadCurrentDir(currentDir_);
    } else if (!folderKnown_ && Connected()) {
        // Learn where a failed change left us before anything else happens.
        ReadCurrentDir(currentDir_);
    }
    changeDirResponse_ = changeDirResponse_.isEmpty() ? last_.CodeAndFirstLine() : changeDirResponse_;
    return ok;
}

// Gives 0 when the folder was there, 1 when it was made and -1 on failure; in the first two cases
// the client stands in it.
int TExtFtp::ChangeToNewDir(const QString& dname)
{
    if (dname.isEmpty()) return 0;
    const QString err = error_;
    if (ChangeToDir(dname)) return 0;
    // A failed entry is expected before a folder is made, so its message must not stay behind as
    // the error.
    error_ = err;
    return MakeNewDir(dname);
}

int TExtFtp::MakeNewDir(const QString& dname)
{
    if (dname.isEmpty()) return -1;
    QString target = dname;
    try {
        // A refusal is not handled in the catch: last_ holds the reply and its code is judged
        // below.
        Command(QStringLiteral("MKD ") + MakeQuotedPath(ModifyName(dname)));
    } catch (const EFtpReply&) {
    } catch (const ELineSession& e) {
        RecordException(e);
        return -1;
    }
    changeDirResponse_ = last_.CodeAndFirstLine();
    const bool made = last_.Code == 257 || last_.Code == 250 || last_.Code == 200;
    if (!made) {
        RecordError(last_.CodeAndFirstLine());
    } else {
        const QString line = last_.FirstLine();
        const qsizetype q = line.lastIndexOf(QLatin1Char('"'));
        // A reply with U+FFFD could not be decoded fully, so the path in it would not find the
        // folder again; dname is used then.
        if (q > 0 && !line.contains(QChar(0xFFFD))) {
            QString quoted = line.left(q + 1).mid(line.indexOf(QLatin1Char('"')));
            const QString madePath = ReadNextQuotedToken(quoted, QLatin1Char(' '), QLatin1Char('"'));
            // The server's own spelling is preferred when it lies below the present folder: in
            // "/pub", a reply quoting "/pub/new" makes that path the target.
            if (madePath.startsWith(currentDir_, Qt::CaseInsensitive)) target = RetrieveName(madePath);
        }
    }
    // A refused MKD of a folder that is there after all: entered, not made.
    if (!ChangeToDir(target)) return -1;
    return made ? 1 : 0;
}

// Tries the whole path with one change and goes level by level, making what is missing, only when
// that fails. dCount_ is left as the number of levels ForceDirUp has to climb, and is 0 for an
// absolute path.
bool TExtFtp::ForceDir(const QString& dname)
{
    dCount_ = 0;
    if (dname.isEmpty()) return true;
    const QString start = currentDir_;
    QString name = ModifyName(dname);
    bool absolute = IsAbsoluteFtpPath(name);
    bool ok = false;
    const QString err = error_;
    try {
        FtpChangeDir(dname);
        // Counts levels by slashes: "a/b/c" has two after its first character, plus one makes 3.
        dCount_ = static_cast<int>(name.mid(1).count(QLatin1Char('/'))) + (name.startsWith(QLatin1Char('/')) ? 0 : 1);
        if (name.startsWith(QLatin1Char('/'))) dCount_ = 0;
        ok = true;
    } catch (const std::exception&) {
        error_ = err;
    }
    if (!ok) {
        // Level by level from the start folder (or the root); names here are
        // local names, mapped by the changes themselves.
        QString rest = dname;
        if (IsAbsoluteFtpPath(rest)) {
            absolute = true;
            ChangeToDir(QStringLiteral("/"));
            // When the failed attempt broke the line, the present folder is unsure; the levels
            // must start from where the call began.
            rest = rest.mid(1);
        } else if (!folderKnown_ && !start.isEmpty()) {
            ChangeToDir(start);
        }
        ok = true;
        int levels = 0;
        while (ok && !rest.isEmpty()) {
            const QString level = ReadNextToken(rest, QLatin1Char('/'));
            // Doubled or trailing slashes give empty levels, which are passed over: "a//b" is a,
            // then b.
            if (level.isEmpty()) continue;
            ok = ChangeToNewDir(level) >= 0;
            if (ok) ++levels;
        }
        dCount_ = levels;
    }
    if (absolute) dCount_ = 0;
    // The single change above leaves currentDir_ untouched, so the result is taken from the server
    // here.
    const QString now = GetCurrentDir();
    if (!now.isEmpty()) currentDir_ = now;
    return ok;
}

// Undoes a relative ForceDir by as many CDUPs as it entered levels. A failed step is recorded and
// the rest still run; the folder reached is then asked for. With dCount_ back at 0, a second call
// climbs nowhere.
bool TExtFtp::ForceDirUp()
{
    validListing_ = false;
    for (int i = 0; i < dCount_; ++i) {
        try {
            Expect(QStringLiteral("CDUP"));
        } catch (const std::exception& e) {
            RecordException(e);
        }
    }
    dCount_ = 0;
    const QString now = GetCurrentDir();
    if (!now.isEmpty()) currentDir_ = now;
    return true;
}

bool TExtFtp::SetRemoteDir(const QString& dir)
{
    const bool ok = ForceDir(dir);
    validListing_ = false;
    return ok;
}

bool TExtFtp::DeleteDir(const QString& dname)
{
    validListing_ = false;
    try {
        Expect(QStringLiteral("RMD ") + MakeQuotedPath(ModifyName(dname)));
        return true;
    } catch (const std::exception& e) {
        RecordException(e);
        return false;
    }
}

// Empties dname from the inside out and removes it if delRoot is set; an empty dname clears the
// present folder and keeps it. fCount grows by each file deleted, at all depths.
bool TExtFtp::DeleteTree(const QString& dname, bool delRoot, int& fCount)
{
    validListing_ = false;
    const QString former = currentDir_;
    if (!dname.isEmpty()) {
        if (!ChangeToDir(dname)) {
            // A failed change may have ended elsewhere, for instance on a new connection, so the
            // former folder is entered again.
            ChangeToDir(former);
            return false;
        }
    }
    // Held per call and not in listing_, because the recursion below needs this list after deeper
    // folders were read.
    std::vector<TFtpListItem> items;
    if (!WithReconnect([&] { ReadListing(items); }, true, false)) {
        ChangeToDir(former);
        return false;
    }
    validListing_ = false;
    // A file the server keeps is tried no further, but the others and the
    // subfolders still go; a file that stays is a failure even where the
    // folder itself is kept, and its folder is not removed.
    bool fileKept = false;
    for (const TFtpListItem& it : items) {
        if (it.Kind == TFtpEntryKind::Folder) continue;
        try {
            // The name goes back just as the server listed it, without the case mapping meant for
            // local names.
            Expect(QStringLiteral("DELE ") + MakeQuotedPath(it.Name));
            ++fCount;
        } catch (const std::exception& e) {
            RecordException(e);
            fileKept = true;
        }
    }
    bool ok = true;
    // The first subfolder that fails keeps the remaining ones from being tried.
    for (const TFtpListItem& it : items)
        if (ok && it.Kind == TFtpEntryKind::Folder) ok = DeleteTree(RetrieveName(it.Name), true, fCount);
    if (!dname.isEmpty()) {
        // Back to where we were, by name: CDUP after a failure deeper down
        // could leave us anywhere.
        ok = ChangeToDir(former) && ok;
        // dname may be relative to former, so the removal waits until the client is back there.
        if (ok && !fileKept && delRoot) ok = DeleteDir(dname);
    }
    return ok && !fileKept;
}

// Works from the deepest folders up, so a folder that held nothing but empty folders is itself
// empty when its turn comes. dCount grows only when a removal succeeded.
bool TExtFtp::DeleteEmptyDirs(const QString& dname, bool delRoot, int& dCount, const std::function<bool()>& wasCanceled)
{
    validListing_ = false;
    const QString former = currentDir_;
    if (!dname.isEmpty() && !ChangeToDir(dname)) {
        ChangeToDir(former);
        return false;
    }
    std::vector<TFtpListItem> items;
    bool ok = WithReconnect([&] { ReadListing(items); }, true, false);
    for (const TFtpListItem& it : items)
        if (ok && it.Kind == TFtpEntryKind::Folder) ok = DeleteEmptyDirs(RetrieveName(it.Name), true, dCount, wasCanceled);
    if (wasCanceled) ok = !wasCanceled();
    if (!dname.isEmpty()) {
        // Starts at 1 so that a folder whose listing was not read again can never pass for an
        // empty one.
        size_t count = 1;
        if (ok) {
            items.clear();
            // Read a second time because the recursion may have removed entries of the first
            // listing.
            ok = WithReconnect([&] { ReadListing(items); }, true, false);
            count = items.size();
        }
        ok = ChangeToDir(former) && ok;
        if (ok && count == 0 && delRoot && DeleteDir(dname)) ++dCount;
    }
    validListing_ = false;
    GetFileList();
    return ok;
}

}  // namespace corvasta
