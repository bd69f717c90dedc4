#include "engine/copy_thread.h"

#include "engine/copy_error_msg.h"
#include "engine/write_streams.h"
#include "foundation/ext_file_stream.h"
#include "foundation/file_attributes.h"
#include "foundation/links_and_folders.h"
#include "foundation/long_path.h"
#include "foundation/path_names.h"
#include "foundation/program_folders.h"
#include "foundation/property_sets.h"
#include "foundation/shell_utils.h"
#include "platform/archive_bit.h"
#include "platform/copy_range.h"
#include "platform/file_locks.h"
#include "platform/posix_file.h"
#include "platform/translation.h"


#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace corvasta {

namespace {

// num / den to the nearest integer, a half to the even neighbour.
int64_t DivideRounded(int64_t num, int64_t den)
{
    int64_t q = num / den;
    const int64_t r = num % den;
    if (2 * r > den || (2 * r == den && (q & 1) != 0)) ++q;
    return q;
}

// A name beside dest that nobody else uses, of the form a later run knows
// as one a killed copy left behind (IsOwnTempFileName).
QString TempNameBeside(const QString& dest)
{
    return ExtractFilePath(dest) + OwnTempFileName(ExtractFileName(dest));
}

}  // namespace

// ---------------------------------------------------------------------------

void TFileStreamData::Reset()
{
    FileStream.reset();
    BufferSize = 0;
}

void TFileData::Reset()
{
    FileName.clear();
    FullPath.clear();
    FileSize = 0;
    FileAttr = faArchive;
    TimeStamps.Reset();
    StreamData.Reset();
}

bool GetFileData(const QString& Path, TFileData& Data)
{
    Data.Reset();
    Data.FileName = ExtractFileName(Path);
    TFileAttributeData attr;
    if (Path.isEmpty() || GetFileAttributesData(Path, attr, true) != ERROR_SUCCESS) return false;
    Data.TimeStamps.Valid = true;
    Data.TimeStamps.CreationTime = attr.CreationTime;
    Data.TimeStamps.LastAccessTime = attr.LastAccessTime;
    Data.TimeStamps.LastWriteTime = attr.LastWriteTime;
    Data.FileSize = attr.FileSize;
    Data.FileAttr = attr.FileAttributes;
    return true;
}

// ---------------------------------------------------------------------------

TCopyThread::TCopyThread(const QString& ASourceName, const QString& ADestName, int ABufSize, TThreadPriority APriority)
    : SourceName_(ASourceName),
      DestName_(ADestName),
      SourceNameXL(AddLongPathPrefix(ASourceName)),
      DestNameXL(ADestName.isEmpty() ? QString() : AddLongPathPrefix(ADestName)),
      FBufSize(static_cast<uint32_t>(ABufSize > 0 ? ABufSize : 0x10000)),
      priority_(APriority)
{
    FBuffer.resize(FBufSize);
}

TCopyThread::~TCopyThread()
{
    StopWorker();
    CloseStreams();
    DiscardDest();
}

void TCopyThread::Finish(EngineError AError)
{
    if (finished_) return;
    FEvent.WaitFor();
    // The destination takes its real name only with a complete copy; a
    // warning of the completion steps leaves the data complete.
    if (AError == 0 || (AError & errSeverityMask) == errWarning) {
        const EngineError commit = CommitDest();
        if (commit != 0) AError = commit;
    } else {
        DiscardDest();
    }
    if (FCompress && UTotal > 0) FRatio = static_cast<int32_t>(DivideRounded(CTotal * 1000, UTotal));
    if (FSysError != 0) FSysErrMsg = FormatSysError(FSysError);
    if (AError != 0) FError = FErrFlag | AError;
    HookEncryption(false);
    finished_ = true;
    {
        std::lock_guard lock(syncMutex_);
        done_.store(true, std::memory_order_release);
    }
    syncChanged_.notify_all();
}

// ---------------------------------------------------------------------------

