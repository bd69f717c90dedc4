/*
 * Deletes folder trees and files by mask, makes and recognises links, and answers questions about
 * what a folder holds. DeleteDirectory asks the deletion guard, opens the base folder and hands it
 * to TTreeDelete, which works downwards from open folders and goes on after a failure, collecting
 * counts in one shared TTreeDeletion. Deletes by mask first list their matches and then remove
 * them. Link functions strip a trailing delimiter first, because a path ending in a slash names
 * what the link points to.
 */
#include "foundation/links_and_folders.h"

#include "foundation/deletion_guard.h"
#include "foundation/file_attributes.h"
#include "foundation/file_search.h"
#include "foundation/link_target.h"
#include "foundation/path_names.h"
#include "foundation/system_errors.h"
#include "platform/extended_attributes.h"
#include "platform/file_security.h"
#include "platform/posix_file.h"

#include <sys/stat.h>

#include <functional>
#include <vector>

namespace corvasta {

namespace {

// A path without a trailing delimiter, so that it names a link itself.
QString LinkPath(const QString& path)
{
    return IsRootDir(path) ? path : ExcludeTrailingPathDelimiter(path);
}

// The folder is read to its end before the caller removes anything, as deleting during a read can
// disturb what the read returns. After an error the entries read so far are still returned, so
// error tells whether the list is complete.
std::vector<TPosixDirEntry> ReadEntries(TPosixDir& dir, SysError& error)
{
    std::vector<TPosixDirEntry> entries;
    TPosixDirEntry entry;
    while (dir.Next(entry, error)) entries.push_back(entry);
    return entries;
}

// Gives the owner the permissions a delete needs on a folder it owns.
bool AddOwnerAccess(const TPosixStat& st, const std::function<SysError(uint32_t)>& chmod)
{
    // Only the owner may change the mode, and a superuser is not held back by it.
    if (PosixIsSuperUser() || st.Uid != PosixEffectiveUid()) return false;
    // With all owner bits already set, the refusal had another cause and a new mode would not
    // help.
    if ((st.Mode & S_IRWXU) == S_IRWXU) return false;
    // Mode 0555 becomes 0755; the mask drops the file type bits and keeps the special ones.
    return chmod((st.Mode | S_IRWXU) & 07777) == ERROR_SUCCESS;
}

// A folder delete under way: what went and the first thing that stayed.
class TTreeDelete {
public:
    // Only a reference is kept, so the result must outlive the walk.
    explicit TTreeDelete(TTreeDeletion& r) : r_(r) {}

    void Failed(const QString& path, SysError err)
    {
        ++r_.Failures;
        if (r_.FirstFailure.isEmpty()) r_.FirstFailure = path + QStringLiteral(": ") + SystemErrorMessage(err);
    }

