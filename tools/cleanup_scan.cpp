#include "tools/cleanup_scan.h"

#include "engine/copy_formats.h"
#include "engine/zip_archive_files.h"
#include "foundation/date_format.h"
#include "foundation/drive_info.h"
#include "foundation/path_names.h"
#include "foundation/safe_format.h"
#include "foundation/string_utils.h"
#include "foundation/system_errors.h"
#include "platform/posix_file.h"
#include "platform/sys_errors.h"
#include "platform/translation.h"
#include "tools/backup_walk_parts.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace corvasta {

namespace {

QString WithoutExt(const QString& name)
{
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot <= 0 ? name : name.left(dot);
}

struct Entry {
    QByteArray raw;
    QString name;
    TPosixStat st;
};

// The entries of an open folder, each with its own status (a link's, not
// its target's); false with the error when the folder cannot be read to
// its end. Entries the listing already names as neither file, folder nor
// unknown (links, devices, pipes, sockets) are never a backed-up copy nor
// a folder to enter: they get no status query.
bool ListFolder(TPosixDir& dir, std::vector<Entry>& entries, SysError& error)
{
    TPosixDirEntry e;
    while (dir.Next(e, error)) {
        if (e.Type == peSymlink || e.Type == peOther) continue;
        Entry entry;
        const SysError err = dir.StatAt(e.RawName, false, entry.st);
        if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) continue;  // vanished meanwhile
        if (err != ERROR_SUCCESS) {
            error = err;
            return false;
        }
        entry.raw = e.RawName;
        entry.name = e.Name;
        entries.push_back(std::move(entry));
    }
    return error == ERROR_SUCCESS;
}

}  // namespace

TStoredName DeriveStoredName(const QString& folder, const QString& storedName, bool examineCompressed,
                             bool secCopiesOnly)
{
    TStoredName n;
    n.Rules = storedName;
    const QString ext = QFileInfo(storedName).suffix().toLower();
    const QString path = JoinName(folder, storedName);
    QString header;
    TGzFileInfo info;
    bool gz = false, zip = false;
    try {
        if ((ext == QLatin1String("gz") || ext == QLatin1String("gze")) && GetGzFileInfo(path, info)) gz = true;
        else if (ext == QLatin1String("zip") && GetZipFileInfo(path, info) == 0) zip = true;
    } catch (const Exception&) {
        // A copy whose header cannot be read stays under its own name.
    }
    if (gz || zip) header = CopyHeaderName(info.Filename, WithoutExt(storedName));
    if (examineCompressed && (gz || zip)) {
        n.Compressed = true;
        n.ZipCompressed = zip;
        n.Encrypted = info.Encrypted;
        n.Rules = secCopiesOnly || header.isEmpty() ? WithoutExt(storedName) : header;
    } else if (ext == QLatin1String("enc")) {
        n.Encrypted = true;
        n.Rules = WithoutExt(storedName);
    }
    // Whatever the rules test, a copy whose source still exists under any
    // of its possible names is no orphan.
    n.SourceNames << n.Rules;
    if (!header.isEmpty()) n.SourceNames << header;
    if (ext == QLatin1String("gz") || ext == QLatin1String("gze") || ext == QLatin1String("zip") ||
        ext == QLatin1String("enc"))
        n.SourceNames << WithoutExt(storedName);
    n.SourceNames << storedName;
    n.SourceNames.removeDuplicates();
    return n;
}

TCleanupScanner::TCleanupScanner(const TCleanupTask& task, TFileTransferList& list, TDateTime today,
                                 TRunControl* control)
    : task_(task), list_(list), control_(control)
{
    age_ = GetCleanAgeSelection(task.AgeMode, task.TimeCount, task.Date, today, task.Subject == csRootDirs);
    secLimit_ = GetSecCopyLimit(task.SecOptions, today);
    sec_ = BuildCleanSecRules(task.BakSec, task.SyncSec, task.Subject == csFiles);
    filter_.SetRegular(task.FilterRegular);
    filter_.SetMode(task.FilterMode);
    try {
        filter_.SetFilter(task.Filter);
    } catch (const Exception&) {
        filter_.SetMode(fmOff);
    }
    types_ = task.TypeList.split(QLatin1Char(','), Qt::SkipEmptyParts);
}

bool TCleanupScanner::SourceFolderTrusted(const QString& SyncRoot, const QString& SubPath)
{
    const QString folder = JoinName(SyncRoot, SubPath);
    if (trusted_.contains(folder)) return true;
    if (!volumes_) volumes_.emplace(VolumeResolver::Live());
    doubt_ = FolderDoubt(folder, *volumes_);
    if (!doubt_.isEmpty()) return false;
    trusted_.insert(folder);
    return true;
}

