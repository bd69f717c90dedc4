// The mail report of the built program to a server that takes TLS 1.3
// only, explicit and implicit. The run trusts the test CA as a system
// certificate: it sees a certificate folder of its own in a private mount
// namespace.
#include "services/connection_params.h"
#include "tests/e2e/e2e_support.h"
#include "tests/services/smtp_test_support.h"

namespace corvasta::testing {
namespace {

class MailTlsE2E : public ::testing::Test, public ProgramFixture {
protected:
    void SetUp() override
    {
        CORVASTA_REQUIRE(AiosmtpdAvailable(), "python3-aiosmtpd");
        if (!OwnMountsPossible()) {
            GTEST_SKIP() << "a private mount namespace needs root and unshare";
        }
        ASSERT_TRUE(TestCertificates::Get().ok);
        Write(QStringLiteral("src/a.txt"), "alpha");
        // The test CA as the only system certificate, found by its hash.
        const QString certs = Path(QStringLiteral("certs"));
        QDir().mkpath(certs);
        ASSERT_TRUE(QFile::copy(TestCertificates::Get().ca, certs + QStringLiteral("/test-ca.pem")));
        ASSERT_EQ(QProcess::execute(QStringLiteral("openssl"), {"rehash", certs}), 0);
    }

    ProgramRun Backup(int port, TSecTransfer mode)
    {
        TTaskSettings t = Task(Path(QStringLiteral("bk")), {Path(QStringLiteral("src"))});
        t.SendMail = mmAlways;
        t.MailData.SMTP = QStringLiteral("127.0.0.1");
        t.MailData.Port = port;
        t.MailData.SecureMode = mode;
        t.MailData.Sender = QStringLiteral("backup@example.org");
        t.MailData.ReplyTo = QStringLiteral("backup@example.org");
        t.MailData.Recipients = QStringLiteral("admin@example.org");
        const QString task = Save(t);
        return RunInOwnMounts(QStringLiteral("mount --bind '%1' /etc/ssl/certs").arg(Path(QStringLiteral("certs"))),
                              {QStringLiteral("/force"), task});
    }
};

TEST_F(MailTlsE2E, AReportReachesAServerTakingOnlyTls13)
{
    const struct {
        const char* mode;
        TSecTransfer secure;
    } cases[] = {{"starttls-required", stRequired}, {"implicit", stImplicit}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        SmtpServer server({"--mode", QString::fromLatin1(c.mode), "--tls13-only"});
        ASSERT_GT(server.Port(), 0);
        QFile::remove(Path(QStringLiteral("task.log")));
        const ProgramRun run = Backup(server.Port(), c.secure);
        EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString() << Log().toStdString();
        ASSERT_EQ(server.Count(), 1) << Log().toStdString();
        EXPECT_TRUE(server.Envelope(1)["tls"].toBool());
    }
}

}  // namespace
}  // namespace corvasta::testing
