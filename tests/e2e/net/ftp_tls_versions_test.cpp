// FTPS with a server that takes TLS 1.3 only, and that insists on the
// control connection's session on every data connection (vsftpd's
// require_ssl_reuse): a backup, an unchanged second run and a restore of
// the built program all go through.
#include "../restore_support.h"
#include "e2e/net/ftp_e2e_support.h"

#include <gtest/gtest.h>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class FtpTlsVersionsE2E : public RestoreE2E {};

TEST_F(FtpTlsVersionsE2E, AServerTakingOnlyTls13WithSessionReuseServesBackupAndRestore)
{
    ASSERT_TRUE(TestCertificates::Get().ok);
    TlsVsFtpServer server({"--tls13-only"});
    if (!server.SkipReason().isEmpty()) GTEST_SKIP() << server.SkipReason().toStdString();
    ASSERT_GT(server.Port(), 0);
    const QString pin = server.Pin();
    ASSERT_FALSE(pin.isEmpty());

    TTaskSettings t = Task(QString(), {src});
    AimAtFtpServer(t, server.Port(), server.User());
    t.FtpPar.SecureMode = 2;
    t.FtpPar.Fingerprint = pin;
    ProgramRun run = RunProgram({QStringLiteral("/force"), Save(t)});
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << Log().toStdString();
    const QString copies = server.Root() + QStringLiteral("/backup/src");
    EXPECT_EQ(FilesBelow(copies), FilesBelow(src));
    const uint64_t inode = Inode(copies + QStringLiteral("/sub/b.txt"));
    run = RunProgram({QStringLiteral("/force"), Save(t)});
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << Log().toStdString();
    EXPECT_EQ(Inode(copies + QStringLiteral("/sub/b.txt")), inode);

    const QString out = Path(QStringLiteral("restored"));
    run = Restore(RestoreTask(
        QStringLiteral("DestDir=%1\nFtpBackup=1\nOverwrite=0\n").arg(out) +
        QStringLiteral("[Ftp]\nHost=127.0.0.1\nPort=%1\nUsername=%2\nPassword=%3\nSubDir=/backup/src\nUseFTPS=2\n"
                       "ChangeNames=0\nFingerprint=%4\n")
            .arg(server.Port())
            .arg(server.User(), Stored(QStringLiteral("s3cret")), pin)));
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << RestoreLog().toStdString();
    EXPECT_EQ(FilesBelow(out), FilesBelow(src));
}

}  // namespace
