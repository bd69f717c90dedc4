#pragma once
// Deflate and inflate as one-way streams over another stream. The copy
// workers compress gzip copies and single-file zips through them and read,
// compare and verify compressed data with them, including one member of an
// archive read in place (the length limit of the decompression stream).
// The callers pass window bits -15: raw deflate data, as gzip and zip store it.
#include "engine/unset_bytes.h"
#include "foundation/exceptions.h"
#include "foundation/stream.h"

#include <zlib.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace corvasta {

class EZLibError : public Exception {
public:
    using Exception::Exception;
};
class EZCompressionError : public EZLibError {
public:
    using EZLibError::EZLibError;
};
class EZDecompressionError : public EZLibError {
public:
    using EZLibError::EZLibError;
};

enum class TZCompressionLevel { zcNone, zcFastest, zcDefault, zcMax };

// zlib's level for a compression level: 0, 1, zlib's default (-1) and 9.
int ZLevel(TZCompressionLevel level);

class TCustomZStream;
struct TDeflateChunk;
class TDeflatePool;
using TZProgressEvent = std::function<void(TCustomZStream& Sender)>;

class TCustomZStream : public TStream {
public:
    static constexpr int BufferSize = 0x10000;

    ~TCustomZStream() override = default;
    TCustomZStream(const TCustomZStream&) = delete;
    TCustomZStream& operator=(const TCustomZStream&) = delete;

    // Fires once per working buffer that leaves for or arrives from the
    // underlying stream, on the thread that reads or writes.
    TZProgressEvent OnProgress;

    // The size of a one-way stream is unknown; asking raises.
    int64_t Size() override;

protected:
    explicit TCustomZStream(TStream& stream);

    // Puts the underlying stream back where this object left it, in case
    // someone else moved it in between.
    void RestoreStreamPosition();
    void DoProgress();

    TStream& FStream;
    int64_t FStreamStartPos;
    int64_t FStreamPos;
    z_stream FZStream{};
    // Always filled before it is read: a stream per small entry must not
    // pay for clearing it.
    TUnsetBytes FBuffer;
};

// Everything written is compressed into dest. Finish() completes the
// compressed data and raises when that fails (a full disk on the last block
// must not pass as a complete copy); the destructor only releases zlib's
// state, so a stream destroyed without Finish() leaves unfinished data.
//
// Raw deflate data (window bits -15) of a large input is compressed on
// several cores: the first ChunkSize bytes go through deflate on the calling
// thread as any small input does; once more follows, the input is cut into
// chunks that the engine's deflate workers compress, each with the 32 KiB
// before it as the dictionary, and their outputs are written to dest in
// order on the calling thread, as one valid raw deflate stream (other bytes
// than one stream would give, and a little larger). At most about two
// chunks per core are under way; Write() waits when that many are. Errors of
// a chunk and of dest surface from the next Write() or from Finish(), the
// destination's with its own exception and code as on one thread.
// AParallel false (or one core, level zcNone, other window bits) keeps all
// of it on the calling thread.
class TZCompressionStream : public TCustomZStream {
public:
    static constexpr int64_t DefaultChunkSize = 256 * 1024;

    // AChunkSize 0: DefaultChunkSize; at least 32 KiB, at most 64 MiB.
    explicit TZCompressionStream(TStream& dest, TZCompressionLevel compressionLevel = TZCompressionLevel::zcDefault,
                                 int windowBits = 15, bool AParallel = true, int64_t AChunkSize = 0);
    ~TZCompressionStream() override;

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    // Only a move by 0 from the current position: the uncompressed bytes so far.
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;

    // Flushes the rest of the compressed data to dest. Raises the
    // destination's write error or EZCompressionError; later calls do nothing
    // after a success and raise again after a failure.
    void Finish();
    bool Finished() const { return finished_; }

    // (1 - compressed / uncompressed) * 100; 0 when nothing was written.
    float CompressionRate() const;

    // True once the input went to the deflate workers.
    bool Spread() const { return spread_; }

private:
    void WriteOut(int64_t count);
    void SerialWrite(const Bytef* next, int64_t count);
    void SetSerialLevel(int level);
    void KeepWindow(const Bytef* data, size_t count);
    void StartSpreading();
    void Dispatch(bool last);
    void NewPending(const Bytef* dictionary, size_t size);
    void Collect(size_t keep);
    void Put(const Bytef* data, size_t count);
    void Abandon();

    int level_;
    int serialLevel_;  // the parameters of this thread's deflate state
    bool spreadable_ = false;
    bool spread_ = false;
    int64_t chunkSize_;
    int64_t totalIn_ = 0;
    int64_t totalOut_ = 0;
    size_t maxInFlight_ = 0;
    TDeflatePool* pool_ = nullptr;
    // The end of the first chunk's input: the second chunk's dictionary.
    std::vector<Bytef> tail_;
    // The input's last bytes on this thread (up to two windows).
    std::vector<Bytef> window_;
    std::shared_ptr<TDeflateChunk> pending_;
    std::deque<std::shared_ptr<TDeflateChunk>> inFlight_;
    std::vector<std::shared_ptr<TDeflateChunk>> spare_;
    bool finished_ = false;
    bool broken_ = false;
};

// Delivers the decompressed contents of source on reading. With a limit
// (ALength > 0) at most that many compressed bytes are taken from source, so
// a member of an archive can be inflated in place. After the end of the
// compressed data the source stands on the first byte behind it.
// Truncated data simply ends early; sizes and CRC-32 are the callers' check.
class TZDecompressionStream : public TCustomZStream {
public:
    explicit TZDecompressionStream(TStream& source, int64_t ALength = 0, int WindowBits = 15);
    ~TZDecompressionStream() override;

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    // 0 from the beginning restarts (limit included); a forward move from the
    // current position or the beginning decompresses and discards; 0 from the
    // end discards the rest. Returns the decompressed bytes delivered so far.
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;

    // True once inflate has seen the end of the compressed data.
    bool EndOfData() const { return streamEnd_; }

private:
    void Restart();
    void Discard(int64_t count);

    int64_t SLength;
    int64_t limit_;
    int windowBits_;
    bool streamEnd_ = false;
};

}  // namespace corvasta
