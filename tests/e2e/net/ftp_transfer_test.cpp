// The per-file path of a backup to an FTP server, through the built
// program and checked in the server's own folder: which copies the task's
// compare settings upload again, what other forms of a copy are removed,
// how replaced copies are kept, link files, verification and moving.
#include "e2e/net/ftp_e2e_support.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFileInfo>

#include <sys/xattr.h>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

// Runs the built program against a scripted FTP server and judges each outcome by the files found
// in the server's own folder, the exit code and the log. A test starts the server, writes sources
// with times relative to a common base, points a task at the server's port and forces a run. Some
// tests seed the server folder first, so that a copy left alone can be told from one uploaded
// again. Faults are chosen when the server starts, and tables of cases empty the backup folder
// between rounds, because one server serves all their rounds.
class FtpTransferE2E : public FtpE2EFixture<> {};

// Each case seeds one server copy holding "old", runs once and looks whether those bytes survived.
// Exit code 0 is required either way: leaving a copy alone is a success too.
TEST_F(FtpTransferE2E, TheTasksCompareSettingsDecideWhatIsUploadedAgain)
{
    PyFtpServer server({});
    ASSERT_GT(server.Port(), 0);
    const struct {
        const char* what;
        TCompareMode mode;
        // In seconds, and it applies in both directions. With the server copy 60 seconds older,
        // 120 leaves it alone, while 2 makes the same gap a difference.
        int timespan;
        bool compress;
        qint64 serverOffset;  // the server copy's time against the source's
        bool copied;
    } cases[] = {
        {"newer: a newer server copy stays", cmNewer, 2, false, 3600, false},
        {"newer: an older server copy is replaced", cmNewer, 2, false, -3600, true},
        {"exact: a newer server copy is replaced", cmExact, 2, false, 3600, true},
        {"size only: a compressed copy is never judged by size", cmSizeOnly, 2, true, -3600, false},
        {"size only: a plain copy of another size is replaced", cmSizeOnly, 2, false, 0, true},
        {"time span: a minute is within two minutes", cmExact, 120, false, -60, false},
        {"time span: a minute is beyond two seconds", cmExact, 2, false, -60, true},
        {"time and size: same time, other size", cmTimeSize, 2, false, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases use two names, a.txt and a.txt.gz. A copy left by the case before would stand
        // beside the new one and upset the file count at the end.
        QDir(server.Root() + "/backup").removeRecursively();
        // The source has 20 bytes and the seeded copy 3, so their sizes differ in every case.
        // Where the time offset is 0, the size is the only thing that can ask for an upload.
        WriteSource(QStringLiteral("a.txt"), "the source's content", 0);
        // The seeded copy needs the name the task would give it. Under a.txt a compressing task
        // would meet another form of the copy, not the one to compare.
        const QString copy = server.Root() + "/backup/src/a.txt" + (c.compress ? ".gz" : "");
        WriteServer(copy, "old", Base().addSecs(c.serverOffset));
        TTaskSettings t = FtpTask(server.Port());
        t.CompareMode = c.mode;
        t.Timespan = c.timespan;
        t.Compress = c.compress;
        ASSERT_EQ(Force(t).ExitCode, 0) << Log().toStdString();
        // Any content but "old" counts as replaced, so the same check serves plain and compressed
        // copies without unpacking anything.
        EXPECT_EQ(ReadAll(copy) != QByteArray("old"), c.copied) << Log().toStdString();
        // Hidden files are counted too, so a temporary name left behind fails the case even when
        // the copy itself is right.
        EXPECT_EQ(QDir(server.Root() + "/backup/src").entryList(QDir::Files | QDir::Hidden).size(), 1);
    }
}

TEST_F(FtpTransferE2E, SwitchingCompressionOnRemovesThePlainCopyAndALeftoverTemporaryName)
{
    PyFtpServer server({});
    ASSERT_GT(server.Port(), 0);
    WriteSource(QStringLiteral("a.txt"), QByteArray(5000, 'a'), 0);
    TTaskSettings t = FtpTask(server.Port());
    ASSERT_EQ(Force(t).ExitCode, 0) << Log().toStdString();
    const QString dir = server.Root() + "/backup/src";
    ASSERT_TRUE(QFileInfo::exists(dir + "/a.txt"));
    // The source stays untouched between the two runs. The switch of form alone must bring the new
    // upload and the removal of a.txt.
    t.Compress = true;
    ASSERT_EQ(Force(t).ExitCode, 0) << Log().toStdString();
    // Comparing the whole listing proves two things at once: the compressed copy arrived and the
    // plain one is gone.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{"a.txt.gz"});

    // A temporary name left by a broken run goes with the next upload.
    WriteServer(dir + "/" + OwnPartName(QStringLiteral("a.txt.gz")), "half", Base().addSecs(0));
    // New content and a time 100 seconds later make the file due again. An up-to-date file would
    // give no upload for the leftover to go with.
    WriteSource(QStringLiteral("a.txt"), QByteArray(6000, 'b'), 100);
    ASSERT_EQ(Force(t).ExitCode, 0) << Log().toStdString();
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{"a.txt.gz"});
}

