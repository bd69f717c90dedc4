// The files of a split archive handled as a whole: one whose segments
// cannot be counted is left whole, never taken for an unsplit archive whose
// segments would stay behind.
#include "engine/zip_archive_files.h"
#include "engine/zip_format.h"
#include "engine/zip_write.h"
#include "engine_test_support.h"
#include "foundation/qstring_print.h"
#include "foundation/stream.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

TEST(SplitArchiveFiles, AnArchiveWhoseSegmentsCannotBeCountedIsLeftWhole)
{
    QTemporaryDir tmp;
    const QString src = tmp.filePath(QStringLiteral("src"));
    ASSERT_TRUE(QDir().mkpath(src));
    ASSERT_TRUE(PutFile(src + QStringLiteral("/big.bin"), RandomData(200000, 3)));
    const QString archive = tmp.filePath(QStringLiteral("made/split.zip"));
    ASSERT_TRUE(QDir().mkpath(tmp.filePath(QStringLiteral("made"))));
    {
        TZipWrite zip(archive, src, 65536);
        zip.AddFile(src + QStringLiteral("/big.bin"), QStringLiteral("big.bin"), false);
        zip.WriteDirectory();
    }
    ASSERT_EQ(GetZipSegmentCount(archive), 3);
    // The end record names a directory disk beyond the last one.
    QByteArray damaged = GetFile(archive);
    const qsizetype end = damaged.size() - ZipEndRecordSize;
    damaged[end + 6] = '\xFF';
    damaged[end + 7] = '\xFF';

    const struct {
        const char* what;
        std::function<SysError(const QString& from, const QString& to)> op;
    } cases[] = {
        {"delete", [](const QString& from, const QString&) { return DeleteZipArchive(from); }},
        {"rename", [](const QString& from, const QString& to) { return RenameZipArchive(from, to, 0); }},
        {"copy", [](const QString& from, const QString& to) { return CopyZipArchive(from, to); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = tmp.filePath(QString::fromLatin1(c.what));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString from = folder + QStringLiteral("/a.zip");
        const QString to = folder + QStringLiteral("/b.zip");
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(QFile::copy(ZipSegmentName(archive, i), ZipSegmentName(from, i)));
        ASSERT_TRUE(PutFile(from, damaged));
        EXPECT_NE(c.op(from, to), ERROR_SUCCESS);
        EXPECT_EQ(Entries(folder), (QStringList{QStringLiteral("a.z01"), QStringLiteral("a.z02"),
                                                QStringLiteral("a.z03"), QStringLiteral("a.zip")}));
    }

    // Nothing to open is no unsplit archive either; a file that is no zip
    // archive has no segments.
    EXPECT_THROW(GetZipSegmentCount(tmp.filePath(QStringLiteral("missing.zip"))), EStreamError);
    ASSERT_TRUE(PutFile(tmp.filePath(QStringLiteral("text.zip")), "no archive"));
    EXPECT_EQ(GetZipSegmentCount(tmp.filePath(QStringLiteral("text.zip"))), 0);
}

}  // namespace
