// Single-file copies whose header lies about the size: restoring one ends
// with an error once more comes out than the header states, on a small file
// system that it would otherwise fill.
#include "engine/copy_formats.h"
#include "engine/restore_threads.h"
#include "engine_test_support.h"
#include "support/tiny_fs.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <zlib.h>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

QByteArray DeflateRaw(const QByteArray& data)
{
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    QByteArray out(static_cast<qsizetype>(deflateBound(&z, static_cast<uLong>(data.size()))), Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.truncate(static_cast<qsizetype>(z.total_out));
    deflateEnd(&z);
    return out;
}

void PutLE(QByteArray& b, qsizetype at, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

constexpr int64_t StatedSize = 10;

// A gzip copy of ours whose size field says 10 bytes; its data, trailer
// included, are those of `data`.
QByteArray ForgedGzip(const QByteArray& data)
{
    const QByteArray packed = DeflateRaw(data);
    QByteArray b = GzHeaderBytes(QStringLiteral("x.txt"), 0, -1);
    PutLE(b, GzSizesOffset, static_cast<uint64_t>(packed.size()), 8);
    PutLE(b, GzSizesOffset + 8, StatedSize, 8);
    const qsizetype trailer = b.size() + packed.size();
    b += packed;
    b.resize(trailer + 8);
    PutLE(b, trailer, Crc32(data), 4);
    PutLE(b, trailer + 4, static_cast<uint64_t>(data.size()) & 0xFFFFFFFF, 4);
    return b;
}

// A single-file zip copy whose entry says 10 bytes.
QByteArray ForgedZip(const QByteArray& data)
{
    const QByteArray packed = DeflateRaw(data);
    TSingleZipEntry e = SingleZipEntryFor(QStringLiteral("x.txt"), StatedSize, 0, 0, -1, true);
    e.Crc = Crc32(data);
    e.CSize = packed.size();
    e.USize = StatedSize;
    const QByteArray body = ZipLocalHeaderBytes(e) + packed;
    const QByteArray central = ZipCentralHeaderBytes(e);
    return body + central + ZipEndRecordsBytes(body.size(), central.size());
}

TEST(ForgedCopies, RestoreStopsAtTheStatedSize)
{
    QTemporaryDir tmp;
    const QByteArray bomb(16 << 20, '\0');  // a few KiB packed, far more than the volume takes
    const QString gz = tmp.filePath(QStringLiteral("x.txt.gz"));
    const QString zip = tmp.filePath(QStringLiteral("x.txt.zip"));
    ASSERT_TRUE(PutFile(gz, ForgedGzip(bomb)));
    ASSERT_TRUE(PutFile(zip, ForgedZip(bomb)));
    const QString dest = tmp.filePath(QStringLiteral("small"));
    ASSERT_TRUE(QDir().mkpath(dest));
    const int rc = InTinyFileSystem(dest, 1024, [&] {
        TGUnZipThread g(gz, dest + QStringLiteral("/from-gz.txt"), nullptr, TestBlock);
        TUnZipThread u(zip, dest + QStringLiteral("/from-zip.txt"), nullptr, TestBlock);
        int failures = 0;
        for (TCopyThread* worker : {static_cast<TCopyThread*>(&g), static_cast<TCopyThread*>(&u)}) {
            failures <<= 2;
            const EngineError code = RunWorker(*worker);
            if ((code & errNumberMask) != errCorrupt || !(code & errError)) failures |= 1;
            else if (!worker->SysErrorMsg().contains(QStringLiteral("more data than its size"))) failures |= 2;
        }
        // Nothing is left under either name, nor half-written beside it.
        if (!Entries(dest).isEmpty()) failures |= 0x10;
        return failures;
    });
    if (rc == -1) GTEST_SKIP() << "no private mount possible here";
    EXPECT_EQ(rc, 0) << "bits 2-3: gzip, bits 0-1: zip (1 wrong code, 2 wrong message); 16: files left";
}

}  // namespace
