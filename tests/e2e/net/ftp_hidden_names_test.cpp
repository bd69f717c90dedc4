// Names that begin with "." on a server without MLSD: vsftpd leaves them
// out of a plain LIST, so every tool of the built program that reads the
// server's folders is run against it with dot files and dot folders.
#include "../restore_support.h"
#include "e2e/net/ftp_e2e_support.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDirIterator>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

// Runs the built program's backup, restore, verify, synchronisation and cleanup against real FTP
// servers whose folders hold names beginning with a dot, and checks files, exit codes and logs
// afterwards. SetUp adds dot files to the source tree that RestoreE2E prepares. The backup task is
// built as settings, while the other tools get ini text ending in the section FtpSection makes.
// Results are read straight from the server's root on the local disk, so a name the program
// overlooks in a listing still shows up in the comparison.
class FtpHiddenNamesE2E : public RestoreE2E {
protected:
    // The base SetUp runs first because the files written here are added to the source tree it
    // prepares.
    void SetUp() override
    {
        CORVASTA_REQUIRE(PyFtpdlibAvailable(), "python3-pyftpdlib");
        RestoreE2E::SetUp();
        Write(QStringLiteral("src/.bashrc"), "alias ll='ls -l'\n");
        Write(QStringLiteral("src/sub/.hidden"), "deep and hidden");
        Write(QStringLiteral("src/.config/app.ini"), "[app]\nkey=1\n");
        Write(QStringLiteral("src/.config/.inner/state"), "state");
        // Fixed times, 1000 seconds apart from 1650001000 to 1650004000, give every added file its
        // own time, so a restore that mixes up times or loses them is noticed.
        int64_t t = 1'650'000'000;
        for (const char* f : {"src/.bashrc", "src/sub/.hidden", "src/.config/app.ini", "src/.config/.inner/state"})
            SetMTime(Path(QString::fromLatin1(f)), t += 1000);
    }

    TTaskSettings FtpBackupTask(const ScriptFtpServer& server) const
    {
        TTaskSettings t = Task(QString(), {src});
        AimAtFtpServer(t, server.Port(), server.User());
        return t;
    }

    // The text opens a section of its own, so it must come last in a tool's body: keys placed
    // after it would belong to [Ftp]. User, password and folder are filled in by one arg call, so
    // a percent sign in one of them is not taken for a place marker.
    static QString FtpSection(const ScriptFtpServer& server, const QString& dir)
    {
        return QStringLiteral("[Ftp]\nHost=127.0.0.1\nPort=%1\nUsername=%2\nPassword=%3\nSubDir=%4\nChangeNames=0\n")
            .arg(server.Port())
            .arg(server.User(), Stored(QStringLiteral("s3cret")), dir);
    }

    ProgramRun Verify(const QString& body)
    {
        return RunTool(QStringLiteral("/verify"), ToolTask(QStringLiteral("Verify"), 131, QStringLiteral("verify.log"), body, QStringLiteral("v.vfj")),
                       QStringLiteral("verify.log"));
    }
    // The limit of 30 days goes before the body, since the body ends in the [Ftp] section.
    ProgramRun Clean(const QString& body)
    {
        return RunTool(QStringLiteral("/clean"),
                       ToolTask(QStringLiteral("Cleanup"), 131, QStringLiteral("clean.log"),
                                QStringLiteral("Mode=1\nTimeCount=30\n") + body, QStringLiteral("c.cuj")),
                       QStringLiteral("clean.log"));
    }
    QString ToolLog(const char* name) const { return QString::fromUtf8(ReadFile(Path(QLatin1String(name)))); }

    // Every entry below root, sorted.
    static QStringList Names(const QString& root)
    {
        QStringList all;
        // Folders are listed as well as files, so an emptied folder left behind makes a comparison
        // fail. Without QDir::Hidden the dot names would be missing from both sides and the
        // comparison would prove nothing.
        QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) all << QDir(root).relativeFilePath(it.next());
        all.sort();
        return all;
    }
};

