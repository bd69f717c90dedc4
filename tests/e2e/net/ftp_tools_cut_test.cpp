// Restore, verify and clean-up of a backup on an FTP server whose control
// connection breaks at chosen points (a relay cuts it after a number of the
// program's bytes). A run either makes the connection again and finishes
// as a sound run would, or says that the connection was lost and ends with
// exit code 5; it never reports a part as the whole. Where the server's
// data is read to, and what the log says of the connection's encryption.
#include "../restore_support.h"
#include "../../services/ftp_test_support.h"
#include "support/tiny_fs.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDirIterator>
#include <QRegularExpression>

#include <string>
#include <vector>
#include "support/build_paths.h"

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class FtpToolsCutE2E : public RestoreE2E {
protected:
    void SetUp() override
    {
        CORVASTA_REQUIRE(PyFtpdlibAvailable(), "python3-pyftpdlib");
        RestoreE2E::SetUp();
        server = std::make_unique<PyFtpServer>(QStringList{});
        ASSERT_GT(server->Port(), 0);
        // Enough files in enough folders that a cut can fall between any
        // two of the run's steps.
        for (int i = 0; i < 6; ++i)
            Write(QStringLiteral("src/more/f%1.bin").arg(i), QByteArray(20000 + i, static_cast<char>('k' + i)));
        Backup([](TTaskSettings&) {});
        ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {"-a", bk, server->Root() + "/bk"}), 0);
    }

    QString FtpSection(int port, const QString& more = QString()) const
    {
        return QStringLiteral("[Ftp]\nHost=127.0.0.1\nPort=%1\nUsername=anna\nPassword=%2\nSubDir=/bk%3\n"
                              "ChangeNames=0\nTimeout=5000\nConnTimeout=5000\n")
                   .arg(port)
                   .arg(Stored(QStringLiteral("s3cret")), src) +
               more;
    }

    ProgramRun RestoreFrom(int port, const QString& dest, const QString& more = QString())
    {
        return Restore(RestoreTask(QStringLiteral("DestDir=%1\nFtpBackup=1\nOverwrite=0\n").arg(dest) +
                                   FtpSection(port, more)));
    }

    ProgramRun VerifyOn(int port, const QString& more = QString())
    {
        const QString task = ToolTask(QStringLiteral("Verify"), 131, QStringLiteral("verify.log"),
                                      QStringLiteral("FtpBackup=1\nOrigin=0\nDestDir=%1\n").arg(src) +
                                          FtpSection(port, more),
                                      QStringLiteral("v.vfj"));
        return RunTool(QStringLiteral("/verify"), task, QStringLiteral("verify.log"));
    }

    // A clean-up of what is older than 30 days.
    ProgramRun CleanOn(int port, const QString& more = QString())
    {
        const QString task = ToolTask(QStringLiteral("Cleanup"), 131, QStringLiteral("clean.log"),
                                      QStringLiteral("Mode=1\nTimeCount=30\nFtpBackup=1\n") + FtpSection(port, more),
                                      QStringLiteral("c.cuj"));
        return RunTool(QStringLiteral("/clean"), task, QStringLiteral("clean.log"));
    }

    // The error log the program keeps for runs that did not succeed, taken
    // away so that the next run's entry is the only one.
    QString TakeErrorLog() const
    {
        QString all;
        for (QDirIterator it(Path(QStringLiteral("home")), {QStringLiteral("QxErrors.log")},
                             QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
             it.hasNext();) {
            const QString file = it.next();
            all += QString::fromUtf8(ReadAll(file));
            QFile::remove(file);
        }
        return all;
    }

    // A run that ended because the connection could not be made again:
    // said in its log, its output and the error log, with the code of a
    // cancel.
    // A verify leaves no entry in the error log (errorLog false); what is
    // there never says that the user cancelled.
    void ExpectLost(const ProgramRun& run, const QString& log, bool errorLog = true) const
    {
        const QString errors = TakeErrorLog();
        if (errorLog) {
            EXPECT_TRUE(errors.contains(QStringLiteral("*** FTP connection lost!"))) << errors.toStdString();
        }
        EXPECT_FALSE(errors.contains(QStringLiteral("Canceled by user"))) << errors.toStdString();
        EXPECT_EQ(run.ExitCode, 5) << run.Output.toStdString() << log.toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("FTP connection lost!"))) << log.toStdString();
        EXPECT_TRUE(run.Output.contains(QStringLiteral("FTP connection lost!"))) << run.Output.toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("Status: OK"))) << log.toStdString();
        // With its cause: the system's words or the server's reply.
        EXPECT_TRUE(log.contains(LostWithCause())) << log.toStdString();
        EXPECT_TRUE(run.Output.contains(LostWithCause())) << run.Output.toStdString();
    }

    static QRegularExpression LostWithCause()
    {
        return QRegularExpression(QStringLiteral(R"(FTP connection lost! \(\S[^)]*\))"));
    }

    QString LogOf(const char* name) const { return QString::fromUtf8(ReadFile(Path(QString::fromLatin1(name)))); }

    // The backup on the server with old and new files for a clean-up: the
    // old ones must go, the new ones stay.
    QStringList LayCleanup()
    {
        const QString root = server->Root() + "/bk" + src;
        QDir(root).removeRecursively();
        const int64_t now = QDateTime::currentSecsSinceEpoch(), day = 86400;
        QStringList old;
        for (int i = 0; i < 12; ++i) {
            const QString rel = QStringLiteral("d%1/old%2.txt").arg(i % 3).arg(i);
            const QString path = root + QLatin1Char('/') + rel;
            QDir().mkpath(QFileInfo(path).path());
            WriteAll(path, rel.toUtf8());
            SetMTime(path, now - 90 * day);
            old << rel;
            WriteAll(root + QStringLiteral("/d%1/new%2.txt").arg(i % 3).arg(i), "new");
        }
        return old;
    }

    QStringList ServerFiles() const
    {
        const QString root = server->Root() + "/bk" + src;
        QStringList all;
        QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) all << QDir(root).relativeFilePath(it.next());
        all.sort();
        return all;
    }

    std::unique_ptr<PyFtpServer> server;
};