// Number 1 is the newest replaced copy, and each run shifts the others up by one. After five
// versions with room for three, r.txt holds version 5, v1 to v3 hold 4, 3 and 2, and version 1 has
// dropped out.
TEST_F(FtpTransferE2E, ReplacedCopiesBecomeANumberedHistory)
{
    PyFtpServer server({});
    ASSERT_GT(server.Port(), 0);
    const struct {
        const char* what;
        TSecDirMode dirMode;
        // Added to the folder of the copies when the history is looked up, so it starts with a
        // slash or is empty.
        QString folder;
    } layouts[] = {
        {"beside the copy", sdNone, QString()},
        // The folder: the task's prefix and the program's suffix.
        {"in a subfolder", sdSubDir, QStringLiteral("/Oldbak")},
    };
    for (const auto& l : layouts) {
        SCOPED_TRACE(l.what);
        QDir(server.Root() + "/backup").removeRecursively();
        TTaskSettings t = FtpTask(server.Port());
        t.BakFiles = true;
        t.BakSec.MaxHist = 3;
        // The # gives way to the number, and the suffix goes before the extension: r.txt becomes
        // r.v1.txt.
        t.BakSec.FileSuffix = QStringLiteral("v#");
        t.BakSec.DirMode = l.dirMode;
        t.BakSec.DirPrefix = QStringLiteral("Old");
        // Five versions replace four copies, one more than the history holds, so the limit is
        // really reached. Each version is 100 seconds newer than the last, which gives every run
        // something to replace.
        for (int v = 1; v <= 5; ++v) {
            WriteSource(QStringLiteral("r.txt"), "version " + QByteArray::number(v), v * 100);
            ASSERT_EQ(Force(t).ExitCode, 0) << Log().toStdString();
        }
        const QString dir = server.Root() + "/backup/src";
        EXPECT_EQ(ReadAll(dir + "/r.txt"), QByteArray("version 5"));
        EXPECT_EQ(ReadAll(dir + l.folder + "/r.v1.txt"), QByteArray("version 4"));
        EXPECT_EQ(ReadAll(dir + l.folder + "/r.v2.txt"), QByteArray("version 3"));
        EXPECT_EQ(ReadAll(dir + l.folder + "/r.v3.txt"), QByteArray("version 2"));
        // Lists files only, so the subfolder itself is not counted. Its content is added below,
        // and both layouts must come to four: the current copy and three old ones.
        QStringList all = QDir(dir).entryList(QDir::Files | QDir::Hidden);
        if (!l.folder.isEmpty()) all += QDir(dir + l.folder).entryList(QDir::Files | QDir::Hidden);
        EXPECT_EQ(all.size(), 4) << all.join(QLatin1Char(' ')).toStdString() << Log().toStdString();
    }
}