    // Deletes everything in dir (at path, on device), never leaving the
    // tree through a link or into another mount: every step goes from the
    // open folder, never by path again, so that a folder swapped for a link
    // while the walk runs leads nowhere outside. True when every entry is
    // gone.
    bool Empty(TPosixDir& dir, const QString& path, uint64_t device)
    {
        TPosixStat self;
        if (const SysError err = dir.StatSelf(self)) {
            Failed(path, err);
            return false;
        }
        SysError readError = ERROR_SUCCESS;
        const std::vector<TPosixDirEntry> entries = ReadEntries(dir, readError);
        bool allGone = true;
        if (readError != ERROR_SUCCESS) {
            // What was read is still deleted, but the false result keeps the caller from trying to
            // remove this folder.
            Failed(path, readError);
            allGone = false;
        }
        // A folder of the user's own without write (or search) permission is
        // read-only to them; it is opened up once, when it first refuses.
        bool accessAdded = false;
        // True only when the mode was changed, which is when a retry makes sense. The flag is set
        // before the attempt, so a failed change is not tried again for every entry.
        const auto openUp = [&](SysError err) {
            if (err != ERROR_ACCESS_DENIED || accessAdded) return false;
            accessAdded = true;
            return AddOwnerAccess(self, [&](uint32_t mode) { return dir.ChmodSelf(mode); });
        };

        for (const TPosixDirEntry& entry : entries) {
            const QString at = path + QLatin1Char('/') + entry.Name;
            TPosixStat st;
            // The entry itself is looked at, not its target: a link to a folder counts as a file
            // here and is unlinked, never entered.
            SysError err = dir.StatAt(entry.RawName, false, st);
            if (openUp(err)) err = dir.StatAt(entry.RawName, false, st);
            if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) continue;  // gone meanwhile
            if (err != ERROR_SUCCESS) {
                Failed(at, err);
                allGone = false;
                continue;
            }
            const bool isFolder = st.IsDirectory();
            // EmptySub has already recorded what went wrong. Removing a folder that still has
            // contents would only add a second failure for the same cause.
            if (isFolder && !EmptySub(dir, entry.RawName, st, at, device)) {
                allGone = false;
                continue;
            }
            err = dir.RemoveAt(entry.RawName, isFolder);
            if (openUp(err)) err = dir.RemoveAt(entry.RawName, isFolder);
            // An entry that someone else removed in the meantime is neither counted as deleted nor
            // as failed.
            if (err == ERROR_SUCCESS) {
                ++(isFolder ? r_.Folders : r_.Files);
            } else if (err != ERROR_FILE_NOT_FOUND) {
                Failed(at, err);
                allGone = false;
            }
        }
        return allGone;
    }

private:
    // The subfolder name of dir, whose status is st, emptied.
    bool EmptySub(const TPosixDir& dir, const QByteArray& name, const TPosixStat& st, const QString& at,
                  uint64_t device)
    {
        // A volume mounted here (a bind mount of the same file system too)
        // is another tree.
        if (st.MountRoot || st.Device != device) {
            Failed(at, ERROR_NOT_SAME_DEVICE);
            return false;
        }
        TPosixDir sub;
        SysError err = sub.OpenAt(dir, name);
        // The subfolder is not open yet, so its mode is changed through the parent, using the
        // status the parent read.
        if (err == ERROR_ACCESS_DENIED && AddOwnerAccess(st, [&](uint32_t mode) { return dir.ChmodAt(name, mode); }))
            err = sub.OpenAt(dir, name);
        TPosixStat opened;
        if (err == ERROR_SUCCESS) err = sub.StatSelf(opened);
        if (err != ERROR_SUCCESS) {
            Failed(at, err);
            return false;
        }
        // What was opened is what was looked at, not a mount made since.
        if (opened.MountRoot || opened.Device != device) {
            Failed(at, ERROR_NOT_SAME_DEVICE);
            return false;
        }
        return Empty(sub, at, device);
    }

    TTreeDeletion& r_;
};

struct FoundFile {
    QString path;
    bool link;
};

// The files of dir matching mask, read in full before anything is deleted.
std::vector<FoundFile> MatchingFiles(const QString& dir, const QString& mask, TDateTime before, bool useBefore)
{
    // Only files stamped strictly earlier than before are taken when useBefore is set; otherwise
    // before is ignored. An empty dir means the current folder.
    std::vector<FoundFile> files;
    const QString folder = AddPathDelimiter(dir.isEmpty() ? QStringLiteral(".") : dir);
    TSearchRec sr;
    SysError err = FindFirst(folder + mask, faReadOnly | faHidden | faSysFile | faArchive | faNormal, sr);
    while (err == ERROR_SUCCESS) {
        if (sr.NameError == ERROR_SUCCESS && (!useBefore || sr.TimeStamp < before))
            files.push_back({folder + sr.Name, (sr.Attr & faReparsePoint) != 0});
        err = FindNext(sr);
    }
    FindClose(sr);
    return files;
}

int DeleteFound(const std::vector<FoundFile>& files)
{
    int deleted = 0;
    for (const FoundFile& f : files) {
        // A link is removed as it is, whether its target exists or not.
        const bool ok = f.link ? PosixUnlink(f.path) == ERROR_SUCCESS : (FileExists(f.path) && ForceDeleteFile(f.path));
        if (ok) ++deleted;
    }
    return deleted;
}

// Folders are not counted themselves, and one that cannot be opened adds nothing. The suffix is
// compared byte by byte, so ".txt" matches "a.txt" but not "a.TXT".
int CountIn(TPosixDir& dir, bool recurse, const QByteArray& suffix)
{
    SysError err = ERROR_SUCCESS;
    const std::vector<TPosixDirEntry> entries = ReadEntries(dir, err);
    int count = 0;
    for (const TPosixDirEntry& entry : entries) {
        TPosixStat st;
        if (dir.StatAt(entry.RawName, false, st) != ERROR_SUCCESS) continue;
        if (st.IsDirectory()) {
            TPosixDir sub;
            if (recurse && sub.OpenAt(dir, entry.RawName) == ERROR_SUCCESS) count += CountIn(sub, true, suffix);
            continue;
        }
        if (st.IsSymlink()) {
            TPosixStat target;
            // A link to a folder is neither counted nor entered, which also keeps link loops out
            // of the recursion. A link to a file and a broken link count as files.
            if (dir.StatAt(entry.RawName, true, target) == ERROR_SUCCESS && target.IsDirectory()) continue;
        }
        if (suffix.isEmpty() || entry.RawName.endsWith(suffix)) ++count;
    }
    return count;
}

}  // namespace

