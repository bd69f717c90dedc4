#pragma once
// The copy thread: one worker per file (or archive entry) that copies,
// compresses, encrypts, decrypts, unpacks or compares its data on a thread
// of its own while the thread that created it (its owner) stays responsive.
// The threads are kept for the next worker (a backup of many small files
// would otherwise spend more time starting threads than copying): a worker
// runs on an idle thread of the same priority, or on a new one. A thread
// whose worker was abandoned is never used again.
//
// Protocol between owner and worker:
//   1. create (never running yet), set the properties and OnProgress;
//   2. Start();
//   3. WaitUntilDone(): runs the worker's progress reports on the owner's
//      thread while it waits (see below), asks the owner's give-up test and
//      idle routine between checks; Paused and CancelThread may be used
//      from any thread meanwhile (a cancel resumes a paused worker first,
//      see Cancel);
//   4. when Done: ErrorCode (0 = success, else the engine code with the
//      worker's action), SysErrorMsg, Ratio;
//   5. destroy it. A worker still running is cancelled and waited for; it
//      never blocks on its owner while that happens.
//   6. An owner that gives up on a stalled worker (its own time-out) hands
//      it to Abandon instead of destroying it: the worker is cut off from the
//      owner (no more progress calls), cancelled, and frees itself once it
//      returns; nothing is killed. The owner reports 0x111 itself.
//
// Progress: with SynchronizedProgress (the default) a report is handed to
// the owner's thread and the worker waits until the owner has run it, so
// the handler may touch owner-side objects; an owner that waits without
// servicing (WaitUntilDone or ProcessSynchronized) stalls its worker. With
// SynchronizedProgress false the handler runs on the worker's own thread.
//
// The worker ends through Finish exactly once with one engine code; no
// exception ever leaves it.
//
// Destinations are written under a temporary name beside the destination
// and put in place only when the work succeeded (Finish): a failed or
// cancelled copy never leaves a truncated file under the real name, and an
// existing destination stays as it was until the complete copy replaces it.
#include "engine/aes_stream.h"
#include "engine/compression_streams.h"
#include "engine/copy_formats.h"
#include "engine/engine_codes.h"
#include "engine/event.h"
#include "foundation/file_times.h"
#include "foundation/stream.h"
#include "platform/posix_file.h"
#include "platform/sys_errors.h"
#include "platform/thread_priority.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace corvasta {

// A stream handed in by the caller with a file's data; the engine never
// fills it.
struct TFileStreamData {
    std::shared_ptr<TStream> FileStream;
    uint32_t BufferSize = 0;
    void Reset();
};

// A worker's block buffer, zero-filled when first used: a copy made inside
// the system never needs one.
class TWorkBuffer {
public:
    void resize(size_t size)
    {
        size_ = size;
        data_.reset();
    }
    size_t size() const { return size_; }
    char* data()
    {
        // Always written before it is read: not cleared first.
        if (!data_) data_ = std::make_unique_for_overwrite<char[]>(size_);
        return data_.get();
    }

private:
    size_t size_ = 0;
    std::unique_ptr<char[]> data_;
};

// What a worker knows about its source file.
struct TFileData {
    QString FileName;             // name without folder
    QString FullPath;             // left empty by GetFileData
    TFileStreamData StreamData;
    int64_t FileSize = 0;
    uint32_t FileAttr = 0x20;     // attribute word (archive by default)
    TFileTimestamps TimeStamps;   // UTC file times
    void Reset();
};

// The entry of Path (a link is followed to the file it names, whose data
// the copy reads); false, with the reset values, when there is none.
bool GetFileData(const QString& Path, TFileData& Data);

// An engine code from its severity and number (the two come from separate
// enumerations).
constexpr EngineError EngineCode(int32_t severity, int32_t number)
{
    return severity | number;
}

// Copy through the system's whole-file copy (bit 0), without its progress
// display (bit 1).
enum TShellCopyMode : uint32_t { scmCopy = 0x01, scmQuiet = 0x02 };
using TShellCopyModes = uint32_t;

// Memory thresholds for staging data before it is encrypted, decrypted or
// compared; larger data goes to a staging file in the worker's temporary
// folder.
inline constexpr int64_t StageInMemoryLimit = 0x3200000;    // 50 MiB
inline constexpr int64_t DecryptInMemoryLimit = 0x100000;   // 1 MiB

