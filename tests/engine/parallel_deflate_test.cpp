// Deflate of large inputs spread over the engine's workers: one valid raw
// deflate stream whatever the sizes of the input and of its writes, the
// same bytes as before for small inputs worth deflating, bytes deflate
// cannot shrink stored without costing what zlib would have saved, failures
// of the destination with their own codes, and streams given up half-way.
#include "engine/compression_streams.h"
#include "engine/deflate_pool.h"
#include "engine/file_copy_worker.h"
#include "engine_test_support.h"
#include "support/tiny_fs.h"
#include "support/not_applicable.h"
#include "support/external_tool.h"
#include "support/stream_fixtures.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <zlib.h>

#include <QDir>

#include <sys/resource.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

constexpr qsizetype Chunk = 64 * 1024;

// Words with long-range repeats and now and then a random stretch: matches
// across chunk boundaries are worth something, and some blocks are stored.
// randomOneIn: a stretch of 3000 random bytes in place of one word in that
// many (0: words only).
QByteArray MixedBytes(qsizetype size, quint32 seed, int randomOneIn = 40)
{
    static const char* words[] = {"backup ", "task ", "folder ", "copy ", "archive ", "file\n", "time ", "zip "};
    QRandomGenerator gen(seed);
    QByteArray data;
    data.reserve(size);
    while (data.size() < size) {
        if (randomOneIn > 0 && gen.bounded(randomOneIn) == 0) {
            for (int i = 0; i < 3000; ++i) data += static_cast<char>(gen.generate() & 0xFF);
        } else {
            data += words[gen.bounded(8)];
        }
    }
    data.truncate(size);
    return data;
}

QByteArray CompressInWrites(const QByteArray& data, TZCompressionLevel level, qsizetype writeSize, bool parallel = true,
                    int64_t chunk = Chunk, bool* spread = nullptr)
{
    TMemoryStream dest;
    TZCompressionStream z(dest, level, -15, parallel, chunk);
    for (qsizetype pos = 0; pos < data.size(); pos += writeSize) {
        const qsizetype n = std::min(writeSize, data.size() - pos);
        EXPECT_EQ(z.Write(data.constData() + pos, n), n);
    }
    z.Finish();
    EXPECT_EQ(z.Position(), data.size());
    if (spread) *spread = z.Spread();
    return dest.Data();
}

// The whole of data must be one deflate stream, ending at its last byte.
bool InflatesTo(const QByteArray& packed, const QByteArray& expected)
{
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return false;
    QByteArray out(expected.size() + 1, Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
    z.avail_in = static_cast<uInt>(packed.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&z, Z_FINISH);
    const bool ok = rc == Z_STREAM_END && z.avail_in == 0 && z.total_out == static_cast<uLong>(expected.size());
    inflateEnd(&z);
    return ok && out.left(expected.size()) == expected;
}

// Threads of this process running at a nice value (field 19 of their stat).
int ThreadsAtNice(int nice)
{
    int count = 0;
    for (const QString& tid : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 16 && fields[16].toInt() == nice) ++count;
    }
    return count;
}

bool Multicore()
{
    return TDeflatePool::Cores() > 1;
}

}  // namespace

TEST(ParallelDeflate, RoundTripsAroundChunkBoundaries)
{
    const qsizetype sizes[] = {0, 1, Chunk - 1, Chunk, Chunk + 1, 2 * Chunk, 2 * Chunk + 1, 9 * Chunk + 333};
    // One byte at a time, ragged pieces, exactly a chunk, more than a chunk
    // at once, everything in one call.
    const qsizetype writes[] = {1, 1000, 12345, Chunk, 3 * Chunk + 7, 1 << 30};
    const TZCompressionLevel levels[] = {TZCompressionLevel::zcNone, TZCompressionLevel::zcFastest,
                                         TZCompressionLevel::zcDefault, TZCompressionLevel::zcMax};
    const QByteArray all = MixedBytes(9 * Chunk + 333, 3);
    for (const qsizetype size : sizes) {
        const QByteArray data = all.left(size);
        for (const qsizetype write : writes) {
            if (write == 1 && size > 2 * Chunk + 1) continue;  // adds nothing but time
            for (const auto level : levels) {
                SCOPED_TRACE(::testing::Message() << "size " << size << " writes " << write << " level " << ZLevel(level));
                bool spread = false;
                const QByteArray packed = CompressInWrites(data, level, write, true, Chunk, &spread);
                EXPECT_TRUE(InflatesTo(packed, data));
                EXPECT_EQ(spread, Multicore() && size > Chunk && level != TZCompressionLevel::zcNone);
            }
        }
    }
}

