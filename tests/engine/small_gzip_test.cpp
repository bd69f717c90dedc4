// A small file's gzip copy is put together in memory and written at once;
// it must be the same copy, fail the same way and tell the same as one
// written as it is compressed.
#include "engine/file_copy_worker.h"

#include "engine/copy_formats.h"
#include "engine_test_support.h"
#include "support/external_tool.h"
#include "support/file_fixtures.h"
#include "support/tiny_fs.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

// Either side of the size up to which a copy is made in memory.
const qsizetype Sizes[] = {0, 1, 5000, TZCompressionStream::DefaultChunkSize,
                           TZCompressionStream::DefaultChunkSize + 1};

}  // namespace

TEST(SmallGzip, CopiesOfEitherWayOpenInGzipWithTheirNameTimeAndSizes)
{
    QTemporaryDir tmp;
    for (const qsizetype size : Sizes) {
        SCOPED_TRACE(size);
        const QString source = tmp.filePath(QStringLiteral("f%1.bin").arg(size));
        const QByteArray data = RandomData(size, static_cast<quint32>(size) + 3);
        ASSERT_TRUE(PutFile(source, data));
        SetMtime(source, 1650000000);
        const QString gz = source + QStringLiteral(".gz");
        TFileCopyWorker worker(source, gz, nullptr, {coCompress, coVerify}, TestBlock);
        ASSERT_EQ(RunWorker(worker), 0) << worker.SysErrorMsg().toStdString();
        EXPECT_EQ(worker.UncompressedTotal(), size);

        QByteArray out;
        EXPECT_EQ(RunToolForData(QStringLiteral("gunzip"), {QStringLiteral("-c"), gz}, &out), 0);
        EXPECT_TRUE(out == data);
        TGzFileInfo info;
        ASSERT_TRUE(GetGzFileInfo(gz, info));
        EXPECT_EQ(info.Filename, QStringLiteral("f%1.bin").arg(size));
        EXPECT_EQ(info.UnixTime, 1650000000u);
        EXPECT_EQ(info.USize, size);
        EXPECT_EQ(info.CSize, worker.CompressedTotal());
    }
}

TEST(SmallGzip, ASourceThatGrowsWhileReadEndsTheCopyAsAChange)
{
    // The source grows after its first block was read: far beyond what a
    // small file's copy may hold in memory.
    QTemporaryDir tmp;
    for (const qsizetype size : {qsizetype(100000), qsizetype(TZCompressionStream::DefaultChunkSize * 3)}) {
        SCOPED_TRACE(size);
        const QString source = tmp.filePath(QStringLiteral("grows-%1.bin").arg(size));
        ASSERT_TRUE(PutFile(source, RandomData(size, 21)));
        const QString destDir = tmp.filePath(QStringLiteral("d-%1").arg(size));
        ASSERT_TRUE(QDir().mkdir(destDir));
        TFileCopyWorker worker(source, destDir + QStringLiteral("/grows.bin.gz"), nullptr, {coCompress}, TestBlock);
        bool grown = false;
        worker.SetOnProgress([&](TFileAction action, int64_t count, bool) {
            if (action != acCompress || count <= 0 || grown) return;
            grown = true;
            QFile f(source);
            if (f.open(QIODevice::Append)) f.write(RandomData(8 << 20, 22));
        });
        EXPECT_EQ(RunWorker(worker), errError | errActGzip | errRead);
        EXPECT_EQ(worker.SysErrorMsg(), QStringLiteral("The file changed while it was copied."));
        EXPECT_TRUE(Entries(destDir).isEmpty());
    }
}

TEST(SmallGzip, AFullDiskEndsASmallCopyAsAFullDisk)
{
    QTemporaryDir tmp;
    const QString source = tmp.filePath(QStringLiteral("s.bin"));
    const QString destDir = tmp.filePath(QStringLiteral("small"));
    ASSERT_TRUE(QDir().mkpath(destDir));
    ASSERT_TRUE(PutFile(source, RandomData(200000, 31)));
    const int rc = InTinyFileSystem(destDir, 256, [&] {
        // Most of the room is taken before the copy begins.
        QFile filler(destDir + QStringLiteral("/filler"));
        if (!filler.open(QIODevice::WriteOnly)) return 3;
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        filler.close();
        QFile::resize(filler.fileName(), filler.size() - 64 * 1024);
        TFileCopyWorker gzip(source, destDir + QStringLiteral("/s.bin.gz"), nullptr, {coCompress}, TestBlock);
        if (RunWorker(gzip) != (errError | errActGzip | errDiskFull)) return 1;
        if (Entries(destDir) != QStringList{QStringLiteral("filler")}) return 2;
        return 0;
    });
    if (rc == -1) GTEST_SKIP() << "no private mount possible here";
    EXPECT_EQ(rc, 0);
}