class TCopyThread {
public:
    // ABufSize is the block size (a non-positive value gives 64 KiB).
    TCopyThread(const QString& ASourceName, const QString& ADestName, int ABufSize,
                TThreadPriority APriority = tpNormal);
    virtual ~TCopyThread();
    TCopyThread(const TCopyThread&) = delete;
    TCopyThread& operator=(const TCopyThread&) = delete;

    // ---- owner side -------------------------------------------------------
    void Start();

    // True once the worker has delivered its result; the result fields are
    // complete when this reads true.
    bool Done() const { return done_.load(std::memory_order_acquire); }
    EngineError ErrorCode() const { return FError; }
    int32_t ErrorType() const { return FErrFlag; }
    QString SysErrorMsg() const { return FSysErrMsg; }
    int32_t Ratio() const { return FRatio; }

    // Pausing holds the worker before its next block and before it delivers
    // its result. Ignored once Done or when the value is unchanged. Any
    // thread may call it.
    bool Paused() const { return FPaused.load(); }
    void SetPaused(bool value);
    // Asks the worker to stop: it ends after its current block with 128. A
    // paused worker stops only once resumed.
    virtual void CancelThread();
    // What an owner's cancel request does: resume, then CancelThread.
    void Cancel();

    // Waits until Done, running the worker's synchronised progress reports
    // on this thread, and between checks calling idle (when given) and
    // asking giveUp (when given). Returns true when Done, false when giveUp
    // answered true (the owner then hands the worker to Abandon).
    bool WaitUntilDone(const TTimeOutEvent& giveUp = {}, int sleepMs = 10, const std::function<void()>& idle = {});
    // Runs a progress report the worker is waiting on, if there is one.
    void ProcessSynchronized();

    // Lets a stalled worker go (see the protocol above); returns the code
    // the owner reports, 0x111.
    static EngineError Abandon(std::unique_ptr<TCopyThread> worker);
    // Workers abandoned and not yet returned.
    static int AbandonedCount();
    // Counts other work given up on the same way (a stream copy left to
    // end on a thread of its own) until it has returned.
    static void AbandonedWorkBegins();
    static void AbandonedWorkEnds();

    // Closes source and destination (exceptions swallowed). Does nothing
    // while the worker runs; a worker closes its own streams when it ends.
    void ReleaseStreams();

    // ---- properties (set before Start) --------------------------------------
    bool CheckTime() const { return FCheckTime; }
    void SetCheckTime(bool v) { FCheckTime = v; }
    bool CopyAttr() const { return FCopyAttr; }
    void SetCopyAttr(bool v) { FCopyAttr = v; }
    bool CopyCreationTime() const { return FCopyCrTm; }
    void SetCopyCreationTime(bool v) { FCopyCrTm = v; }
    bool CopyPermissions() const { return FCopyAcl; }
    void SetCopyPermissions(bool v) { FCopyAcl = v; }
    bool CopyStorage() const { return FCopyStorage; }
    void SetCopyStorage(bool v) { FCopyStorage = v; }
    bool CopyAltStreams() const { return FCopyAltStreams; }
    void SetCopyAltStreams(bool v) { FCopyAltStreams = v; }
    bool CopyTimeStamp() const { return FCopyTimeStamp; }
    void SetCopyTimeStamp(bool v) { FCopyTimeStamp = v; }
    uint32_t VerifyDelay() const { return FMaxWait; }
    void SetVerifyDelay(uint32_t seconds) { FMaxWait = seconds; }
    TShellCopyModes ShellCopy() const { return FShellCopy; }
    void SetShellCopy(TShellCopyModes v) { FShellCopy = v; }
    bool Overwrite() const { return FOverwrite; }
    void SetOverwrite(bool v) { FOverwrite = v; }
    bool ResetArchiveBit() const { return FResetArchive; }
    void SetResetArchiveBit(bool v) { FResetArchive = v; }
    // A folder that exists is kept (with a trailing "/"); anything else
    // gives the program's private temporary folder. Looked at only when the
    // folder is needed: most copies never stage anything.
    const QString& TempDir() const;
    void SetTempDir(const QString& dir);
    void SetNoWriteCache(bool v);
    // For a run that flushes its destination at the end: large copies are
    // flushed as they are written, so that the end waits on the tail only.
    void SetFlushInSteps(bool v);
    const TFileProgressEvent& OnProgress() const { return FOnProgress; }
    void SetOnProgress(TFileProgressEvent handler) { FOnProgress = std::move(handler); }
    bool SynchronizedProgress() const { return synchronized_; }
    void SetSynchronizedProgress(bool v) { synchronized_ = v; }