TEST(ParallelDeflate, SmallInputsAndTheOneThreadPathKeepTheirBytes)
{
    // Up to one chunk nothing changes: the bytes of one deflate stream. The
    // one-thread stream gives them for any size (of input worth deflating:
    // stored stretches are the next test's).
    const QByteArray data = MixedBytes(5 * Chunk, 4, 0);
    for (const auto level : {TZCompressionLevel::zcFastest, TZCompressionLevel::zcDefault}) {
        for (const qsizetype size : {qsizetype(1), Chunk - 1, Chunk, 5 * Chunk}) {
            SCOPED_TRACE(::testing::Message() << "size " << size << " level " << ZLevel(level));
            const QByteArray part = data.left(size);
            const QByteArray single = CompressInWrites(part, level, 7000, false);
            if (size <= Chunk) {
                EXPECT_EQ(CompressInWrites(part, level, 7000, true), single);
            }
            // zlib in one call as the reference.
            z_stream z{};
            ASSERT_EQ(deflateInit2(&z, ZLevel(level), Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
            QByteArray ref(deflateBound(&z, part.size()), Qt::Uninitialized);
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(part.constData()));
            z.avail_in = part.size();
            z.next_out = reinterpret_cast<Bytef*>(ref.data());
            z.avail_out = ref.size();
            ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
            ref.truncate(z.total_out);
            deflateEnd(&z);
            EXPECT_EQ(single, ref);
        }
    }
}

TEST(ParallelDeflate, BytesDeflateCannotShrinkAreStoredAndNothingElse)
{
    // What is judged incompressible is stored as it is; a wrong judgement
    // would show as output larger than zlib's own for the same bytes.
    QRandomGenerator gen(21);
    const auto randomBytes = [&](qsizetype size) {
        QByteArray out(size, Qt::Uninitialized);
        for (char& c : out) c = static_cast<char>(gen.generate() & 0xFF);
        return out;
    };
    QByteArray sparse = randomBytes(256 * 1024);
    for (qsizetype i = 0; i < sparse.size(); i += 2) sparse[i] = 0;  // half the bytes zero
    QByteArray repeated;
    const QByteArray block = randomBytes(12000);  // repeats within deflate's window
    while (repeated.size() < 256 * 1024) repeated += block;
    struct Case {
        const char* name;
        QByteArray data;
        bool incompressible;
    };
    const Case cases[] = {
        {"random", randomBytes(256 * 1024), true},
        {"random, small", randomBytes(1500), true},
        {"random, under the judged size", randomBytes(1000), false},
        {"words", MixedBytes(256 * 1024, 22, 0), false},
        {"half the bytes zero", sparse, false},
        {"a random block repeated", repeated, false},
        {"words and random stretches", MixedBytes(256 * 1024, 23, 400), false},
        {"random with a word now and then", MixedBytes(256 * 1024, 24, 1), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LooksIncompressible(reinterpret_cast<const uint8_t*>(c.data.constData()), c.data.size()),
                  c.incompressible);
        for (const auto level : {TZCompressionLevel::zcFastest, TZCompressionLevel::zcDefault}) {
            z_stream z{};
            ASSERT_EQ(deflateInit2(&z, ZLevel(level), Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
            const qsizetype ref = static_cast<qsizetype>(deflateBound(&z, c.data.size()));
            QByteArray out(ref, Qt::Uninitialized);
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(c.data.constData()));
            z.avail_in = c.data.size();
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = out.size();
            ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
            const auto zlibSize = static_cast<qsizetype>(z.total_out);
            deflateEnd(&z);
            // On this thread and on the workers (chunks of a quarter of it).
            for (const bool parallel : {false, true}) {
                const QByteArray packed = CompressInWrites(c.data, level, 20000, parallel, 64 * 1024);
                EXPECT_TRUE(InflatesTo(packed, c.data));
                EXPECT_LE(packed.size(), zlibSize + zlibSize / 50 + 64) << "parallel " << parallel;
            }
        }
    }
}

TEST(ParallelDeflate, RatioStaysCloseToOneStream)
{
    // Every chunk sees the 32 KiB before it: the loss is a few bytes per
    // chunk, not a fresh start.
    const QByteArray data = MixedBytes(4 << 20, 5);
    const qsizetype single = CompressInWrites(data, TZCompressionLevel::zcDefault, 65536, false).size();
    TMemoryStream dest;
    TZCompressionStream z(dest, TZCompressionLevel::zcDefault, -15);
    z.Write(data.constData(), data.size());
    z.Finish();
    EXPECT_TRUE(InflatesTo(dest.Data(), data));
    EXPECT_LE(dest.Size(), single + single / 100) << "one stream: " << single;
    EXPECT_NEAR(z.CompressionRate(), 100.0 * (1.0 - double(dest.Size()) / data.size()), 0.01);
}

TEST(ParallelDeflate, StreamsOnSeveralThreadsShareTheWorkers)
{
    std::vector<QByteArray> inputs, outputs(6);
    for (int i = 0; i < 6; ++i) inputs.push_back(MixedBytes((2 << 20) + i * 1111, 10 + i));
    std::vector<std::thread> threads;
    for (int i = 0; i < 6; ++i)
        threads.emplace_back([&, i] { outputs[i] = CompressInWrites(inputs[i], TZCompressionLevel::zcDefault, 30000); });
    for (auto& t : threads) t.join();
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(InflatesTo(outputs[i], inputs[i])) << i;
}

TEST(ParallelDeflate, ChunksRunAtThePriorityOfTheirStream)
{
    // A backup lowered to run in the background must not have its deflate
    // work done at normal priority by workers another stream started.
    if (!Multicore()) CORVASTA_SKIP_NOT_APPLICABLE("one core: no workers");
    const QByteArray data = MixedBytes(2 << 20, 15);
    QByteArray normal = CompressInWrites(data, TZCompressionLevel::zcFastest, 65536);
    const int before = ThreadsAtNice(7);
    QByteArray lowered;
    std::thread background([&] {
        ASSERT_EQ(setpriority(PRIO_PROCESS, 0, 7), 0);
        lowered = CompressInWrites(data, TZCompressionLevel::zcFastest, 65536);
    });
    background.join();
    EXPECT_TRUE(InflatesTo(normal, data));
    EXPECT_TRUE(InflatesTo(lowered, data));
    EXPECT_EQ(ThreadsAtNice(7) - before, TDeflatePool::Cores());
}

TEST(ParallelDeflate, DestinationFailureSurfacesWithItsCode)
{
    const QByteArray data = RandomData(40 * Chunk, 7);
    const qsizetype packed = CompressInWrites(data, TZCompressionLevel::zcDefault, 65536).size();
    for (const int64_t room : {int64_t(0), int64_t(100), int64_t(3 * Chunk), int64_t(packed) - 1}) {
        SCOPED_TRACE(room);
        FillingStream dest(room);
        TZCompressionStream z(dest, TZCompressionLevel::zcDefault, -15, true, Chunk);
        int code = 0;
        try {
            for (qsizetype pos = 0; pos < data.size(); pos += 65536) z.Write(data.constData() + pos, 65536);
            z.Finish();
        } catch (const EWriteError& e) {
            code = static_cast<int>(e.ErrorCode());
        }
        EXPECT_EQ(code, 112);
        EXPECT_FALSE(z.Finished());
        EXPECT_THROW(z.Write("x", 1), EZCompressionError) << "a failed stream stays failed";
        EXPECT_THROW(z.Finish(), EZCompressionError);
        EXPECT_LE(dest.Size(), room);
    }
}

TEST(ParallelDeflate, StreamsGivenUpHalfWayLeaveTheWorkersSound)
{
    // Destroyed without Finish with chunks queued and running (the slow
    // level keeps them busy), right after the first chunk left, and after a
    // failure; the workers go on serving the next stream.
    const QByteArray data = MixedBytes(6 << 20, 8);
    for (const qsizetype stop : {Chunk + 1, 2 * Chunk, qsizetype(3 << 20), data.size()}) {
        SCOPED_TRACE(stop);
        TMemoryStream dest;
        auto z = std::make_unique<TZCompressionStream>(dest, TZCompressionLevel::zcMax, -15, true, Chunk);
        for (qsizetype pos = 0; pos < stop; pos += 50000) z->Write(data.constData() + pos, std::min<qsizetype>(50000, stop - pos));
        z.reset();
    }
    {
        FillingStream dest(Chunk);
        TZCompressionStream z(dest, TZCompressionLevel::zcMax, -15, true, Chunk);
        EXPECT_THROW(z.Write(data.constData(), data.size()), EWriteError);
    }
    const QByteArray small = data.left(5 * Chunk + 3);
    EXPECT_TRUE(InflatesTo(CompressInWrites(small, TZCompressionLevel::zcDefault, 4096), small));
}

TEST(ParallelDeflate, LargeCopiesOpenInTheSystemTools)
{
    // The engine's own gzip copy and single-file zip of a file of many
    // chunks (the default chunk size).
    QTemporaryDir tmp;
    const QString source = tmp.filePath(QStringLiteral("large.bin"));
    const QByteArray data = MixedBytes(12 << 20, 9);
    ASSERT_TRUE(PutFile(source, data));

    const QString gz = source + QStringLiteral(".gz");
    TFileCopyWorker gzip(source, gz, nullptr, {coCompress}, 1 << 20);
    ASSERT_EQ(RunWorker(gzip), 0) << gzip.SysErrorMsg().toStdString();
    EXPECT_EQ(RunToolForData(QStringLiteral("gzip"), {QStringLiteral("-t"), gz}), 0);
    QByteArray out;
    EXPECT_EQ(RunToolForData(QStringLiteral("gunzip"), {QStringLiteral("-c"), gz}, &out), 0);
    EXPECT_TRUE(out == data);

    const QString zip = source + QStringLiteral(".zip");
    TFileCopyWorker zipper(source, zip, nullptr, {coZipCompress, coCompress}, 1 << 20);
    ASSERT_EQ(RunWorker(zipper), 0) << zipper.SysErrorMsg().toStdString();
    EXPECT_EQ(RunToolForData(QStringLiteral("unzip"), {QStringLiteral("-tq"), zip}), 0);
    EXPECT_EQ(RunToolForData(QStringLiteral("unzip"), {QStringLiteral("-p"), zip}, &out), 0);
    EXPECT_TRUE(out == data);
}

TEST(ParallelDeflate, FullDiskDuringALargeGzipCopyKeepsItsCode)
{
    QTemporaryDir tmp;
    const QString source = tmp.filePath(QStringLiteral("s.bin"));
    const QString destDir = tmp.filePath(QStringLiteral("small"));
    ASSERT_TRUE(QDir().mkpath(destDir));
    ASSERT_TRUE(PutFile(source, RandomData(6 << 20, 13)));
    const int rc = InTinyFileSystem(destDir, 2048, [&] {
        TFileCopyWorker gzip(source, destDir + QStringLiteral("/s.bin.gz"), nullptr, {coCompress}, 1 << 20);
        const EngineError code = RunWorker(gzip);
        if (code != (errError | errActGzip | errDiskFull)) return 1;
        if (!Entries(destDir).isEmpty()) return 2;
        return 0;
    });
    if (rc == -1) GTEST_SKIP() << "no private mount possible here";
    EXPECT_EQ(rc, 0);
}

TEST(ParallelDeflate, PauseAndCancelOfALargeGzipCopy)
{
    QTemporaryDir tmp;
    const QString source = tmp.filePath(QStringLiteral("s.bin"));
    const QByteArray data = MixedBytes(12 << 20, 14);
    ASSERT_TRUE(PutFile(source, data));

    // Held half-way for a moment, then resumed: a complete, valid copy.
    {
        const QString gz = tmp.filePath(QStringLiteral("paused.gz"));
        TFileCopyWorker gzip(source, gz, nullptr, {coCompress}, 1 << 20);
        std::thread resumer;
        gzip.SetOnProgress([&](TFileAction, int64_t count, bool) {
            if (count >= (4 << 20) && !resumer.joinable()) {
                gzip.SetPaused(true);
                resumer = std::thread([&] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    gzip.SetPaused(false);
                });
            }
        });
        EXPECT_EQ(RunWorker(gzip), 0);
        if (resumer.joinable()) resumer.join();
        QByteArray out;
        EXPECT_EQ(RunToolForData(QStringLiteral("gunzip"), {QStringLiteral("-c"), gz}, &out), 0);
        EXPECT_TRUE(out == data);
    }
    // Cancelled with chunks under way: the user's break, and no copy left.
    {
        const QString gz = tmp.filePath(QStringLiteral("cancelled.gz"));
        TFileCopyWorker gzip(source, gz, nullptr, {coCompress}, 1 << 20);
        gzip.SetOnProgress([&](TFileAction, int64_t count, bool) {
            if (count >= (5 << 20)) gzip.Cancel();
        });
        EXPECT_TRUE(IsUserBreak(RunWorker(gzip)));
        EXPECT_FALSE(QFile::exists(gz));
    }
}
