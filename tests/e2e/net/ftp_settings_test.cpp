// Task settings that must act on an FTP destination as they do on a local
// one, through the built program and checked in the server's own folder:
// moving with the removal of emptied source folders, the ageing of
// security copies, clearing that the server does not let finish, the time
// offset of the server's times, the log of archive runs and the status line
// of each source.
#include "e2e/net/ftp_e2e_support.h"
#include "foundation/program_folders.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFileInfo>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

// Runs the built program against a pyftpdlib server started by each test or case, then compares
// the server's folder, the source folder and the log with what the setting should leave behind.
// Several tests need two runs: the first uploads the sources, the test then changes files directly
// in the server's folder, and the second run shows how the setting treats them. The order matters,
// because files planted before the upload would meet a different run. Server objects end with
// their case, while the source files belong to the fixture and outlast it, so cases write their
// sources anew.
class FtpSettingsE2E : public FtpE2EFixture<> {};

TEST_F(FtpSettingsE2E, MovingRemovesTheSourceFoldersItEmptied)
{
    const struct {
        const char* what;
        // With 1 the emptied src itself stays, with 3 it goes too; src/sub has to go in both
        // cases.
        int deleteDirs;
        bool sourceKept;
    } cases[] = {
        {"subfolders only", 1, true},
        {"subfolders and the source folder", 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PyFtpServer server({});
        ASSERT_GT(server.Port(), 0);
        WriteSource(QStringLiteral("top.txt"), "top", 0);
        // Two levels deep, so sub can go only after deep has been emptied and removed.
        WriteSource(QStringLiteral("sub/deep/x.txt"), "x", 0);
        WriteSource(QStringLiteral("sub/y.txt"), "y", 0);
        TTaskSettings t = FtpTask(server.Port());
        t.DeleteFile = true;
        t.DeleteDirs = c.deleteDirs;
        ASSERT_EQ(Force(t).ExitCode, 0) << Log().toStdString();
        const QString dir = server.Root() + "/backup/src";
        EXPECT_EQ(ReadAll(dir + "/sub/deep/x.txt"), QByteArray("x"));
        EXPECT_EQ(ReadAll(dir + "/sub/y.txt"), QByteArray("y"));
        EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("src/sub")))) << Log().toStdString();
        EXPECT_EQ(QFileInfo::exists(Path(QStringLiteral("src"))), c.sourceKept) << Log().toStdString();
        // The first case leaves src standing; it is cleared here so that the next case starts
        // without it. After the second case there is nothing left to remove.
        QDir(Path(QStringLiteral("src"))).removeRecursively();
    }
}

TEST_F(FtpSettingsE2E, MovingKeepsAFolderWithAFileLeftOut)
{
    PyFtpServer server({});
    ASSERT_GT(server.Port(), 0);
    WriteSource(QStringLiteral("sub/y.txt"), "y", 0);
    WriteSource(QStringLiteral("sub/left.tmp"), "not selected", 0);
    TTaskSettings t = FtpTask(server.Port());
    t.Sources.front().FFilter.SetRegular(true);
    // Matched as a regular expression in exclude mode: left.tmp is left out of the backup and
    // y.txt passes.
    t.Sources.front().FFilter.SetFilter(QStringLiteral("\\.tmp$"));
    t.Sources.front().FFilter.SetMode(fmExclude);
    t.DeleteFile = true;
    // The setting that would remove even src, so only the file left out can hold sub in place.
    t.DeleteDirs = 3;
    Force(t);
    EXPECT_EQ(ReadAll(server.Root() + "/backup/src/sub/y.txt"), QByteArray("y"));
    // A recursive removal of sub would lose this file, of which the server has no copy.
    EXPECT_EQ(Read(QStringLiteral("src/sub/left.tmp")), QByteArray("not selected")) << Log().toStdString();
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("src/sub/y.txt"))));
}