    // What the owner has just read of the source, a regular file, and its
    // attribute word: the worker opens the source without looking at its
    // name first and takes the archive mark from attr while the file it
    // opened is still the one st describes. Size, times and mode always come
    // from the file opened. Without archiveRead the owner did not read the
    // mark: the worker reads it of the file it opened.
    void SetSourceStatus(const TPosixStat& st, uint32_t attr, bool archiveRead = true);
    // The owner has just seen DestName free: it is not looked at again
    // before the copy is written. A copy still never replaces a file that
    // took the name meanwhile (the same error as the look would have given).
    void SetDestNameFree(bool v) { destFree_ = v; }
    // The permission bits the copy gets where no source file tells them
    // (an entry of an archive that kept its mode).
    void SetDestMode(uint32_t mode) { destMode_ = mode & 0777; }
    // Another name whose file a complete copy replaces in one step (the
    // owner's old copy); where that fails, or the worker was asked to stop,
    // the copy goes to DestName as without it. Replaced tells which
    // happened.
    void SetReplaceName(const QString& name);
    bool Replaced() const { return replaced_; }
    // The permission bits the copy was given once it was created, where
    // they could be set: the owner then knows them without looking.
    std::optional<uint32_t> DestModeSet() const { return destModeSet_; }

    const QString& SourceName() const { return SourceName_; }
    const QString& DestName() const { return DestName_; }
    uint32_t Crc() const { return FCrc; }
    int64_t UncompressedTotal() const { return UTotal; }
    int64_t CompressedTotal() const { return CTotal; }

protected:
    // Runs the work and ends with Finish. The base's own: a plain copy, or
    // the system copy with scmCopy.
    virtual void Execute();
    // Delivers the result and ends the worker; see the .cpp for the steps.
    virtual void Finish(EngineError AError);
    // Hands a progress report to the handler (synchronised or direct).
    virtual void DoProgress(TFileAction AAction, int64_t ACount, bool ASpeedLimit);

    // Derived classes that add members call this first in their destructor,
    // so the thread is gone before any part of the object is.
    void StopWorker();

    // Stores Code as the system error of the failure (a plain code in the
    // Windows facility, an HRESULT or an own-range code as it is); false for 0.
    bool SetSysError(SysError Code);
    // Records the message of an exception behind a failure.
    void SetExceptionMessage(const std::exception& e);
    // Engine number for a write failure: disk full (7) when the exception
    // carries system error 112, else 5; records its message.
    int WriteFailure(const std::exception& e);

    bool UserBreak() const { return FUserBreak.load(std::memory_order_relaxed); }
    TStatusEvent CancelQuery() { return [this] { return UserBreak(); }; }

    // Building blocks; results are engine codes without action, 0 = done.
    EngineError OpenStreams();
    // Opens the source (read-only) into sSource: 0x10E when missing, 0x102
    // when it cannot be opened. Fills SourceFileData.
    EngineError OpenSource();
    // Creates the destination under a temporary name beside DestName into
    // sDest: 0x101 when the name is empty, exists without Overwrite, or
    // cannot be created.
    EngineError CreateDest();
    EngineError CompleteCopy(bool ACopyStorage, bool ACopyAltStreams, bool ACopyAcl);
    EngineError CompleteCopy(bool ACopyStorage, bool ACopyAltStreams, bool ACopyAcl, const TFileTimestamps& TimeStamps,
                             uint16_t Attr);
    virtual EngineError CopySummary();

    // One pass over a stream, block after block: wait while paused, read a
    // block, add it to the CRC, report progress, hand it to the sink, stop
    // at a cancel. Copying, compressing, inflating, comparing and verifying
    // all go through it, so pause, cancel and progress act alike in each.
    struct TBlockPass {
        TStream* Source = nullptr;
        char* Buffer = nullptr;
        int64_t Block = 0;
        int64_t Length = -1;          // bytes to read; -1 reads until the stream ends
        TFileAction Action = acCopy;
        int64_t* Count = nullptr;     // the progress count, advanced by each block read
        bool SpeedLimit = false;
        uint32_t* Crc = nullptr;      // the CRC-32 of what was read, where one is kept
        EngineError ReadFailure = 0;  // a failed read, or a short one where Length is set
    };
    // The sink gets each block read and answers 0 or the pass's error.
    using TBlockSink = std::function<EngineError(const char* data, int64_t length)>;
    EngineError PassBlocks(const TBlockPass& pass, const TBlockSink& sink);
    // Writes a block whole, adding what was written to *written when given:
    // a short write is a full volume.
    EngineError WriteBlock(TStream& ADest, const char* data, int64_t length, int64_t* written);

