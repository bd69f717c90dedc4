#include "engine/compression_streams.h"

#include "platform/translation.h"

#include <algorithm>
#include <climits>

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

TZCompressionStream::TZCompressionStream(TStream& dest, TZCompressionLevel compressionLevel, int windowBits)
    : TCustomZStream(dest)
{
    const int rc = deflateInit2(&FZStream, ZLevel(compressionLevel), Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    if (rc != Z_OK) throw EZCompressionError(ZMessage(rc));
    FZStream.next_out = FBuffer.data();
    FZStream.avail_out = BufferSize;
}

TZCompressionStream::~TZCompressionStream()
{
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

int64_t TZCompressionStream::Write(const void* buffer, int64_t count)
{
    if (finished_ || broken_) throw EZCompressionError(InvalidOperationText());
    if (count <= 0) return 0;
    auto* next = static_cast<const Bytef*>(buffer);
    int64_t rest = count;
    try {
        RestoreStreamPosition();
        while (rest > 0) {
            const int64_t piece = std::min(rest, MaxZChunk);
            FZStream.next_in = const_cast<Bytef*>(next);
            FZStream.avail_in = static_cast<uInt>(piece);
            while (FZStream.avail_in > 0) {
                const int rc = deflate(&FZStream, Z_NO_FLUSH);
                if (rc < 0 && rc != Z_BUF_ERROR) throw EZCompressionError(ZMessage(rc));
                if (FZStream.avail_out == 0) {
                    WriteOut(BufferSize);
                    DoProgress();
                }
            }
            next += piece;
            rest -= piece;
        }
    } catch (...) {
        broken_ = true;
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
    } catch (...) {
        broken_ = true;
        throw;
    }
    finished_ = true;
}

int64_t TZCompressionStream::Seek(int64_t offset, TSeekOrigin origin)
{
    if (offset == 0 && origin == TSeekOrigin::soCurrent) return static_cast<int64_t>(FZStream.total_in);
    throw EZCompressionError(InvalidOperationText());
}

float TZCompressionStream::CompressionRate() const
{
    if (FZStream.total_in == 0) return 0.0f;
    return static_cast<float>((1.0 - static_cast<double>(FZStream.total_out) / static_cast<double>(FZStream.total_in)) *
                              100.0);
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
