// The passes of a copy worker over its streams: copying, compressing,
// inflating, comparing and verifying, all through one block loop.
#include "engine/copy_thread.h"

#include "engine/write_streams.h"
#include "foundation/ext_file_stream.h"
#include "platform/translation.h"

#include <fcntl.h>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace corvasta {

namespace {

// From this size on, a compare reads the copy on a helper thread while the
// reference is read: two files in the cache are read in about the time of one.
constexpr int64_t ReadAheadFrom = 4 << 20;

// The blocks a compare reads of each file at most. The two blocks are
// compared while the processor's caches still hold what was just read;
// blocks of the copy buffer's size (megabytes) would go through main memory
// twice and cost each thread fresh pages of its own. Each file is still read
// front to back, and the system reads ahead of it.
constexpr int64_t CompareBlockLimit = 256 << 10;

// The buffers of a thread's compares, kept for its next compare: the copy
// workers' threads compare file after file, and new buffers for each file
// would have the system map and clear fresh pages for every block read.
// Buffer which (0-4) of the calling thread, at least size bytes, contents
// undefined.
char* CompareBuffer(int which, size_t size)
{
    struct TBuffer {
        std::unique_ptr<char[]> Data;
        size_t Size = 0;
    };
    thread_local std::array<TBuffer, 5> buffers;
    TBuffer& b = buffers[static_cast<size_t>(which)];
    if (b.Size < size) {
        b.Data.reset();
        b.Data = std::make_unique_for_overwrite<char[]>(size);
        b.Size = size;
    }
    return b.Data.get();
}

// Reads Length bytes of a stream from its position, block after block, a
// few blocks ahead of the thread that takes them in order. The taker holds
// one block at a time (Next, then Release); a failed read ends the blocks
// with that failure, a stream that ends early with a short block.
class TReadAhead {
public:
    // The blocks are the buffers of the calling thread from firstBuffer on
    // (see CompareBuffer), held until this is gone.
    TReadAhead(TStream& stream, int64_t length, int64_t blockSize, int firstBuffer, int depth = 3)
        : stream_(stream), remaining_(length), blockSize_(blockSize), slots_(static_cast<size_t>(depth))
    {
        for (Slot& slot : slots_) slot.data = CompareBuffer(firstBuffer++, static_cast<size_t>(blockSize));
        thread_ = std::thread([this] { Run(); });
    }
    ~TReadAhead()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    TReadAhead(const TReadAhead&) = delete;
    TReadAhead& operator=(const TReadAhead&) = delete;

    // Waits for the next block: its length, data in data; raises what the
    // read raised.
    int64_t Next(const char*& data)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return read_ > taken_ || ended_; });
        if (read_ == taken_) return 0;  // nothing more comes
        Slot& slot = slots_[taken_ % slots_.size()];
        if (slot.error) std::rethrow_exception(slot.error);
        data = slot.data;
        return slot.length;
    }
    void Release()
    {
        {
            std::lock_guard lock(mutex_);
            ++taken_;
        }
        changed_.notify_all();
    }

private:
    struct Slot {
        char* data = nullptr;
        int64_t length = 0;
        std::exception_ptr error;
    };

    void Run()
    {
        for (;;) {
            Slot* slot = nullptr;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [this] { return stopping_ || read_ - taken_ < slots_.size(); });
                if (stopping_) break;
                slot = &slots_[read_ % slots_.size()];
            }
            const int64_t wanted = std::min(blockSize_, remaining_);
            bool last = false;
            try {
                slot->length = stream_.ReadFully(slot->data, wanted);
                remaining_ -= slot->length;
                last = slot->length < wanted || remaining_ <= 0;
            } catch (...) {
                slot->error = std::current_exception();
                last = true;
            }
            {
                std::lock_guard lock(mutex_);
                ++read_;
                ended_ = last;
            }
            changed_.notify_all();
            if (last) break;
        }
    }

    TStream& stream_;
    int64_t remaining_;
    const int64_t blockSize_;
    std::vector<Slot> slots_;
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t read_ = 0;
    size_t taken_ = 0;
    bool ended_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

