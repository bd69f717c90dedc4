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
    fd.LastWriteTime = UnixNsToFileTime(st.WriteTimeNs);
    fd.LastAccessTime = UnixNsToFileTime(st.AccessTimeNs);
    fd.CreationTime = st.BirthTimeNs ? UnixNsToFileTime(*st.BirthTimeNs) : fd.LastWriteTime;
    fd.FileSize = (attr & (faDirectory | faReparsePoint)) ? 0 : st.Size;
}

}  // namespace

SysError ReadFolder(const QString& dir, TScanOptions options, std::vector<TScanEntry>& dirs,
                    std::vector<TScanEntry>& files)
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
        if (sr.Attr & faDirectory) dirs.push_back(std::move(e));
        else files.push_back(std::move(e));
    }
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

class TFolderJob : public TReadAheadJob {
public:
    explicit TFolderJob(TFolderRequest request) : TReadAheadJob(request.SrcDir), Request(std::move(request)) {}
    const TFolderRequest Request;
    TFolderListing Listing;

protected:
    void Read() override
    {
        Listing.Options = Request.Options;
        Listing.Error = ReadFolder(Request.SrcDir, Request.Options, Listing.Dirs, Listing.Files);
        if (!Request.DestDir.isEmpty() && Listing.Error == ERROR_SUCCESS && Listing.Dirs.empty())
            Listing.Dest = ReadDestFolder(Request.DestDir);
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
    if (!(job->Listing.Options == options)) return false;
    out = std::move(job->Listing);
    return true;
}

}  // namespace corvasta
