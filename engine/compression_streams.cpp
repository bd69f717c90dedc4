#include "engine/compression_streams.h"

#include "engine/deflate_pool.h"
#include "platform/translation.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace corvasta {

namespace {

QString InvalidOperationText()
{
    return Tr(N_("Invalid ZStream operation!"));
}

// zlib's text for a result code.
QString ZMessage(int code)
{
    return QString::fromLatin1(zError(code));
}

// zlib's byte counters in one call are 32-bit.
constexpr int64_t MaxZChunk = UINT_MAX;

}  // namespace

int ZLevel(TZCompressionLevel level)
{
    switch (level) {
    case TZCompressionLevel::zcNone: return Z_NO_COMPRESSION;
    case TZCompressionLevel::zcFastest: return Z_BEST_SPEED;
    case TZCompressionLevel::zcMax: return Z_BEST_COMPRESSION;
    case TZCompressionLevel::zcDefault: break;
    }
    return Z_DEFAULT_COMPRESSION;
}

// ---------------------------------------------------------------------------

TCustomZStream::TCustomZStream(TStream& stream)
    : FStream(stream), FStreamStartPos(stream.Position()), FStreamPos(FStreamStartPos), FBuffer(BufferSize)
{
}

int64_t TCustomZStream::Size()
{
    throw EZLibError(InvalidOperationText());
}

void TCustomZStream::RestoreStreamPosition()
{
    if (FStream.Position() != FStreamPos) FStream.SetPosition(FStreamPos);
}

void TCustomZStream::DoProgress()
{
    if (OnProgress) OnProgress(*this);
}

// ---------------------------------------------------------------------------