int GetLinkType(const QString& path)
{
    TFindData data;
    if (GetFindData(LinkPath(path), data) != ERROR_SUCCESS) return 0;
    switch (data.Reserved0) {
    case IO_REPARSE_TAG_MOUNT_POINT: return 1;
    case IO_REPARSE_TAG_SYMLINK: return 2;
    default: return 0;
    }
}

// Without the reparse attribute in attr the answer is false and the disk is not touched. True can
// come with an empty target, as for a broken link or a mount point.
bool CheckLink(const QString& path, int attr, QString& target, int& linkType)
{
    target.clear();
    linkType = 0;
    if (!IsReparseAttr(attr)) return false;
    const QString link = LinkPath(path);
    linkType = GetLinkType(link);
    target = GetLinkTarget(link);
    return linkType != 0;
}

bool IsLink(const QString& path, int attr, QString& target)
{
    int linkType;
    return CheckLink(path, attr, target, linkType);
}

// Makes a symlink with an absolute target, replacing an empty folder or a link already in its
// place. The checks and the parent folders come before the old entry is removed, so a failure
// there leaves it standing.
SysError CreateJunction(const QString& junctionDir, const QString& target)
{
    const QString link = LinkPath(junctionDir);
    if (link.isEmpty() || IsRootDir(link)) return ERROR_INVALID_PARAMETER;

    TPosixStat st;
    const bool exists = PosixStat(link, false, st) == ERROR_SUCCESS;
    if (exists) {
        if (st.IsDirectory() || st.IsSymlink()) {
            // IsEmptyDir follows links and also says true for what it cannot open, so a broken
            // link may be replaced. A folder that is unreadable but not empty passes here and is
            // refused by PosixRemoveDir below.
            if (!IsEmptyDir(link)) return ERROR_DIR_NOT_EMPTY;
        } else {
            return ERROR_ALREADY_EXISTS;
        }
    }

    QString t = target;
    if (t.startsWith(QLatin1String("\\??\\"), Qt::CaseInsensitive)) t = t.mid(4);
    // A relative symlink target would be resolved from the link's own folder, not from the current
    // one.
    t = ExpandFileName(t);
    if (t.isEmpty() || !DirectoryExists(t)) return ERROR_PATH_NOT_FOUND;
    t = LinkPath(t);
    const QString linkFull = ExpandFileName(link);
    // A link pointing into its own place would point at nothing.
    if (IsInDir(linkFull, t)) return ERROR_INVALID_PARAMETER;

    if (const SysError err = PosixMakeDirs(GetParentDir(linkFull))) return err;
    if (exists) {
        const SysError err = st.IsDirectory() ? PosixRemoveDir(link) : PosixUnlink(link);
        if (err != ERROR_SUCCESS) return err;
    }
    return PosixSymlink(t, link);
}

SysError CopyFilePermissions(const QString& source, const QString& dest)
{
    return CopyPosixPermissions(source, dest);
}

// Stops at the first error and leaves what was copied until then. Streams that only dest has are
// not removed.
SysError CopyAlternateStreams(const QString& source, const QString& dest)
{
    QList<QByteArray> names;
    if (const SysError err = ListUserStreams(source, names)) return err;
    for (const QByteArray& name : names) {
        QByteArray value;
        const SysError err = XattrGet(source, name, true, value);
        if (err == ERROR_NOT_FOUND) continue;  // removed meanwhile
        if (err != ERROR_SUCCESS) return err;
        if (const SysError setErr = XattrSetAsOwner(dest, name, value)) return setErr;
    }
    return ERROR_SUCCESS;
}

// True as well when dir is missing, cannot be opened or cannot be read, so true alone does not
// prove that a folder is there.
bool IsEmptyDir(const QString& dir)
{
    TPosixDir d;
    if (d.Open(dir, true) != ERROR_SUCCESS) return true;
    TPosixDirEntry entry;
    SysError err;
    return !d.Next(entry, err);
}

// Links are followed, so a link to a folder counts as a subfolder. Entries whose status cannot be
// read are passed over.
bool NoSubDirs(const QString& dir)
{
    TPosixDir d;
    if (d.Open(dir, true) != ERROR_SUCCESS) return true;
    TPosixDirEntry entry;
    SysError err;
    while (d.Next(entry, err)) {
        TPosixStat st;
        if (d.StatAt(entry.RawName, true, st) == ERROR_SUCCESS && st.IsDirectory()) return false;
    }
    return true;
}

