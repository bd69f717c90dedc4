#include "run/folder_reader.h"

#include "engine/deflate_pool.h"
#include "foundation/file_attributes.h"
#include "foundation/file_times.h"
#include "platform/archive_bit.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>

namespace corvasta {

namespace {

// A search record's times and size from the entry's status, its attribute
// word already set.
void FindDataFromStatus(const TPosixStat& st, TFindData& fd)
{
    fd.LastWriteTime = UnixNsToFileTime(st.WriteTimeNs);
    fd.LastAccessTime = UnixNsToFileTime(st.AccessTimeNs);
    fd.CreationTime = st.BirthTimeNs ? UnixNsToFileTime(*st.BirthTimeNs) : fd.LastWriteTime;
    fd.FileSize = (fd.FileAttributes & (faDirectory | faReparsePoint)) ? 0 : st.Size;
}

// The attribute word of a folder entry from its own status (links not
// followed), as the directory search gives it; the archive mark is read
// only when markNow, else left to the caller (markPending).
void EntryFromStatus(const QString& dir, const TPosixDir& d, const TPosixDirEntry& entry, const TPosixStat& st,
                     bool markNow, TScanEntry& out)
{
    TFindData& fd = out.Rec.FindData;
    uint32_t attr = entry.Name.startsWith(QLatin1Char('.')) ? faHidden : 0;
    if (st.IsSymlink()) {
        TPosixStat target;
        const bool toFolder = d.StatAt(entry.RawName, true, target) == ERROR_SUCCESS && target.IsDirectory();
        attr |= faReparsePoint | faArchive | (toFolder ? faDirectory : 0);
        fd.Reserved0 = toFolder ? IO_REPARSE_TAG_MOUNT_POINT : IO_REPARSE_TAG_SYMLINK;
    } else {
        if (st.IsDirectory()) attr |= faDirectory;
        if (st.IsRegular() && !(st.Mode & 0200)) attr |= faReadOnly;
        if (st.MountRoot) {
            attr |= faReparsePoint;
            fd.Reserved0 = IO_REPARSE_TAG_MOUNT_POINT;
        }
        // Only regular files and folders carry a mark; anything else reads
        // set without a look.
        if (st.IsRegular() && !markNow) out.MarkPending = true;
        else if (ArchiveBitSet(dir + entry.Name, st, false)) attr |= faArchive;
    }
    fd.FileAttributes = attr;
    FindDataFromStatus(st, fd);
}

// Lists dir, handing each entry to take (unsorted). Returns the error that
// ended the listing, if any.
template <class Take>
SysError ListFolder(const QString& dir, TScanOptions options, Take&& take)
{
    TPosixDir d;
    SysError err = d.Open(dir, true);
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND || err == ERROR_DIRECTORY) return ERROR_PATH_NOT_FOUND;
    if (err != ERROR_SUCCESS) return err;
    TPosixDirEntry entry;
    while (d.Next(entry, err)) {
        TScanEntry e;
        TPosixStat& st = e.Status;
        if (entry.NameValid) {
            // Gone between reading the folder and looking at the entry.
            if (d.StatAt(entry.RawName, false, st) != ERROR_SUCCESS) continue;
            EntryFromStatus(dir, d, entry, st, options.FileMarks || st.IsDirectory(), e);
        } else {
            // Its name cannot address it: what its status says, the archive
            // bit read as set.
            e.Rec.NameError = ERROR_INVALID_NAME;
            if (d.StatAt(entry.RawName, false, st) == ERROR_SUCCESS) {
                EntryFromStatus(dir, d, entry, st, false, e);
                e.Rec.FindData.FileAttributes |= faArchive;
                e.MarkPending = false;
            }
        }
        TSearchRec& sr = e.Rec;
        sr.FindData.FileName = entry.Name;
        sr.Name = entry.Name;
        sr.Attr = static_cast<int>(sr.FindData.FileAttributes);
        sr.Size = sr.FindData.FileSize;
        if (options.LocalTimes || (sr.Attr & faDirectory))
            sr.TimeStamp = FileTimeToLocalDateTimeDef(sr.FindData.LastWriteTime);
        take(std::move(e));
    }
    return err;
}

}  // namespace