void TCopyThread::SetTempDir(const QString& dir)
{
    std::lock_guard lock(tmpDirMutex_);
    wantedTmpDir_ = dir;
    fTmpDir.clear();
}

const QString& TCopyThread::TempDir() const
{
    std::lock_guard lock(tmpDirMutex_);
    if (fTmpDir.isEmpty()) {
        if (!wantedTmpDir_.isEmpty() && DirectoryExists(wantedTmpDir_)) fTmpDir = AddPathDelimiter(wantedTmpDir_);
        else fTmpDir = GetProgramTempDir();
    }
    return fTmpDir;
}

void TCopyThread::SetNoWriteCache(bool v)
{
    FWriteMode = v ? FWriteMode | wfWriteThrough : FWriteMode & ~uint32_t{wfWriteThrough};
}

void TCopyThread::SetFlushInSteps(bool v)
{
    FWriteMode = v ? FWriteMode | wfFlushInSteps : FWriteMode & ~uint32_t{wfFlushInSteps};
}

bool TCopyThread::SetSysError(SysError Code)
{
    if (Code == 0) return false;
    if ((Code & 0x07FF0000) != 0) FSysError = Code;
    else FSysError = 0x00070000 | (Code & 0xFFFF);
    return true;
}

void TCopyThread::SetExceptionMessage(const std::exception& e)
{
    if (const auto* own = dynamic_cast<const Exception*>(&e)) FSysErrMsg = own->Message();
    else FSysErrMsg = QString::fromLocal8Bit(e.what());
}

int TCopyThread::WriteFailure(const std::exception& e)
{
    SetExceptionMessage(e);
    if (const auto* coded = dynamic_cast<const ECodedError*>(&e); coded && coded->ErrorCode() == ERROR_DISK_FULL)
        return errDiskFull;
    return errWrite;
}

// ---------------------------------------------------------------------------

void TCopyThread::OwnSource(std::unique_ptr<TStream> s)
{
    openedSource_.reset();
    ownSource_ = std::move(s);
    sSource = ownSource_.get();
}

void TCopyThread::OwnDest(std::unique_ptr<TStream> s)
{
    ownDest_ = std::move(s);
    sDest = ownDest_.get();
}

void TCopyThread::UseSource(TStream* s)
{
    openedSource_.reset();
    ownSource_.reset();
    sSource = s;
}

void TCopyThread::UseDest(TStream* s)
{
    ownDest_.reset();
    sDest = s;
}

void TCopyThread::ReleaseDest()
{
    try {
        ownDest_.reset();
    } catch (...) {
    }
    ownDest_.release();
    sDest = nullptr;
}

void TCopyThread::CloseStreams()
{
    try {
        ownSource_.reset();
    } catch (...) {
    }
    ownSource_.release();
    sSource = nullptr;
    openedSource_.reset();
    ReleaseDest();
}

void TCopyThread::ReleaseStreams()
{
    if (std::this_thread::get_id() != workerId_) {
        std::lock_guard lock(lifeMutex_);
        if (running_) return;
    }
    CloseStreams();
}

QString TCopyThread::WrittenDestName() const
{
    return destTemp_.isEmpty() ? DestNameXL : destTemp_;
}

void TCopyThread::SetSourceStatus(const TPosixStat& st, uint32_t attr, bool archiveRead)
{
    if (!st.IsRegular()) return;
    sourceHint_ = st;
    sourceHintAttr_ = attr;
    sourceHintArchiveRead_ = archiveRead;
}

void TCopyThread::SetReplaceName(const QString& name)
{
    replaceNameXL_ = name.isEmpty() ? QString() : AddLongPathPrefix(name);
}

