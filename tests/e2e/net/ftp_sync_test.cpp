// Synchronisation, clearing and empty folders on an FTP destination,
// through the built program and checked in the server's own folder.
#include "e2e/net/ftp_e2e_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

// Runs a backup task against a local FTP server, changes the source tree, runs the task again and
// compares what is left in the server's root with what should be there. SetUp lays down the source
// tree, FtpTask supplies the settings, and each test adjusts those before handing them to Force.
// The first run has to succeed before the source is touched, because a missing copy proves a
// deletion only if the copy was there before. The tests for clearing and for empty folders work
// differently: they plant their leftovers straight in the server's folder and run once.
class FtpSyncE2E : public FtpE2EFixture<> {
protected:
    void SetUp() override
    {
        CORVASTA_REQUIRE(PyFtpdlibAvailable(), "python3-pyftpdlib");
        Write("src/keep.txt", "kept\n");
        Write("src/gone.txt", "deleted later\n");
        Write("src/sub/inner.dat", "inner");
        Write("src/sub/deeper/small.dat", "x");
    }

    // Hides the base fixture's FtpTask, so the tests here get synchronisation switched on unless
    // they pass syOff. The qualified call inside is needed, as a plain one would call this method
    // again without end.
    TTaskSettings FtpTask(int port, TSyncMode syncMode = syAll) const
    {
        TTaskSettings t = FtpE2EFixture::FtpTask(port);
        t.TimestampFile = true;
        t.SyncMode = syncMode;
        return t;
    }
};

TEST_F(FtpSyncE2E, ADeletedSourceFilesCopyIsRemovedPlainAndCompressed)
{
    PyFtpServer server({});
    ASSERT_GT(server.Port(), 0);
    // Both rounds share one server and one source tree, so each starts by emptying the backup
    // folder and writing gone.txt again, which the round before removed. Without that the gzip
    // round would find plain copies beside its .gz ones.
    for (const bool gzip : {false, true}) {
        SCOPED_TRACE(gzip ? "gzip" : "plain");
        const QString root = server.Root() + "/backup/src";
        QDir(server.Root() + "/backup").removeRecursively();
        Write("src/gone.txt", "deleted later\n");
        TTaskSettings t = FtpTask(server.Port());
        t.Compress = gzip;
        const QString ext = gzip ? ".gz" : "";
        ASSERT_EQ(Force(t).ExitCode, 0) << Log().toStdString();
        ASSERT_TRUE(QFileInfo::exists(root + "/gone.txt" + ext));
        QFile::remove(Path("src/gone.txt"));
        ASSERT_EQ(Force(t).ExitCode, 0) << Log().toStdString();
        // FilesIn covers the folder itself and not its subfolders, hence one name although sub
        // still holds copies. In the gzip round the expected name is keep.txt.gz.
        EXPECT_EQ(FilesIn(root), QStringList{"keep.txt" + ext});
        EXPECT_TRUE(QFileInfo::exists(root + "/sub/deeper/small.dat" + ext));
        EXPECT_TRUE(Log().contains("Status: 1 file deleted")) << Log().toStdString();
    }
}

TEST_F(FtpSyncE2E, SecurityCopiesKeepTheFileAndTheFolderAndASecondRunLeavesThemAlone)
{
    PyFtpServer server({});
    ASSERT_GT(server.Port(), 0);
    TTaskSettings t = FtpTask(server.Port());
    t.SyncFiles = true;
    ASSERT_EQ(Force(t).ExitCode, 0) << Log().toStdString();
    const QString root = server.Root() + "/backup/src";
    QFile::remove(Path("src/gone.txt"));
    QDir(Path("src/sub/deeper")).removeRecursively();
    ASSERT_EQ(Force(t).ExitCode, 0) << Log().toStdString();
    const QStringList files = FilesIn(root);
    // Exactly two entries are required before the list is indexed below.
    ASSERT_EQ(files.size(), 2) << files.join(' ').toStdString();
    EXPECT_TRUE(files.contains("keep.txt"));
    // Picks the entry that is not keep.txt, whatever the order: with keep.txt at index 0 it takes
    // 1, otherwise 0.
    const QString copy = files.at(files.indexOf("keep.txt") == 0 ? 1 : 0);
    EXPECT_NE(copy, "gone.txt");
    EXPECT_TRUE(copy.startsWith("gone")) << copy.toStdString();
    EXPECT_EQ(ReadAll(root + "/" + copy), QByteArray("deleted later\n"));
    // The folder is kept under another name, its file inside.
    const QStringList subDirs = QDir(root + "/sub").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(subDirs.size(), 1);
    EXPECT_NE(subDirs.front(), "deeper");
    EXPECT_EQ(ReadAll(root + "/sub/" + subDirs.front() + "/small.dat"), QByteArray("x"));

    // The renamed file and folder have no counterpart at the source either, so a third run could
    // take them for deleted items. Both listings must come out unchanged.
    ASSERT_EQ(Force(t).ExitCode, 0) << Log().toStdString();
    EXPECT_EQ(FilesIn(root), files);
    EXPECT_EQ(QDir(root + "/sub").entryList(QDir::Dirs | QDir::NoDotAndDotDot), subDirs);
    EXPECT_TRUE(Log().contains("Status: No files deleted")) << Log().toStdString();
}