uint32_t UpdateCrc(uint32_t crc, const void* data, int64_t length)
{
    return static_cast<uint32_t>(crc32_z(crc, static_cast<const Bytef*>(data), static_cast<z_size_t>(length)));
}

}  // namespace

EngineError TCopyThread::PassBlocks(const TBlockPass& pass, const TBlockSink& sink)
{
    const bool sized = pass.Length >= 0;
    int64_t remaining = pass.Length;
    for (;;) {
        FEvent.WaitFor();
        const int64_t wanted = sized ? std::min(pass.Block, remaining) : pass.Block;
        int64_t got = 0;
        try {
            got = pass.Source->ReadFully(pass.Buffer, wanted);
        } catch (const std::exception& e) {
            SetExceptionMessage(e);
            return pass.ReadFailure;
        }
        if (sized && got < wanted) {
            // The stream ended before its length: it shrank while read.
            SetSysError(ERROR_HANDLE_EOF);
            return pass.ReadFailure;
        }
        if (pass.Crc) *pass.Crc = UpdateCrc(*pass.Crc, pass.Buffer, got);
        *pass.Count += got;
        DoProgress(pass.Action, *pass.Count, pass.SpeedLimit);
        if (sink) {
            if (const EngineError code = sink(pass.Buffer, got)) return code;
        }
        if (UserBreak()) return errUserBreak;
        if (sized ? (remaining -= got) <= 0 : got < pass.Block) return 0;
    }
}

EngineError TCopyThread::WriteBlock(TStream& ADest, const char* data, int64_t length, int64_t* written)
{
    try {
        const int64_t done = ADest.Write(data, length);
        if (written) *written += std::max<int64_t>(done, 0);
        if (done < length) {
            SetSysError(ERROR_DISK_FULL);
            return EngineCode(errError, errDiskFull);
        }
    } catch (const std::exception& e) {
        return errError | WriteFailure(e);
    }
    return 0;
}

EngineError TCopyThread::CopyStream(TStream& ASource, TStream* ADest, int64_t ALength, bool ASpeedLimit)
{
    const TBlockPass pass{.Source = &ASource,
                          .Buffer = FBuffer.data(),
                          .Block = static_cast<int64_t>(FBufSize),
                          .Length = std::max<int64_t>(ALength, 0),
                          .Action = ADest ? acCopy : acPrepare,
                          .Count = &UTotal,
                          .SpeedLimit = ASpeedLimit,
                          .Crc = &FCrc,
                          .ReadFailure = EngineCode(errError, errRead)};
    TBlockSink write;
    if (ADest) write = [&](const char* data, int64_t length) { return WriteBlock(*ADest, data, length, nullptr); };
    const EngineError code = PassBlocks(pass, write);
    CTotal = UTotal;
    return code;
}

EngineError TCopyThread::CompareStreams(TStream& ASource, TStream& ACopy, bool ASpeedLimit)
{
    int64_t size = 0;
    try {
        size = ASource.Size();
    } catch (const std::exception& e) {
        SetExceptionMessage(e);
        return EngineCode(errError, errRead);
    }
    return CompareStreams(ASource, ACopy, size, true, true, ASpeedLimit);
}