    EngineError CopyStream(TStream& ASource, TStream* ADest, int64_t ALength, bool ASpeedLimit);
    EngineError CompareStreams(TStream& ASource, TStream& ACopy, bool ASpeedLimit);
    // The data of ref (size bytes) against the copy's, each from its
    // position or, rewound, its start: 0x115 for another size, 0x11E for
    // other bytes. A large copy is read on a helper thread while ref is
    // read here. copySize: the copy's size where its open has just seen it
    // (-1: the stream is asked).
    EngineError CompareStreams(TStream& ref, TStream& copy, int64_t size, bool ARewindRef, bool ARewindCopy,
                               bool ASpeedLimit, int64_t copySize = -1);
    EngineError CompressStream(TStream& ASource, TStream& ADest, bool ASpeedLimit);
    // AMaxSize >= 0: the size the copy's header states; inflating more is
    // damage or forgery, and ends the copy before it can fill a disk.
    EngineError DecompressStream(TStream& ASource, TStream* ADest, int64_t ALength, bool ASpeedLimit,
                                 int64_t AMaxSize = -1);
    EngineError GUnzipStream(TStream& ASource, TStream* ADest, bool ASpeedLimit, int64_t AMaxSize = -1);
    EngineError OpenForVerify(const QString& AFileName);
    // Reads the written copy back and compares its CRC-32 with FCrc.
    EngineError VerifyCopy();
    // Without FVerify the data is copied inside the system and no checksum
    // is computed (FCrc stays as it was): set FVerify before a PlainCopy
    // that VerifyCopy is to check.
    EngineError PlainCopy();
    EngineError SystemCopy();

    // Encrypted single files (".enc"): write, read back, restore; defined
    // with the workers that use them, available to every descendant.
    EngineError EncryptFile();
    EngineError VerifyEncrypted();
    // Reads an ".enc" header from AStream and gives its key mode (when not
    // 0) to FCrypting: 0, or 4 when the header cannot be read.
    EngineError ReadEncHeaderEx(TStream& AStream, TEncFileHeader& Header);
    EngineError ReadEncHeader(TStream& AStream);
    EngineError DecryptFile();
    // Extracts the zip entry whose local header starts at AStream's
    // position into ADest (none: check only); UnixTime gets the entry's time.
    EngineError UnzipStreamEx(TStream& AStream, TStream* ADest, uint32_t& UnixTime);
    EngineError UnzipStream(TStream& AStream, TStream* ADest);

    // The code for a failed whole-stream AES operation: 128 for a cancel,
    // disk full when a write found the medium full, else errError | number;
    // the operation's message is recorded.
    EngineError CryptoFailure(TOpResult result, int number);

    // The file the destination's data went to: the temporary name until the
    // copy is put in place, DestName after.
    QString WrittenDestName() const;
    // Puts the temporary file in place (replacing an existing destination
    // only with Overwrite): 0, or 0x101 when the destination appeared
    // meanwhile, 0x123 when the rename failed.
    EngineError CommitDest();
    // Removes the temporary file of an unfinished copy.
    void DiscardDest();

    // A stream for staging data: in memory when expectedSize is at most
    // memoryLimit, else a file with a unique name in the temporary folder
    // that is gone once the stream is freed (it has no name from the start).
    // Writes beyond sizeLimit (when >= 0) fail, so damaged or forged input
    // cannot fill memory or the disk; StagingOverflow tells. Null with the
    // message recorded and code 0x101 when the file cannot be made.
    std::unique_ptr<TStream> CreateStaging(int64_t expectedSize, int64_t memoryLimit, const QString& baseName,
                                           EngineError& code, int64_t sizeLimit = -1);
    static bool StagingOverflow(const TStream* staging);

    // Stream ownership: Own* takes a stream the worker closes; Use* points
    // at one that stays with someone else.
    void OwnSource(std::unique_ptr<TStream> s);
    void OwnDest(std::unique_ptr<TStream> s);
    void UseSource(TStream* s);
    void UseDest(TStream* s);
    void ReleaseDest();

