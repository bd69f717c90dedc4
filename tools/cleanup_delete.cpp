#include "tools/cleanup_delete.h"

#include "foundation/deletion_guard.h"
#include "foundation/safe_format.h"
#include "foundation/string_utils.h"
#include "platform/mount_table.h"
#include "platform/posix_file.h"
#include "platform/sys_errors.h"
#include "platform/translation.h"
#include "platform/trash.h"
#include "tools/tool_log_groups.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace corvasta {

namespace {

const QString Blanks = QStringLiteral("      ");
const QString Arrow = QStringLiteral("   => ");

QString Join(const QString& dir, const QString& name)
{
    if (name.isEmpty()) return dir;
    if (dir.isEmpty()) return name;
    return dir + QLatin1Char('/') + name;
}

bool LStat(const QString& path, struct stat& st)
{
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// The names in a folder.
std::vector<QString> Names(const QString& path, bool& ok)
{
    std::vector<QString> names;
    DIR* d = ::opendir(QFile::encodeName(path).constData());
    ok = d != nullptr;
    if (!d) return names;
    while (dirent* e = ::readdir(d)) {
        const QByteArray n(e->d_name);
        if (n == "." || n == "..") continue;
        names.push_back(QFile::decodeName(n));
    }
    ::closedir(d);
    return names;
}

QString FilesText(uint32_t n)
{
    return FormatCountText(Tr("No files"), Tr("1 file"), Tr("%u files"), n, true);
}

// Regular files below a folder, counted without following links.
uint32_t CountFiles(const QString& path, uint64_t device)
{
    bool ok = false;
    uint32_t n = 0;
    for (const QString& name : Names(path, ok)) {
        struct stat st{};
        const QString p = Join(path, name);
        if (!LStat(p, st)) continue;
        if (S_ISDIR(st.st_mode)) {
            if (st.st_dev == device) n += CountFiles(p, device);
        } else {
            ++n;
        }
    }
    return n;
}

}  // namespace

TCleanupDeleter::TCleanupDeleter(const QString& Root, bool Recycle, bool EmptyDirs, bool EmptyRoot, TLogService& Log,
                                 TRunControl* Control)
    : root_(QDir::cleanPath(Root)), recycle_(Recycle), emptyDirs_(EmptyDirs), emptyRoot_(EmptyRoot), log_(Log),
      control_(Control)
{
    realRoot_ = QFileInfo(root_).canonicalFilePath();
    struct stat st{};
    if (::stat(QFile::encodeName(root_).constData(), &st) == 0) device_ = st.st_dev;
    rootErr_ = rootDir_.Open(root_, true);
    if (rootErr_ == ERROR_SUCCESS) rootErr_ = rootDir_.StatSelf(rootStat_);
}

QString TCleanupDeleter::Rel(const QString& Path) const
{
    return QDir(root_).relativeFilePath(Path);
}

bool TCleanupDeleter::InsideRoot(const QString& Path) const
{
    const QString p = QDir::cleanPath(Path);
    if (realRoot_.isEmpty() || !p.startsWith(root_ + QLatin1Char('/'))) return false;
    const QFileInfo fi(p);
    // The folder that holds it, resolved, must be the same place below the
    // root: a folder replaced by a link since the scan would lead elsewhere.
    const QString parentRel = QDir(root_).relativeFilePath(fi.path());
    const QString expected = parentRel == QStringLiteral(".") ? realRoot_ : Join(realRoot_, parentRel);
    if (QFileInfo(fi.path()).canonicalFilePath() != expected) return false;
    struct stat st{};
    return !LStat(fi.path(), st) || static_cast<uint64_t>(st.st_dev) == device_;
}

std::unique_ptr<TPosixDir> TCleanupDeleter::OpenBelowRoot(const QString& Folder, SysError& Err) const
{
    Err = rootErr_;
    if (Err != ERROR_SUCCESS) return nullptr;
    const QString folder = QDir::cleanPath(Folder);
    QStringList parts;
    if (folder != root_) {
        if (!folder.startsWith(root_ + QLatin1Char('/'))) {
            Err = ErrnoToSysError(EACCES);
            return nullptr;
        }
        parts = folder.mid(root_.size() + 1).split(QLatin1Char('/'));
    }
    // The root itself again, as a handle of its own.
    auto dir = std::make_unique<TPosixDir>();
    Err = dir->OpenAt(rootDir_, QByteArrayLiteral("."));
    for (const QString& part : parts) {
        if (Err != ERROR_SUCCESS) break;
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) {
            Err = ErrnoToSysError(EACCES);
            break;
        }
        auto next = std::make_unique<TPosixDir>();
        Err = next->OpenAt(*dir, EncodeFileName(part));
        TPosixStat st;
        if (Err == ERROR_SUCCESS) Err = next->StatSelf(st);
        // A volume mounted on the way (or a part of one mounted again) is
        // not the backup's.
        if (Err == ERROR_SUCCESS && (st.Device != rootStat_.Device || st.MountRoot)) Err = ErrnoToSysError(EXDEV);
        dir = std::move(next);
    }
    if (Err != ERROR_SUCCESS) return nullptr;
    return dir;
}