// A security copy that cannot be made where it is asked for is not made:
// with no file suffix its name in the file's own folder is the old copy's.
TEST_F(FtpTransferE2E, AnOldCopyStaysWhenItsSecurityFolderCannotBeMade)
{
    // The fault concerns the folder Oldbak alone. The backup folders themselves are not what fails
    // here.
    PyFtpServer server({"--fault", "no-mkd:Oldbak"});
    ASSERT_GT(server.Port(), 0);
    const QString dir = server.Root() + "/backup/src";
    WriteServer(dir + "/a.txt", "the old version", Base().addSecs(0));
    TTaskSettings t = FtpTask(server.Port());
    t.BakFiles = true;
    t.BakSec.DirMode = sdSubDir;
    t.BakSec.DirPrefix = QStringLiteral("Old");
    t.BakSec.FileSuffix.clear();
    // The second run has a newer source again and meets the same refusal. It shows that the first
    // failure left nothing behind that lets a later run overwrite the old copy.
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        WriteSource(QStringLiteral("a.txt"), "version " + QByteArray::number(run), run * 100);
        EXPECT_NE(Force(t).ExitCode, 0) << Log().toStdString();
        // The new version must not go up either: without a security copy, replacing the file would
        // lose the old version.
        EXPECT_EQ(ReadAll(dir + "/a.txt"), QByteArray("the old version")) << Log().toStdString();
        EXPECT_FALSE(QFileInfo::exists(dir + "/Oldbak"));
    }
}

// A server without CDUP: the client leaves the security copies' folder by
// the file's folder's path, and the folder's later files stay beside it.
TEST_F(FtpTransferE2E, SecurityCopiesInASubfolderNeedNoFolderUp)
{
    PyFtpServer server({"--fault", "no-cdup"});
    ASSERT_GT(server.Port(), 0);
    TTaskSettings t = FtpTask(server.Port());
    t.BakFiles = true;
    t.BakSec.DirMode = sdSubDir;
    t.BakSec.DirPrefix = QStringLiteral("Old");
    t.BakSec.FileSuffix.clear();
    // Two files are needed. Only after the first one's security copy is made does the client have
    // to find its way back for the second.
    WriteSource(QStringLiteral("a.txt"), "a one", 0);
    WriteSource(QStringLiteral("b.txt"), "b one", 0);
    ASSERT_EQ(Force(t).ExitCode, 0) << Log().toStdString();
    WriteSource(QStringLiteral("a.txt"), "a two", 100);
    WriteSource(QStringLiteral("b.txt"), "b two", 100);
    // Not fatal, so that after a failed run the checks below still show in which folder the files
    // ended up.
    EXPECT_EQ(Force(t).ExitCode, 0) << Log().toStdString();
    const QString dir = server.Root() + "/backup/src";
    EXPECT_EQ(ReadAll(dir + "/a.txt"), QByteArray("a two"));
    EXPECT_EQ(ReadAll(dir + "/b.txt"), QByteArray("b two"));
    EXPECT_EQ(ReadAll(dir + "/Oldbak/a.txt"), QByteArray("a one"));
    EXPECT_EQ(ReadAll(dir + "/Oldbak/b.txt"), QByteArray("b one"));
    // Exact listings of both folders catch a file that landed one level too deep, which reading
    // the expected names alone would not show.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), (QStringList{"a.txt", "b.txt"}));
    EXPECT_EQ(QDir(dir + "/Oldbak").entryList(QDir::Files | QDir::Hidden), (QStringList{"a.txt", "b.txt"}));
}

