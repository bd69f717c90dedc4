/*
 * Computes a Windows attribute word from a file's status, name and archive mark, and applies the
 * bits that can be set. ReadEntry is the one place where the word is made; FileGetAttr returns it
 * directly, while the two data getters pass the entry on to FillData. ChangeFileAttr reads the
 * word, alters it and hands it to FileSetAttr. The existence tests look at the status alone and
 * compute no word.
 */
#include "foundation/file_attributes.h"

#include "foundation/file_times.h"
#include "foundation/path_names.h"
#include "platform/archive_bit.h"
#include "platform/posix_file.h"

#include <sys/stat.h>

namespace corvasta {

namespace {

bool IsHiddenName(const QString& path)
{
    const QString name = GetLastDirName(path);
    return name.startsWith(QLatin1Char('.')) && IsSubDirName(name);
}

// After ReadEntry, st is the target's status or the link's own, and tag is nonzero only together
// with faReparsePoint.
struct Entry {
    TPosixStat st;
    uint32_t attr = 0;
    uint32_t tag = 0;
};

// Reads the status of path and computes its attribute word. With
// followLink, a symlink whose target cannot be reached stands for itself.
SysError ReadEntry(const QString& path, bool followLink, Entry& e)
{
    if (const SysError err = PosixStat(path, false, e.st)) return err;
    bool linkItself = e.st.IsSymlink();
    if (linkItself && followLink) {
        TPosixStat target;
        if (PosixStat(path, true, target) == ERROR_SUCCESS) {
            e.st = target;
            linkItself = false;
        }
    }
    // The name is that of path itself, even when st now describes a link's target.
    e.attr = IsHiddenName(path) ? faHidden : 0;
    if (linkItself) {
        TPosixStat target;
        const bool toFolder = PosixStat(path, true, target) == ERROR_SUCCESS && target.IsDirectory();
        // A link to a folder gives 0x430 and any other 0x420, plus 0x02 for a hidden name. The
        // archive bit is set without asking ArchiveBitSet.
        e.attr |= faReparsePoint | faArchive | (toFolder ? faDirectory : 0);
        e.tag = toFolder ? IO_REPARSE_TAG_MOUNT_POINT : IO_REPARSE_TAG_SYMLINK;
        return ERROR_SUCCESS;
    }
    if (e.st.IsDirectory()) e.attr |= faDirectory;
    if (e.st.IsRegular() && !(e.st.Mode & S_IWUSR)) e.attr |= faReadOnly;
    // A folder mounted below the root keeps faDirectory and gains the reparse bit, so it reads as
    // at least 0x410.
    if (e.st.MountRoot && !IsRootDir(path)) {
        e.attr |= faReparsePoint;
        e.tag = IO_REPARSE_TAG_MOUNT_POINT;
    }
    if (ArchiveBitSet(path, e.st, followLink)) e.attr |= faArchive;
    return ERROR_SUCCESS;
}

void FillData(const Entry& e, TFileAttributeData& data)
{
    data.FileAttributes = e.attr;
    data.LastWriteTime = UnixNsToFileTime(e.st.WriteTimeNs);
    data.LastAccessTime = UnixNsToFileTime(e.st.AccessTimeNs);
    data.CreationTime = e.st.BirthTimeNs ? UnixNsToFileTime(*e.st.BirthTimeNs) : data.LastWriteTime;
    // A symlink's own status would give the length of its target text, so links report 0 as
    // folders do.
    data.FileSize = (e.attr & (faDirectory | faReparsePoint)) ? 0 : e.st.Size;
}

}  // namespace

SysError GetFileAttributesData(const QString& path, TFileAttributeData& data, bool followLink)
{
    // Cleared first, so a failed read leaves defaults and no values from an earlier call.
    data = TFileAttributeData{};
    Entry e;
    if (const SysError err = ReadEntry(path, followLink, e)) return err;
    FillData(e, data);
    return ERROR_SUCCESS;
}

SysError GetFindData(const QString& path, TFindData& data)
{
    data = TFindData{};
    Entry e;
    if (const SysError err = ReadEntry(path, false, e)) return err;
    FillData(e, data);
    data.Reserved0 = e.tag;
    data.FileName = GetLastDirName(path);
    return ERROR_SUCCESS;
}

int FileGetAttr(const QString& path, bool followLink)
{
    Entry e;
    if (ReadEntry(path, followLink, e) != ERROR_SUCCESS) return InvalidFileAttributes;
    return static_cast<int>(e.attr);
}

SysError FileSetAttr(const QString& path, int attr, bool followLink)
{
    TPosixStat st;
    if (const SysError err = PosixStat(path, followLink, st)) return err;
    if (st.IsSymlink()) return ERROR_SUCCESS;  // a link itself has no attributes of its own to set
    const uint32_t bits = static_cast<uint32_t>(attr);

    // The archive mark first: a read-only file would need its write bit
    // back for it.
    if (st.IsRegular() || st.IsDirectory()) {
        const bool archiveSet = ArchiveBitSet(path, st, followLink);
        const bool wanted = bits & faArchive;
        if (archiveSet != wanted) {
            const SysError err = wanted ? SetArchiveBit(path, followLink) : ClearArchiveBit(path, followLink);
            if (err != ERROR_SUCCESS) return err;
        }
    }
    if (st.IsRegular()) {
        const bool readOnly = !(st.Mode & S_IWUSR);
        const bool wanted = bits & faReadOnly;
        if (readOnly != wanted) {
            // Setting read-only and clearing it again does not restore every mode: 0664 becomes
            // 0444, then 0644, because only the owner's write bit returns.
            const uint32_t mode = wanted ? (st.Mode & ~0222u) : (st.Mode | S_IWUSR);
            // The mask drops the file type held in Mode but keeps the set-id and sticky bits.
            if (const SysError err = PosixChmod(path, mode & 07777)) return err;
        }
    }
    return ERROR_SUCCESS;
}

SysError ChangeFileAttr(const QString& path, int bits, bool clear, bool followLink)
{
    const int old = FileGetAttr(path, followLink);
    if (old == InvalidFileAttributes) return ERROR_FILE_NOT_FOUND;
    // Bits that FileSetAttr ignores still count as a change here: adding faHidden to 0x20 gives
    // 0x22, and the call succeeds with nothing altered.
    const int updated = clear ? (old & ~bits) : (old | bits);
    if (updated == old) return ERROR_SUCCESS;
    return FileSetAttr(path, updated, followLink);
}

QString FileAttrToStr(int attr)
{
    QString s;
    s += (attr & faReadOnly) ? QLatin1Char('r') : QLatin1Char('-');
    s += (attr & faArchive) ? QLatin1Char('a') : QLatin1Char('-');
    s += (attr & faHidden) ? QLatin1Char('h') : QLatin1Char('-');
    s += (attr & faSysFile) ? QLatin1Char('s') : QLatin1Char('-');
    if (attr & faReparsePoint) s += QLatin1Char('L');
    return s;
}

bool IsDirectory(const QString& path)
{
    const int attr = FileGetAttr(path, false);
    // The test for -1 is needed because that value has every bit set and would pass as a folder.
    return attr != InvalidFileAttributes && (attr & faDirectory);
}

bool IsReparseAttr(int attr)
{
    return attr != InvalidFileAttributes && (attr & faReparsePoint);
}

bool IsReparsePoint(const QString& path)
{
    return IsReparseAttr(FileGetAttr(path, false));
}

bool FileExists(const QString& path, bool followLink)
{
    TPosixStat st;
    if (PosixStat(path, followLink, st) != ERROR_SUCCESS) return false;
    if (st.IsDirectory()) return false;
    // Reached only with followLink false. A broken link counts as an existing file here, while
    // with followLink true the first status call already fails for it.
    if (st.IsSymlink()) {
        TPosixStat target;
        return !(PosixStat(path, true, target) == ERROR_SUCCESS && target.IsDirectory());
    }
    return true;
}

bool DirectoryExists(const QString& path, bool)
{
    // A symlink to a folder carries the directory bit itself, so following
    // it or not gives the same answer.
    TPosixStat st;
    return PosixStat(path, true, st) == ERROR_SUCCESS && st.IsDirectory();
}

}  // namespace corvasta