TZCompressionStream::TZCompressionStream(TStream& dest, TZCompressionLevel compressionLevel, int windowBits,
                                         bool AParallel, int64_t AChunkSize)
    : TCustomZStream(dest),
      level_(ZLevel(compressionLevel)),
      chunkSize_(std::clamp<int64_t>(AChunkSize > 0 ? AChunkSize : DefaultChunkSize,
                                     static_cast<int64_t>(DeflateDictionarySize), int64_t(64) << 20))
{
    const int rc = deflateInit2(&FZStream, level_, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    if (rc != Z_OK) throw EZCompressionError(ZMessage(rc));
    serialLevel_ = level_;
    FZStream.next_out = FBuffer.data();
    FZStream.avail_out = BufferSize;
    // Chunks refer back through a 32 KiB dictionary, which only raw data
    // with the full window allows; stored data gains nothing from cores.
    spreadable_ = AParallel && windowBits == -15 && compressionLevel != TZCompressionLevel::zcNone &&
                  TDeflatePool::Cores() > 1;
}

TZCompressionStream::~TZCompressionStream()
{
    Abandon();
    deflateEnd(&FZStream);
}

int64_t TZCompressionStream::Read(void*, int64_t)
{
    throw EZCompressionError(InvalidOperationText());
}

void TZCompressionStream::WriteOut(int64_t count)
{
    // The destination's own full write: the write streams raise their error
    // with the system's code (112 for a full disk), any other stream raises
    // its write error on a short count.
    FStream.WriteBuffer(FBuffer.data(), count);
    FStreamPos = FStream.Position();
    FZStream.next_out = FBuffer.data();
    FZStream.avail_out = BufferSize;
}

void TZCompressionStream::SerialWrite(const Bytef* next, int64_t count)
{
    if (spreadable_) {
        // Keep the end of the first chunk: the dictionary of the second.
        const int64_t from = chunkSize_ - static_cast<int64_t>(DeflateDictionarySize);
        const int64_t lo = std::max(totalIn_, from);
        const int64_t hi = std::min(totalIn_ + count, chunkSize_);
        if (lo < hi) {
            if (tail_.empty()) tail_.resize(DeflateDictionarySize);
            std::memcpy(tail_.data() + (lo - from), next + (lo - totalIn_), static_cast<size_t>(hi - lo));
        }
    }
    // Judged a chunk's length at a time: bytes deflate cannot shrink are
    // stored, the rest compressed at the stream's level.
    for (int64_t done = 0; done < count;) {
        const int64_t piece = level_ == Z_NO_COMPRESSION ? count - done : std::min(count - done, chunkSize_);
        if (level_ != Z_NO_COMPRESSION) {
            const size_t historySize = std::min(window_.size(), DeflateDictionarySize);
            const bool store = LooksIncompressible(next + done, static_cast<size_t>(piece),
                                                   window_.data() + window_.size() - historySize, historySize);
            SetSerialLevel(store ? Z_NO_COMPRESSION : level_);
            KeepWindow(next + done, static_cast<size_t>(piece));
        }
        FZStream.next_in = const_cast<Bytef*>(next + done);
        FZStream.avail_in = static_cast<uInt>(piece);
        while (FZStream.avail_in > 0) {
            const int rc = deflate(&FZStream, Z_NO_FLUSH);
            if (rc < 0 && rc != Z_BUF_ERROR) throw EZCompressionError(ZMessage(rc));
            if (FZStream.avail_out == 0) {
                WriteOut(BufferSize);
                DoProgress();
            }
        }
        done += piece;
    }
    totalIn_ += count;
}

void TZCompressionStream::KeepWindow(const Bytef* data, size_t count)
{
    // The last window's worth of input, for judging the next piece against
    // what it may refer back to; moved to the front when the room runs out.
    if (count >= DeflateDictionarySize) {
        window_.assign(data + count - DeflateDictionarySize, data + count);
        return;
    }
    if (window_.size() + count > 2 * DeflateDictionarySize) {
        const size_t keep = DeflateDictionarySize - count;
        window_.erase(window_.begin(), window_.end() - static_cast<std::ptrdiff_t>(keep));
    }
    window_.insert(window_.end(), data, data + count);
}

void TZCompressionStream::SetSerialLevel(int level)
{
    if (serialLevel_ == level) return;
    // What came before is compressed with the old parameters first, which
    // may need room in the working buffer more than once.
    for (;;) {
        const int rc = deflateParams(&FZStream, level, Z_DEFAULT_STRATEGY);
        if (rc == Z_OK) break;
        if (rc != Z_BUF_ERROR || FZStream.avail_out == BufferSize) throw EZCompressionError(ZMessage(rc));
        WriteOut(BufferSize - FZStream.avail_out);
        DoProgress();
    }
    serialLevel_ = level;
}

void TZCompressionStream::StartSpreading()
{
    // The first chunk stays this thread's deflate data, ended on a byte
    // boundary without the final block; the workers' chunks follow it.
    FZStream.next_in = nullptr;
    FZStream.avail_in = 0;
    for (;;) {
        const int rc = deflate(&FZStream, Z_SYNC_FLUSH);
        if (rc < 0 && rc != Z_BUF_ERROR) throw EZCompressionError(ZMessage(rc));
        if (FZStream.avail_out > 0) break;
        WriteOut(BufferSize);
        DoProgress();
    }
    totalOut_ = static_cast<int64_t>(FZStream.total_out);
    // Only the output buffer's pointers are used from here on.
    deflateEnd(&FZStream);
    spread_ = true;
    pool_ = &TDeflatePool::Instance();
    maxInFlight_ = 2 * static_cast<size_t>(pool_->Threads());
    NewPending(tail_.data(), tail_.size());
    tail_ = std::vector<Bytef>();
}

void TZCompressionStream::NewPending(const Bytef* dictionary, size_t size)
{
    std::shared_ptr<TDeflateChunk> chunk;
    if (!spare_.empty()) {
        chunk = std::move(spare_.back());
        spare_.pop_back();
    } else {
        chunk = std::make_shared<TDeflateChunk>();
    }
    chunk->Reset();
    chunk->Level = level_;
    const size_t need = DeflateDictionarySize + static_cast<size_t>(chunkSize_);
    if (chunk->Input.size() < need) chunk->Input.resize(need);
    std::memcpy(chunk->Input.data(), dictionary, size);
    chunk->DictSize = chunk->InputSize = size;
    pending_ = std::move(chunk);
}

void TZCompressionStream::Dispatch(bool last)
{
    std::shared_ptr<TDeflateChunk> chunk = std::move(pending_);
    chunk->Last = last;
    pool_->Submit(chunk);
    inFlight_.push_back(chunk);
    // A chunk is only sent off full unless it is the last, so its end is a
    // whole dictionary for the next.
    if (!last) NewPending(chunk->Input.data() + chunk->InputSize - DeflateDictionarySize, DeflateDictionarySize);
    Collect(maxInFlight_);
}

void TZCompressionStream::Collect(size_t keep)
{
    while (!inFlight_.empty()) {
        if (!inFlight_.front()->Done()) {
            if (inFlight_.size() <= keep) break;
            inFlight_.front()->Wait();
        }
        std::shared_ptr<TDeflateChunk> chunk = std::move(inFlight_.front());
        inFlight_.pop_front();
        if (chunk->Result != Z_OK) throw EZCompressionError(ZMessage(chunk->Result));
        Put(chunk->Output.data(), chunk->OutSize);
        totalOut_ += static_cast<int64_t>(chunk->OutSize);
        spare_.push_back(std::move(chunk));
    }
}

void TZCompressionStream::Put(const Bytef* data, size_t count)
{
    // Through the working buffer, so that dest sees the same writes and
    // progress reports as on one thread.
    while (count > 0) {
        const size_t n = std::min<size_t>(count, FZStream.avail_out);
        std::memcpy(FZStream.next_out, data, n);
        FZStream.next_out += n;
        FZStream.avail_out -= static_cast<uInt>(n);
        data += n;
        count -= n;
        if (FZStream.avail_out == 0) {
            WriteOut(BufferSize);
            DoProgress();
        }
    }
}

void TZCompressionStream::Abandon()
{
    // Chunks under way belong to the workers as much as to this stream;
    // those not started yet are skipped, the others end on their own.
    for (auto& chunk : inFlight_) chunk->Cancelled.store(true, std::memory_order_relaxed);
    inFlight_.clear();
    pending_.reset();
    spare_.clear();
    tail_ = std::vector<Bytef>();
}

int64_t TZCompressionStream::Write(const void* buffer, int64_t count)
{
    if (finished_ || broken_) throw EZCompressionError(InvalidOperationText());
    if (count <= 0) return 0;
    auto* next = static_cast<const Bytef*>(buffer);
    int64_t rest = count;
    try {
        RestoreStreamPosition();
        while (rest > 0) {
            if (!spread_) {
                // More than one chunk's input: from here on the workers'.
                if (spreadable_ && totalIn_ == chunkSize_) {
                    StartSpreading();
                    continue;
                }
                int64_t piece = std::min(rest, MaxZChunk);
                if (spreadable_) piece = std::min(piece, chunkSize_ - totalIn_);
                SerialWrite(next, piece);
                next += piece;
                rest -= piece;
                continue;
            }
            const auto filled = static_cast<int64_t>(pending_->InputSize - pending_->DictSize);
            if (filled == chunkSize_) {
                Dispatch(false);
                continue;
            }
            const int64_t piece = std::min(rest, chunkSize_ - filled);
            std::memcpy(pending_->Input.data() + pending_->InputSize, next, static_cast<size_t>(piece));
            pending_->InputSize += static_cast<size_t>(piece);
            totalIn_ += piece;
            next += piece;
            rest -= piece;
        }
        if (spread_) Collect(maxInFlight_);
    } catch (...) {
        broken_ = true;
        Abandon();
        throw;
    }
    return count;
}

void TZCompressionStream::Finish()
{
    if (broken_) throw EZCompressionError(InvalidOperationText());
    if (finished_) return;
    try {
        RestoreStreamPosition();
        if (spread_) {
            Dispatch(true);
            Collect(0);
            const int64_t filled = BufferSize - FZStream.avail_out;
            if (filled > 0) WriteOut(filled);
        } else {
            FZStream.next_in = nullptr;
            FZStream.avail_in = 0;
            for (;;) {
                const int rc = deflate(&FZStream, Z_FINISH);
                if (rc < 0 && rc != Z_BUF_ERROR) throw EZCompressionError(ZMessage(rc));
                const int64_t filled = BufferSize - FZStream.avail_out;
                if (rc == Z_STREAM_END) {
                    if (filled > 0) WriteOut(filled);
                    break;
                }
                // Without room deflate cannot go on; with room and no progress
                // it never will.
                if (filled == 0) throw EZCompressionError(ZMessage(Z_BUF_ERROR));
                WriteOut(filled);
                DoProgress();
            }
            totalOut_ = static_cast<int64_t>(FZStream.total_out);
        }
    } catch (...) {
        broken_ = true;
        Abandon();
        throw;
    }
    finished_ = true;
    Abandon();  // only releases the chunk buffers now
}

int64_t TZCompressionStream::Seek(int64_t offset, TSeekOrigin origin)
{
    if (offset == 0 && origin == TSeekOrigin::soCurrent) return totalIn_;
    throw EZCompressionError(InvalidOperationText());
}

float TZCompressionStream::CompressionRate() const
{
    if (totalIn_ == 0) return 0.0f;
    const auto out = static_cast<double>(spread_ || finished_ ? totalOut_ : static_cast<int64_t>(FZStream.total_out));
    return static_cast<float>((1.0 - out / static_cast<double>(totalIn_)) * 100.0);
}

// ---------------------------------------------------------------------------

TZDecompressionStream::TZDecompressionStream(TStream& source, int64_t ALength, int WindowBits)
    : TCustomZStream(source), windowBits_(WindowBits)
{
    limit_ = ALength > 0 ? ALength : source.Size() - FStreamStartPos;
    SLength = limit_;
    const int rc = inflateInit2(&FZStream, WindowBits);
    if (rc != Z_OK) throw EZDecompressionError(ZMessage(rc));
}

TZDecompressionStream::~TZDecompressionStream()
{
    inflateEnd(&FZStream);
}

int64_t TZDecompressionStream::Write(const void*, int64_t)
{
    throw EZDecompressionError(InvalidOperationText());
}

int64_t TZDecompressionStream::Read(void* buffer, int64_t count)
{
    if (count <= 0 || streamEnd_) return 0;
    auto* out = static_cast<Bytef*>(buffer);
    int64_t delivered = 0;
    RestoreStreamPosition();
    while (delivered < count && !streamEnd_) {
        if (FZStream.avail_in == 0) {
            const int64_t n = std::min<int64_t>(BufferSize, SLength);
            const int64_t got = n > 0 ? FStream.Read(FBuffer.data(), n) : 0;
            if (got <= 0) break;
            SLength -= got;
            FStreamPos = FStream.Position();
            FZStream.next_in = FBuffer.data();
            FZStream.avail_in = static_cast<uInt>(got);
            DoProgress();
        }
        const int64_t room = std::min(count - delivered, MaxZChunk);
        FZStream.next_out = out + delivered;
        FZStream.avail_out = static_cast<uInt>(room);
        const int rc = inflate(&FZStream, Z_NO_FLUSH);
        delivered += room - FZStream.avail_out;
        if (rc == Z_STREAM_END) {
            streamEnd_ = true;
        } else if (rc == Z_NEED_DICT) {
            // Raw deflate data never asks for one: the data is damaged.
            throw EZDecompressionError(ZMessage(Z_DATA_ERROR));
        } else if (rc < 0 && rc != Z_BUF_ERROR) {
            throw EZDecompressionError(ZMessage(rc));
        }
    }
    if (streamEnd_ && FZStream.avail_in > 0) {
        // Leave the source right behind the compressed data (a gzip trailer
        // or the next archive record follows there).
        const int64_t back = FZStream.avail_in;
        FStreamPos = FStream.Seek(-back, TSeekOrigin::soCurrent);
        SLength += back;
        FZStream.avail_in = 0;
    }
    return delivered;
}

void TZDecompressionStream::Restart()
{
    const int rc = inflateReset2(&FZStream, windowBits_);
    if (rc != Z_OK) throw EZDecompressionError(ZMessage(rc));
    FZStream.next_in = nullptr;
    FZStream.avail_in = 0;
    FStream.SetPosition(FStreamStartPos);
    FStreamPos = FStreamStartPos;
    SLength = limit_;
    streamEnd_ = false;
}

void TZDecompressionStream::Discard(int64_t count)
{
    Bytef scratch[8192];
    while (count > 0) {
        const int64_t got = Read(scratch, std::min<int64_t>(count, sizeof scratch));
        if (got <= 0) break;
        count -= got;
    }
}

int64_t TZDecompressionStream::Seek(int64_t offset, TSeekOrigin origin)
{
    const auto delivered = [this] { return static_cast<int64_t>(FZStream.total_out); };
    if (origin == TSeekOrigin::soBeginning && offset == 0) {
        Restart();
    } else if (origin == TSeekOrigin::soCurrent && offset >= 0) {
        Discard(offset);
    } else if (origin == TSeekOrigin::soBeginning && offset >= delivered()) {
        Discard(offset - delivered());
    } else if (origin == TSeekOrigin::soEnd && offset == 0) {
        Bytef scratch[8192];
        while (Read(scratch, sizeof scratch) > 0) {
        }
    } else {
        // Going back would need a restart; no caller does it.
        throw EZDecompressionError(InvalidOperationText());
    }
    return delivered();
}

}  // namespace corvasta