TEST_F(FtpTransferE2E, AFolderLinkIsRecordedInALinkFile)
{
    PyFtpServer server({});
    ASSERT_GT(server.Port(), 0);
    WriteSource(QStringLiteral("a.txt"), "a", 0);
    // The target lies outside the source folder, so its content could reach the server only by
    // following the link.
    Write(QStringLiteral("elsewhere/inside.txt"), "inside");
    ASSERT_TRUE(QFile::link(Path(QStringLiteral("elsewhere")), Path(QStringLiteral("src/Linked.Data"))));
    TTaskSettings t = FtpTask(server.Port());
    t.IgnoreJunctions = false;
    ASSERT_EQ(Force(t).ExitCode, 0) << Log().toStdString();
    // The link file is compared byte for byte: a UTF-8 byte order mark, a heading, the link's
    // target and a closing line, with CR LF as line ends.
    const QString dir = server.Root() + "/backup/src";
    // A folder link counts as a junction, as it does for a local destination.
    EXPECT_EQ(ReadAll(dir + "/Linked.Data.qxlink"),
              QByteArray("\xEF\xBB\xBF# Junction\r\n") + Path(QStringLiteral("elsewhere")).toUtf8() + "\r\n1\r\n")
        << Log().toStdString();
    // Nothing may stand under the link's own name, neither a folder with the target's content nor
    // a file.
    EXPECT_FALSE(QFileInfo::exists(dir + "/Linked.Data")) << Log().toStdString();
}

// A link file the server does not take is an error of the run, not a
// recorded link.
TEST_F(FtpTransferE2E, ALinkFileTheServerRefusesIsAnError)
{
    PyFtpServer server({"--fault", "425-upload"});
    ASSERT_GT(server.Port(), 0);
    // No source file is written in this test, so the folder has to be made before a link can be
    // put in it. The link is then the only thing to back up, and the error can come from its link
    // file alone.
    QDir().mkpath(Path(QStringLiteral("src")));
    Write(QStringLiteral("elsewhere/inside.txt"), "inside");
    ASSERT_TRUE(QFile::link(Path(QStringLiteral("elsewhere")), Path(QStringLiteral("src/Linked.Data"))));
    TTaskSettings t = FtpTask(server.Port());
    t.IgnoreJunctions = false;
    // The connection survives a refused upload, so the code differs from the 5 expected when the
    // server dies during one.
    EXPECT_EQ(Force(t).ExitCode, 4) << Log().toStdString();
    EXPECT_TRUE(Log().contains(QStringLiteral("Linked.Data.qxlink"))) << Log().toStdString();
    EXPECT_FALSE(QFileInfo::exists(server.Root() + "/backup/src/Linked.Data.qxlink"));
}

// The copy of another source file is no old form of a copy: "db.sql.gz"
// beside "db.sql" in the sources stays when "db.sql" goes up plain.
TEST_F(FtpTransferE2E, AnotherSourceFilesCopyIsNoOldFormOfACopy)
{
    PyFtpServer server({});
    ASSERT_GT(server.Port(), 0);
    WriteSource(QStringLiteral("db.sql"), "dump one", 0);
    WriteSource(QStringLiteral("db.sql.gz"), "an archive of its own", 0);
    TTaskSettings t = FtpTask(server.Port());
    ASSERT_EQ(Force(t).ExitCode, 0) << Log().toStdString();
    // Up to date, so it is not uploaded again: only a deletion changes it.
    const QString dir = server.Root() + "/backup/src";
    // These bytes differ from the source's archive. If the copy were deleted and then uploaded
    // afresh, the content would give it away.
    WriteServer(dir + "/db.sql.gz", "the server's copy", Base().addSecs(3600));
    WriteSource(QStringLiteral("db.sql"), "dump two", 100);
    ASSERT_EQ(Force(t).ExitCode, 0) << Log().toStdString();
    EXPECT_EQ(ReadAll(dir + "/db.sql"), QByteArray("dump two"));
    EXPECT_EQ(ReadAll(dir + "/db.sql.gz"), QByteArray("the server's copy")) << Log().toStdString();
}

