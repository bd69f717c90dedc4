#include "run/folder_reader.h"

#include "engine/copy_thread.h"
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

TFolderReader::TFolderReader(int threads, size_t ahead)
    : shared_(std::make_shared<TShared>(std::max<size_t>(1, ahead)))
{
    // Without a thread of its own (the system gives no more) every folder
    // is read by the walk itself.
    try {
        for (int i = 0; i < threads; ++i) {
            std::thread t([shared = shared_]() mutable {
                const bool givenUp = Work(*shared);
                // Let go of the listings before the program may end.
                shared.reset();
                if (givenUp) TCopyThread::AbandonedWorkEnds();
            });
            std::lock_guard lock(shared_->Mutex);
            ++shared_->Alive;
            t.detach();
        }
    } catch (const std::exception&) {
    }
}

TFolderReader::~TFolderReader()
{
    std::unique_lock lock(shared_->Mutex);
    shared_->Stop = true;
    // Nothing read ahead is held for a thread that stays in a read.
    shared_->Queue.clear();
    shared_->BySrc.clear();
    shared_->Changed.notify_all();
    // Threads waiting for work end at once; one in a read is let go, and
    // the program does not pull its libraries from under it at exit while
    // it is still there.
    shared_->Changed.wait(lock, [&] { return shared_->Alive == shared_->Reading; });
    shared_->GivenUp = shared_->Reading;
    for (int i = 0; i < shared_->GivenUp; ++i) TCopyThread::AbandonedWorkBegins();
}

int TFolderReader::DefaultThreads()
{
    // Two or three readers keep ahead of the change test; more only crowd
    // the copies. Two also on two cores: one alone does all the waiting
    // for the file system the walk did before, and the walk waits for it.
    return std::clamp(TDeflatePool::Cores() - 1, 2, 3);
}

void TFolderReader::Request(std::vector<TFolderRequest> folders)
{
    if (folders.empty()) return;
    TShared& sh = *shared_;
    {
        std::lock_guard lock(sh.Mutex);
        for (const TFolderRequest& f : folders) {
            // A folder asked for again is read once, where it is asked now.
            if (const auto old = sh.BySrc.constFind(f.SrcDir); old != sh.BySrc.constEnd()) {
                sh.Queue.erase(std::find(sh.Queue.begin(), sh.Queue.end(), old.value()));
                sh.BySrc.remove(f.SrcDir);
            }
        }
        for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
            auto job = std::make_shared<TJob>();
            job->Request = std::move(*it);
            sh.BySrc.insert(job->Request.SrcDir, job);
            sh.Queue.push_front(std::move(job));
        }
    }
    sh.Changed.notify_all();
}

bool TFolderReader::Take(const QString& srcDir, TScanOptions options, TFolderListing& out)
{
    TShared& sh = *shared_;
    std::unique_lock lock(sh.Mutex);
    const auto found = sh.BySrc.constFind(srcDir);
    if (found == sh.BySrc.constEnd()) return false;
    const std::shared_ptr<TJob> job = found.value();
    while (sh.Queue.front() != job) {
        sh.BySrc.remove(sh.Queue.front()->Request.SrcDir);
        sh.Queue.pop_front();
    }
    sh.Queue.pop_front();
    sh.BySrc.remove(srcDir);
    // The window of folders read ahead has moved on.
    sh.Changed.notify_all();
    if (job->State == TJobState::Queued) return false;
    sh.Changed.wait(lock, [&] { return job->State == TJobState::Done; });
    if (!job->Read || !(job->Listing.Options == options)) return false;
    out = std::move(job->Listing);
    return true;
}

bool TFolderReader::Work(TShared& sh)
{
    std::unique_lock lock(sh.Mutex);
    for (;;) {
        std::shared_ptr<TJob> job;
        sh.Changed.wait(lock, [&] {
            if (sh.Stop) return true;
            const size_t window = std::min(sh.Ahead, sh.Queue.size());
            for (size_t i = 0; i < window; ++i) {
                if (sh.Queue[i]->State == TJobState::Queued) {
                    job = sh.Queue[i];
                    return true;
                }
            }
            return false;
        });
        if (sh.Stop) break;
        job->State = TJobState::Running;
        ++sh.Reading;
        const TFolderRequest request = job->Request;
        lock.unlock();

        TFolderListing listing;
        bool read = true;
        try {
            listing.Options = request.Options;
            listing.Error = ReadFolder(request.SrcDir, request.Options, listing.Dirs, listing.Files);
            if (!request.DestDir.isEmpty() && listing.Error == ERROR_SUCCESS && listing.Dirs.empty())
                listing.Dest = ReadDestFolder(request.DestDir);
        } catch (const std::exception&) {
            // Out of memory, say: the walk reads the folder itself and meets
            // the failure where it can report it.
            read = false;
        }

        lock.lock();
        --sh.Reading;
        job->Listing = std::move(listing);
        job->Read = read;
        job->State = TJobState::Done;
        sh.Changed.notify_all();
    }
    --sh.Alive;
    const bool givenUp = sh.GivenUp > 0;
    if (givenUp) --sh.GivenUp;
    sh.Changed.notify_all();
    return givenUp;
}

}  // namespace corvasta
