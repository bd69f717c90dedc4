// The dialog's test mail against aiosmtpd: it reaches the server with the
// settings as shown, and a refused login or a server that is not there is
// told with the server's answer in "Mail delivery status" while the dialog
// stays open.
#include "services/forms/mail_dialog.h"

#include "foundation/forms/gui_helpers.h"
#include "foundation/program_vocabulary.h"
#include "services/smtp_client.h"
#include "tests/services/smtp_test_support.h"

#include <QLabel>
#include <QPushButton>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace corvasta::testing {
namespace {

class MailDialogTestMail : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!AiosmtpdAvailable()) GTEST_SKIP() << "python3-aiosmtpd is not installed";
        savedLogDir_ = ProgramSettings.Directories.LogDir;
        ProgramSettings.Directories.LogDir = logs_.path();
        mailer_.Tls.CaFile = TestCertificates::Get().ca;
        mailer_.ReadTimeout = 10000;
    }
    void TearDown() override { ProgramSettings.Directories.LogDir = savedLogDir_; }

    static TMailData Account(int port)
    {
        TMailData d;
        d.SMTP = QStringLiteral("127.0.0.1");
        d.Port = port;
        d.SecureMode = stRequired;
        d.Username = QStringLiteral("mailer");
        d.Password = QStringLiteral("s3cr3t-Pw");
        d.Sender = QStringLiteral("Backups");
        d.ReplyTo = QStringLiteral("reply@example.org");
        d.Recipients = QStringLiteral("a@example.org,#b@example.org");
        return d;
    }

    // Presses Test, reads the status window and closes it, then cancels the
    // dialog; what the status said and whether the dialog stayed open.
    struct TResult {
        QString status;
        bool stayedOpen = false;
        bool confirmed = true;
    };
    TResult Test(TMailData data)
    {
        TResult r;
        WhenShown(QStringLiteral("MailDialog"), [&r](QWidget* d) {
            WhenShown(QStringLiteral("MailTestDialog"), [&r](QWidget* t) {
                r.status = t->findChild<QLabel*>(QStringLiteral("lbCaption"))->text();
                t->findChild<QPushButton*>(QStringLiteral("btbOK"))->click();
            });
            d->findChild<QPushButton*>(QStringLiteral("TestBtn"))->click();
            r.stayedOpen = d->isVisible() && d->isEnabled();
            d->findChild<QPushButton*>(QStringLiteral("Cancel"))->click();
        });
        TMailMode mode = mmAlways;
        const TMailData before = data;
        r.confirmed = ShowMailDialog(&mailer_, QStringLiteral("Backup: daily"), data, mode, QString());
        EXPECT_TRUE(data == before) << "Cancel after a test changed the record";
        return r;
    }

    QTemporaryDir logs_;
    QString savedLogDir_;
    TSendrix mailer_;
};

TEST_F(MailDialogTestMail, ReachesTheServerOverStartTlsWithTheLogin)
{
    SmtpServer server({"--mode", "starttls-required", "--user", "mailer", "--password", "s3cr3t-Pw"});
    ASSERT_GT(server.Port(), 0);
    const TResult r = Test(Account(server.Port()));
    EXPECT_FALSE(r.confirmed);
    EXPECT_TRUE(r.stayedOpen);
    EXPECT_EQ(r.status, "Mail notifications were sent to:\na@example.org,b@example.org");
    ASSERT_EQ(server.Count(), 1);
    const QJsonObject env = server.Envelope(1);
    EXPECT_EQ(server.AuthLines(), QStringList{"LOGIN mailer"});
    EXPECT_TRUE(env["tls"].toBool());
    EXPECT_EQ(env["to"].toArray().toVariantList(), (QVariantList{"a@example.org", "b@example.org"}));
    const QJsonObject mail = server.Parsed(1);
    EXPECT_TRUE(mail["subject"].toString().startsWith("Corvasta: Mail delivery test on ")) << mail["subject"].toString().toStdString();
    EXPECT_EQ(mail["from"].toString(), "Backups <reply@example.org>");
    EXPECT_EQ(mail["reply_to"].toString(), "reply@example.org");
    // The protocol log was on for the test, without the password.
    const QByteArray log = ReadAll(QDir(logs_.path()).filePath("QxSmtp.log"));
    EXPECT_TRUE(log.contains("STARTTLS")) << log.constData();
    EXPECT_FALSE(log.contains("s3cr3t"));
}

TEST_F(MailDialogTestMail, RefusedLoginAndMissingServerAreToldWithTheAnswer)
{
    SmtpServer server({"--mode", "starttls-required", "--user", "mailer", "--password", "other"});
    ASSERT_GT(server.Port(), 0);
    TResult r = Test(Account(server.Port()));
    EXPECT_TRUE(r.stayedOpen);
    EXPECT_TRUE(r.status.startsWith(QStringLiteral("Error during mail delivery (SMTP: 127.0.0.1:%1)").arg(server.Port())))
        << r.status.toStdString();
    EXPECT_TRUE(r.status.contains("Authentication Failed (535")) << r.status.toStdString();
    EXPECT_EQ(server.Count(), 0);

    // A port nobody listens on.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const int closed = probe.serverPort();
    probe.close();
    r = Test(Account(closed));
    EXPECT_TRUE(r.stayedOpen);
    EXPECT_TRUE(r.status.startsWith(QStringLiteral("Error during mail delivery (SMTP: 127.0.0.1:%1)").arg(closed)))
        << r.status.toStdString();
    EXPECT_TRUE(r.status.contains(QStringLiteral("\n - "))) << r.status.toStdString();
}

}  // namespace
}  // namespace corvasta::testing