EngineError TCopyThread::CommitDest()
{
    if (destTemp_.isEmpty()) return 0;
    ReleaseDest();
    // A worker asked to stop (or let go) replaces nothing of its own accord:
    // its copy goes where the owner looks for it, if the owner still does.
    if (!replaceNameXL_.isEmpty() && !UserBreak() && PosixRenameReplace(destTemp_, replaceNameXL_) == ERROR_SUCCESS) {
        destTemp_.clear();
        ReleaseTempClaim();
        replaced_ = true;
        return 0;
    }
    SysError err =
        FOverwrite ? PosixRenameReplace(destTemp_, DestNameXL) : PosixRenameNoReplace(destTemp_, DestNameXL);
    if (err != ERROR_SUCCESS) {
        PosixUnlink(destTemp_);
        destTemp_.clear();
        ReleaseTempClaim();
        const bool taken = err == ERROR_ALREADY_EXISTS;
        // Taken since the owner saw it free: what the look before the copy
        // would have said.
        if (taken && destFree_ && !FOverwrite) FSysErrMsg = FormatSysError(ERROR_FILE_EXISTS);
        else SetSysError(err);
        return EngineCode(errError, taken ? errCreate : errRenameTemp);
    }
    destTemp_.clear();
    ReleaseTempClaim();
    return 0;
}

void TCopyThread::DiscardDest()
{
    if (destTemp_.isEmpty()) return;
    ReleaseDest();
    PosixUnlink(destTemp_);
    destTemp_.clear();
    ReleaseTempClaim();
}

bool TCopyThread::TempStillClaimed(const QString& temp) const
{
    if (destTempClaim_ >= 0) return true;
    // Not claimed: gone, or held by the sweep that removes it. A claim
    // that failed for another reason leaves the copy as it was.
    TPosixStat named;
    return PosixStat(temp, false, named) == ERROR_SUCCESS && !PosixWriteLockHeld(temp);
}

void TCopyThread::ReleaseTempClaim()
{
    if (destTempClaim_ < 0) return;
    PosixClose(destTempClaim_);
    destTempClaim_ = -1;
}

// ---------------------------------------------------------------------------

