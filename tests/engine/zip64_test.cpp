// Zip64: more than 65,535 entries, an entry beyond 4 GiB (from a sparse
// file, stored, so that no time goes into deflating zeros) and an entry
// whose local header lies beyond 4 GiB.
#include "engine/zip_read.h"
#include "engine/zip_write.h"
#include "engine_test_support.h"
#include "foundation/drive_info.h"
#include "foundation/qstring_print.h"
#include "support/external_tool.h"
#include "support/file_fixtures.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

QByteArray Tail(const QString& path, int count)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    f.seek(f.size() - count);
    return f.read(count);
}

TEST(Zip64, MoreThan65535EntriesUseTheZip64EndRecords)
{
    QTemporaryDir dir;
    for (int n : {65535, 65536}) {
        const QString archive = dir.filePath(QStringLiteral("many%1.zip").arg(n));
        {
            TZipWrite zip(archive, dir.path());
            for (int i = 0; i < n; ++i) {
                TMemoryStream empty;
                zip.AddStream(empty, QStringLiteral("e%1").arg(i), true);
            }
            zip.WriteDirectory();
        }
        const QByteArray end = Tail(archive, ZipEndRecordSize + Zip64LocatorSize);
        const bool zip64 = GetLE32(end.constData()) == Zip64LocatorSig;
        EXPECT_EQ(zip64, n > 65535);
        EXPECT_EQ(GetLE16(end.constData() + Zip64LocatorSize + 10), n > 65535 ? 0xFFFF : n);
        const ToolResult tested = RunTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), archive});
        EXPECT_EQ(tested.ExitCode, 0) << tested.Output.toStdString();
        TZipRead read(archive);
        read.ReadDirectory();
        ASSERT_EQ(read.Count(), n);
        EXPECT_EQ(read.Filename(n - 1), QStringLiteral("e%1").arg(n - 1));
    }
}

TEST(Zip64, EntryBeyond4GiBAndOffsetBeyond4GiB)
{
    // In memory where the test may mount (4 GiB written to a disk take
    // long): a tmpfs of the test program's own, gone with it even when it is
    // killed, where one in the machine's /dev/shm would stay.
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const ScopedTmpfs memory(tmp.path(), 6 << 20);
    // Never on the disk below instead: the archive is more than 4 GiB.
    if (!memory.Mounted()) GTEST_SKIP() << memory.Reason();
    QDir dir(tmp.path());
    const QString big = dir.filePath(QStringLiteral("sparse.bin"));
    constexpr int64_t bigSize = 0x100000000LL + 4096;
    {
        const int fd = ::open(QFile::encodeName(big).constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        const QByteArray head = RandomData(4096, 11);
        ASSERT_EQ(::pwrite(fd, head.constData(), head.size(), 0), head.size());
        ASSERT_EQ(::pwrite(fd, head.constData(), head.size(), bigSize - head.size()), head.size());
        ::close(fd);
    }
    ASSERT_TRUE(PutFile(dir.filePath(QStringLiteral("after.txt")), "after the big one"));
    const QString archive = dir.filePath(QStringLiteral("big.zip"));
    {
        TZipWrite zip(archive, dir.path());
        zip.AddFile(big, QStringLiteral("sparse.bin"), false);
        zip.AddFile(dir.filePath(QStringLiteral("after.txt")), QStringLiteral("after.txt"), true);
        EXPECT_TRUE(zip.Entry(0).Zip64);
        EXPECT_EQ(zip.Entry(0).PkVersion, ZipVersionZip64);
        EXPECT_TRUE(zip.Entry(1).Zip64);  // by its offset alone
        EXPECT_EQ(zip.Entry(1).PkVersion, ZipVersionDefault);
        zip.WriteDirectory();
    }
    QFile::remove(big);  // the archive holds it now
    // 7-Zip reads every byte of the big entry against its CRC in seconds,
    // where unzip's test took half a minute of a core; unzip still has to
    // take the 64-bit size from the directory and find the entry whose
    // header lies beyond 4 GiB.
    CORVASTA_REQUIRE_TOOL("7zz");
    const ToolResult tested = RunTool(QStringLiteral("7zz"), {QStringLiteral("t"), archive});
    EXPECT_EQ(tested.ExitCode, 0) << tested.Output.toStdString();
    const ToolResult listed = RunTool(QStringLiteral("unzip"), {QStringLiteral("-l"), archive});
    EXPECT_EQ(listed.ExitCode, 0) << listed.Output.toStdString();
    EXPECT_TRUE(listed.Output.contains(QRegularExpression(QStringLiteral("\\b%1 .* sparse\\.bin\\b").arg(bigSize))))
        << listed.Output.toStdString();
    const ToolResult far = RunTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), archive, QStringLiteral("after.txt")});
    EXPECT_EQ(far.ExitCode, 0) << far.Output.toStdString();

    TZipRead read(archive);
    read.ReadDirectory();
    ASSERT_EQ(read.Count(), 2);
    EXPECT_EQ(read.Entry(0).USize, bigSize);
    EXPECT_EQ(read.Entry(0).CSize, bigSize);
    EXPECT_GT(read.Entry(1).Offset, 0xFFFFFFFFLL);
    TMemoryStream out;
    ASSERT_TRUE(read.ExtractToStream(QStringLiteral("after.txt"), out));
    EXPECT_EQ(out.Data(), QByteArray("after the big one"));
}

}  // namespace