// The relay cuts the control connection once, after a number of bytes, at
// points from the log-in to the last download. refuse: connections turned
// away after the cut before the server answers again.
TEST_F(FtpToolsCutE2E, ARestoreOverACutConnectionCompletesOrSaysTheConnectionIsLost)
{
    const auto want = Tree(src);
    bool lostOne = false;
    for (const int refuse : {0, 100}) {
        for (const int bytes : {120, 200, 300, 420, 560, 700, 900}) {
            SCOPED_TRACE(QStringLiteral("refuse %1, cut after %2 bytes").arg(refuse).arg(bytes).toStdString());
            CutRelay relay(server->Port(), {"--cut", "control-bytes", "--after", QString::number(bytes), "--sessions",
                                            "1", "--refuse", QString::number(refuse)});
            ASSERT_GT(relay.Port(), 0);
            const QString dest = Path(QStringLiteral("out-%1-%2").arg(refuse).arg(bytes));
            const ProgramRun run = RestoreFrom(relay.Port(), dest);
            const QString log = RestoreLog();
            if (refuse == 0 || run.ExitCode == 0) {
                // A single cut is repaired; the result is the whole backup.
                ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << log.toStdString();
                ASSERT_NO_FATAL_FAILURE(ExpectContentsAndTimes(Tree(dest), want, log.toStdString()));
                continue;
            }
            lostOne = true;
            ExpectLost(run, log);
            // Nothing of a restore that could not read the whole selection.
            EXPECT_TRUE(Tree(dest).empty()) << log.toStdString();
        }
    }
    EXPECT_TRUE(lostOne) << "no cut point lost the connection for good";
}