SysError ReadFolder(const QString& dir, TScanOptions options, std::vector<TScanEntry>& dirs,
                    std::vector<TScanEntry>& files)
{
    const SysError err = ListFolder(dir, options, [&](TScanEntry&& e) {
        if (e.Rec.Attr & faDirectory) dirs.push_back(std::move(e));
        else files.push_back(std::move(e));
    });
    auto byName = [](const TScanEntry& a, const TScanEntry& b) { return a.Rec.Name < b.Rec.Name; };
    std::sort(dirs.begin(), dirs.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    return err;
}

const TSearchRec& LinkTargetRec(const TSearchRec& sr, const QString& path, TSearchRec& resolved)
{
    if (!(sr.Attr & faReparsePoint) || (sr.Attr & faDirectory)) return sr;
    TFileAttributeData target;
    if (GetFileAttributesData(path, target, true) != ERROR_SUCCESS || (target.FileAttributes & faDirectory)) return sr;
    resolved = sr;
    static_cast<TFileAttributeData&>(resolved.FindData) = target;
    resolved.Attr = sr.Attr | static_cast<int>(target.FileAttributes & faReadOnly);
    resolved.Size = target.FileSize;
    resolved.TimeStamp = FileTimeToLocalDateTimeDef(target.LastWriteTime);
    return resolved;
}

std::optional<TDestListing> ReadDestFolder(const QString& dir)
{
    TDestListing out;
    TPosixDir d;
    TPosixStat self;
    if (d.Open(dir, true) != ERROR_SUCCESS || d.StatSelf(self) != ERROR_SUCCESS) return std::nullopt;
    out.Dir = dir;
    out.Device = self.Device;
    out.Inode = self.Inode;
    TPosixDirEntry entry;
    SysError err = ERROR_SUCCESS;
    while (d.Next(entry, err)) {
        out.Names.insert(entry.Name);
        // A name that is no text is never the name of a copy.
        if (!entry.NameValid) continue;
        TPosixStat st;
        const SysError statErr = d.StatAt(entry.RawName, false, st);
        if (statErr == ERROR_SUCCESS) out.Status.insert(entry.Name, st);
        // Gone since the folder was read is what a look at its turn says;
        // anything else is left to that look.
        else if (statErr != ERROR_FILE_NOT_FOUND && statErr != ERROR_PATH_NOT_FOUND) return std::nullopt;
    }
    if (err != ERROR_SUCCESS) return std::nullopt;
    return out;
}

// --- the reader ---------------------------------------------------------------------

namespace {

// A folder entry as a listing read ahead holds it until the walk takes it:
// its status and search record packed, its name in the listing's one buffer
// of names. The walk keeps several folders read ahead of it, each of up to
// thousands of entries; as TScanEntry each would take about three times the
// room, and its name an allocation of its own.
enum : uint8_t { pkBirthTime = 1, pkMountRoot = 2, pkMarkPending = 4, pkNameInvalid = 8 };

struct TPackedEntry {
    uint64_t Device;
    uint64_t Inode;
    int64_t Size;
    int64_t AccessTimeNs;
    int64_t WriteTimeNs;
    int64_t ChangeTimeNs;
    int64_t BirthTimeNs;
    TDateTime TimeStamp;
    uint32_t Mode;
    uint32_t LinkCount;
    uint32_t Uid;
    uint32_t Gid;
    uint32_t Attributes;
    uint32_t Reserved0;
    uint32_t NameAt;
    uint32_t NameLength;
    uint8_t Flags;
};

struct TPackedFolder {
    std::vector<TPackedEntry> Dirs;
    std::vector<TPackedEntry> Files;
    QString Names;

    QStringView Name(const TPackedEntry& p) const { return QStringView(Names).mid(p.NameAt, p.NameLength); }

    // Every field ListFolder sets; the search record's times and size are
    // made again from the status, as ListFolder made them.
    void Add(const TScanEntry& e)
    {
        const TPosixStat& st = e.Status;
        const TSearchRec& sr = e.Rec;
        TPackedEntry p{};
        p.Device = st.Device;
        p.Inode = st.Inode;
        p.Size = st.Size;
        p.AccessTimeNs = st.AccessTimeNs;
        p.WriteTimeNs = st.WriteTimeNs;
        p.ChangeTimeNs = st.ChangeTimeNs;
        p.BirthTimeNs = st.BirthTimeNs.value_or(0);
        p.TimeStamp = sr.TimeStamp;
        p.Mode = st.Mode;
        p.LinkCount = st.LinkCount;
        p.Uid = st.Uid;
        p.Gid = st.Gid;
        p.Attributes = sr.FindData.FileAttributes;
        p.Reserved0 = sr.FindData.Reserved0;
        p.NameAt = static_cast<uint32_t>(Names.size());
        p.NameLength = static_cast<uint32_t>(sr.Name.size());
        p.Flags = (st.BirthTimeNs ? pkBirthTime : 0) |
                  (st.MountRoot ? pkMountRoot : 0) | (e.MarkPending ? pkMarkPending : 0) |
                  (sr.NameError != ERROR_SUCCESS ? pkNameInvalid : 0);
        Names.append(sr.Name);
        ((p.Attributes & faDirectory) ? Dirs : Files).push_back(p);
    }

    void Unpack(const std::vector<TPackedEntry>& packed, std::vector<TScanEntry>& out) const
    {
        out.clear();
        out.reserve(packed.size());
        for (const TPackedEntry& p : packed) {
            TScanEntry& e = out.emplace_back();
            TSearchRec& sr = e.Rec;
            TPosixStat& st = e.Status;
            sr.Name = Name(p).toString();
            sr.FindData.FileName = sr.Name;
            sr.FindData.FileAttributes = p.Attributes;
            sr.FindData.Reserved0 = p.Reserved0;
            sr.NameError = (p.Flags & pkNameInvalid) ? ERROR_INVALID_NAME : ERROR_SUCCESS;
            sr.TimeStamp = p.TimeStamp;
            e.MarkPending = (p.Flags & pkMarkPending) != 0;
            st.Mode = p.Mode;
            st.Device = p.Device;
            st.Inode = p.Inode;
            st.LinkCount = p.LinkCount;
            st.Uid = p.Uid;
            st.Gid = p.Gid;
            st.Size = p.Size;
            st.AccessTimeNs = p.AccessTimeNs;
            st.WriteTimeNs = p.WriteTimeNs;
            st.ChangeTimeNs = p.ChangeTimeNs;
            if (p.Flags & pkBirthTime) st.BirthTimeNs = p.BirthTimeNs;
            st.MountRoot = (p.Flags & pkMountRoot) != 0;
            // A status read always holds the entry's type.
            if (st.Mode != 0) FindDataFromStatus(st, sr.FindData);
            sr.Attr = static_cast<int>(sr.FindData.FileAttributes);
            sr.Size = sr.FindData.FileSize;
        }
    }
};

class TFolderJob : public TReadAheadJob {
public:
    explicit TFolderJob(TFolderRequest request) : TReadAheadJob(request.SrcDir), Request(std::move(request)) {}
    const TFolderRequest Request;
    SysError Error = ERROR_SUCCESS;
    TPackedFolder Entries;
    std::optional<TDestListing> Dest;

protected:
    void Read() override
    {
        Error = ListFolder(Request.SrcDir, Request.Options, [this](TScanEntry&& e) { Entries.Add(e); });
        auto byName = [this](const TPackedEntry& a, const TPackedEntry& b) { return Entries.Name(a) < Entries.Name(b); };
        std::sort(Entries.Dirs.begin(), Entries.Dirs.end(), byName);
        std::sort(Entries.Files.begin(), Entries.Files.end(), byName);
        if (!Request.DestDir.isEmpty() && Error == ERROR_SUCCESS && Entries.Dirs.empty())
            Dest = ReadDestFolder(Request.DestDir);
    }
};

}  // namespace

int TFolderReader::DefaultThreads()
{
    // Two or three readers keep ahead of the change test; more only crowd
    // the copies. Two also on two cores: one alone does all the waiting
    // for the file system the walk did before, and the walk waits for it.
    return std::clamp(TDeflatePool::Cores() - 1, 2, 3);
}

void TFolderReader::Request(std::vector<TFolderRequest> folders)
{
    std::vector<std::shared_ptr<TReadAheadJob>> jobs;
    jobs.reserve(folders.size());
    for (TFolderRequest& f : folders) jobs.push_back(std::make_shared<TFolderJob>(std::move(f)));
    queue_.Request(std::move(jobs));
}

bool TFolderReader::Take(const QString& srcDir, TScanOptions options, TFolderListing& out)
{
    const std::shared_ptr<TReadAheadJob> taken = queue_.Take(srcDir);
    if (!taken) return false;
    auto* job = static_cast<TFolderJob*>(taken.get());
    if (!(job->Request.Options == options)) return false;
    out.Options = options;
    out.Error = job->Error;
    job->Entries.Unpack(job->Entries.Dirs, out.Dirs);
    job->Entries.Unpack(job->Entries.Files, out.Files);
    out.Dest = std::move(job->Dest);
    return true;
}

}  // namespace corvasta