// A part file an earlier run could not rename may be the only copy: it
// goes only once the new copy stands under the name.
TEST_F(FtpTransferE2E, ALeftoverPartOutlivesAFailedUpload)
{
    // Kept relative to the server's root, because two servers are used below and the part is
    // seeded under the root of each.
    const QString part = QStringLiteral("/backup/src/") + OwnPartName(QStringLiteral("a.txt"));
    {
        // The inner block ends this server before the working one starts.
        PyFtpServer server({"--fault", "425-upload"});
        ASSERT_GT(server.Port(), 0);
        WriteServer(server.Root() + part, "the only copy", Base().addSecs(0));
        WriteSource(QStringLiteral("a.txt"), "newer", 100);
        EXPECT_NE(Force(FtpTask(server.Port())).ExitCode, 0) << Log().toStdString();
        EXPECT_EQ(ReadAll(server.Root() + part), QByteArray("the only copy")) << Log().toStdString();
    }
    PyFtpServer server({});
    ASSERT_GT(server.Port(), 0);
    WriteServer(server.Root() + part, "the only copy", Base().addSecs(0));
    // The source from the first half is still there and the server has no a.txt, so this run has
    // to upload it, and with that the part may go.
    ASSERT_EQ(Force(FtpTask(server.Port())).ExitCode, 0) << Log().toStdString();
    EXPECT_EQ(QDir(server.Root() + "/backup/src").entryList(QDir::Files | QDir::Hidden), QStringList{"a.txt"});
}

TEST_F(FtpTransferE2E, MovingLetsTheSourceGoOnlyAfterAVerifiedUpload)
{
    {
        PyFtpServer server({});
        ASSERT_GT(server.Port(), 0);
        WriteSource(QStringLiteral("moved.txt"), "to the server", 0);
        TTaskSettings t = FtpTask(server.Port());
        // Turns the backup into a move: the source is to be deleted once its copy is on the
        // server.
        t.DeleteFile = true;
        ASSERT_EQ(Force(t).ExitCode, 0) << Log().toStdString();
        EXPECT_EQ(ReadAll(server.Root() + "/backup/src/moved.txt"), QByteArray("to the server"));
        EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("src/moved.txt"))));
        EXPECT_TRUE(Log().contains(QStringLiteral("Source deleted"))) << Log().toStdString();
    }
    PyFtpServer dying({"--fault", "die-upload"});
    ASSERT_GT(dying.Port(), 0);
    const QByteArray big(2000000, 'm');
    // The first half moved this file away, so it is written anew before the failing run.
    WriteSource(QStringLiteral("moved.txt"), big, 0);
    TTaskSettings t = FtpTask(dying.Port());
    t.DeleteFile = true;
    EXPECT_EQ(Force(t).ExitCode, 5) << Log().toStdString();
    // The whole content is compared, not just the file's existence: a lost connection must leave
    // the source as it was.
    EXPECT_EQ(Read(QStringLiteral("src/moved.txt")), big);
}

TEST_F(FtpTransferE2E, TheArchiveBitIsResetByAnUploadAndDecidesTheNextOne)
{
    PyFtpServer server({});
    ASSERT_GT(server.Port(), 0);
    const QByteArray source = QFile::encodeName(Path(QStringLiteral("src/a.txt")));
    WriteSource(QStringLiteral("a.txt"), "first", 0);
    // Tries out whether the file system takes user extended attributes, and skips the test where
    // it does not. The file must already exist for this, and the probe is removed again so that
    // the program meets a source without it.
    if (::setxattr(source.constData(), "user.corvasta.probe", "1", 1, 0) != 0)
        GTEST_SKIP() << "no user extended attributes here";
    ::removexattr(source.constData(), "user.corvasta.probe");
    TTaskSettings t = FtpTask(server.Port());
    t.UseArch = true;
    t.ArchBit = true;
    ASSERT_EQ(Force(t).ExitCode, 0) << Log().toStdString();
    const QString copy = server.Root() + "/backup/src/a.txt";
    EXPECT_EQ(ReadAll(copy), QByteArray("first"));
    EXPECT_TRUE(Log().contains(QStringLiteral("Copied: \"a.txt\" (A)"))) << Log().toStdString();

    // The cleared bit alone keeps the file from going up again.
    WriteAll(copy, "kept on the server");
    ASSERT_EQ(Force(t).ExitCode, 0) << Log().toStdString();
    EXPECT_EQ(ReadAll(copy), QByteArray("kept on the server"));
    // The new content carries a time 100 seconds before the first one's, so the upload cannot be
    // put down to a newer source.
    WriteSource(QStringLiteral("a.txt"), "second", -100);
    ASSERT_EQ(Force(t).ExitCode, 0) << Log().toStdString();
    EXPECT_EQ(ReadAll(copy), QByteArray("second"));
}