TEST_F(FtpToolsCutE2E, AVerifyOverACutConnectionCompletesOrSaysTheConnectionIsLost)
{
    bool lostOne = false;
    for (const int refuse : {0, 100}) {
        for (const int bytes : {120, 300, 500, 800}) {
            SCOPED_TRACE(QStringLiteral("refuse %1, cut after %2 bytes").arg(refuse).arg(bytes).toStdString());
            CutRelay relay(server->Port(), {"--cut", "control-bytes", "--after", QString::number(bytes), "--sessions",
                                            "1", "--refuse", QString::number(refuse)});
            ASSERT_GT(relay.Port(), 0);
            const ProgramRun run = VerifyOn(relay.Port());
            const QString log = LogOf("verify.log");
            if (refuse == 0 || run.ExitCode == 0) {
                ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << log.toStdString();
                EXPECT_TRUE(log.contains(QStringLiteral("Status: OK (10 files verified)"))) << log.toStdString();
                continue;
            }
            lostOne = true;
            ExpectLost(run, log, false);
        }
    }
    EXPECT_TRUE(lostOne) << "no cut point lost the connection for good";
}

// The clean-up reads the server with one connection and deletes with
// another; the cut falls into either, in every session (--sessions 0), so
// that a deletion that goes on after a new connection is cut again.
TEST_F(FtpToolsCutE2E, ACleanupOverACutConnectionDeletesOnlyWhatItShouldAndSaysWhenItStopped)
{
    bool lostOne = false, completedOne = false;
    for (const int refuse : {0, 100}) {
        for (const int bytes : {150, 300, 500, 800}) {
            SCOPED_TRACE(QStringLiteral("refuse %1, cut after %2 bytes").arg(refuse).arg(bytes).toStdString());
            const QStringList old = LayCleanup();
            const QStringList before = ServerFiles();
            CutRelay relay(server->Port(), {"--cut", "control-bytes", "--after", QString::number(bytes), "--sessions",
                                            "0", "--refuse", QString::number(refuse)});
            ASSERT_GT(relay.Port(), 0);
            const ProgramRun run = CleanOn(relay.Port(), QStringLiteral("Retry=3\n"));
            const QString log = LogOf("clean.log");
            const QStringList after = ServerFiles();
            // Never a file that was not selected.
            for (const QString& f : before) {
                if (!old.contains(f)) {
                    EXPECT_TRUE(after.contains(f)) << f.toStdString() << log.toStdString();
                }
            }
            if (run.ExitCode == 0) {
                completedOne = true;
                for (const QString& f : old) EXPECT_FALSE(after.contains(f)) << f.toStdString() << log.toStdString();
                EXPECT_TRUE(log.contains(QStringLiteral("Status: OK (12 files deleted)"))) << log.toStdString();
                continue;
            }
            lostOne = true;
            ExpectLost(run, log);
            // What the log counts as deleted is gone, and nothing it did not
            // try is reported as an error.
            for (const QString& f : old) {
                if (log.contains(QStringLiteral("File was deleted: \"%1\"").arg(f))) {
                    EXPECT_FALSE(after.contains(f)) << f.toStdString();
                }
            }
            EXPECT_FALSE(log.contains(QStringLiteral("Error deleting file"))) << log.toStdString();
        }
    }
    EXPECT_TRUE(lostOne) << "no cut point lost the connection for good";
    EXPECT_TRUE(completedOne) << "no run came through its cuts";
}