namespace {

// A source is read once from start to end: the kernel may read further
// ahead than it dares for a file it sees read in blocks. Small files are
// read in one or two blocks anyway and are spared the call.
void ReadOnceAhead(int fd, int64_t size)
{
    constexpr int64_t Worthwhile = 1 << 20;
    if (fd >= 0 && size >= Worthwhile) posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

}  // namespace

EngineError TCopyThread::OpenSource()
{
    if (!GetFileData(SourceNameXL, SourceFileData)) return EngineCode(errError, errNotFound);
    try {
        auto source = std::make_unique<TExtFileStream>(SourceNameXL, fmOpenRead | fmShareDenyNone);
        ReadOnceAhead(source->Handle(), SourceFileData.FileSize);
        OwnSource(std::move(source));
    } catch (const std::exception& e) {
        SetExceptionMessage(e);
        return EngineCode(errError, errOpen);
    }
    return 0;
}

EngineError TCopyThread::CreateDest()
{
    if (DestNameXL.isEmpty()) return EngineCode(errError, errCreate);
    TPosixStat st;
    const bool exists = !destFree_ && PosixStat(DestNameXL, false, st) == ERROR_SUCCESS;
    if (exists && (!FOverwrite || st.IsDirectory())) {
        FSysErrMsg = FormatSysError(st.IsDirectory() ? ERROR_ACCESS_DENIED : ERROR_FILE_EXISTS);
        return EngineCode(errError, errCreate);
    }
    // The copy gets the permission bits of its source: never readable by
    // more users, and an executable stays one. It is created with them from
    // the start (the umask can only narrow them), so a private file is never
    // readable by others, not even for a moment; the owner keeps reading and
    // writing it (verify, attributes).
    TPosixStat source;
    bool sourceKnown = openedSource_.has_value();
    if (sourceKnown) source = *openedSource_;
    else sourceKnown = !SourceNameXL.isEmpty() && PosixStat(SourceNameXL, true, source) == ERROR_SUCCESS;
    std::optional<uint32_t> wanted = destMode_;
    if (!wanted && sourceKnown && source.IsRegular()) wanted = source.Mode & 0777;
    if (wanted) *wanted |= 0600;
    // A copy that is replaced keeps who may read and write it, as its owner
    // may have narrowed that; whether it can be run follows the source.
    if (wanted && exists && st.IsRegular()) *wanted &= (st.Mode & 0777) | 0711;
    for (int attempt = 0; attempt < 100 && destTemp_.isEmpty(); ++attempt) {
        const QString temp = TempNameBeside(DestNameXL);
        try {
            OwnDest(std::make_unique<TWriteFileStream>(temp, false, FWriteMode, 0, wanted.value_or(0666)));
            destTemp_ = temp;
            destTempClaim_ = PosixClaimFile(temp);
            // Between its making and the claim, a run sweeping the folder
            // may have claimed the unclaimed temporary to remove it: a copy
            // written on would be lost at the rename. Then another one.
            if (!TempStillClaimed(temp)) {
                DiscardDest();
                continue;
            }
        } catch (const EWriteFileStreamError& e) {
            if (e.ErrorCode() == ERROR_FILE_EXISTS) continue;  // name taken: another one
            SetExceptionMessage(e);
            return EngineCode(errError, errCreate);
        } catch (const std::exception& e) {
            SetExceptionMessage(e);
            return EngineCode(errError, errCreate);
        }
    }
    if (destTemp_.isEmpty()) {
        FSysErrMsg = FormatSysError(ERROR_FILE_EXISTS);
        return EngineCode(errError, errCreate);
    }
    // The umask narrowed the bits of the new file; the copy keeps them all.
    if (wanted) {
        auto* out = dynamic_cast<TExtFileStream*>(sDest);
        if ((out && PosixChmodFd(out->Handle(), *wanted) == ERROR_SUCCESS) ||
            PosixChmod(destTemp_, *wanted) == ERROR_SUCCESS)
            destModeSet_ = *wanted;
    }
    return 0;
}

bool TCopyThread::OpenDescribedSource()
{
    if (!sourceHint_) return false;
    int fd = -1;
    TPosixStat st;
    if (PosixOpenRegularFile(SourceNameXL, fd, st) != ERROR_SUCCESS) return false;
    ReadOnceAhead(fd, st.Size);
    OwnSource(std::make_unique<TExtFileStream>(SourceNameXL, TExtFileStream::TOpenHandle{fd}));
    openedSource_ = st;
    TFileData& data = SourceFileData;
    data.Reset();
    data.FileName = ExtractFileName(SourceNameXL);
    data.TimeStamps.Valid = true;
    data.TimeStamps.LastWriteTime = UnixNsToFileTime(st.WriteTimeNs);
    data.TimeStamps.LastAccessTime = UnixNsToFileTime(st.AccessTimeNs);
    data.TimeStamps.CreationTime = st.BirthTimeNs ? UnixNsToFileTime(*st.BirthTimeNs) : data.TimeStamps.LastWriteTime;
    data.FileSize = st.Size;
    // The attributes of a regular file: hidden (by its name, which is the
    // same), read-only (by its mode now) and the archive mark, which the
    // owner read (if it did) unless the file changed since.
    uint32_t attr = sourceHintAttr_ & faHidden;
    if (!(st.Mode & 0200)) attr |= faReadOnly;
    const TPosixStat& seen = *sourceHint_;
    const bool unchanged = st.SameFileAs(seen) && st.Size == seen.Size && st.WriteTimeNs == seen.WriteTimeNs;
    const bool archive = unchanged && sourceHintArchiveRead_ ? (sourceHintAttr_ & faArchive) != 0
                                                            : ArchiveBitSet(SourceNameXL, st, true);
    if (archive) attr |= faArchive;
    data.FileAttr = attr;
    return true;
}

EngineError TCopyThread::OpenStreams()
{
    if (!DestName_.isEmpty() && OpenDescribedSource()) return CreateDest();
    if (!GetFileData(SourceNameXL, SourceFileData)) return EngineCode(errError, errNotFound);
    if (DestName_.isEmpty()) return EngineCode(errError, errCreate);
    try {
        auto source = std::make_unique<TExtFileStream>(SourceNameXL, fmOpenRead | fmShareDenyNone);
        // The open already looked at what it opened.
        std::optional<TPosixStat> st = source->OpenStatus();
        if (!st) {
            TPosixStat fresh;
            if (PosixStatFd(source->Handle(), fresh) == ERROR_SUCCESS) st = fresh;
        }
        OwnSource(std::move(source));
        if (st) openedSource_ = *st;
    } catch (const std::exception& e) {
        SetExceptionMessage(e);
        return EngineCode(errError, errOpen);
    }
    return CreateDest();
}

EngineError TCopyThread::CopySummary()
{
    const SysError hr = CopyFileSummary(SourceName_, WrittenDestName());
    FSysError = hr;
    return hr != 0 ? (EngineCode(errWarning, errSummary)) : 0;
}

EngineError TCopyThread::CompleteCopy(bool ACopyStorage, bool ACopyAltStreams, bool ACopyAcl)
{
    return CompleteCopy(ACopyStorage, ACopyAltStreams, ACopyAcl, SourceFileData.TimeStamps,
                        static_cast<uint16_t>(SourceFileData.FileAttr & 0xFFFF));
}

EngineError TCopyThread::CompleteCopy(bool ACopyStorage, bool ACopyAltStreams, bool ACopyAcl,
                                      const TFileTimestamps& TimeStamps, uint16_t Attr)
{
    EngineError code = 0;
    // Errors a file system reports only when the file is closed (or flushed
    // for write-through) are lost data: the copy is not complete.
    if (auto* w = dynamic_cast<TWriteFileStream*>(sDest)) {
        if (const SysError err = w->Close()) {
            SetSysError(err);
            code = EngineCode(errError, err == ERROR_DISK_FULL ? errDiskFull : errWrite);
        }
    }
    CloseStreams();
    if (code != 0) return code;

    // Every step runs, whatever an earlier one gave: a copy whose streams or
    // permissions could not be copied still gets its time stamps and
    // attributes (else every later run would take it for changed). The first
    // failure is the result.
    const QString dest = WrittenDestName();
    const auto fail = [&](SysError err, EngineError c) {
        if (code != 0) return;
        SetSysError(err);
        code = c;
    };
    if (ACopyAltStreams) {
        if (const SysError err = CopyAlternateStreams(SourceNameXL, dest)) fail(err, EngineCode(errWarning, errAltStreams));
    }
    if (ACopyStorage) {
        const SysError before = FSysError;
        const EngineError c = CopySummary();
        if (c != 0 && code == 0) code = c;
        else FSysError = before;
    }
    if (ACopyAcl) {
        if (const SysError err = CopyFilePermissions(SourceNameXL, dest)) fail(err, EngineCode(errWarning, errPermissions));
    }
    if (FCopyTimeStamp) {
        if (const SysError err = SetFileTimestamps(dest, TimeStamps, FCheckTime, FCopyCrTm, false))
            fail(err, EngineCode(errWarning, errTimestamp));
    }
    if (FCopyAttr) {
        uint32_t wanted = Attr;
        if (FResetArchive) wanted &= ~faArchive;
        // Setting changes only what differs: a look at the attributes
        // first would read the same status and mark once more.
        if (const SysError err = FileSetAttr(dest, static_cast<int>(wanted), false))
            fail(err, EngineCode(errWarning, errAttr));
    }
    return code;
}

// ---------------------------------------------------------------------------

EngineError TCopyThread::CopyFileData(int64_t ALength)
{
    auto* in = dynamic_cast<TExtFileStream*>(sSource);
    auto* out = dynamic_cast<TExtFileStream*>(sDest);
    if (FVerify || !in || !out) return CopyStream(*sSource, sDest, ALength, true);
    const auto bufSize = static_cast<int64_t>(FBufSize);
    int64_t remaining = ALength;
    EngineError code = 0;
    do {
        FEvent.WaitFor();
        const int64_t wanted = std::clamp<int64_t>(remaining, 0, bufSize);
        int64_t got = 0;
        const SysError err = PosixCopyRange(in->Handle(), out->Handle(), wanted, got);
        if (err == ERROR_NOT_SUPPORTED) return CopyStream(*sSource, sDest, remaining, true);
        if (err != ERROR_SUCCESS) {
            SetSysError(err);
            code = EngineCode(errError, err == ERROR_DISK_FULL ? errDiskFull : errWrite);
            break;
        }
        if (got < wanted) {
            SetSysError(ERROR_HANDLE_EOF);
            code = EngineCode(errError, errRead);
            break;
        }
        if (const SysError lost = out->NoteWritten(got)) {
            SetSysError(lost);
            code = EngineCode(errError, lost == ERROR_DISK_FULL ? errDiskFull : errWrite);
            break;
        }
        UTotal += got;
        DoProgress(acCopy, UTotal, true);
        remaining -= got;
        if (UserBreak()) {
            code = errUserBreak;
            break;
        }
    } while (remaining > 0);
    CTotal = UTotal;
    return code;
}

EngineError TCopyThread::PlainCopy()
{
    EngineError code = OpenStreams();
    if (code == 0) {
        int64_t size = 0;
        try {
            size = openedSource_ ? openedSource_->Size : sSource->Size();
        } catch (const std::exception& e) {
            SetExceptionMessage(e);
            code = EngineCode(errError, errRead);
        }
        if (code == 0) {
            DoProgress(acCopy, -size, false);
            code = CopyFileData(size);
        }
    }
    if (code == 0) code = CompleteCopy(FCopyStorage, FCopyAltStreams, FCopyAcl);
    else CloseStreams();
    return code;
}

EngineError TCopyThread::SystemCopy()
{
    if (!GetFileData(SourceName_, SourceFileData)) return EngineCode(errError, errNotFound);
    if (DestName_.isEmpty()) return EngineCode(errError, errCreate);
    DoProgress(acCopy, -1, false);
    if (!FOverwrite && XlFileExists(DestNameXL, false)) {
        SetSysError(ERROR_FILE_EXISTS);
        return EngineCode(errError, errWrite);
    }
    // The system's whole-file copy keeps the last-write time and the
    // attributes and replaces the destination only with a complete copy.
    if (const HRESULT hr = ShellCopyFile(0, SourceName_, DestName_, true); hr != S_OK) {
        SetSysError(static_cast<SysError>(hr));
        return EngineCode(errError, errWrite);
    }
    if (FVerify) {
        // The source's checksum, for a later check of the copy.
        UTotal = 0;
        FCrc = 0;
        std::unique_ptr<TExtFileStream> source;
        EngineError code = 0;
        try {
            source = std::make_unique<TExtFileStream>(SourceNameXL, fmOpenRead | fmShareDenyNone);
            DoProgress(acVerify, -source->Size(), false);
        } catch (const std::exception& e) {
            SetExceptionMessage(e);
            return EngineCode(errError, errVerify);
        }
        const TBlockPass pass{.Source = source.get(),
                              .Buffer = FBuffer.data(),
                              .Block = static_cast<int64_t>(FBufSize),
                              .Action = acVerify,
                              .Count = &UTotal,
                              .SpeedLimit = true,
                              .Crc = &FCrc,
                              .ReadFailure = EngineCode(errError, errVerify)};
        code = PassBlocks(pass, nullptr);
        if (code != 0) return code;
    }
    if (FCopyTimeStamp && FCopyCrTm) {
        if (const SysError err = SetFileTimestamps(DestNameXL, SourceFileData.TimeStamps, FCheckTime, true, false)) {
            SetSysError(err);
            return EngineCode(errWarning, errTimestamp);
        }
    }
    return 0;
}

void TCopyThread::Execute()
{
    Finish((FShellCopy & scmCopy) != 0 ? SystemCopy() : PlainCopy());
}

}  // namespace corvasta
