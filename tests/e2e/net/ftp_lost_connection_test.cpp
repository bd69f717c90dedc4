// An FTPS backup whose server goes away for good part-way: the run ends
// with the cancel's exit code, and every log it leaves says that the
// connection was lost and why, never that the user cancelled.
#include "e2e/net/ftp_e2e_support.h"

#include <gtest/gtest.h>

#include <QDirIterator>

#include <algorithm>
#include <vector>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class FtpLostConnectionE2E : public FtpE2EFixture<> {
protected:
    // The error log the program keeps for runs that did not succeed.
    QString ErrorLog() const
    {
        QDirIterator it(Path(QStringLiteral("home")), {QStringLiteral("QxErrors.log")}, QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        return it.hasNext() ? QString::fromUtf8(ReadAll(it.next())) : QString();
    }
};

TEST_F(FtpLostConnectionE2E, AnFtpsConnectionLostForGoodIsLoggedAsLostWithItsCause)
{
    ASSERT_TRUE(TestCertificates::Get().ok);
    TlsVsFtpServer server;
    if (!server.SkipReason().isEmpty()) GTEST_SKIP() << server.SkipReason().toStdString();
    ASSERT_GT(server.Port(), 0);
    for (int i = 0; i < 40; ++i) Write(QStringLiteral("src/f%1.bin").arg(i), Pattern(20000, i));
    std::vector<int> codes;
    // Cut points after the log-in, each in another upload; the server then
    // refuses every new connection, so no reconnect saves the run.
    for (const int bytes : {3000, 4500, 6000, 9000}) {
        SCOPED_TRACE(bytes);
        QDir(server.Root() + QStringLiteral("/backup")).removeRecursively();
        for (QDirIterator it(Path(QStringLiteral("home")), {QStringLiteral("QxErrors.log")}, QDir::Files | QDir::Hidden,
                             QDirIterator::Subdirectories);
             it.hasNext();)
            QFile::remove(it.next());
        QFile::remove(Path(QStringLiteral("task.log")));
        CutRelay relay(server.Port(),
                       {"--cut", "control-bytes", "--after", QString::number(bytes), "--refuse", "1000"});
        ASSERT_GT(relay.Port(), 0);
        TTaskSettings t = FtpTask(relay.Port());
        UseTls(t, server, 2, server.Pin());
        const ProgramRun run = Force(t);
        codes.push_back(run.ExitCode);
        if (run.ExitCode != 5) continue;
        const QString errors = ErrorLog();
        ASSERT_FALSE(errors.isEmpty()) << "no error log";
        EXPECT_TRUE(errors.contains(QStringLiteral("*** FTP connection lost! ("))) << errors.toStdString();
        EXPECT_FALSE(errors.contains(QStringLiteral("Canceled by user"))) << errors.toStdString();
        EXPECT_FALSE(Log().contains(QStringLiteral("Canceled by user"))) << Log().toStdString();
        EXPECT_TRUE(Log().contains(QStringLiteral("Status: FTP connection lost!"))) << Log().toStdString();
    }
    EXPECT_NE(std::find(codes.begin(), codes.end(), 5), codes.end())
        << "no cut point lost the connection for good: " << ::testing::PrintToString(codes);
}

}  // namespace
