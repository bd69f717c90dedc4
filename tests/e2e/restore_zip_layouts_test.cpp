// Restores of zip backups made per source, per folder (below the drive
// folder and below the source's own path) and split into segments, each
// compared with the original tree by an independent walk.
#include "restore_support.h"

#include <gtest/gtest.h>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

// Zip time stamps keep two seconds; contents are exact.
void ExpectSameFiles(const std::map<QString, FileState>& restored, const std::map<QString, FileState>& original)
{
    ASSERT_EQ(restored.size(), original.size());
    for (const auto& [name, state] : original) {
        const auto it = restored.find(name);
        ASSERT_NE(it, restored.end()) << name.toStdString();
        EXPECT_EQ(it->second.data, state.data) << name.toStdString();
        EXPECT_LE(std::llabs(it->second.mtime - state.mtime), 2) << name.toStdString();
    }
}

TEST_F(RestoreE2E, ZipArchivesPerSourceAndPerFolderWholeAndSplit)
{
    // Large enough to be cut into several segments of the smallest size.
    QByteArray noise;
    for (int i = 0; i < 200000; ++i) noise.append(static_cast<char>((i * 7919) >> 3));
    Write(QStringLiteral("src/sub/noise.bin"), noise);
    SetMTime(Path(QStringLiteral("src/sub/noise.bin")), 1'600'100'000);
    const auto original = Tree(src);
    const struct {
        int layout;
        int64_t zipSize;
    } cases[] = {{dmZipRoot, 0}, {dmZipRoot, MinZipSegmentSize}, {dmZipDir, 0},
                 {dmZipDir, MinZipSegmentSize}, {dmZipOrg, 0}, {dmZipOrg, MinZipSegmentSize}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout * 1000000 + c.zipSize);
        Backup([&](TTaskSettings& t) {
            t.DestMode = static_cast<TDestMode>(c.layout);
            t.ZipName = QStringLiteral("qx.zip");
            t.ZipSize = c.zipSize;
        });
        if (c.zipSize > 0) {
            // The backup really is split: the test would prove nothing else.
            QDirIterator it(bk, {QStringLiteral("*.z01")}, QDir::Files, QDirIterator::Subdirectories);
            ASSERT_TRUE(it.hasNext());
        }
        QString source;
        int mode = 1;
        if (c.layout == dmZipRoot) {
            source = bk + QStringLiteral("/src.zip");
            mode = 2;
        } else {
            source = bk + (c.layout == dmZipDir ? QStringLiteral("/DrvRoot") : QString()) + src +
                     QStringLiteral("/qx.zip");
        }
        const QString out = Path(QStringLiteral("out-%1-%2").arg(c.layout).arg(c.zipSize));
        const ProgramRun run = Restore(RestoreTask(
            QStringLiteral("Source=%1\nRestoreMode=%2\nDestDir=%3\n").arg(source).arg(mode).arg(out)));
        ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << RestoreLog().toStdString();
        EXPECT_TRUE(RestoreLog().contains(QStringLiteral("Status: OK (5 files restored)"))) << RestoreLog().toStdString();
        ExpectSameFiles(Tree(out), original);
    }
}

TEST_F(RestoreE2E, ZipArchivesPerFolderBackToTheSourceDirectory)
{
    Backup([](TTaskSettings& t) {
        t.DestMode = dmZipDir;
        t.ZipName = QStringLiteral("qx.zip");
    });
    const auto original = Tree(src);
    Write(QStringLiteral("src/sub/b.txt"), "changed");
    QFile::remove(Path(QStringLiteral("src/sub/deep/tool.sh")));
    const ProgramRun run = Restore(RestoreTask(QStringLiteral("Source=%1/DrvRoot%2/qx.zip\nRestoreMode=1\nOrigin=1\n"
                                                              "Overwrite=0\nDriveId=Drv?\n")
                                                   .arg(bk, src)));
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << RestoreLog().toStdString();
    ExpectSameFiles(Tree(src), original);
}

// An entry whose name climbs out of its folder is never restored, in an
// archive per folder as in a single archive, and never passed over in
// silence: the run names it and fails.
TEST_F(RestoreE2E, ClimbingEntryNamesAreNamedAndNeverWritten)
{
    // Forged by renaming the entry in place: both names are ten bytes long.
    Write(QStringLiteral("src/abcdef.txt"), "forged");
    const auto forge = [](const QString& archive) {
        QByteArray data = ReadFile(archive);
        ASSERT_TRUE(data.contains("abcdef.txt"));
        data.replace("abcdef.txt", "../def.txt");
        QFile f(archive);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    };
    const struct {
        const char* what;
        int layout;
        int mode;
    } cases[] = {{"archive per folder", dmZipOrg, 1}, {"single archive", dmZipRoot, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Backup([&](TTaskSettings& t) {
            t.DestMode = static_cast<TDestMode>(c.layout);
            t.ZipName = QStringLiteral("qx.zip");
        });
        const QString archive = c.layout == dmZipRoot ? bk + QStringLiteral("/src.zip") : bk + src + QStringLiteral("/qx.zip");
        forge(archive);
        const QString out = Path(QStringLiteral("deeper/out-%1").arg(c.layout));
        const ProgramRun run = Restore(RestoreTask(
            QStringLiteral("Source=%1\nRestoreMode=%2\nDestDir=%3\n").arg(archive).arg(c.mode).arg(out)));
        EXPECT_NE(run.ExitCode, 0) << RestoreLog().toStdString();
        EXPECT_TRUE(RestoreLog().contains(QStringLiteral("Name refused"))) << RestoreLog().toStdString();
        EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("deeper/def.txt"))));
        EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/def.txt")));
        EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/abcdef.txt")));
        QDir(Path(QStringLiteral("deeper"))).removeRecursively();
    }
}

}  // namespace
