#include "foundation/file_search.h"

#include "foundation/file_times.h"
#include "foundation/path_names.h"
#include "platform/posix_file.h"

#include <sys/stat.h>

namespace corvasta {

struct TSearchState {
    TPosixDir Dir;
    QString Folder;  // with a trailing delimiter
    QString Mask;
    bool All = false;
};

namespace {

bool HasWildcards(const QString& mask)
{
    return mask.contains(QLatin1Char('*')) || mask.contains(QLatin1Char('?'));
}

// "*" and "?" only, case-sensitive: names on this system are exact.
bool WildcardMatch(QStringView mask, QStringView name)
{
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
    return m == mask.size();
}

void FillFromFindData(TSearchRec& sr)
{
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
    if (dir.StatAt(entry.RawName, false, st) == ERROR_SUCCESS) {
        uint32_t attr = faArchive;
        if (entry.Name.startsWith(QLatin1Char('.'))) attr |= faHidden;
        if (st.IsDirectory()) attr |= faDirectory;
        if (st.IsRegular() && !(st.Mode & S_IWUSR)) attr |= faReadOnly;
        if (st.IsSymlink()) {
            TPosixStat target;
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

bool Wanted(const TSearchRec& sr)
{
    return (sr.Attr & sr.ExcludeAttr) == 0;
}

// Moves to the next entry that matches and passes the attribute filter.
SysError Advance(TSearchRec& sr, SysError endCode)
{
    TSearchState& s = *sr.Handle;
    TPosixDirEntry entry;
    SysError err = ERROR_SUCCESS;
    while (s.Dir.Next(entry, err)) {
        if (!s.All && !WildcardMatch(s.Mask, entry.Name)) continue;
        sr.NameError = entry.NameValid ? ERROR_SUCCESS : ERROR_INVALID_NAME;
        if (entry.NameValid) {
            // Gone between reading the folder and looking at the entry.
            if (GetFindData(s.Folder + entry.Name, sr.FindData) != ERROR_SUCCESS) continue;
            FillFromFindData(sr);
        } else {
            FillFromStatus(sr, s.Dir, entry);
        }
        if (Wanted(sr)) return ERROR_SUCCESS;
    }
    return err != ERROR_SUCCESS ? err : endCode;
}

}  // namespace

SysError FindFirst(const QString& path, int attr, TSearchRec& searchRec)
{
    FindClose(searchRec);
    searchRec = TSearchRec{};
    searchRec.ExcludeAttr = ~attr & static_cast<int>(faHidden | faSysFile | faDirectory);
    const QString mask = ExtractFileName(path);
    QString folder = ExtractFilePath(path);
    if (mask.isEmpty()) return ERROR_FILE_NOT_FOUND;

    if (!HasWildcards(mask)) {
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
    SysError err = state->Dir.Open(folder.isEmpty() ? QStringLiteral(".") : folder, true);
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND || err == ERROR_DIRECTORY) return ERROR_PATH_NOT_FOUND;
    if (err != ERROR_SUCCESS) return err;
    searchRec.Handle = state;
    err = Advance(searchRec, ERROR_FILE_NOT_FOUND);
    if (err != ERROR_SUCCESS) searchRec.Handle.reset();
    return err;
}

SysError FindNext(TSearchRec& searchRec)
{
    if (!searchRec.Handle) return ERROR_NO_MORE_FILES;
    return Advance(searchRec, ERROR_NO_MORE_FILES);
}

void FindClose(TSearchRec& searchRec)
{
    searchRec.Handle.reset();
}

}  // namespace corvasta
