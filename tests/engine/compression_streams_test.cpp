/*
 * Checks a compressing and a decompressing stream that wrap another stream and carry raw deflate
 * data, without zlib header or checksum. Bytes go in through Write() and reach the destination as
 * buffers fill, and Finish() has to be called to emit the last partial buffer and the end of the
 * data. Reading runs the other way until Read() returns 0. Round trips compare both directions
 * with zlib called directly, so a mistake shared by both streams can't cancel out. Further tests
 * cover full destinations, damaged or truncated sources, limits, seeks and a wrapped stream whose
 * position someone else moves.
 */
#include "engine/compression_streams.h"
#include "support/stream_fixtures.h"
#include "support/file_fixtures.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QRandomGenerator>

#include <zlib.h>

using namespace corvasta;
using corvasta::testing::RandomBytes;
using corvasta::testing::FillingStream;

namespace {

// The generator has a fixed seed, so the same size gives the same text on each call. The loop may
// overshoot by part of a word, which truncate() cuts off.
QByteArray TextBytes(qsizetype size)
{
    static const char* words[] = {"backup ", "task ", "folder ", "copy ", "archive ", "file\n", "time ", "zip "};
    QByteArray data;
    QRandomGenerator gen(7);
    while (data.size() < size) data += words[gen.bounded(8)];
    data.truncate(size);
    return data;
}

// zlib called directly, not through the streams: the independent side of
// each round trip.
QByteArray RawDeflate(const QByteArray& data, int level = Z_DEFAULT_COMPRESSION)
{
    // Window bits of -15 ask zlib for raw deflate; a positive 15 would add a zlib header and
    // checksum and no longer match the -15 given to the streams.
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound() is the worst case for this input, so one deflate() call with Z_FINISH can end
    // the data; in a smaller buffer it could stop short of Z_STREAM_END.
    QByteArray out(deflateBound(&z, data.size()), Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = data.size();
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = out.size();
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.truncate(z.total_out);
    deflateEnd(&z);
    return out;
}

QByteArray RawInflate(const QByteArray& data, qsizetype expected)
{
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
    // One spare byte keeps the buffer non-empty when expected is 0, and lets output that is one
    // byte too long show up in the caller's comparison instead of being cut to the right length.
    QByteArray out(expected + 1, Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = data.size();
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = out.size();
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    EXPECT_EQ(z.avail_in, 0u) << "deflate data must end exactly at the end of the output";
    out.truncate(z.total_out);
    inflateEnd(&z);
    return out;
}

// Feeds the data in pieces of chunk bytes, which must be positive or the loop never advances.
// Empty data skips the loop, so Finish() alone produces the result.
QByteArray Compress(const QByteArray& data, TZCompressionLevel level, qsizetype chunk)
{
    TMemoryStream dest;
    TZCompressionStream z(dest, level, -15);
    for (qsizetype pos = 0; pos < data.size(); pos += chunk)
        EXPECT_EQ(z.Write(data.constData() + pos, std::min(chunk, data.size() - pos)),
                  std::min(chunk, data.size() - pos));
    z.Finish();
    return dest.Data();
}

QByteArray Decompress(TStream& source, int64_t limit, qsizetype chunk, qsizetype expected)
{
    TZDecompressionStream z(source, limit, -15);
    QByteArray out;
    QByteArray buffer(chunk, Qt::Uninitialized);
    for (;;) {
        const int64_t got = z.Read(buffer.data(), chunk);
        if (got == 0) break;
        out.append(buffer.constData(), got);
        // Ends the loop for a stream that delivers more than expected; the surplus stays in out
        // and fails the caller's comparison.
        if (out.size() > expected) break;
    }
    return out;
}

}  // namespace

TEST(CompressionStreams, RoundTripAcrossBufferBoundaries)
{
    const struct {
        const char* name;
        QByteArray data;
    } inputs[] = {
        {"empty", QByteArray()},
        {"one byte", QByteArray("x")},
        {"64 KiB - 1 random", RandomBytes(0xFFFF, 1)},
        {"64 KiB random", RandomBytes(0x10000, 2)},
        {"64 KiB + 1 random", RandomBytes(0x10001, 3)},
        {"3 MiB zeros", QByteArray(3 << 20, '\0')},
        {"3 MiB random", RandomBytes(3 << 20, 4)},
        {"1 MiB text", TextBytes(1 << 20)},
    };
    const TZCompressionLevel levels[] = {TZCompressionLevel::zcNone, TZCompressionLevel::zcFastest,
                                         TZCompressionLevel::zcDefault, TZCompressionLevel::zcMax};
    for (const auto& input : inputs) {
        for (const auto level : levels) {
            SCOPED_TRACE(::testing::Message() << input.name << " level " << ZLevel(level));
            // Odd write sizes so that input pieces straddle the output buffer.
            const QByteArray packed = Compress(input.data, level, 12345);
            EXPECT_EQ(RawInflate(packed, input.data.size()), input.data);

            TMemoryStream source(packed);
            EXPECT_EQ(Decompress(source, 0, 7777, input.data.size()), input.data);
        }
        // Data deflated elsewhere, read in pieces of one byte and of 1 MiB.
        const QByteArray foreign = RawDeflate(input.data);
        TMemoryStream small(foreign), big(foreign);
        // One call per byte would mean over three million reads for the 3 MiB inputs, so only
        // those up to 64 KiB + 1 take this path.
        if (input.data.size() <= 0x10001) {
            EXPECT_EQ(Decompress(small, 0, 1, input.data.size()), input.data);
        }
        EXPECT_EQ(Decompress(big, 0, 1 << 20, input.data.size()), input.data) << input.name;
    }
}

TEST(CompressionStreams, EmptyStreamIsValidDeflateData)
{
    TMemoryStream dest;
    {
        TZCompressionStream z(dest, TZCompressionLevel::zcDefault, -15);
        z.Finish();
        EXPECT_EQ(z.Seek(0, TSeekOrigin::soCurrent), 0);
        EXPECT_EQ(z.CompressionRate(), 0.0f);
    }
    // An empty block with fixed codes: 0x03 holds the final-block bit and block type 1, and the
    // seven zero bits after them are the end-of-block code. That makes ten bits, padded to two
    // bytes.
    EXPECT_EQ(dest.Data(), QByteArray::fromHex("0300"));
}

TEST(CompressionStreams, DestroyedWithoutFinishLeavesDataIncomplete)
{
    // The destructor only releases: what it leaves is not complete deflate
    // data, so a caller that forgets Finish() cannot pass a truncated copy
    // as valid.
    const QByteArray data = RandomBytes(200000, 9);
    TMemoryStream dest;
    {
        TZCompressionStream z(dest, TZCompressionLevel::zcDefault, -15);
        z.Write(data.constData(), data.size());
    }
    TMemoryStream source(dest.Data());
    TZDecompressionStream z(source, 0, -15);
    QByteArray out(data.size(), Qt::Uninitialized);
    EXPECT_LT(z.Read(out.data(), out.size()), data.size());
    EXPECT_FALSE(z.EndOfData());
}

TEST(CompressionStreams, FullDiskOnTheLastBlockRaisesFromFinish)
{
    // Random data leaves the last partial buffer for Finish(): a destination
    // that fills up exactly then must make Finish() raise with the code.
    const QByteArray data = RandomBytes(300000, 5);
    // The same data in a single write, as below, gives the packed size in advance, so the capacity
    // can be placed exactly on a buffer boundary.
    const qsizetype packedSize = Compress(data, TZCompressionLevel::zcDefault, data.size()).size();
    // Rounds down to whole buffers: a packed size of 4.5 buffers would give 4. The assertion then
    // makes sure that a partial buffer is left for Finish() to fail on.
    const int64_t fullBuffers = packedSize / TCustomZStream::BufferSize * TCustomZStream::BufferSize;
    ASSERT_LT(fullBuffers, packedSize);

    FillingStream dest(fullBuffers);
    TZCompressionStream z(dest, TZCompressionLevel::zcDefault, -15);
    EXPECT_EQ(z.Write(data.constData(), data.size()), data.size());
    try {
        z.Finish();
        FAIL() << "Finish() must report the failed write";
    } catch (const EWriteError& e) {
        EXPECT_EQ(e.ErrorCode(), 112u);
    }
    EXPECT_FALSE(z.Finished());
    // Only the first failure surfaces as EWriteError. Later calls raise EZCompressionError, so a
    // retry can't make the incomplete data look finished.
    EXPECT_THROW(z.Finish(), EZCompressionError) << "a failed stream stays failed";
    EXPECT_THROW(z.Write("x", 1), EZCompressionError);
}

TEST(CompressionStreams, FullDiskWhileWritingRaisesFromWrite)
{
    const QByteArray data = RandomBytes(300000, 6);
    // Room for one buffer only. Random data doesn't shrink, so a later buffer is refused while
    // Write() is still running.
    FillingStream dest(TCustomZStream::BufferSize);
    TZCompressionStream z(dest, TZCompressionLevel::zcDefault, -15);
    EXPECT_THROW(z.Write(data.constData(), data.size()), EWriteError);
}

TEST(CompressionStreams, ProgressFiresOncePerFullBuffer)
{
    const QByteArray data = RandomBytes(300000, 8);
    TMemoryStream dest;
    int compressEvents = 0;
    {
        TZCompressionStream z(dest, TZCompressionLevel::zcDefault, -15);
        z.OnProgress = [&](TCustomZStream& sender) {
            EXPECT_EQ(&sender, &z);
            ++compressEvents;
        };
        z.Write(data.constData(), data.size());
        z.Finish();
        EXPECT_LT(z.CompressionRate(), 0.0f) << "random data grows a little";
    }
    // Integer division rounds down because the partial buffer written by Finish() fires no event.
    EXPECT_EQ(compressEvents, dest.Size() / TCustomZStream::BufferSize);

    TMemoryStream source(dest.Data());
    TZDecompressionStream z(source, 0, -15);
    int decompressEvents = 0;
    z.OnProgress = [&](TCustomZStream&) { ++decompressEvents; };
    QByteArray out(data.size(), Qt::Uninitialized);
    EXPECT_EQ(z.Read(out.data(), out.size()), data.size());
    // Rounds up because a partly filled input buffer counts here: a packed size of 4.5 buffers
    // gives 4 events when compressing and 5 when decompressing.
    EXPECT_EQ(decompressEvents, (dest.Size() + TCustomZStream::BufferSize - 1) / TCustomZStream::BufferSize);
}

TEST(CompressionStreams, SourceStandsRightBehindTheCompressedData)
{
    // A member in the middle of an archive: header bytes before it, a
    // trailer and more data behind it, far less than the read-ahead.
    const QByteArray data = TextBytes(100000);
    const QByteArray packed = RawDeflate(data);
    const QByteArray header(1000, 'H');
    const QByteArray trailer = QByteArray("TRAILER!") + RandomBytes(100000, 11);
    TMemoryStream source(header + packed + trailer);
    source.SetPosition(header.size());

    EXPECT_EQ(Decompress(source, 0, 4096, data.size()), data);
    // Reading ahead takes bytes from behind the packed data. They have to be given back by moving
    // the source, so that the next reader finds the trailer at offset 1000 + packed.size().
    EXPECT_EQ(source.Position(), header.size() + packed.size());
    char next[8];
    source.ReadBuffer(next, 8);
    EXPECT_EQ(QByteArray(next, 8), QByteArray("TRAILER!"));
}

TEST(CompressionStreams, LengthLimitStopsReadingEvenWhenDataGoesOn)
{
    const QByteArray data = RandomBytes(500000, 12);
    const QByteArray packed = RawDeflate(data);
    for (const int64_t limit : {int64_t(1), int64_t(70000), int64_t(packed.size() - 1)}) {
        SCOPED_TRACE(limit);
        // A second copy follows, so the source itself doesn't run out and only the limit can stop
        // the reading.
        TMemoryStream source(packed + packed);
        const QByteArray out = Decompress(source, limit, 65536, data.size());
        EXPECT_LT(out.size(), data.size());
        EXPECT_EQ(out, data.left(out.size()));
        EXPECT_LE(source.Position(), limit);
    }
    // Without a limit (0 or less) the source may be read to its end.
    for (const int64_t limit : {int64_t(0), int64_t(-5)}) {
        TMemoryStream source(packed);
        EXPECT_EQ(Decompress(source, limit, 65536, data.size()), data);
    }
}

TEST(CompressionStreams, DamagedDataRaisesTruncatedDataEndsEarly)
{
    // Block type 3 does not exist.
    TMemoryStream damaged(QByteArray::fromHex("ffffffffffffffff"));
    TZDecompressionStream z(damaged, 0, -15);
    char out[64];
    try {
        z.Read(out, sizeof out);
        FAIL() << "damaged data must raise";
    } catch (const EZDecompressionError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("data error"));
    }

    const QByteArray data = TextBytes(50000);
    TMemoryStream truncated(RawDeflate(data).left(100));
    TZDecompressionStream t(truncated, 0, -15);
    QByteArray all(data.size(), Qt::Uninitialized);
    // Running out of input is no error for Read(): it returns what the 100 bytes yield, and the
    // caller has to ask EndOfData() whether the data was complete.
    const int64_t got = t.Read(all.data(), all.size());
    EXPECT_LT(got, data.size());
    EXPECT_FALSE(t.EndOfData());
    EXPECT_EQ(t.Read(all.data(), all.size()), 0) << "a second read at the end returns 0, no spinning";
}

TEST(CompressionStreams, WrongDirectionAndUnsupportedMovesRaise)
{
    TMemoryStream mem;
    TZCompressionStream c(mem, TZCompressionLevel::zcDefault, -15);
    char byte = 0;
    EXPECT_THROW(c.Read(&byte, 1), EZCompressionError);
    EXPECT_THROW(c.Seek(1, TSeekOrigin::soCurrent), EZCompressionError);
    EXPECT_THROW(c.Seek(0, TSeekOrigin::soBeginning), EZCompressionError);
    EXPECT_THROW(c.Size(), EZLibError);
    c.Write("abc", 3);
    EXPECT_EQ(c.Position(), 3);
    c.Finish();
    c.Finish();
    EXPECT_THROW(c.Write("d", 1), EZCompressionError) << "nothing may follow the end of the data";

    TMemoryStream source(mem.Data());
    TZDecompressionStream d(source, 0, -15);
    EXPECT_THROW(d.Write("x", 1), EZDecompressionError);
    EXPECT_THROW(d.Seek(-1, TSeekOrigin::soCurrent), EZDecompressionError);
    EXPECT_THROW(d.Seek(5, TSeekOrigin::soEnd), EZDecompressionError);
    // The same call was expected to raise EZDecompressionError above; catching it as EZLibError
    // relies on that being its base class.
    try {
        d.Write("x", 1);
    } catch (const EZLibError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid ZStream operation!"));
    }
}

TEST(CompressionStreams, DecompressionSeeks)
{
    const QByteArray data = TextBytes(200000);
    const QByteArray packed = RawDeflate(data);
    TMemoryStream source(packed);
    TZDecompressionStream z(source, 0, -15);
    char buf[100];

    EXPECT_EQ(z.Seek(1000, TSeekOrigin::soCurrent), 1000);
    ASSERT_EQ(z.Read(buf, 100), 100);
    EXPECT_EQ(QByteArray(buf, 100), data.mid(1000, 100));

    EXPECT_EQ(z.Seek(50000, TSeekOrigin::soBeginning), 50000);
    EXPECT_EQ(z.Seek(50000, TSeekOrigin::soBeginning), 50000) << "the current position is no error";
    // Going back is refused unless the target is 0, and the read that follows shows that the
    // position is still 50000.
    EXPECT_THROW(z.Seek(10, TSeekOrigin::soBeginning), EZDecompressionError) << "no silent wrong position";
    ASSERT_EQ(z.Read(buf, 100), 100);
    EXPECT_EQ(QByteArray(buf, 100), data.mid(50000, 100));

    EXPECT_EQ(z.Seek(0, TSeekOrigin::soEnd), data.size());
    EXPECT_TRUE(z.EndOfData());
    EXPECT_EQ(z.Position(), data.size());

    // Someone else moves the source in between: the restart still begins
    // at the data, and reads continue where this stream left the source.
    EXPECT_EQ(z.Seek(0, TSeekOrigin::soBeginning), 0);
    ASSERT_EQ(z.Read(buf, 100), 100);
    EXPECT_EQ(QByteArray(buf, 100), data.left(100));
    // The stream has to remember its own place in the source. Reading on from where the source now
    // stands could not deliver bytes 100 to 199.
    source.SetPosition(source.Size());
    ASSERT_EQ(z.Read(buf, 100), 100);
    EXPECT_EQ(QByteArray(buf, 100), data.mid(100, 100));
}

TEST(CompressionStreams, RestartRestoresTheLimit)
{
    const QByteArray data = TextBytes(100000);
    const QByteArray packed = RawDeflate(data);
    TMemoryStream source(packed + QByteArray("tail"));
    TZDecompressionStream z(source, packed.size(), -15);
    QByteArray out(data.size() + 10, Qt::Uninitialized);
    EXPECT_EQ(z.Read(out.data(), out.size()), data.size());
    // The limit equals the packed size, so the first read has used it up. The restart must renew
    // it, or the second read would get nothing.
    z.Seek(0, TSeekOrigin::soBeginning);
    EXPECT_EQ(z.Read(out.data(), out.size()), data.size());
    EXPECT_EQ(source.Position(), packed.size());
}

TEST(CompressionStreams, DestinationMovedByOthersIsPutBack)
{
    const QByteArray data = RandomBytes(200000, 13);
    TMemoryStream dest;
    TZCompressionStream z(dest, TZCompressionLevel::zcDefault, -15);
    z.Write(data.constData(), 100000);
    // Unless the stream first returns to where its own output ended, the next buffer overwrites
    // the start of the data and RawInflate() fails below.
    dest.SetPosition(0);
    z.Write(data.constData() + 100000, 100000);
    // Finish() writes as well, so it needs the same correction as Write().
    dest.SetPosition(3);
    z.Finish();
    EXPECT_EQ(RawInflate(dest.Data(), data.size()), data);
}