// An incremental run clears the server folder on the first run of a day
// only: a second run that day must find what the first one uploaded, whose
// sources' archive bits it reset.
TEST_F(FtpTransferE2E, ASecondIncrementalRunOfADayKeepsTheFirstOnesCopies)
{
    PyFtpServer server({});
    ASSERT_GT(server.Port(), 0);
    WriteSource(QStringLiteral("a.txt"), "first file", -200);
    WriteSource(QStringLiteral("b.txt"), "second file", -200);
    const QByteArray probe = QFile::encodeName(Path(QStringLiteral("src/a.txt")));
    if (::setxattr(probe.constData(), "user.corvasta.probe", "1", 1, 0) != 0)
        GTEST_SKIP() << "no user extended attributes here";
    ::removexattr(probe.constData(), "user.corvasta.probe");
    // Saved once and used by both runs, so the second run starts from the same task file as the
    // first.
    const QString task = Save(FtpTask(server.Port()));
    ASSERT_EQ(RunProgram({QStringLiteral("/force"), task, QStringLiteral("/mode:incremental")}).ExitCode, 0)
        << Log().toStdString();
    const QString copies = server.Root() + "/backup/src/";
    // Fatal, because the later check that this copy was kept means nothing unless the first run
    // had made it.
    ASSERT_EQ(ReadAll(copies + "a.txt"), QByteArray("first file"));

    // Only b.txt changes. Since a.txt is not due again, a cleared folder would stay without it and
    // the check below would fail.
    WriteSource(QStringLiteral("b.txt"), "second file, changed", -100);
    ASSERT_EQ(RunProgram({QStringLiteral("/force"), task, QStringLiteral("/mode:incremental")}).ExitCode, 0)
        << Log().toStdString();
    EXPECT_EQ(ReadAll(copies + "a.txt"), QByteArray("first file")) << "the first run's copy was cleared away";
    EXPECT_EQ(ReadAll(copies + "b.txt"), QByteArray("second file, changed"));
}

TEST_F(FtpTransferE2E, VerifiedCopiesAreReadBackInEveryForm)
{
    PyFtpServer server({});
    ASSERT_GT(server.Port(), 0);
    const struct {
        const char* what;
        // Zip is a variant of compression, so its row sets both flags; compress alone gives gzip.
        bool compress, zip;
        const char* ext;
    } forms[] = {{"plain", false, false, ""}, {"gzip", true, false, ".gz"}, {"zip", true, true, ".zip"}};
    for (const auto& f : forms) {
        SCOPED_TRACE(f.what);
        QDir(server.Root() + "/backup").removeRecursively();
        WriteSource(QStringLiteral("v.txt"), QByteArray(70000, 'v'), 0);
        TTaskSettings t = FtpTask(server.Port());
        t.Verify = true;
        t.Compress = f.compress;
        t.CompressAsZip = f.zip;
        t.LogFile = 0x83;
        ASSERT_EQ(Force(t).ExitCode, 0) << Log().toStdString();
        // The log names the source file, so the same text is expected in all three forms; the
        // extension shows only in the server's folder.
        EXPECT_TRUE(Log().contains(QStringLiteral("Copied and verified: \"v.txt\""))) << Log().toStdString();
        EXPECT_TRUE(Log().contains(QStringLiteral("Verifying"))) << Log().toStdString();
        EXPECT_TRUE(QFileInfo::exists(server.Root() + "/backup/src/v.txt" + f.ext));
    }
}

}  // namespace
