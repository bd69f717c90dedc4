/*
 * Lists the entries of a folder that match a mask and an attribute filter. Both FindFirst forms go
 * through StartSearch, which answers a name without wildcards by a single lookup, or else opens
 * the folder and leaves the search state in the record's Handle. Advance reads on from that state
 * until an entry fits, and FindNext calls it again with another end code. The record must
 * therefore be kept from one call to the next.
 */
#include "foundation/file_search.h"

#include "foundation/file_times.h"
#include "foundation/path_names.h"
#include "platform/archive_bit.h"
#include "platform/posix_file.h"

#include <sys/stat.h>

namespace corvasta {

// Held through a shared pointer: copies of a TSearchRec share one position in the folder, so
// advancing one copy moves the others too.
struct TSearchState {
    TPosixDir Dir;
    QString Folder;  // with a trailing delimiter
    QString Mask;
    // Set for "*" and "*.*", which skip WildcardMatch; matched literally, "*.*" would miss a name
    // without a dot, such as "README".
    bool All = false;
    bool InFolder = false;   // status read through Dir (FindFirstInFolder)
    bool FileMarks = true;   // with InFolder: regular files' archive marks read
};

namespace {

bool HasWildcards(const QString& mask)
{
    return mask.contains(QLatin1Char('*')) || mask.contains(QLatin1Char('?'));
}

// "*" and "?" only, case-sensitive: names on this system are exact.
bool WildcardMatch(QStringView mask, QStringView name)
{
    // Goes back only to the last "*": on a mismatch that star takes one more character and
    // matching resumes behind it. Mask "*ab" on "aab": "a" fits, "b" fails on the second "a", the
    // star takes the first "a", and "ab" then fits the rest.
    qsizetype m = 0, n = 0, starMask = -1, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == QLatin1Char('*')) {
            starMask = m++;
            starName = n;
        } else if (m < mask.size() && (mask[m] == QLatin1Char('?') || mask[m] == name[n])) {
            ++m;
            ++n;
        } else if (starMask >= 0) {
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == QLatin1Char('*')) ++m;
    // The name is used up here, so whatever is left of the mask after its trailing stars makes the
    // match fail.
    return m == mask.size();
}

void FillFromFindData(TSearchRec& sr)
{
    // Wanted tests the Attr copied here, so FindData must be complete before this call and the
    // filter must come after it.
    sr.Name = sr.FindData.FileName;
    sr.Attr = static_cast<int>(sr.FindData.FileAttributes);
    sr.Size = sr.FindData.FileSize;
    sr.TimeStamp = FileTimeToLocalDateTimeDef(sr.FindData.LastWriteTime);
}

// An entry whose name cannot be turned into a path: what its status says,
// the archive bit read as set.
void FillFromStatus(TSearchRec& sr, const TPosixDir& dir, const TPosixDirEntry& entry)
{
    sr.FindData = TFindData{};
    TPosixStat st;
    // When the status cannot be read, the entry keeps the default fields and is still given its
    // name, so it is not lost.
    if (dir.StatAt(entry.RawName, false, st) == ERROR_SUCCESS) {
        uint32_t attr = faArchive;
        if (entry.Name.startsWith(QLatin1Char('.'))) attr |= faHidden;
        if (st.IsDirectory()) attr |= faDirectory;
        if (st.IsRegular() && !(st.Mode & S_IWUSR)) attr |= faReadOnly;
        if (st.IsSymlink()) {
            TPosixStat target;
            // The second status follows the link. If that fails, as with a missing target, the
            // link counts as one to a file. A link to a folder also gets faDirectory and is thus
            // dropped by a search that does not ask for folders.
            const bool toFolder = dir.StatAt(entry.RawName, true, target) == ERROR_SUCCESS && target.IsDirectory();
            attr |= faReparsePoint | (toFolder ? faDirectory : 0);
            sr.FindData.Reserved0 = toFolder ? IO_REPARSE_TAG_MOUNT_POINT : IO_REPARSE_TAG_SYMLINK;
        }
        sr.FindData.FileAttributes = attr;
        sr.FindData.LastWriteTime = UnixNsToFileTime(st.WriteTimeNs);
        sr.FindData.LastAccessTime = UnixNsToFileTime(st.AccessTimeNs);
        sr.FindData.CreationTime = st.BirthTimeNs ? UnixNsToFileTime(*st.BirthTimeNs) : sr.FindData.LastWriteTime;
        sr.FindData.FileSize = (attr & (faDirectory | faReparsePoint)) ? 0 : st.Size;
    }
    sr.FindData.FileName = entry.Name;
    FillFromFindData(sr);
}

// An entry's status read through its folder, giving what GetFindData
// gives for its path; a regular file's archive mark is read only with
// fileMarks. False when the entry is gone.
bool FillInFolder(TSearchRec& sr, const TSearchState& s, const TPosixDirEntry& entry)
{
    TPosixStat st;
    // Advance takes false as a reason to go on with the next entry, not to end the search.
    if (s.Dir.StatAt(entry.RawName, false, st) != ERROR_SUCCESS) return false;
    TFindData& fd = sr.FindData;
    fd = TFindData{};
    uint32_t attr = entry.Name.startsWith(QLatin1Char('.')) ? faHidden : 0;
    if (st.IsSymlink()) {
        TPosixStat target;
        const bool toFolder = s.Dir.StatAt(entry.RawName, true, target) == ERROR_SUCCESS && target.IsDirectory();
        attr |= faReparsePoint | faArchive | (toFolder ? faDirectory : 0);
        fd.Reserved0 = toFolder ? IO_REPARSE_TAG_MOUNT_POINT : IO_REPARSE_TAG_SYMLINK;
    } else {
        if (st.IsDirectory()) attr |= faDirectory;
        if (st.IsRegular() && !(st.Mode & S_IWUSR)) attr |= faReadOnly;
        if (st.MountRoot) {
            // Besides marking the entry, this bit makes its size 0 further down.
            attr |= faReparsePoint;
            fd.Reserved0 = IO_REPARSE_TAG_MOUNT_POINT;
        }
        // The order matters: without FileMarks a regular file is settled by the first test and
        // ArchiveBitSet is not called for it. Folders are still asked.
        if ((st.IsRegular() && !s.FileMarks) || ArchiveBitSet(s.Folder + entry.Name, st, false)) attr |= faArchive;
    }
    fd.FileAttributes = attr;
    fd.LastWriteTime = UnixNsToFileTime(st.WriteTimeNs);
    fd.LastAccessTime = UnixNsToFileTime(st.AccessTimeNs);
    fd.CreationTime = st.BirthTimeNs ? UnixNsToFileTime(*st.BirthTimeNs) : fd.LastWriteTime;
    fd.FileSize = (attr & (faDirectory | faReparsePoint)) ? 0 : st.Size;
    fd.FileName = entry.Name;
    FillFromFindData(sr);
    return true;
}

bool Wanted(const TSearchRec& sr)
{
    return (sr.Attr & sr.ExcludeAttr) == 0;
}

// Moves to the next entry that matches and passes the attribute filter.
SysError Advance(TSearchRec& sr, SysError endCode)
{
    // Entries that the filter rejects have already been written into sr, so its fields mean
    // something only when ERROR_SUCCESS is returned.
    TSearchState& s = *sr.Handle;
    TPosixDirEntry entry;
    SysError err = ERROR_SUCCESS;
    while (s.Dir.Next(entry, err)) {
        if (!s.All && !WildcardMatch(s.Mask, entry.Name)) continue;
        sr.NameError = entry.NameValid ? ERROR_SUCCESS : ERROR_INVALID_NAME;
        if (entry.NameValid && s.InFolder) {
            // Gone between reading the folder and looking at the entry.
            if (!FillInFolder(sr, s, entry)) continue;
        } else if (entry.NameValid) {
            if (GetFindData(s.Folder + entry.Name, sr.FindData) != ERROR_SUCCESS) continue;
            FillFromFindData(sr);
        } else {
            FillFromStatus(sr, s.Dir, entry);
        }
        if (Wanted(sr)) return ERROR_SUCCESS;
    }
    // An error from reading the folder wins over endCode, so a broken listing is not taken for a
    // finished one.
    return err != ERROR_SUCCESS ? err : endCode;
}

SysError StartSearch(const QString& path, int attr, bool inFolder, bool fileMarks, TSearchRec& searchRec)
{
    FindClose(searchRec);
    searchRec = TSearchRec{};
    // Keeps the bits the caller did not ask for: attr 0 excludes hidden, system and directory
    // entries, while attr faDirectory excludes just hidden and system ones. Read-only and archive
    // are outside the set and never exclude an entry.
    searchRec.ExcludeAttr = ~attr & static_cast<int>(faHidden | faSysFile | faDirectory);
    const QString mask = ExtractFileName(path);
    QString folder = ExtractFilePath(path);
    if (mask.isEmpty()) return ERROR_FILE_NOT_FOUND;

    if (!HasWildcards(mask)) {
        // Handle stays empty on this path, so a following FindNext gives ERROR_NO_MORE_FILES at
        // once.
        TFindData data;
        const SysError err = GetFindData(path, data);
        if (err != ERROR_SUCCESS) return err;
        searchRec.FindData = data;
        FillFromFindData(searchRec);
        return Wanted(searchRec) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    }

    auto state = std::make_shared<TSearchState>();
    state->Folder = folder;
    state->Mask = mask;
    state->All = mask == QLatin1String("*") || mask == QLatin1String("*.*");
    state->InFolder = inFolder;
    state->FileMarks = fileMarks;
    // Only the opening needs "."; state->Folder stays empty, so that the paths built from it are
    // plain relative names.
    SysError err = state->Dir.Open(folder.isEmpty() ? QStringLiteral(".") : folder, true);
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND || err == ERROR_DIRECTORY) return ERROR_PATH_NOT_FOUND;
    if (err != ERROR_SUCCESS) return err;
    // Advance works through Handle, so it must be set first. It is dropped again on failure, and a
    // later FindNext then finds no search to continue.
    searchRec.Handle = state;
    err = Advance(searchRec, ERROR_FILE_NOT_FOUND);
    if (err != ERROR_SUCCESS) searchRec.Handle.reset();
    return err;
}

}  // namespace

SysError FindFirst(const QString& path, int attr, TSearchRec& searchRec)
{
    return StartSearch(path, attr, false, true, searchRec);
}

SysError FindFirstInFolder(const QString& path, int attr, bool fileMarks, TSearchRec& searchRec)
{
    return StartSearch(path, attr, true, fileMarks, searchRec);
}

SysError FindNext(TSearchRec& searchRec)
{
    if (!searchRec.Handle) return ERROR_NO_MORE_FILES;
    return Advance(searchRec, ERROR_NO_MORE_FILES);
}

void FindClose(TSearchRec& searchRec)
{
    // Drops this record's share of the search. Calling it again, or on a record that never had a
    // handle, changes nothing.
    searchRec.Handle.reset();
}

}  // namespace corvasta