TEST_F(FtpSyncE2E, ARemovedSourceFolderIsRemovedAndFoldersEmptiedGoToo)
{
    PyFtpServer server({});
    ASSERT_GT(server.Port(), 0);
    const TTaskSettings t = FtpTask(server.Port());
    ASSERT_EQ(Force(t).ExitCode, 0) << Log().toStdString();
    const QString root = server.Root() + "/backup/src";
    // A folder no longer at the source, and one whose only file went.
    QDir(Path("src/sub/deeper")).removeRecursively();
    // This run has two jobs: it drops the copy of sub/deeper and uploads other/only.txt, which the
    // next run needs in order to have a folder to empty.
    Write("src/other/only.txt", "o");
    ASSERT_EQ(Force(t).ExitCode, 0) << Log().toStdString();
    ASSERT_TRUE(QFileInfo::exists(root + "/other/only.txt"));
    EXPECT_FALSE(QFileInfo::exists(root + "/sub/deeper"));
    EXPECT_TRUE(QFileInfo::exists(root + "/sub/inner.dat"));
    // The folder src/other itself stays at the source, now empty, and its copy must still go.
    QFile::remove(Path("src/other/only.txt"));
    ASSERT_EQ(Force(t).ExitCode, 0) << Log().toStdString();
    EXPECT_FALSE(QFileInfo::exists(root + "/other")) << Log().toStdString();
}