void TCleanupDeleter::DeleteSelectedFiles(const TFileTransferList& List, TCleanupCounts& Counts)
{
    DeleteFiles(List, Counts);
    RemoveEmptiedDirs(Counts);
}

void TCleanupDeleter::DeleteFiles(const TFileTransferList& List, TCleanupCounts& Counts)
{
    std::vector<TCandidate> files;
    for (int i = List.Released(); i < List.Count(); ++i) {
        const TFileTransferInfo& e = List.GetFileTransferInfo(i);
        if (e.FType != ftFile || !e.IsSelected) continue;
        const QFileInfo names(QDir::cleanPath(e.FSource));
        QString folder = names.path();
        // The files of a folder share its name.
        if (!files.empty() && files.back().Folder == folder) folder = files.back().Folder;
        files.push_back({i, std::move(folder), QFile::encodeName(names.fileName())});
    }
    // The files of one folder come one after another: the folder is checked
    // and opened once, and they are looked at and deleted relative to it, so
    // that nothing on the way to it is looked up again (or can change).
    std::vector<std::pair<size_t, size_t>> groups;  // [first, end) in files
    for (size_t i = 0; i < files.size(); ++i)
        if (groups.empty() || files[i].Folder != files[groups.back().first].Folder) groups.push_back({i, i + 1});
        else groups.back().second = i + 1;

    // A deletion waits on the file system's journal far more than on the
    // processor: several folders are worked on at once, each by one thread,
    // and what was done is logged and counted here in the list's order.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<char> done(groups.size(), 0);
    std::atomic<size_t> next{0};
    std::atomic<bool> stop{false};
    std::exception_ptr failure;
    const auto work = [&] {
        for (size_t g = next++; g < groups.size(); g = next++) {
            if (stop || Stopped()) {
                stop = true;
            } else {
                try {
                    DeleteGroup(List, files.data() + groups[g].first, files.data() + groups[g].second, stop);
                } catch (...) {
                    // What was done is told first; then the failure goes on
                    // to the caller as it would from one thread.
                    stop = true;
                    const std::lock_guard lock(mutex);
                    if (!failure) failure = std::current_exception();
                }
            }
            {
                const std::lock_guard lock(mutex);
                done[g] = 1;
            }
            changed.notify_all();
        }
    };
    // The trash is filled by one thread: its records are named one by one.
    const size_t workers = recycle_ ? 1 : std::min<size_t>(DeleteThreads, groups.size());
    std::vector<std::thread> threads;
    for (size_t t = 0; workers > 1 && t < workers; ++t) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // those started take every folder between them
        }
    }
    if (threads.empty()) work();
    for (size_t g = 0; g < groups.size(); ++g) {
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return done[g] != 0; });
        }
        for (size_t f = groups[g].first; f < groups[g].second; ++f) {
            const TCandidate& c = files[f];
            if (!c.Tried) continue;
            const QString rel = Rel(List.GetFileTransferInfo(c.Index).FSource);
            if (c.Err != 0) {
                ++Counts.Errors;
                Told(Counts, rel);
                log_.WriteErrorToLog(lmShort, kCleanupLogGroup, SafeFormat(Tr("Error deleting file: \"%s\""), rel), c.Err);
                continue;
            }
            ++Counts.Files;
            Told(Counts, rel);
            log_.WriteToLog(lmLong, Blanks + SafeFormat(recycle_ ? Tr("File was moved to the trash: \"%s\"")
                                                                 : Tr("File was deleted: \"%s\""),
                                                        rel));
        }
    }
    for (std::thread& t : threads) t.join();
    if (failure) std::rethrow_exception(failure);
}