    // ---- fields (names as the subclasses know them) -------------------------
    TFileProgressEvent FOnProgress;
    bool FCheckTime = true;
    TShellCopyModes FShellCopy = 0;
    bool FCompress = false;
    SysError FSysError = 0;
    bool FEnableSpLimit = false;
    std::atomic<bool> FPaused{false};
    TEvent FEvent{true};
    EngineError FError = 0;
    int32_t FErrFlag = errActCopy;
    QString FSysErrMsg;
    QString SourceName_, DestName_;
    QString SourceNameXL, DestNameXL;
    mutable QString fTmpDir;  // empty until TempDir resolves it
    TFileData SourceFileData;
    TWorkBuffer FBuffer;
    TStream* sSource = nullptr;
    TStream* sDest = nullptr;
    uint32_t FMaxWait = 5;
    // The copy is only written through its handle: a hint on how it will
    // be read would be a system call for nothing.
    uint32_t FWriteMode = 0;
    uint32_t FBufSize = 0;
    std::atomic<bool> FUserBreak{false};
    bool FCopyTimeStamp = true;
    bool FCopyAttr = true;
    bool FResetArchive = false;
    bool FCopyCrTm = false;
    bool FCopyStorage = false;
    bool FCopyAltStreams = false;
    bool FCopyAcl = false;
    bool FOverwrite = false;
    bool FVerify = false;
    TZCompressionLevel FCompLevel = TZCompressionLevel::zcDefault;
    uint32_t FCrc = 0;
    int64_t UTotal = 0;
    int64_t CTotal = 0;
    int32_t FRatio = -1;
    // The password object: shared with its creator, so that a worker that
    // was abandoned can still finish with it. One worker uses it at a time.
    std::shared_ptr<TEncryption> FCrypting;
    TFileAction FAction = acNone;
    int64_t FCount = 0;

private:
    struct TWorkerSlot;
    // Runs the worker on its thread; false when the worker was abandoned
    // (it has freed itself, and its thread must not run another one).
    bool ThreadMain();
    // The data of a plain copy: in the system when nobody needs its
    // checksum (no verification follows), else through CopyStream.
    EngineError CopyFileData(int64_t ALength);
    // Opens the source SetSourceStatus described: one open and one status
    // query of the file opened. False, with nothing open, where that fails;
    // the caller then takes the way that tells what is wrong.
    bool OpenDescribedSource();
    void Detach();
    void HookEncryption(bool on);
    void CloseStreams();

    TThreadPriority priority_;
    bool synchronized_ = true;
    std::unique_ptr<TStream> ownSource_, ownDest_;
    QString destTemp_;  // temporary name of the destination being written
    // Held on destTemp_ until it is renamed or removed: another run that
    // finds the temporary in its folder knows it is no killed copy's
    // leftover.
    int destTempClaim_ = -1;
    void ReleaseTempClaim();
    // Whether the claim holds the file still named temp.
    bool TempStillClaimed(const QString& temp) const;
    // The status of the source OpenStreams opened, while it is open.
    std::optional<TPosixStat> openedSource_;
    std::optional<TPosixStat> sourceHint_;  // SetSourceStatus
    uint32_t sourceHintAttr_ = 0;
    bool sourceHintArchiveRead_ = true;
    bool destFree_ = false;
    std::optional<uint32_t> destMode_;  // SetDestMode
    std::optional<uint32_t> destModeSet_;
    QString replaceNameXL_;
    bool replaced_ = false;
    QString wantedTmpDir_;  // what SetTempDir was given
    mutable std::mutex tmpDirMutex_;

    // Pause and stop requests.
    std::mutex controlMutex_;
    bool stopping_ = false;

    // Synchronised calls and the end signal.
    std::mutex syncMutex_;
    std::condition_variable syncChanged_;
    const std::function<void()>* syncCall_ = nullptr;
    bool syncRunning_ = false;
    std::atomic<bool> detached_{false};
    std::atomic<bool> done_{false};
    bool finished_ = false;

    // Life of the thread.
    std::mutex lifeMutex_;
    std::shared_ptr<TWorkerSlot> slot_;  // the thread running this worker
    uint64_t jobNumber_ = 0;             // this worker's turn on that thread
    std::atomic<std::thread::id> workerId_{};
    bool started_ = false;
    bool running_ = false;
    bool abandoned_ = false;
};

}  // namespace corvasta
