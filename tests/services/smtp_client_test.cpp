// The SMTP client against aiosmtpd: logins, transport security, rejected
// recipients, broken and stalled servers, the protocol log, and the MIME of
// what arrives as a mail client reads it.
#include "services/smtp_client.h"
#include "tests/services/smtp_test_support.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QTcpServer>

namespace corvasta::testing {
namespace {

class SmtpClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CORVASTA_REQUIRE(AiosmtpdAvailable(), "python3-aiosmtpd");
    }

    void Prepare(TSendrix& m, int port, TSecTransfer security = stNone)
    {
        m.Host = QStringLiteral("127.0.0.1");
        m.Port = port;
        m.SecureTransfer = security;
        m.UserId = QStringLiteral("mailer");
        m.Password = QStringLiteral("s3cr3t-Pw");
        m.From = {QStringLiteral("Corvasta"), QStringLiteral("backup@example.org")};
        m.Recipients = QStringLiteral("admin@example.org");
        m.Subject = QStringLiteral("Report");
        m.Body = {QStringLiteral("line one")};
        m.Tls.CaFile = TestCertificates::Get().ca;
        m.ReadTimeout = 10000;
        m.SetLogname(log_.filePath("QxSmtp.log"));
        m.SetWriteLogFile(true);
    }
    static QString Errors(const TSendrix& m)
    {
        QStringList l;
        for (const TSendError& e : m.ErrorList()) l << QString::number(e.ErrType) + ":" + e.ErrMsg;
        return l.join(" | ");
    }
    QByteArray ProtocolLog() const { return ReadAll(log_.filePath("QxSmtp.log")); }

    QTemporaryDir log_;
};

// Each mechanism logs in when it is the only one offered; the protocol log
// holds neither the password nor the encoded credentials.
TEST_F(SmtpClientTest, EveryMechanismLogsInAndTheLogKeepsNoCredential)
{
    for (const char* mech : {"LOGIN", "PLAIN", "CRAM-MD5", "CRAM-SHA1"}) {
        SCOPED_TRACE(mech);
        SmtpServer server({"--user", "mailer", "--password", "s3cr3t-Pw", "--mechs", mech});
        ASSERT_GT(server.Port(), 0);
        TSendrix m;
        Prepare(m, server.Port());
        EXPECT_TRUE(m.Send()) << Errors(m).toStdString();
        EXPECT_EQ(server.AuthLines(), QStringList{QString::fromLatin1(mech) + " mailer"});
        EXPECT_EQ(server.Count(), 1);
    }
    const QByteArray log = ProtocolLog();
    EXPECT_TRUE(log.contains("AUTH")) << log.constData();
    EXPECT_FALSE(log.contains("s3cr3t-Pw"));
    EXPECT_FALSE(log.contains(QByteArray("s3cr3t-Pw").toBase64()));
    EXPECT_FALSE(log.contains(QByteArray("mailer").toBase64()));
    EXPECT_FALSE(log.contains(QByteArray("\0mailer\0s3cr3t-Pw", 17).toBase64()));
}

// A wrong password ends the delivery before MAIL FROM.
TEST_F(SmtpClientTest, RefusedLoginIsAnErrorAndSendsNothing)
{
    SmtpServer server({"--user", "mailer", "--password", "other", "--mechs", "PLAIN"});
    TSendrix m;
        Prepare(m, server.Port());
    EXPECT_FALSE(m.Send());
    ASSERT_EQ(m.ErrorList().size(), 1u);
    EXPECT_EQ(m.ErrorList()[0].ErrType, seSmtp);
    // With the server's answer.
    EXPECT_TRUE(m.ErrorList()[0].ErrMsg.startsWith("Authentication Failed (535")) << m.ErrorList()[0].ErrMsg.toStdString();
    EXPECT_EQ(server.Count(), 0);
}