bool TCleanupScanner::SourceFileMissing(const QString& SyncRoot, const QString& SubPath, const QString& Name)
{
    // An empty mount point or a folder that cannot be listed would make
    // every copy below it look orphaned.
    if (!SourceFolderTrusted(SyncRoot, SubPath)) return false;
    struct stat st{};
    const QString path = JoinName(JoinName(SyncRoot, SubPath), Name);
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0) return !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode);
    const int err = errno;
    if (err == ENOENT || err == ENOTDIR) {
        // A server that keeps names in one case holds the copy of the source
        // whose name is that in its case.
        const TTextChange serverCase = task_.CuFtp ? task_.FtpPar.CaseMode : TTextChange::tcNone;
        if (serverCase == TTextChange::tcNone) return true;
        const std::optional<bool> found =
            FoundInCase(SyncRoot, JoinName(SubPath, Name).split(QLatin1Char('/'), Qt::SkipEmptyParts), serverCase);
        if (found) return !*found;
    }
    // Neither there nor known to be missing: nothing is deleted on a guess.
    doubt_ = SafeFormat(Tr("Could not check the source file: \"%s\""), path) + QStringLiteral(" (") +
             SystemErrorMessage(ErrnoToSysError(err)) + QLatin1Char(')');
    return false;
}

std::optional<bool> TCleanupScanner::FoundInCase(const QString& dir, const QStringList& parts, TTextChange change)
{
    if (parts.isEmpty()) {
        struct stat st{};
        return ::lstat(QFile::encodeName(dir).constData(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode));
    }
    auto listed = sourceNames_.constFind(dir);
    if (listed == sourceNames_.constEnd()) {
        QStringList names;
        if (DIR* d = ::opendir(QFile::encodeName(dir).constData())) {
            while (const dirent* e = ::readdir(d)) {
                const QByteArray raw(e->d_name);
                if (raw != "." && raw != "..") names << QFile::decodeName(raw);
            }
            ::closedir(d);
        } else if (errno != ENOENT && errno != ENOTDIR) {
            return std::nullopt;
        }
        listed = sourceNames_.insert(dir, names);
    }
    // Every source name in that case, as two of them may be folders the
    // server joined.
    for (const QString& name : *listed) {
        if (ChangeTextCase(name, change) != parts.first()) continue;
        const std::optional<bool> found = FoundInCase(JoinName(dir, name), parts.mid(1), change);
        if (!found || *found) return found;
    }
    return false;
}

bool TCleanupScanner::SelectFile(const TStoredName& n, const QString& SyncRoot, const QString& SubPath,
                                 TCleanFolderKind Kind, int64_t mtime)
{
    const bool files = task_.Subject == csFiles;
    if (Kind == fkExpired) return true;
    // Inside a security-copy folder an unset filter takes every file when
    // only security copies are deleted; elsewhere it takes them when files are.
    const auto pass = [&](const TTextFilter& f, bool whenOff) {
        return f.Mode() == fmOff ? whenOff : f.MatchesFilter(n.Rules);
    };
    bool ok = true;
    if (Kind == fkBakCopies) ok = pass(sec_.BakFilter, !files);
    else if (Kind == fkSyncCopies) ok = pass(sec_.SyncFilter, !files);
    else {
        ok = pass(sec_.BakFilter, files);
        if (sec_.SyncFilter.Mode() != fmOff)
            ok = files ? ok && sec_.SyncFilter.MatchesFilter(n.Rules) : ok || sec_.SyncFilter.MatchesFilter(n.Rules);
    }
    if (!ok || !filter_.MatchesFilter(n.Rules)) return false;
    if (!MatchesAgeWindow(age_.Compare, mtime, age_.Limit)) return false;
    if (!MatchesTypes(task_.Types, types_, n.Rules)) return false;
    if (task_.Subject == csSecCopies && SecAgeOn(task_.SecOptions))
        return IsOldSecurityFile(n.Rules, secLimit_, task_.BakSec, task_.SyncSec);
    if (!SyncRoot.isEmpty()) {
        for (const QString& name : n.SourceNames)
            if (!SourceFileMissing(SyncRoot, SubPath, name)) return false;
    }
    return true;
}

void TCleanupScanner::ScanDirectory(const QString& Root, const QString& SyncRoot)
{
    // The folder is opened once; everything below it is reached from it,
    // never through a link, so that what the scan lists is what it saw.
    TPosixDir dir;
    TPosixStat st;
    if (dir.Open(Root, true) != ERROR_SUCCESS || dir.StatSelf(st) != ERROR_SUCCESS) {
        failures_ << SafeFormat(Tr("Could not read directory: \"%s\""), Root);
        return;
    }
    device_ = st.Device;
    ScanFolder(dir, Root, SyncRoot, QString(), fkNormal);
}

bool TCleanupScanner::EntersFolder(const TPosixStat& st) const
{
    // Another volume mounted inside the backup, or a part of one mounted
    // again in it, is not part of the backup.
    return st.IsDirectory() && st.Device == device_ && !st.MountRoot;
}