TEST_F(FtpSettingsE2E, AgedSecurityCopiesOfAnUpToDateFileAreRemoved)
{
    // One hour old, far below the one week set as the age limit.
    const QDateTime recent = QDateTime::currentDateTime().addSecs(-3600);
    const struct {
        const char* what;
        TSecDirMode dirMode;
        QString folder;
        // In the history case r.v1 and r.v2 are both past the age. MinHist 1 spares the newest,
        // r.v1, so only r.v2 goes; r.v3 stays because it is young, although its number is the
        // highest.
        int maxHist, minHist;
        QString suffix;
        QStringList aged, fresh;  // security copies put on the server
        QStringList left;         // what the run leaves of them
    } cases[] = {
        {"one copy beside the file", sdNone, QString(), 1, 0, QStringLiteral("old"), {"r.old.txt"}, {}, {}},
        {"one copy in a subfolder", sdSubDir, QStringLiteral("/Oldbak"), 1, 0, QStringLiteral("old"),
         {"r.old.txt"}, {"s.old.txt"}, {"s.old.txt"}},
        // The newest MinHist stay whatever their age.
        {"a history", sdNone, QString(), 3, 1, QStringLiteral("v#"), {"r.v1.txt", "r.v2.txt"}, {"r.v3.txt"},
         {"r.v1.txt", "r.v3.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PyFtpServer server({});
        ASSERT_GT(server.Port(), 0);
        WriteSource(QStringLiteral("r.txt"), "current", 0);
        TTaskSettings t = FtpTask(server.Port());
        t.BakFiles = true;
        t.BakSec.DirMode = c.dirMode;
        t.BakSec.DirPrefix = QStringLiteral("Old");
        t.BakSec.FileSuffix = c.suffix;
        t.BakSec.MaxHist = c.maxHist;
        t.BakSec.MinHist = c.minHist;
        t.BakSec.AgeInWeeks = 1;
        // Uploads r.txt, so that the second run finds it up to date and makes no security copy of
        // its own. Whatever is then missing was taken by ageing alone.
        ASSERT_EQ(Force(t).ExitCode, 0) << Log().toStdString();
        const QString dir = server.Root() + "/backup/src" + c.folder;
        for (const QString& name : c.aged) WriteServer(dir + "/" + name, "aged", Base());
        for (const QString& name : c.fresh) WriteServer(dir + "/" + name, "fresh", recent);
        ASSERT_EQ(Force(t).ExitCode, 0) << Log().toStdString();
        QStringList left = FilesIn(dir);
        // The current copy lies among the security copies only when they are kept beside the file;
        // in the subfolder case this removes nothing.
        left.removeAll(QStringLiteral("r.txt"));
        EXPECT_EQ(left, c.left) << Log().toStdString();
        EXPECT_EQ(ReadAll(server.Root() + "/backup/src/r.txt"), QByteArray("current"));
    }
}

// With the suffix "old", r.old.txt is exactly the name a security copy of r.txt would have, yet
// here it is the copy of a source file.
TEST_F(FtpSettingsE2E, TheCopyOfASourceFileNamedLikeASecurityCopyIsNotAged)
{
    PyFtpServer server({});
    ASSERT_GT(server.Port(), 0);
    WriteSource(QStringLiteral("r.txt"), "current", 0);
    WriteSource(QStringLiteral("r.old.txt"), "a source file of its own", 0);
    TTaskSettings t = FtpTask(server.Port());
    t.BakFiles = true;
    t.BakSec.FileSuffix = QStringLiteral("old");
    t.BakSec.AgeInWeeks = 1;
    // The first run puts r.old.txt on the server; the second finds it there, old enough to be
    // aged, and must still keep it.
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_EQ(Force(t).ExitCode, 0) << Log().toStdString();
        EXPECT_EQ(ReadAll(server.Root() + "/backup/src/r.old.txt"), QByteArray("a source file of its own"))
            << Log().toStdString();
    }
}

TEST_F(FtpSettingsE2E, AnAgedHistoryCopyIsDeletedInsteadOfMovedOn)
{
    const struct {
        // MinHist counts the copy this run makes of the replaced file. With 1 that copy alone is
        // spared; with 2 the former v1 is spared as well.
        int minHist;
        QStringList left;
        QByteArray v2;
    } cases[] = {
        // v1 and v2 are aged: both go, the replaced copy becomes v1.
        {1, {"r.txt", "r.v1.txt"}, QByteArray()},
        // v1 is one of the newest two and moves on; the aged v2 goes.
        {2, {"r.txt", "r.v1.txt", "r.v2.txt"}, QByteArray("aged 1")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minHist);
        PyFtpServer server({});
        ASSERT_GT(server.Port(), 0);
        WriteSource(QStringLiteral("r.txt"), "version 1", 0);
        TTaskSettings t = FtpTask(server.Port());
        t.BakFiles = true;
        t.BakSec.FileSuffix = QStringLiteral("v#");
        // Room for a third copy: an aged v2 that moved on would show up as r.v3.txt, so its
        // absence comes from its age and not from a full history.
        t.BakSec.MaxHist = 3;
        t.BakSec.MinHist = c.minHist;
        t.BakSec.AgeInWeeks = 1;
        ASSERT_EQ(Force(t).ExitCode, 0) << Log().toStdString();
        const QString dir = server.Root() + "/backup/src";
        WriteServer(dir + "/r.v1.txt", "aged 1", Base());
        WriteServer(dir + "/r.v2.txt", "aged 2", Base());
        // New content and a time 100 seconds later make the run replace the copy, which sets the
        // history moving.
        WriteSource(QStringLiteral("r.txt"), "version 2", 100);
        ASSERT_EQ(Force(t).ExitCode, 0) << Log().toStdString();
        EXPECT_EQ(FilesIn(dir), c.left) << Log().toStdString();
        EXPECT_EQ(ReadAll(dir + "/r.txt"), QByteArray("version 2"));
        EXPECT_EQ(ReadAll(dir + "/r.v1.txt"), QByteArray("version 1"));
        // An empty v2 means that no such file is expected, which the listing above has already
        // checked.
        if (!c.v2.isEmpty()) {
            EXPECT_EQ(ReadAll(dir + "/r.v2.txt"), c.v2);
        }
    }
}

TEST_F(FtpSettingsE2E, ClearingThatTheServerRefusesIsReportedAsAnError)
{
    // The server refuses to delete keep.txt and nothing else.
    PyFtpServer server({"--fault", "no-delete:keep.txt"});
    ASSERT_GT(server.Port(), 0);
    const QString dir = server.Root() + "/backup/src";
    WriteServer(dir + "/keep.txt", "refused", Base());
    WriteServer(dir + "/other.txt", "goes", Base());
    WriteSource(QStringLiteral("a.txt"), "a", 0);
    TTaskSettings t = FtpTask(server.Port());
    t.ClearDest = true;
    const ProgramRun run = Force(t);
    EXPECT_NE(run.ExitCode, 0) << Log().toStdString();
    // One refusal does not keep the other files from being cleared.
    EXPECT_FALSE(QFileInfo::exists(dir + "/other.txt"));
    EXPECT_EQ(ReadAll(dir + "/keep.txt"), QByteArray("refused"));
    // A folder cleared only in part must not be logged as cleared.
    EXPECT_FALSE(Log().contains(QStringLiteral("Contents of directory was deleted"))) << Log().toStdString();
    EXPECT_TRUE(Log().contains(QStringLiteral("Error deleting contents of directory"))) << Log().toStdString();
}

TEST_F(FtpSettingsE2E, TheTimeOffsetIsAddedOnTheServerAndTakenOffWhatIsReadBack)
{
    const struct {
        const char* what;
        int offset;  // minutes
        // The cmNewer case needs a negative offset: a copy two hours ahead would look newer than
        // its source even if the offset were ignored, and the case would show nothing.
        TCompareMode mode;
        qint64 secs;  // a source time on a whole minute is read back by MDTM
    } cases[] = {
        {"two hours ahead, exact times, read by MDTM", 120, cmExact, 0},
        {"two hours ahead, exact times, from the listing", 120, cmExact, 17},
        {"two hours behind, newer copies", -120, cmNewer, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PyFtpServer server({});
        ASSERT_GT(server.Port(), 0);
        WriteSource(QStringLiteral("a.txt"), "source", c.secs);
        TTaskSettings t = FtpTask(server.Port());
        t.CompareMode = c.mode;
        t.FtpPar.UseTimeOffset = true;
        t.FtpPar.TimeOffset = c.offset;
        ASSERT_EQ(Force(t).ExitCode, 0) << Log().toStdString();
        const QString copy = server.Root() + "/backup/src/a.txt";
        // The offset is in minutes: 120 with 17 seconds gives Base() plus 7217 seconds, -120 with
        // 0 gives Base() minus 7200.
        const QDateTime shifted = Base().addSecs(c.secs + c.offset * 60);
        EXPECT_EQ(QFileInfo(copy).lastModified(), shifted);
        // A copy changed on the server but keeping its time tells whether
        // the next run uploads again.
        WriteServer(copy, "kept", shifted);
        // If the offset were not taken off again, the exact modes would see a difference of two
        // hours and cmNewer a copy older than its source; either way "kept" would be overwritten.
        ASSERT_EQ(Force(t).ExitCode, 0) << Log().toStdString();
        EXPECT_EQ(ReadAll(copy), QByteArray("kept")) << Log().toStdString();
    }
}

TEST_F(FtpSettingsE2E, AnArchiveRunLogsNoLineOfItsStagingFolder)
{
    PyFtpServer server({});
    ASSERT_GT(server.Port(), 0);
    WriteSource(QStringLiteral("a.txt"), "a", 0);
    TTaskSettings t = FtpTask(server.Port());
    t.DestMode = dmOneZip;
    t.ZipName = QStringLiteral("Backup.zip");
    ASSERT_EQ(Force(t).ExitCode, 0) << Log().toStdString();
    EXPECT_TRUE(QFileInfo::exists(server.Root() + "/backup/Backup.zip")) << Log().toStdString();
    const QString temp = QDir(GetProgramTempDir()).absolutePath();
    // Every string contains the empty one, so an empty path would fail the next check whatever the
    // log says.
    ASSERT_FALSE(temp.isEmpty());
    EXPECT_FALSE(Log().contains(temp)) << Log().toStdString();
    EXPECT_FALSE(Log().contains(QStringLiteral("Destination volume"))) << Log().toStdString();
}

TEST_F(FtpSettingsE2E, EachSourceEndsWithItsStatusLine)
{
    PyFtpServer server({});
    ASSERT_GT(server.Port(), 0);
    WriteSource(QStringLiteral("a.txt"), "a", 0);
    WriteSource(QStringLiteral("b.txt"), "b", 0);
    Write(QStringLiteral("second/c.txt"), "c");
    TTaskSettings t = FtpTask(server.Port());
    // Copies the first source with all its settings; only the paths are changed.
    TExtensionList second = t.Sources.front();
    second.SPath = second.VPath = Path(QStringLiteral("second"));
    t.Sources.push_back(second);
    ASSERT_EQ(Force(t).ExitCode, 0) << Log().toStdString();
    const QString log = Log();
    // Two files in the first source and one in the second give the status lines different texts,
    // so their order can be checked.
    const qsizetype first = log.indexOf(QStringLiteral("=> Status: 2 files copied"));
    EXPECT_GE(first, 0) << log.toStdString();
    EXPECT_GT(log.indexOf(QStringLiteral("=> Status: 1 file copied"), first), first) << log.toStdString();
    ASSERT_EQ(Force(t).ExitCode, 0) << Log().toStdString();
    // Both sources are up to date now, and each must still report its own line. The first run
    // logged no such line, so the count holds even if the log keeps earlier runs.
    EXPECT_EQ(Log().count(QStringLiteral("=> Status: No files copied")), 2) << Log().toStdString();
}

}  // namespace