int CountFiles(const QString& dir, bool recurse, const QString& ext)
{
    TPosixDir d;
    if (d.Open(dir, true) != ERROR_SUCCESS) return 0;
    // "txt" and ".txt" both give the suffix ".txt"; an empty ext or a lone "." counts every file.
    const QString e = ext.startsWith(QLatin1Char('.')) ? ext.mid(1) : ext;
    const QByteArray suffix = e.isEmpty() ? QByteArray() : EncodeFileName(QLatin1Char('.') + e);
    return CountIn(d, recurse, suffix);
}

// With deleteBase false only the contents go, and a base that is a link to a folder is followed. A
// missing path, a plain file or a link that leads to no folder gives an empty result without a
// failure.
TTreeDeletion DeleteDirectory(const QString& dir, bool deleteBase)
{
    TTreeDeletion r;
    TTreeDelete walk(r);
    const QString base = LinkPath(dir);
    if (DeletionForbidden(dir, !deleteBase)) {
        walk.Failed(base, ERROR_ACCESS_DENIED);
        return r;
    }
    TPosixStat st;
    if (const SysError err = PosixStat(base, false, st)) {
        // Nothing there: nothing failed.
        if (err != ERROR_FILE_NOT_FOUND && err != ERROR_PATH_NOT_FOUND) walk.Failed(base, err);
        return r;
    }
    bool viaLink = false;
    if (st.IsSymlink()) {
        TPosixStat target;
        if (PosixStat(base, true, target) != ERROR_SUCCESS || !target.IsDirectory()) return r;
        if (deleteBase) {
            // The link goes alone; what it points to stays.
            if (const SysError err = PosixUnlink(base)) walk.Failed(base, err);
            else ++r.Folders;
            return r;
        }
        viaLink = true;
    } else if (!st.IsDirectory()) {
        return r;
    }

    TPosixDir d;
    TPosixStat opened;
    // Links are followed only when the base was found to be one, so a folder swapped for a link
    // since the check is not entered.
    SysError err = d.Open(base, viaLink);
    if (err == ERROR_SUCCESS) err = d.StatSelf(opened);
    if (err != ERROR_SUCCESS) {
        walk.Failed(base, err);
        return r;
    }
    // The device comes from the opened folder, because for a link st describes the link and not
    // the folder behind it.
    const bool allGone = walk.Empty(d, base, opened.Device);
    d.Close();
    if (allGone && deleteBase) {
        if (const SysError removeErr = PosixRemoveDir(base)) walk.Failed(base, removeErr);
        else ++r.Folders;
    }
    return r;
}

// err tells a path that is no folder from a folder that refuses to open. Only opening is tried, so
// success says nothing about writing.
bool CanAccessDirectoryEx(const QString& dir, SysError& err)
{
    if (!DirectoryExists(dir)) {
        err = ERROR_PATH_NOT_FOUND;
        return false;
    }
    TPosixDir d;
    err = d.Open(dir, true);
    return err == ERROR_SUCCESS;
}

bool CanAccessDirectory(const QString& dir)
{
    SysError err;
    return CanAccessDirectoryEx(dir, err);
}

// False also covers errors such as denied access, so it does not prove that the path exists. A
// broken link counts as found, since it is not followed.
bool PathNotFound(const QString& path)
{
    TPosixStat st;
    const SysError err = PosixStat(path, false, st);
    return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND || err == ERROR_INVALID_NAME;
}

// A missing file counts as success. When the attribute cannot be changed, the delete is not
// attempted.
bool ForceDeleteFile(const QString& fileName)
{
    if (!FileExists(fileName)) return true;
    if (ChangeFileAttr(fileName, faReadOnly, true, false) != ERROR_SUCCESS) return false;
    return PosixUnlink(fileName) == ERROR_SUCCESS;
}

bool DeleteFileIfExists(const QString& fileName)
{
    if (!FileExists(fileName)) return true;
    return PosixUnlink(fileName) == ERROR_SUCCESS;
}

// The result is the number of files that went, which can be lower than the number that matched.
int DeleteFiles(const QString& dir, const QString& mask)
{
    return DeleteFound(MatchingFiles(dir, mask, 0, false));
}

int DeleteOlderFiles(const QString& dir, const QString& mask, TDateTime before)
{
    return DeleteFound(MatchingFiles(dir, mask, before, true));
}

}  // namespace corvasta