void TCleanupDeleter::RemoveEmptiedDirs(TCleanupCounts& Counts)
{
    if (!emptyDirs_ || Stopped()) return;
    log_.WriteToLog(lmLong, Arrow + Tr("Delete empty directories"));
    // The clean-up folder itself always stays: the next backup writes there.
    SysError err = ERROR_SUCCESS;
    if (const std::unique_ptr<TPosixDir> root = OpenBelowRoot(root_, err))
        RemoveEmptyDirs(*root, QString(), false, nullptr, QByteArray(), Counts);
}

void TCleanupDeleter::DeleteGroup(const TFileTransferList& List, TCandidate* First, TCandidate* End,
                                  std::atomic<bool>& Stop) const
{
    SysError openErr = ERROR_SUCCESS;
    const std::unique_ptr<TPosixDir> folder = OpenBelowRoot(First->Folder, openErr);
    for (TCandidate* c = First; c != End; ++c) {
        if (Stop || Stopped()) {
            Stop = true;
            break;
        }
        const QString& source = List.GetFileTransferInfo(c->Index).FSource;
        SysError err = 0;
        if (!folder) {
            err = openErr;
        } else if (recycle_) {
            // Moved by its name in the folder reached from the root, as a
            // deletion removes it: a folder swapped for a link on the way
            // since the scan cannot send a file behind it into the trash.
            TPosixStat st;
            if (DeletionForbidden(source, false)) err = ErrnoToSysError(EACCES);
            else if (const SysError statErr = folder->StatAt(c->Name, false, st)) err = statErr;
            else if (!st.IsRegular()) err = ErrnoToSysError(EISDIR);
            else err = MoveToTrash(source, folder->Anchored(QFileInfo(source).fileName()), TTrashItem::NotFolder);
        } else if (DeletionForbidden(source, false)) {
            err = ErrnoToSysError(EACCES);
        } else {
            // The scan saw a regular file here; a folder put in its place
            // is refused by the call itself, and a link is removed as the
            // entry it is, never followed. A file's own write bit does not
            // keep it from being deleted.
            err = folder->RemoveAt(c->Name, false);
        }
        c->Err = err;
        c->Tried = true;
    }
}

bool TCleanupDeleter::RemoveEmptyDirs(TPosixDir& Dir, const QString& Sub, bool DeleteSelf, const TPosixDir* Parent,
                                      const QByteArray& RawName, TCleanupCounts& Counts)
{
    const QString dir = Join(root_, Sub);
    TPosixDirEntry e;
    SysError err = ERROR_SUCCESS;
    std::vector<TPosixDirEntry> subs;
    uint32_t left = 0;
    while (Dir.Next(e, err)) {
        // What the listing already tells is no folder keeps this one: it
        // needs no look of its own.
        if (e.Type != peDirectory && e.Type != peUnknown) ++left;
        else subs.push_back(e);
    }
    if (err != ERROR_SUCCESS) return false;
    for (const TPosixDirEntry& sub : subs) {
        if (Stopped()) return false;
        TPosixStat st;
        if (Dir.StatAt(sub.RawName, false, st) != ERROR_SUCCESS) continue;
        // A link or another volume is an entry like a file: it is neither
        // entered nor taken for empty.
        TPosixDir child;
        if (!st.IsDirectory() || st.Device != rootStat_.Device || st.MountRoot ||
            child.OpenAt(Dir, sub.RawName) != ERROR_SUCCESS) {
            ++left;
            continue;
        }
        // Below the top every emptied folder goes; at the top the root
        // folders go only when the task allows it.
        const bool self = Sub.isEmpty() ? emptyRoot_ : true;
        if (!RemoveEmptyDirs(child, Join(Sub, sub.Name), self, &Dir, sub.RawName, Counts)) ++left;
    }
    if (left != 0 || !DeleteSelf || !Parent) {
        log_.WriteToLog(lmVerbose, Blanks + SafeFormat(Tr("Directory is not empty: \"%s\""), dir) +
                                       QStringLiteral(" (") + FilesText(left) + QStringLiteral(")"));
        return left == 0;
    }
    // Removed by its name in the folder reached from the root: a link put
    // in its place is refused, never followed.
    Dir.Close();
    if (const SysError rmErr = Parent->RemoveAt(RawName, true); rmErr == ERROR_SUCCESS) {
        ++Counts.Dirs;
        log_.WriteToLog(lmVerbose, Blanks + SafeFormat(Tr("Empty directory was deleted: \"%s\""), dir));
    } else {
        ++Counts.Errors;
        log_.WriteErrorToLog(lmShort, kCleanupLogGroup, SafeFormat(Tr("Error deleting directory: \"%s\""), dir), rmErr);
    }
    return true;
}