EngineError TCopyThread::CompareStreams(TStream& ref, TStream& copy, int64_t size, bool ARewindRef, bool ARewindCopy,
                                        bool ASpeedLimit, int64_t copySize)
{
    try {
        if ((copySize >= 0 ? copySize : copy.Size()) != size) return EngineCode(errError, errSize);
        if (ARewindCopy) copy.SetPosition(0);
    } catch (const std::exception& e) {
        SetExceptionMessage(e);
        return EngineCode(errSecondFile, errRead);
    }
    if (ARewindRef) {
        try {
            ref.SetPosition(0);
        } catch (const std::exception& e) {
            SetExceptionMessage(e);
            return EngineCode(errError, errRead);
        }
    }
    DoProgress(acVerify, -size, false);
    if (size == 0) return 0;
    // Buffers no larger than the file and never cleared: a verify of many
    // small files would otherwise spend its time filling memory with zeros.
    const int64_t block = std::min<int64_t>({FBufSize, CompareBlockLimit, size});
    char* const first = CompareBuffer(0, static_cast<size_t>(block));
    char* second = nullptr;
    std::unique_ptr<TReadAhead> ahead;
    if (size >= ReadAheadFrom && size > 2 * block) {
        try {
            ahead = std::make_unique<TReadAhead>(copy, size, block, 2);
        } catch (const std::exception&) {
            // No thread to spare: both files are read here.
        }
    }
    if (!ahead) second = CompareBuffer(1, static_cast<size_t>(block));
    int64_t count = 0;
    const TBlockPass pass{.Source = &ref,
                          .Buffer = first,
                          .Block = block,
                          .Length = size,
                          .Action = acVerify,
                          .Count = &count,
                          .SpeedLimit = ASpeedLimit,
                          .ReadFailure = EngineCode(errError, errRead)};
    return PassBlocks(pass, [&](const char* data, int64_t length) -> EngineError {
        const char* other = second;
        int64_t got = 0;
        try {
            if (ahead) got = ahead->Next(other);
            else got = copy.ReadFully(second, length);
        } catch (const std::exception& e) {
            SetExceptionMessage(e);
            return EngineCode(errSecondFile, errRead);
        }
        if (got < length) {
            SetSysError(ERROR_HANDLE_EOF);
            return EngineCode(errSecondFile, errRead);
        }
        if (std::memcmp(data, other, static_cast<size_t>(length)) != 0) return EngineCode(errError, errContent);
        if (ahead) ahead->Release();
        return 0;
    });
}

EngineError TCopyThread::CompressStream(TStream& ASource, TStream& ADest, bool ASpeedLimit)
{
    int64_t start = 0;
    std::unique_ptr<TZCompressionStream> zip;
    try {
        start = ADest.Position();
        zip = std::make_unique<TZCompressionStream>(ADest, FCompLevel, -15);
    } catch (const std::exception& e) {
        return errError | WriteFailure(e);
    }
    const int64_t before = UTotal;
    const TBlockPass pass{.Source = &ASource,
                          .Buffer = FBuffer.data(),
                          .Block = static_cast<int64_t>(FBufSize),
                          .Action = acCompress,
                          .Count = &UTotal,
                          .SpeedLimit = ASpeedLimit,
                          .Crc = &FCrc,
                          .ReadFailure = EngineCode(errError, errRead)};
    EngineError code = PassBlocks(pass, [&](const char* data, int64_t length) -> EngineError {
        try {
            zip->Write(data, length);
        } catch (const std::exception& e) {
            return errError | WriteFailure(e);
        }
        return 0;
    });
    const int64_t read = UTotal - before;
    if (code == 0) {
        try {
            zip->Finish();
            if (read > 0 && ADest.Position() <= start) {
                SetSysError(ERROR_DISK_FULL);
                code = EngineCode(errError, errDiskFull);
            }
        } catch (const std::exception& e) {
            code = errError | WriteFailure(e);
        }
    }
    return code;
}