// Unencrypted, LOGIN and PLAIN are for a user who chose no security; a
// challenge mechanism keeps the password off the wire and may be used.
TEST_F(SmtpClientTest, ClearTextLoginOnlyWithoutChosenSecurity)
{
    struct Case {
        const char* offered;
        TSecTransfer security;
        bool delivered;
        const char* used;
    };
    const Case cases[] = {
        {"LOGIN,PLAIN", stExplicit, false, nullptr},
        {"LOGIN,PLAIN", stNone, true, "LOGIN mailer"},
        {"PLAIN,CRAM-MD5", stExplicit, true, "CRAM-MD5 mailer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.offered) + " security " + std::to_string(c.security));
        SmtpServer server({"--user", "mailer", "--password", "s3cr3t-Pw", "--mechs", c.offered});
        TSendrix m;
        Prepare(m, server.Port(), c.security);
        EXPECT_EQ(m.Send(), c.delivered) << Errors(m).toStdString();
        EXPECT_EQ(server.Count(), c.delivered ? 1 : 0);
        if (c.used) {
            EXPECT_EQ(server.AuthLines(), QStringList{c.used});
        } else {
            EXPECT_TRUE(server.AuthLines().isEmpty());
            ASSERT_EQ(m.ErrorList().size(), 1u);
            EXPECT_EQ(m.ErrorList()[0].ErrType, seNoSecure);
        }
    }
}

// STARTTLS if offered, STARTTLS required and implicit TLS against servers
// with and without it; the certificate is checked against the CA.
TEST_F(SmtpClientTest, TransportSecurity)
{
    struct Case {
        const char* mode;
        TSecTransfer security;
        bool trustCa;
        bool delivered;
        bool tls;
        TSendErrorType error;
    };
    const Case cases[] = {
        {"starttls", stExplicit, true, true, true, seUnknown},
        {"plain", stExplicit, true, true, false, seUnknown},
        {"starttls-required", stRequired, true, true, true, seUnknown},
        {"plain", stRequired, true, false, false, seNoSecure},
        {"implicit", stImplicit, true, true, true, seUnknown},
        {"implicit", stImplicit, false, false, false, seSmtp},
        {"starttls", stRequired, false, false, false, seSmtp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " security " + std::to_string(c.security) + (c.trustCa ? " trusted" : ""));
        SmtpServer server({"--mode", c.mode, "--user", "mailer", "--password", "s3cr3t-Pw", "--mechs", "PLAIN,CRAM-SHA1"});
        ASSERT_GT(server.Port(), 0);
        TSendrix m;
        Prepare(m, server.Port(), c.security);
        if (!c.trustCa) m.Tls.CaFile.clear();
        EXPECT_EQ(m.Send(), c.delivered) << Errors(m).toStdString();
        ASSERT_EQ(server.Count(), c.delivered ? 1 : 0);
        if (c.delivered) {
            EXPECT_EQ(server.Envelope(1)["tls"].toBool(), c.tls);
            // Over TLS the clear mechanism comes first; without it CRAM.
            EXPECT_EQ(server.AuthLines(), QStringList{c.tls ? "PLAIN mailer" : "CRAM-SHA1 mailer"});
        } else {
            ASSERT_FALSE(m.ErrorList().empty());
            EXPECT_EQ(m.ErrorList()[0].ErrType, c.error);
            EXPECT_TRUE(server.AuthLines().isEmpty());
        }
    }
}

TEST_F(SmtpClientTest, RejectedRecipients)
{
    SmtpServer server({"--reject", "gone@example.org,old@example.org"});
    // One rejected: the others get the mail, the error names the address.
    TSendrix m;
        Prepare(m, server.Port());
    m.UserId.clear();
    m.ContinueOnFailedRecipient = true;
    m.Recipients = QStringLiteral("admin@example.org,gone@example.org,ops@example.org");
    EXPECT_FALSE(m.Send());
    ASSERT_EQ(m.ErrorList().size(), 1u);
    EXPECT_EQ(m.ErrorList()[0].ErrType, seFailedRecipient);
    EXPECT_EQ(m.ErrorList()[0].ErrMsg, "gone@example.org");
    ASSERT_EQ(server.Count(), 1);
    EXPECT_EQ(server.Envelope(1)["to"].toArray().size(), 2);

    // Without the continue flag the first rejection ends the delivery.
    m.ContinueOnFailedRecipient = false;
    m.Recipients = QStringLiteral("gone@example.org,ops@example.org");
    EXPECT_FALSE(m.Send());
    ASSERT_EQ(m.ErrorList().size(), 2u);
    EXPECT_EQ(m.ErrorList()[1].ErrType, seSmtp);
    EXPECT_EQ(server.Count(), 1);

    // All rejected: nothing is sent, and that is an error of its own.
    m.ContinueOnFailedRecipient = true;
    m.Recipients = QStringLiteral("gone@example.org,old@example.org");
    EXPECT_FALSE(m.Send());
    ASSERT_EQ(m.ErrorList().size(), 3u);
    EXPECT_EQ(m.ErrorList()[2].ErrType, seSmtp);
    EXPECT_EQ(server.Count(), 1);
}

// Addresses with line breaks never reach the server as commands.
TEST_F(SmtpClientTest, AddressesCannotCarryCommands)
{
    SmtpServer server({});
    for (const char* field : {"to", "from"}) {
        SCOPED_TRACE(field);
        TSendrix m;
        Prepare(m, server.Port());
        m.UserId.clear();
        const QString bad = QStringLiteral("a@example.org>\r\nRCPT TO:<victim@example.org");
        if (qstrcmp(field, "to") == 0) m.Recipients = bad;
        else m.From.Address = bad;
        EXPECT_FALSE(m.Send());
        ASSERT_EQ(m.ErrorList().size(), 1u);
        EXPECT_EQ(m.ErrorList()[0].ErrType, seSmtp);
    }
    EXPECT_EQ(server.Count(), 0);
    EXPECT_FALSE(ProtocolLog().contains("> MAIL")) << ProtocolLog().constData();
    EXPECT_FALSE(ProtocolLog().contains("> RCPT"));
}

// A server that breaks off or stalls, and one that is not there: an error
// each, within the time-out, never a hang.
TEST_F(SmtpClientTest, BrokenServersEndInAnError)
{
    // Each server must be there and break only where it is told to: the
    // client got as far as the message (DATA) before it broke off.
    {
        SmtpServer dropping({"--drop-data"});
        ASSERT_GT(dropping.Port(), 0);
        TSendrix m;
        Prepare(m, dropping.Port());
        m.UserId.clear();
        EXPECT_FALSE(m.Send());
        ASSERT_EQ(m.ErrorList().size(), 1u) << Errors(m).toStdString();
        EXPECT_EQ(m.ErrorList()[0].ErrType, seSmtp);
        EXPECT_TRUE(m.ErrorList()[0].ErrMsg.contains(QStringLiteral("closed"), Qt::CaseInsensitive))
            << Errors(m).toStdString();
        EXPECT_TRUE(ProtocolLog().contains("DATA")) << ProtocolLog().constData();
        EXPECT_EQ(dropping.Count(), 0);
    }
    {
        SmtpServer stalling({"--stall"});
        ASSERT_GT(stalling.Port(), 0);
        TSendrix m;
        Prepare(m, stalling.Port());
        m.UserId.clear();
        m.ReadTimeout = 1500;
        QElapsedTimer t;
        t.start();
        EXPECT_FALSE(m.Send());
        EXPECT_LT(t.elapsed(), 10000);
        EXPECT_GE(t.elapsed(), 1500);
        ASSERT_EQ(m.ErrorList().size(), 1u) << Errors(m).toStdString();
        EXPECT_EQ(m.ErrorList()[0].ErrType, seSmtp);
        EXPECT_EQ(m.ErrorList()[0].ErrMsg, QStringLiteral("Read timed out")) << Errors(m).toStdString();
    }
    {
        QTcpServer closed;
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
        const int port = closed.serverPort();
        closed.close();
        TSendrix m;
        Prepare(m, port);
        EXPECT_FALSE(m.Send());
        ASSERT_EQ(m.ErrorList().size(), 1u);
        EXPECT_EQ(m.ErrorList()[0].ErrType, seSmtp);
        EXPECT_TRUE(m.ErrorList()[0].ErrMsg.contains(QStringLiteral("refused"), Qt::CaseInsensitive))
            << Errors(m).toStdString();
    }
}

// What arrives reads right in a mail client: encoded subject and names,
// UTF-8 body, RFC 2231 file names, base64 binaries, text attachments with
// long lines and dots at line starts, lines within 998 octets.
TEST_F(SmtpClientTest, MessageReadsBackAsSent)
{
    SmtpServer server({});
    QTemporaryDir files;
    const QString text = files.filePath(QStringLiteral("Protokoll äöü.log"));
    QByteArray log = "first line\r\n.starts with a dot\r\n" + QByteArray(3000, 'x') + "\r\nÜmlaut\r\n";
    WriteAll(text, log);
    const QString bin = files.filePath("data.zip");
    QByteArray binary;
    for (int i = 0; i < 5000; ++i) binary += char(i * 7);
    WriteAll(bin, binary);

    TSendrix m;
        Prepare(m, server.Port());
    m.UserId.clear();
    m.From = {QStringLiteral("Sicherung Müller"), QStringLiteral("backup@example.org")};
    m.Subject = QStringLiteral("Sicherung fertig – Größe ✓ ") + QString(60, QLatin1Char('z'));
    m.Body = {QStringLiteral("Grüße"), QStringLiteral("."), QStringLiteral(".."), QString(1200, QLatin1Char('y'))};
    m.Attachments = {text + "|text/plain; charset=utf-8", bin + "|zip"};
    m.HighPriority = true;
    m.AddExtraHeader("User-Agent", "Corvasta test");
    m.AddExtraHeader("Reply-To", "ops@example.org");
    ASSERT_TRUE(m.Send()) << Errors(m).toStdString();
    ASSERT_EQ(server.Count(), 1);
    const QJsonObject mail = server.Parsed(1);
    EXPECT_EQ(mail["subject"].toString(), m.Subject);
    EXPECT_EQ(mail["from"].toString(), QStringLiteral("Sicherung Müller <backup@example.org>"));
    EXPECT_EQ(mail["reply_to"].toString(), "ops@example.org");
    EXPECT_EQ(mail["x_priority"].toString().left(1), "1");
    EXPECT_FALSE(mail["date"].toString().isEmpty());
    EXPECT_TRUE(mail["message_id"].toString().startsWith('<'));
    EXPECT_TRUE(mail["defects"].toArray().isEmpty()) << QJsonDocument(mail).toJson().constData();
    EXPECT_LE(mail["max_line"].toInt(), 998);
    EXPECT_FALSE(mail["bare_lf"].toBool());
    const QJsonArray parts = mail["parts"].toArray();
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(parts[0]["text"].toString().toStdString(), (m.Body.join("\r\n") + "\r\n").toStdString());
    EXPECT_EQ(parts[1]["filename"].toString(), QStringLiteral("Protokoll äöü.log"));
    EXPECT_EQ(parts[1]["type"].toString(), "text/plain");
    EXPECT_EQ(parts[1]["text"].toString().toStdString(), log.toStdString());
    EXPECT_EQ(parts[2]["type"].toString(), "application/zip");
    EXPECT_EQ(parts[2]["filename"].toString(), "data.zip");
    EXPECT_EQ(parts[2]["md5"].toString(),
              QString::fromLatin1(QCryptographicHash::hash(binary, QCryptographicHash::Md5).toHex()));

    // Normal priority is not a leftover of the last message.
    m.HighPriority = false;
    m.Attachments.clear();
    ASSERT_TRUE(m.Send());
    EXPECT_EQ(server.Parsed(2)["x_priority"].toString(), "");
}

// Copies reach every address; the blind ones are in the envelope only.
// An HTML body is the alternative to the text lines, or the only body
// without them; a saved message is the one that would be sent.
TEST_F(SmtpClientTest, CopiesHtmlBodyAndSavedMessage)
{
    SmtpServer server({});
    TSendrix m;
    Prepare(m, server.Port());
    m.UserId.clear();
    m.CCList = QStringLiteral("Kopie Müller <copy@example.org>");
    m.BCCList = QStringLiteral("hidden@example.org,also-hidden@example.org");
    m.HTMLBody = {QStringLiteral("<p>Grüße</p>")};
    ASSERT_TRUE(m.Send()) << Errors(m).toStdString();
    ASSERT_EQ(server.Count(), 1);
    EXPECT_EQ(server.Envelope(1)["to"].toArray().toVariantList(),
              (QVariantList{"admin@example.org", "copy@example.org", "hidden@example.org", "also-hidden@example.org"}));
    EXPECT_FALSE(server.Raw(1).contains("hidden@")) << server.Raw(1).constData();
    const QJsonObject mail = server.Parsed(1);
    EXPECT_EQ(mail["cc"].toString(), QStringLiteral("Kopie Müller <copy@example.org>"));
    EXPECT_EQ(mail["bcc"].toString(), "");
    EXPECT_TRUE(mail["defects"].toArray().isEmpty()) << QJsonDocument(mail).toJson().constData();
    const QJsonArray parts = mail["parts"].toArray();
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0]["type"].toString(), "text/plain");
    EXPECT_EQ(parts[0]["text"].toString(), "line one\r\n");
    EXPECT_EQ(parts[1]["type"].toString(), "text/html");
    EXPECT_EQ(parts[1]["text"].toString(), QStringLiteral("<p>Grüße</p>\r\n"));

    // Only blind copies and only HTML, saved instead of sent.
    m.Recipients.clear();
    m.CCList.clear();
    m.Body.clear();
    const QString file = log_.filePath(QStringLiteral("saved.eml"));
    ASSERT_TRUE(m.SaveToFile(file)) << Errors(m).toStdString();
    EXPECT_EQ(server.Count(), 1);
    EXPECT_FALSE(ReadAll(file).contains("hidden@"));
    const QJsonObject saved = ParsedMail(file);
    EXPECT_TRUE(saved["defects"].toArray().isEmpty()) << QJsonDocument(saved).toJson().constData();
    EXPECT_EQ(saved["subject"].toString(), "Report");
    const QJsonArray savedParts = saved["parts"].toArray();
    ASSERT_EQ(savedParts.size(), 1);
    EXPECT_EQ(savedParts[0]["type"].toString(), "text/html");
    ASSERT_TRUE(m.Send()) << Errors(m).toStdString();
    EXPECT_EQ(server.Envelope(2)["to"].toArray().size(), 2);

    // A file that cannot be written, or an attachment that cannot be read:
    // false with the reason, and no file left behind.
    EXPECT_FALSE(m.SaveToFile(log_.filePath(QStringLiteral("missing/dir/x.eml"))));
    ASSERT_EQ(m.ErrorList().size(), 1u);
    m.Attachments = {log_.filePath(QStringLiteral("no-such-file.txt"))};
    const QString second = log_.filePath(QStringLiteral("second.eml"));
    EXPECT_FALSE(m.SaveToFile(second));
    EXPECT_TRUE(Errors(m).contains("no-such-file.txt")) << Errors(m).toStdString();
    EXPECT_FALSE(QFile::exists(second));
}

}  // namespace
}  // namespace corvasta::testing