void TCleanupDeleter::DeleteSelectedDirs(const TFileTransferList& List, TCleanupCounts& Counts)
{
    for (int i = 0; i < List.Count(); ++i) {
        if (Stopped()) return;
        const TFileTransferInfo& e = List.GetFileTransferInfo(i);
        if (e.FType != ftDir || !e.IsSelected) continue;
        const QString rel = Rel(e.FSource);
        log_.WriteToLog(lmVerbose, Arrow + Tr("Subdirectory: ") + rel);
        struct stat st{};
        if (!InsideRoot(e.FSource) || DeletionForbidden(e.FSource, false) || !LStat(e.FSource, st) ||
            !S_ISDIR(st.st_mode) || static_cast<uint64_t>(st.st_dev) != device_) {
            // A folder that became a link (or another volume) since the
            // scan is skipped, never followed, and not reported as deleted.
            ++Counts.Errors;
            ExitStatus = 4;
            log_.WriteErrorToLog(lmShort, kCleanupLogGroup, SafeFormat(Tr("Error deleting directory: \"%s\""), rel),
                                 Tr("not a folder of the backup"));
            Told(Counts, rel);
            continue;
        }
        const uint32_t before = Counts.Files;
        const uint32_t errorsBefore = Counts.Errors;
        bool ok = false;
        // The folder is reached from the root, level by level, and
        // everything in it relative to it (into the trash by its name in the
        // folder above): a link swapped in anywhere on the way since the
        // check above is never followed.
        const QString parentPath = QFileInfo(QDir::cleanPath(e.FSource)).path();
        const QString name = QFileInfo(QDir::cleanPath(e.FSource)).fileName();
        const QByteArray raw = EncodeFileName(name);
        SysError err = ERROR_SUCCESS;
        const std::unique_ptr<TPosixDir> parent = OpenBelowRoot(parentPath, err);
        // A folder with another file system mounted inside goes neither into
        // the trash (where the mount would live on for the next emptying)
        // nor is emptied around it: it stays whole, and the mount is named.
        if (const QString mount = parent ? MountInsideFolder(parent->Anchored(name)) : QString(); !mount.isEmpty()) {
            ++Counts.Errors;
            ExitStatus = 4;
            log_.WriteErrorToLog(lmShort, kCleanupLogGroup, SafeFormat(Tr("Error deleting directory: \"%s\""), rel),
                                 SafeFormat(Tr("a file system is mounted inside it at \"%s\""), mount));
            Told(Counts, rel);
            continue;
        }
        if (recycle_) {
            TPosixStat dirSt;
            if (parent && parent->StatAt(raw, false, dirSt) == ERROR_SUCCESS && dirSt.IsDirectory() &&
                dirSt.Device == rootStat_.Device && !dirSt.MountRoot) {
                const QString at = parent->Anchored(name);
                const uint32_t n = CountFiles(at, device_);
                err = MoveToTrash(e.FSource, at);
                ok = err == ERROR_SUCCESS;
                if (ok) Counts.Files += n;
            }
        } else {
            TPosixDir self;
            TPosixStat selfSt;
            if (parent && self.OpenAt(*parent, raw) == ERROR_SUCCESS && self.StatSelf(selfSt) == ERROR_SUCCESS &&
                selfSt.Device == rootStat_.Device && !selfSt.MountRoot)
                ok = DeleteDirTree(self, e.FSource, QString(), emptyRoot_, parent.get(), raw, Counts);
        }
        if (!ok) {
            ExitStatus = 4;
            // What the deletion could not delete it named itself; anything
            // else that kept the folder is said here, once.
            if (Counts.Errors == errorsBefore) {
                ++Counts.Errors;
                log_.WriteErrorToLog(lmShort, kCleanupLogGroup, SafeFormat(Tr("Error deleting directory: \"%s\""), rel), err);
            }
            Told(Counts, rel);
            continue;
        }
        ++Counts.Dirs;
        Told(Counts, rel);
        log_.WriteToLog(lmLong, Blanks +
                                    SafeFormat(recycle_ ? Tr("Directory was moved to the trash: \"%s\"")
                                                        : Tr("Directory was deleted: \"%s\""),
                                               rel) +
                                    QStringLiteral(" (") + FilesText(Counts.Files - before) + QStringLiteral(")"));
    }
}