EngineError TCopyThread::DecompressStream(TStream& ASource, TStream* ADest, int64_t ALength, bool ASpeedLimit,
                                          int64_t AMaxSize)
{
    if (ALength <= 0) return 0;  // nothing stored, nothing to inflate
    std::unique_ptr<TZDecompressionStream> unzip;
    try {
        unzip = std::make_unique<TZDecompressionStream>(ASource, ALength, -15);
    } catch (const std::exception& e) {
        SetExceptionMessage(e);
        return EngineCode(errError, errRead);
    }
    int64_t inflated = 0;
    const TBlockPass pass{.Source = unzip.get(),
                          .Buffer = FBuffer.data(),
                          .Block = static_cast<int64_t>(FBufSize),
                          .Action = acUnCompress,
                          .Count = &inflated,
                          .SpeedLimit = ASpeedLimit,
                          .Crc = &FCrc,
                          .ReadFailure = EngineCode(errError, errRead)};
    EngineError code = PassBlocks(pass, [&](const char* data, int64_t length) -> EngineError {
        // More data than the header stated is a forged or damaged copy: it
        // must not fill the volume before its checksum could tell.
        if (AMaxSize >= 0 && inflated > AMaxSize) {
            FSysErrMsg = Tr("The entry holds more data than its size");
            return EngineCode(errError, errCorrupt);
        }
        if (!ADest) {
            UTotal += length;
            return 0;
        }
        return WriteBlock(*ADest, data, length, &UTotal);
    });
    // Deflate data that stops before its final block is damaged, even when
    // what came out of it happens to match a checksum.
    if (code == 0 && !unzip->EndOfData()) {
        SetSysError(ERROR_HANDLE_EOF);
        code = EngineCode(errError, errRead);
    }
    return code;
}

EngineError TCopyThread::GUnzipStream(TStream& ASource, TStream* ADest, bool ASpeedLimit, int64_t AMaxSize)
{
    int64_t length = 0;
    try {
        length = ASource.Size() - ASource.Position() - 8;
    } catch (const std::exception& e) {
        SetExceptionMessage(e);
        return EngineCode(errError, errRead);
    }
    if (length <= 0) {
        // Not even room for deflate data before the trailer.
        SetSysError(ERROR_HANDLE_EOF);
        return EngineCode(errError, errRead);
    }
    return DecompressStream(ASource, ADest, length, ASpeedLimit, AMaxSize);
}

// ---------------------------------------------------------------------------

EngineError TCopyThread::OpenForVerify(const QString& AFileName)
{
    const uint32_t pause = FMaxWait * 1000 / 25;
    QString lastMessage;
    for (int attempt = 0; attempt < 26; ++attempt) {
        try {
            auto stream = std::make_unique<TExtFileStream>(AFileName, fmOpenRead | fmShareDenyNone);
            // A copy written through to the medium is read back from the
            // medium, not from the cache its writing left behind.
            if (FWriteMode & wfWriteThrough) posix_fadvise(stream->Handle(), 0, 0, POSIX_FADV_DONTNEED);
            OwnDest(std::move(stream));
            return 0;
        } catch (const std::exception& e) {
            SetExceptionMessage(e);
            lastMessage = FSysErrMsg;
        }
        // The wait ends early on a cancel (an owner freeing the worker too).
        for (uint32_t slept = 0; slept < pause && !UserBreak(); slept += 20)
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min<uint32_t>(20, pause - slept)));
        if (UserBreak()) return errUserBreak;
    }
    FSysErrMsg = lastMessage + QStringLiteral(" (") + QString::number(25 * pause) + QStringLiteral("ms)");
    return EngineCode(errError, errVerifyOpen);
}

EngineError TCopyThread::VerifyCopy()
{
    EngineError code = OpenForVerify(WrittenDestName());
    if (code != 0) return code;
    DoProgress(acVerify, -UTotal, false);
    uint32_t crc = 0;
    int64_t total = 0;
    const TBlockPass pass{.Source = sDest,
                          .Buffer = FBuffer.data(),
                          .Block = static_cast<int64_t>(FBufSize),
                          .Action = acVerify,
                          .Count = &total,
                          .SpeedLimit = true,
                          .Crc = &crc,
                          .ReadFailure = EngineCode(errError, errVerify)};
    code = PassBlocks(pass, nullptr);
    if (code == 0 && (crc != FCrc || total != UTotal)) code = EngineCode(errError, errVerify);
    ReleaseDest();
    return code;
}

}  // namespace corvasta