void TCleanupScanner::ScanFolder(TPosixDir& dir, const QString& Root, const QString& SyncRoot,
                                 const QString& SubPath, TCleanFolderKind Kind)
{
    if (Stopped()) return;
    const QString folder = JoinName(Root, SubPath);
    std::vector<Entry> entries;
    SysError err = ERROR_SUCCESS;
    if (!ListFolder(dir, entries, err)) {
        // Nothing is selected from a folder read only in part.
        failures_ << SafeFormat(Tr("Could not read directory: \"%s\""), folder) + QStringLiteral(" (") +
                         SystemErrorMessage(err) + QLatin1Char(')');
        return;
    }
    if (SubPath.isEmpty()) {
        list_.AddItem(ShortenPath(Root, 50), ftRoot, Root, QString(), 0, 0);
        list_.AddAndSelectItem(Root, ftDir, Root, QString(), 0, 0);
    } else {
        list_.AddAndSelectItem(QStringLiteral("./") + SubPath, ftDir, folder, QString(), 0, 0);
    }
    const int dirEntry = list_.Count() - 1;
    const bool secOnly = task_.Subject == csSecCopies;
    const bool secAge = secOnly && SecAgeOn(task_.SecOptions);
    std::vector<const Entry*> subDirs;
    for (const Entry& e : entries) {
        if (Stopped()) return;
        if (e.st.IsDirectory()) {
            subDirs.push_back(&e);
            continue;
        }
        // Links, devices, pipes and sockets are never a backed-up copy.
        if (!e.st.IsRegular()) continue;
        const TStoredName n = DeriveStoredName(folder, e.name, task_.Compressed, secOnly);
        const int64_t mtime = e.st.WriteTimeSeconds();
        if (!SelectFile(n, SyncRoot, SubPath, Kind, mtime)) continue;
        TFileTransferInfo c(ftFile, JoinName(folder, e.name), QString(), LocalOf(mtime), 0, 0, e.st.Size, e.st.Size,
                            n.Compressed, n.ZipCompressed, n.Encrypted, true);
        c.UnixTime = mtime;
        c.FName = n.Rules;
        list_.AddItem(n.Rules, c);
        ++count_;
    }
    if (dirEntry == list_.Count() - 1) list_.RemoveEntry(dirEntry);
    if (FolderListed && !FolderListed()) {
        handOverStopped_ = true;
        return;
    }
    for (const Entry* d : subDirs) {
        if (Stopped()) return;
        if (!EntersFolder(d->st)) continue;
        TCleanFolderKind kind = Kind;
        if (Kind == fkNormal) {
            kind = sec_.IsBakDir(d->name) ? fkBakCopies : (sec_.IsSyncDir(d->name) ? fkSyncCopies : fkNormal);
            if (kind != fkNormal && secAge && MatchesFileMask(QStringLiteral("*\?\?\?\?-\?\?-\?\?*"), d->name) &&
                IsOldSecurityDir(d->name, secLimit_))
                kind = fkExpired;
            if (!secOnly && kind != fkNormal) continue;
        } else if (Kind == fkSyncCopies && secAge && IsOldSecurityDir(d->name, secLimit_)) {
            kind = fkExpired;
        }
        const QString subPath = JoinName(SubPath, d->name);
        TPosixDir sub;
        // A folder swapped for a link since it was listed is not entered.
        if (const SysError openErr = sub.OpenAt(dir, d->raw); openErr != ERROR_SUCCESS) {
            failures_ << SafeFormat(Tr("Could not read directory: \"%s\""), JoinName(Root, subPath)) +
                             QStringLiteral(" (") + SystemErrorMessage(openErr) + QLatin1Char(')');
            continue;
        }
        ScanFolder(sub, Root, SyncRoot, subPath, kind);
    }
}

void TCleanupScanner::ScanRootDirs(const QString& Root)
{
    TPosixDir dir;
    TPosixStat rootSt;
    std::vector<Entry> entries;
    SysError err = ERROR_SUCCESS;
    if (dir.Open(Root, true) != ERROR_SUCCESS || dir.StatSelf(rootSt) != ERROR_SUCCESS ||
        !ListFolder(dir, entries, err)) {
        failures_ << SafeFormat(Tr("Could not read directory: \"%s\""), Root);
        return;
    }
    device_ = rootSt.Device;
    for (const Entry& e : entries) {
        if (Stopped()) return;
        // A link is never taken for the folder it points to, and a volume
        // mounted here is not part of the backup.
        if (!EntersFolder(e.st)) continue;
        const int64_t mtime = e.st.WriteTimeSeconds();
        if (!MatchesAgeWindow(age_.Compare, mtime, age_.Limit)) continue;
        if (!filter_.MatchesFilter(WithoutExt(e.name))) continue;
        TFileTransferInfo c(ftDir, JoinName(Root, e.name), QString(), LocalOf(mtime), 0, 0, 0, 0, false, false, false,
                            true);
        c.UnixTime = mtime;
        c.FName = e.name;
        list_.AddItem(e.name, c);
        ++count_;
    }
}

}  // namespace corvasta