bool TCleanupDeleter::DeleteDirTree(TPosixDir& Dir, const QString& Base, const QString& Sub, bool DeleteSelf,
                                    const TPosixDir* Parent, const QByteArray& RawName, TCleanupCounts& Counts)
{
    const QString dir = Join(Base, Sub);
    bool result = true;
    std::vector<TPosixDirEntry> entries;
    TPosixDirEntry entry;
    SysError listErr = ERROR_SUCCESS;
    while (Dir.Next(entry, listErr)) entries.push_back(entry);
    if (listErr != ERROR_SUCCESS) {
        ++Counts.Errors;
        log_.WriteErrorToLog(lmShort, kCleanupLogGroup, SafeFormat(Tr("Error deleting directory: \"%s\""), Rel(dir)), listErr);
        return false;
    }
    std::vector<const TPosixDirEntry*> files;
    for (const TPosixDirEntry& e : entries) {
        TPosixStat st;
        if (Dir.StatAt(e.RawName, false, st) != ERROR_SUCCESS) continue;
        if (st.IsDirectory()) {
            if (Stopped()) return false;
            // Another volume mounted inside is not part of the backup; a
            // folder swapped for a link since the look is not entered.
            TPosixDir child;
            if (st.Device != rootStat_.Device || st.MountRoot || child.OpenAt(Dir, e.RawName) != ERROR_SUCCESS)
                continue;
            if (!DeleteDirTree(child, Base, Join(Sub, e.Name), true, &Dir, e.RawName, Counts)) result = false;
        } else if (st.IsSymlink()) {
            // A link to a folder stays (and so does the folder holding it);
            // a link to a file goes as the file would, the file it points
            // to untouched.
            TPosixStat target;
            if (Dir.StatAt(e.RawName, true, target) == ERROR_SUCCESS && target.IsDirectory()) continue;
            files.push_back(&e);
        } else {
            files.push_back(&e);
        }
    }
    for (const TPosixDirEntry* e : files) {
        if (Stopped()) return false;
        const QString p = Join(dir, e->Name);
        // A file's own write bit does not keep it from being deleted here.
        const SysError err = Dir.RemoveAt(e->RawName, false);
        if (err == 0) {
            ++Counts.Files;
            Told(Counts, Rel(p));
            log_.WriteToLog(lmVerbose, Blanks + SafeFormat(Tr("File was deleted: \"%s\""), Rel(p)));
        } else {
            ++Counts.Errors;
            result = false;
            log_.WriteErrorToLog(lmShort, kCleanupLogGroup, SafeFormat(Tr("Error deleting file: \"%s\""), Rel(p)), err);
        }
    }
    if (!DeleteSelf) return result;
    Dir.Close();
    const SysError rmErr = Parent->RemoveAt(RawName, true);
    if (rmErr == ERROR_SUCCESS) {
        if (!Sub.isEmpty())
            log_.WriteToLog(lmVerbose, Blanks + SafeFormat(Tr("Empty directory was deleted: \"%s\""), Rel(dir)));
    } else if (Sub.isEmpty() || (rmErr != ErrnoToSysError(ENOTEMPTY) && rmErr != ErrnoToSysError(EEXIST))) {
        // The folder that was to go as a whole is still there: not deleted,
        // whatever of it went.
        ++Counts.Errors;
        result = false;
        log_.WriteErrorToLog(lmShort, kCleanupLogGroup, SafeFormat(Tr("Error deleting directory: \"%s\""), Rel(dir)), rmErr);
    } else {
        log_.WriteToLog(lmVerbose, Blanks + SafeFormat(Tr("Directory is not empty: \"%s\""), Rel(dir)));
    }
    return result;
}

}  // namespace corvasta