TEST_F(FtpHiddenNamesE2E, BackupRestoreVerifyAndSynchronisationSeeDotNamesOnVsftpd)
{
    VsFtpServer server({});
    // Asked before the port is checked, so that a machine where vsftpd cannot run skips the test
    // and does not fail it.
    if (!server.SkipReason().isEmpty()) GTEST_SKIP() << server.SkipReason().toStdString();
    ASSERT_GT(server.Port(), 0);
    TTaskSettings t = FtpBackupTask(server);
    ProgramRun run = RunProgram({QStringLiteral("/force"), Save(t)});
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << Log().toStdString();
    const QString copies = server.Root() + QStringLiteral("/backup/src");
    EXPECT_EQ(Names(copies), Names(src));

    // Unchanged: nothing goes up again, dot files included.
    const QStringList dotFiles{".bashrc", "sub/.hidden", ".config/app.ini", ".config/.inner/state", ".hidden"};
    std::map<QString, uint64_t> inodes;
    // An upload replaces the copy through another name and so changes its inode. The same inode
    // after the second run therefore shows that the file was left alone.
    for (const QString& f : dotFiles) inodes[f] = Inode(copies + QLatin1Char('/') + f);
    run = RunProgram({QStringLiteral("/force"), Save(t)});
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << Log().toStdString();
    for (const QString& f : dotFiles) EXPECT_EQ(Inode(copies + QLatin1Char('/') + f), inodes[f]) << f.toStdString();

    // A restore gives back every file with its time.
    const QString out = Path(QStringLiteral("restored"));
    run = Restore(RestoreTask(QStringLiteral("DestDir=%1\nFtpBackup=1\nOverwrite=0\n").arg(out) +
                              FtpSection(server, QStringLiteral("/backup/src"))));
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << RestoreLog().toStdString();
    EXPECT_EQ(Names(out), Names(src));
    ASSERT_NO_FATAL_FAILURE(ExpectContentsAndTimes(Tree(out), Tree(src)));

    // A verify finds a dot file changed on the server.
    const QString verifyBody = QStringLiteral("FtpBackup=1\nOrigin=0\nDestDir=%1\n").arg(src) +
                               FtpSection(server, QStringLiteral("/backup/src"));
    run = Verify(verifyBody);
    EXPECT_EQ(run.ExitCode, 0) << ToolLog("verify.log").toStdString();
    // The new text is one byte longer than the old, 18 against 17. The verify before it must
    // succeed, so that the failure after it can only come from this change.
    WriteAll(copies + QStringLiteral("/.bashrc"), "alias ll='rm -rf'\n");
    run = Verify(verifyBody);
    EXPECT_EQ(run.ExitCode, 4) << ToolLog("verify.log").toStdString();
    EXPECT_TRUE(ToolLog("verify.log").contains(QStringLiteral("Verification failed: .bashrc"))) << ToolLog("verify.log").toStdString();

    // Synchronisation removes the copies of dot files and a dot folder gone
    // from the source, and keeps the others.
    QFile::remove(Path(QStringLiteral("src/sub/.hidden")));
    QDir(Path(QStringLiteral("src/.config/.inner"))).removeRecursively();
    // The same task runs again with only the synchronisation mode changed. Names are compared
    // afterwards, not contents, so the .bashrc altered above plays no part in the result.
    t.SyncMode = syAll;
    run = RunProgram({QStringLiteral("/force"), Save(t)});
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << Log().toStdString();
    EXPECT_EQ(Names(copies), Names(src));
}

TEST_F(FtpHiddenNamesE2E, CleanupDeletesOldDotFilesAndEmptiedDotFoldersOnVsftpd)
{
    VsFtpServer server({});
    if (!server.SkipReason().isEmpty()) GTEST_SKIP() << server.SkipReason().toStdString();
    ASSERT_GT(server.Port(), 0);
    const int64_t now = QDateTime::currentSecsSinceEpoch(), day = 86400;
    const QString remote = server.Root() + QStringLiteral("/bk");
    const struct {
        // Ages lie on both sides of the 30-day limit, closest at 29 and 31 days in the same folder
        // b.
        const char* rel;
        int ageDays;
    } files[] = {{".old", 40}, {"fresh.txt", 2}, {".cache/deep/.old.bin", 100}, {"b/.old.txt", 31}, {"b/.new.txt", 29}};
    for (const auto& f : files) {
        const QString path = remote + QLatin1Char('/') + QLatin1String(f.rel);
        QDir().mkpath(QFileInfo(path).path());
        WriteAll(path, QByteArray(f.rel));
        // Set after the write, which would otherwise leave the file with the present time.
        SetMTime(path, now - f.ageDays * day);
    }
    server.Adopt(remote);
    const ProgramRun run = Clean(QStringLiteral("FtpBackup=1\n") + FtpSection(server, QStringLiteral("/bk")));
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << ToolLog("clean.log").toStdString();
    // Folder b stays because .new.txt is still in it, while .cache and .cache/deep go once
    // .old.bin is deleted. The log's count of 3 covers the files .old, .old.bin and .old.txt, not
    // the two folders.
    EXPECT_EQ(Names(remote), (QStringList{"b", "b/.new.txt", "fresh.txt"})) << ToolLog("clean.log").toStdString();
    EXPECT_TRUE(ToolLog("clean.log").contains(QStringLiteral("Status: OK (3 files deleted)"))) << ToolLog("clean.log").toStdString();
}

// A server without MLSD that takes "LIST -a" for a name: its listings
// cannot be trusted to hold hidden files, and a restore says so instead of
// restoring less than the backup holds.
TEST_F(FtpHiddenNamesE2E, AServerThatCannotListHiddenNamesIsNamedAsTheCause)
{
    PyFtpServer server({QStringLiteral("--no-mlsd"), QStringLiteral("--fault"), QStringLiteral("list-options-are-names")});
    ASSERT_GT(server.Port(), 0);
    QDir().mkpath(server.Root() + QStringLiteral("/bk"));
    // The folder bk must exist already, so that cp puts the tree inside it as bk/src. The option
    // -a takes dot files along and keeps the times.
    ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {"-a", src, server.Root() + QStringLiteral("/bk/")}), 0);
    const QString out = Path(QStringLiteral("restored"));
    const ProgramRun run = Restore(RestoreTask(QStringLiteral("DestDir=%1\nFtpBackup=1\nOverwrite=0\n").arg(out) +
                                               FtpSection(server, QStringLiteral("/bk/src"))));
    EXPECT_NE(run.ExitCode, 0) << RestoreLog().toStdString();
    EXPECT_TRUE(RestoreLog().contains(QStringLiteral("cannot list hidden files"))) << RestoreLog().toStdString();
    EXPECT_FALSE(RestoreLog().contains(QStringLiteral("Status: OK"))) << RestoreLog().toStdString();
}

}  // namespace
