/*
 * Builds the whole-buffer, sizing and copying operations of a stream on its Read, Write and Seek,
 * and implements those three over a growing byte array in memory. All of them share the stream's
 * single current position, so each transfer starts where the last one ended.
 */
#include "foundation/stream.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace corvasta {

int64_t TStream::Size()
{
    // The position is saved and restored, so asking for the size does not disturb a read or write
    // in progress.
    const int64_t here = Seek(0, TSeekOrigin::soCurrent);
    const int64_t end = Seek(0, TSeekOrigin::soEnd);
    Seek(here, TSeekOrigin::soBeginning);
    return end;
}

void TStream::SetSize(int64_t)
{
    throw EStreamError(QStringLiteral("Stream size cannot be changed"));
}

void TStream::ReadBuffer(void* buffer, int64_t count)
{
    // One Read must deliver everything; a short result raises. ReadFully instead keeps asking and
    // returns what it got.
    if (count > 0 && Read(buffer, count) != count) throw EReadError(QStringLiteral("Stream read error"));
}

int64_t TStream::ReadFully(void* buffer, int64_t count)
{
    auto* p = static_cast<char*>(buffer);
    int64_t done = 0;
    while (done < count) {
        const int64_t got = Read(p + done, count - done);
        if (got <= 0) break;
        done += got;
    }
    return done;
}

void TStream::WriteBuffer(const void* buffer, int64_t count)
{
    if (count > 0 && Write(buffer, count) != count) throw EWriteError(QStringLiteral("Stream write error"));
}

int64_t TStream::CopyFrom(TStream& source, int64_t count)
{
    // Zero means the whole source from its beginning; any other count starts at the source's
    // current position. The destination is never rewound.
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    constexpr int64_t chunk = 1 << 20;
    std::vector<char> buffer(static_cast<size_t>(std::min(count, chunk)));
    int64_t done = 0;
    while (done < count) {
        // A copy of 2.5 MiB runs as 1, 1 and 0.5 MiB, so the buffer never exceeds 1 MiB.
        const int64_t n = std::min(count - done, chunk);
        source.ReadBuffer(buffer.data(), n);
        WriteBuffer(buffer.data(), n);
        done += n;
    }
    return done;
}

int64_t TMemoryStream::Read(void* buffer, int64_t count)
{
    // Seek may leave the position beyond the end; that reads as end of data.
    if (count <= 0 || position_ >= data_.size()) return 0;
    const int64_t n = std::min<int64_t>(count, data_.size() - position_);
    std::memcpy(buffer, data_.constData() + position_, static_cast<size_t>(n));
    position_ += n;
    return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count)
{
    if (count <= 0) return 0;
    const int64_t end = position_ + count;
    if (end > data_.size()) data_.resize(end);
    std::memcpy(data_.data() + position_, buffer, static_cast<size_t>(count));
    position_ = end;
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin)
{
    int64_t base = 0;
    if (origin == TSeekOrigin::soCurrent) base = position_;
    else if (origin == TSeekOrigin::soEnd) base = data_.size();
    const int64_t target = base + offset;
    if (target < 0) throw EStreamError(QStringLiteral("Seek before the beginning of the stream"));
    position_ = target;
    return position_;
}

void TMemoryStream::SetSize(int64_t newSize)
{
    data_.resize(std::max<int64_t>(newSize, 0));
    // Shrinking to 4 bytes pulls a position of 10 back to 4.
    position_ = std::min<int64_t>(position_, data_.size());
}

}  // namespace corvasta