// The clean-up reads the server, then connects again to delete. A server
// gone in between (the relay cuts the reading session as it ends and turns
// every later connection away) ends the run at once as a lost connection,
// its cause named, nothing tried reported as a failure; a server that
// refuses one file fails that file alone and the others go.
TEST_F(FtpToolsCutE2E, ACleanupStopsWhenTheServerIsGoneButGoesOnPastAFileTheServerRefuses)
{
    {
        SCOPED_TRACE("server gone after the scan");
        LayCleanup();
        const QStringList before = ServerFiles();
        CutRelay relay(server->Port(), {"--cut", "quit", "--sessions", "1", "--refuse", "100"});
        ASSERT_GT(relay.Port(), 0);
        const ProgramRun run = CleanOn(relay.Port(), QStringLiteral("Retry=2\n"));
        const QString log = LogOf("clean.log");
        ExpectLost(run, log);
        EXPECT_FALSE(log.contains(QStringLiteral("Error deleting file"))) << log.toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("Status: FTP connection lost! (No files deleted)"))) << log.toStdString();
        EXPECT_EQ(ServerFiles(), before) << log.toStdString();
    }
    {
        SCOPED_TRACE("one file refused");
        server = std::make_unique<PyFtpServer>(QStringList{"--fault", "no-delete:old5.txt"});
        ASSERT_GT(server->Port(), 0);
        const QStringList old = LayCleanup();
        const ProgramRun run = CleanOn(server->Port());
        const QString log = LogOf("clean.log");
        EXPECT_EQ(run.ExitCode, 4) << run.Output.toStdString() << log.toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("FTP connection lost!"))) << log.toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("(1) C: Error deleting file: \"d2/old5.txt\""))) << log.toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("(2) C:"))) << log.toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("Deletion not allowed here"))) << log.toStdString();
        const QStringList after = ServerFiles();
        for (const QString& f : old)
            EXPECT_EQ(after.contains(f), f == QStringLiteral("d2/old5.txt")) << f.toStdString() << log.toStdString();
        EXPECT_EQ(after.size(), 13) << log.toStdString();
    }
}

// The number of connection attempts the task allows decides: a server
// away for a while is waited for when the task allows enough attempts.
TEST_F(FtpToolsCutE2E, TheTasksConnectionAttemptsDecideWhetherTheRunWaitsForTheServer)
{
    const auto want = Tree(src);
    const struct {
        int retry;
        int exitCode;
    } cases[] = {{1, 5}, {30, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.retry);
        // Turned away twelve times after the cut: more than the client's
        // own retries and one attempt, fewer than thirty.
        CutRelay relay(server->Port(),
                       {"--cut", "control-bytes", "--after", "300", "--sessions", "1", "--refuse", "12"});
        ASSERT_GT(relay.Port(), 0);
        const QString dest = Path(QStringLiteral("out-retry-%1").arg(c.retry));
        const ProgramRun run = RestoreFrom(relay.Port(), dest, QStringLiteral("Retry=%1\n").arg(c.retry));
        EXPECT_EQ(run.ExitCode, c.exitCode) << run.Output.toStdString() << RestoreLog().toStdString();
        if (c.exitCode == 0) {
            EXPECT_EQ(Tree(dest).size(), want.size()) << RestoreLog().toStdString();
        } else {
            EXPECT_TRUE(RestoreLog().contains(QStringLiteral("FTP connection lost!"))) << RestoreLog().toStdString();
        }
    }
}

// The files read from the server go to the program's temporary folder
// (here /tempdir:), which must have room for them: a small one is refused
// before anything is downloaded, with the reason, and a restore leaves the
// destination alone.
TEST_F(FtpToolsCutE2E, TheServersFilesAreReadIntoTheProgramsTemporaryFolderWhenItHasRoom)
{
    const QString root = server->Root() + "/bk" + src;
    WriteAll(root + "/large.bin", QByteArray(600 << 10, 'L'));
    const QString temp = Path(QStringLiteral("temp"));
    QDir().mkpath(temp);
    const QString dest = Path(QStringLiteral("out"));
    const std::string task =
        RestoreTask(QStringLiteral("DestDir=%1\nFtpBackup=1\nOverwrite=0\n").arg(dest) + FtpSection(server->Port()))
            .toStdString();
    const std::string tempOption = ("/tempdir:" + temp).toStdString();
    QFile::remove(Path(QStringLiteral("restore.log")));
    const int rc = InTinyFileSystem(temp, 256, [&] {
        return SpawnProgram({ProgramFile().toStdString(), tempOption, "/restore", task}, Environment());
    });
    if (rc == -1) GTEST_SKIP() << "no small file system can be mounted here";
    const QString log = RestoreLog();
    EXPECT_EQ(rc, 4) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Not enough free space in \"%1/").arg(temp))) << log.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dest)) << log.toStdString();

    // With room, the same run restores everything and leaves nothing there.
    ASSERT_EQ(RunProgram({QStringLiteral("/tempdir:") + temp, QStringLiteral("/restore"), QString::fromStdString(task)})
                  .ExitCode,
              0)
        << RestoreLog().toStdString();
    EXPECT_EQ(ReadFile(dest + "/large.bin").size(), 600 << 10);
    EXPECT_TRUE(QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).filter("ftp-").isEmpty());
}