TEST_F(FtpSyncE2E, SelectedModesDifferOnADeselectedFile)
{
    const struct {
        TSyncMode mode;
        bool kept;
    } cases[] = {{sySelectedRetain, true}, {sySelectedDelete, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        // A fresh server for each mode, so the second case does not start from what the first one
        // left.
        PyFtpServer server({});
        ASSERT_GT(server.Port(), 0);
        TTaskSettings t = FtpTask(server.Port(), c.mode);
        ASSERT_EQ(Force(t).ExitCode, 0) << Log().toStdString();
        const QString root = server.Root() + "/backup/src";
        ASSERT_TRUE(QFileInfo::exists(root + "/gone.txt"));
        // Text files are no longer taken; the source file is still there.
        t.Sources.front().Exclude.Add(QStringLiteral("TXT"));
        // The upper-case entry has to match the lower-case .txt names: under sySelectedDelete both
        // text files go, while inner.dat stays in either mode.
        ASSERT_EQ(Force(t).ExitCode, 0) << Log().toStdString();
        EXPECT_EQ(QFileInfo::exists(root + "/gone.txt"), c.kept) << Log().toStdString();
        EXPECT_EQ(QFileInfo::exists(root + "/keep.txt"), c.kept);
        EXPECT_TRUE(QFileInfo::exists(root + "/sub/inner.dat"));
    }
}

TEST_F(FtpSyncE2E, AnUnreachableSourceDeletesNothingOnTheServer)
{
    PyFtpServer server({});
    ASSERT_GT(server.Port(), 0);
    TTaskSettings t = FtpTask(server.Port());
    t.SyncBefore = true;
    ASSERT_EQ(Force(t).ExitCode, 0) << Log().toStdString();
    const QString root = server.Root() + "/backup/src";
    // Renaming makes the whole source path vanish, which could look as if every file had been
    // deleted. The copies must survive that, even with SyncBefore set.
    ASSERT_TRUE(QDir().rename(Path("src"), Path("src-away")));
    const ProgramRun run = Force(t);
    EXPECT_NE(run.ExitCode, 0);
    EXPECT_EQ(FilesIn(root), (QStringList{"gone.txt", "keep.txt"}));
    EXPECT_TRUE(QFileInfo::exists(root + "/sub/deeper/small.dat"));
}

TEST_F(FtpSyncE2E, ClearingEmptiesTheServerFolderBeforeTheCopies)
{
    PyFtpServer server({});
    ASSERT_GT(server.Port(), 0);
    // With synchronisation off, the removal of the stale folder can be put down to ClearDest
    // alone.
    TTaskSettings t = FtpTask(server.Port(), syOff);
    t.ClearDest = true;
    const QString root = server.Root() + "/backup/src";
    QDir().mkpath(root + "/stale/deep");
    WriteAll(root + "/stale/deep/old.bin", "old");
    // Its content differs from the source's, so the later comparison shows that the copy was
    // really replaced.
    WriteAll(root + "/keep.txt", "an older copy");
    // Beside the source's folder: not to be touched.
    WriteAll(server.Root() + "/backup/other.txt", "other");
    ASSERT_EQ(Force(t).ExitCode, 0) << Log().toStdString();
    EXPECT_FALSE(QFileInfo::exists(root + "/stale"));
    EXPECT_EQ(ReadAll(root + "/keep.txt"), QByteArray("kept\n"));
    EXPECT_EQ(FilesIn(root), (QStringList{"gone.txt", "keep.txt"}));
    EXPECT_TRUE(QFileInfo::exists(root + "/sub/deeper/small.dat"));
    EXPECT_EQ(ReadAll(server.Root() + "/backup/other.txt"), QByteArray("other"));
    EXPECT_TRUE(Log().contains("Contents of directory was deleted")) << Log().toStdString();
}

TEST_F(FtpSyncE2E, EmptyFoldersOnTheServerAreRemovedWhenAsked)
{
    PyFtpServer server({});
    ASSERT_GT(server.Port(), 0);
    TTaskSettings t = FtpTask(server.Port(), syOff);
    t.EmptyDirs = true;
    const QString root = server.Root() + "/backup/src";
    // Nested on purpose: empty holds nothing but emptier, so it becomes removable once the inner
    // folder has gone.
    QDir().mkpath(root + "/empty/emptier");
    ASSERT_EQ(Force(t).ExitCode, 0) << Log().toStdString();
    EXPECT_FALSE(QFileInfo::exists(root + "/empty"));
    EXPECT_TRUE(QFileInfo::exists(root + "/sub/deeper/small.dat"));
}

TEST_F(FtpSyncE2E, SynchronisationOverExplicitTlsToVsftpd)
{
    ASSERT_TRUE(TestCertificates::Get().ok);
    TlsVsFtpServer server;
    // Checked before the port, so that a server that cannot run here skips the test and does not
    // fail it.
    if (!server.SkipReason().isEmpty()) GTEST_SKIP() << server.SkipReason().toStdString();
    ASSERT_GT(server.Port(), 0);
    const QString pin = server.Pin();
    ASSERT_FALSE(pin.isEmpty());
    TTaskSettings t = FtpTask(server.Port());
    UseTls(t, server, 2, pin);
    ASSERT_EQ(Force(t).ExitCode, 0) << Log().toStdString();
    const QString root = server.Root() + "/backup/src";
    QFile::remove(Path("src/gone.txt"));
    // One file and one whole folder disappear together, so both kinds of deletion are tried over
    // the encrypted connection.
    QDir(Path("src/sub/deeper")).removeRecursively();
    ASSERT_EQ(Force(t).ExitCode, 0) << Log().toStdString();
    EXPECT_EQ(FilesIn(root), QStringList{"keep.txt"});
    EXPECT_FALSE(QFileInfo::exists(root + "/sub/deeper"));
    EXPECT_TRUE(QFileInfo::exists(root + "/sub/inner.dat"));
}

}  // namespace
