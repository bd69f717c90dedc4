// The dialog's test mail against aiosmtpd: it reaches the server with the
// settings as shown, and a refused login or a server that is not there is
// told with the server's answer in "Mail delivery status" while the dialog
// stays open.
#include "services/forms/mail_dialog.h"

#include "foundation/forms/gui_helpers.h"
#include "foundation/program_vocabulary.h"
#include "services/forms/service_status.h"
#include "services/smtp_client.h"
#include "tests/services/smtp_test_support.h"

#include <QLabel>
#include <QPushButton>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTimer>

#include <atomic>

#include <gtest/gtest.h>

namespace corvasta::testing {
namespace {

class MailDialogTestMail : public ::testing::Test {
protected:
    void SetUp() override
    {
        CORVASTA_REQUIRE(AiosmtpdAvailable(), "python3-aiosmtpd");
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

// A status window that counts as pressed once the test says so.
class StatusView : public TServiceStatusView {
public:
    StatusView(QStringList& texts, const std::atomic<bool>& stop) : texts_(texts), stop_(stop) {}
    void SetStatus(const QString& text) override { texts_ << text; }
    bool Stopped() const override { return stop_.load(); }

private:
    QStringList& texts_;
    const std::atomic<bool>& stop_;
};

// A server that never answers: the status window says what the test mail
// waits for while the dialog goes on answering, and its Cancel ends the
// wait with the failure told, long before any time-out.
TEST_F(MailDialogTestMail, TheStatusWindowShowsTheWaitAndCancelEndsIt)
{
    SmtpServer server({"--stall"});
    ASSERT_GT(server.Port(), 0);
    TMailData data = Account(server.Port());
    data.SecureMode = stNone;
    data.Username.clear();
    data.Password.clear();
    mailer_.ReadTimeout = 600000;
    QStringList texts;
    QString title;
    std::atomic<bool> stop{false};
    InstallServiceStatus([&](QWidget*, const QString& t, const QString& text, bool allowCancel) {
        EXPECT_TRUE(allowCancel);
        title = t;
        texts << text;
        return std::make_unique<StatusView>(texts, stop);
    });
    int beats = 0;
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, [&] {
        if (!texts.isEmpty() && ++beats == 5) stop = true;
    });
    beat.start(20);
    QElapsedTimer clock;
    clock.start();
    const TResult r = Test(data);
    beat.stop();
    InstallServiceStatus({});
    EXPECT_GE(beats, 5);
    EXPECT_LT(clock.elapsed(), 60000);
    EXPECT_EQ(title, QStringLiteral("Checking mail settings"));
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_EQ(texts.front(), QStringLiteral("Connection to mail server: 127.0.0.1:%1").arg(server.Port()));
    EXPECT_TRUE(r.status.startsWith(QStringLiteral("Error during mail delivery"))) << r.status.toStdString();
    EXPECT_TRUE(r.stayedOpen);
    EXPECT_EQ(server.Count(), 0);
}

}  // namespace
}  // namespace corvasta::testing