// Whether the connection is encrypted is logged as a backup logs it: a
// server without TLS, where TLS was asked for if available, is warned of
// in each tool's log.
TEST_F(FtpToolsCutE2E, EachToolSaysWhenTheRequestedEncryptionIsNotAvailable)
{
    const QString ifAvailable = QStringLiteral("UseFTPS=1\n");
    const QString warning =
        QStringLiteral("  *** Requested secure connection is not available on connection with \"127.0.0.1\"!");
    ASSERT_EQ(RestoreFrom(server->Port(), Path(QStringLiteral("out")), ifAvailable).ExitCode, 0) << RestoreLog().toStdString();
    EXPECT_TRUE(RestoreLog().contains(warning)) << RestoreLog().toStdString();
    ASSERT_EQ(VerifyOn(server->Port(), ifAvailable).ExitCode, 0) << LogOf("verify.log").toStdString();
    EXPECT_TRUE(LogOf("verify.log").contains(warning)) << LogOf("verify.log").toStdString();
    LayCleanup();
    ASSERT_EQ(CleanOn(server->Port(), ifAvailable).ExitCode, 0) << LogOf("clean.log").toStdString();
    EXPECT_TRUE(LogOf("clean.log").contains(warning)) << LogOf("clean.log").toStdString();
    // Without TLS asked for, nothing is said.
    ASSERT_EQ(RestoreFrom(server->Port(), Path(QStringLiteral("out2"))).ExitCode, 0);
    EXPECT_FALSE(RestoreLog().contains(QStringLiteral("secure connection"))) << RestoreLog().toStdString();
}

// Over TLS (vsftpd, its certificate pinned) the restore says it used it.
TEST_F(FtpToolsCutE2E, ARestoreOverTlsSaysSo)
{
    ASSERT_TRUE(TestCertificates::Get().ok);
    VsFtpServer vsftpd({"--cert", TestCertificates::Get().serverCert, "--key", TestCertificates::Get().serverKey});
    if (!vsftpd.SkipReason().isEmpty()) GTEST_SKIP() << vsftpd.SkipReason().toStdString();
    ASSERT_GT(vsftpd.Port(), 0);
    ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {"-a", bk, vsftpd.Root() + "/bk"}), 0);
    vsftpd.Adopt(vsftpd.Root() + "/bk");
    QProcess fp;
    fp.start(QStringLiteral("openssl"),
             {"x509", "-noout", "-fingerprint", "-sha256", "-in", TestCertificates::Get().serverCert});
    ASSERT_TRUE(fp.waitForFinished(10000));
    const QString pin = QString::fromLatin1(fp.readAllStandardOutput()).section(QLatin1Char('='), 1).trimmed();
    const QString dest = Path(QStringLiteral("out"));
    const ProgramRun run = Restore(RestoreTask(
        QStringLiteral("DestDir=%1\nFtpBackup=1\nOverwrite=0\n").arg(dest) +
        QStringLiteral("[Ftp]\nHost=127.0.0.1\nPort=%1\nUsername=%2\nPassword=%3\nSubDir=/bk%4\nChangeNames=0\n"
                       "UseFTPS=2\nFingerprint=%5\n")
            .arg(vsftpd.Port())
            .arg(vsftpd.User(), Stored(QStringLiteral("s3cret")), src, pin)));
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << RestoreLog().toStdString();
    EXPECT_TRUE(RestoreLog().contains(QStringLiteral("   => Using secure connection (TLS)"))) << RestoreLog().toStdString();
    EXPECT_FALSE(RestoreLog().contains(QStringLiteral("Requested secure connection is not available")));
}

}  // namespace
