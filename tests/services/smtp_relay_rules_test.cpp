// What strict or slow relays hold the client to, against aiosmtpd: a
// verdict on the whole message that takes longer than the read time-out,
// the name the greeting gives, addresses beyond ASCII, header words too
// long for a line, and display names that hold a comma.
#include "services/mail_settings.h"
#include "services/smtp_client.h"
#include "tests/services/smtp_test_support.h"

#include <QHostInfo>

namespace corvasta::testing {
namespace {

class SmtpRelayRulesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CORVASTA_REQUIRE(AiosmtpdAvailable(), "python3-aiosmtpd");
    }

    void Prepare(TSendrix& m, int port)
    {
        m.Host = QStringLiteral("127.0.0.1");
        m.Port = port;
        m.From = {QStringLiteral("Corvasta"), QStringLiteral("backup@example.org")};
        m.Recipients = QStringLiteral("admin@example.org");
        m.Subject = QStringLiteral("Report");
        m.Body = {QStringLiteral("line one")};
        m.ReadTimeout = 10000;
        m.SetLogname(log_.filePath("QxSmtp.log"));
        m.SetWriteLogFile(true);
    }
    static QString Errors(const TSendrix& m)
    {
        QStringList l;
        for (const TSendError& e : m.ErrorList()) l << e.ErrMsg;
        return l.join(" | ");
    }
    QByteArray ProtocolLog() const { return ReadAll(log_.filePath("QxSmtp.log")); }

    QTemporaryDir log_;
};

// The server takes longer over the finished message than the read time-out
// allows for a command: the mail was delivered, and counts so.
TEST_F(SmtpRelayRulesTest, ASlowVerdictOnTheMessageIsWaitedFor)
{
    SmtpServer server({"--slow-final", "2.5"});
    TSendrix m;
    Prepare(m, server.Port());
    m.ReadTimeout = 800;
    EXPECT_TRUE(m.Send()) << Errors(m).toStdString();
    EXPECT_TRUE(m.ErrorList().empty());
    EXPECT_EQ(server.Count(), 1);
}

TEST_F(SmtpRelayRulesTest, TheGreetingNamesTheHostWithItsDomainOrItsAddress)
{
    const struct {
        const char* host;
        const char* domain;
        const char* address;
        const char* expected;
    } cases[] = {
        {"backup.example.org", "", "192.0.2.7", "backup.example.org"},
        {"backup", "example.org", "192.0.2.7", "backup.example.org"},
        {"backup", "", "192.0.2.7", "[192.0.2.7]"},
        {"localhost", "", "::1", "[IPv6:::1]"},
        {"", "", "::ffff:10.0.0.1", "[10.0.0.1]"},
        {"under_score.example", "", "127.0.0.1", "[127.0.0.1]"},
        {"trailing-.example", "", "127.0.0.1", "[127.0.0.1]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HeloNameFor(c.host, c.domain, QHostAddress(QString::fromLatin1(c.address))), c.expected) << c.host;

    // What a relay sees from this machine.
    SmtpServer server({});
    TSendrix m;
    Prepare(m, server.Port());
    ASSERT_TRUE(m.Send()) << Errors(m).toStdString();
    EXPECT_EQ(server.Envelope(1)["helo"].toString(),
              HeloNameFor(QHostInfo::localHostName(), QHostInfo::localDomainName(), QHostAddress::LocalHost));
}

// An address beyond ASCII goes only to a server that offers SMTPUTF8; any
// other gets nothing, and the error names the address.
TEST_F(SmtpRelayRulesTest, AddressesBeyondAsciiNeedSmtpUtf8)
{
    const QString jurgen = QStringLiteral("jürgen@example.org");
    {
        SmtpServer server({"--smtputf8"});
        TSendrix m;
        Prepare(m, server.Port());
        m.Recipients = QStringLiteral("Jürgen <") + jurgen + QLatin1Char('>');
        ASSERT_TRUE(m.Send()) << Errors(m).toStdString();
        const QJsonObject envelope = server.Envelope(1);
        EXPECT_EQ(envelope["to"].toArray().toVariantList(), QVariantList{jurgen});
        EXPECT_TRUE(envelope["mail_options"].toArray().toVariantList().contains(QStringLiteral("SMTPUTF8")));
        EXPECT_EQ(server.Parsed(1)["to"].toString(), QStringLiteral("Jürgen <") + jurgen + QLatin1Char('>'));
    }
    SmtpServer server({});
    for (const bool sender : {false, true}) {
        SCOPED_TRACE(sender ? "sender" : "recipient");
        QFile::remove(log_.filePath("QxSmtp.log"));
        TSendrix m;
        Prepare(m, server.Port());
        if (sender)
            m.From.Address = jurgen;
        else
            m.Recipients = jurgen;
        EXPECT_FALSE(m.Send());
        EXPECT_TRUE(Errors(m).contains(jurgen)) << Errors(m).toStdString();
        EXPECT_TRUE(Errors(m).contains(QStringLiteral("SMTPUTF8"))) << Errors(m).toStdString();
        EXPECT_FALSE(ProtocolLog().contains("> MAIL")) << ProtocolLog().constData();
    }
    EXPECT_EQ(server.Count(), 0);
}

// A subject or a name with a word longer than a header line (a path) is
// folded, and reads back unchanged.
TEST_F(SmtpRelayRulesTest, LongHeaderWordsAreFolded)
{
    const QString path = QStringLiteral("/srv/backups/") + QString(50, QLatin1Char('a')) + QLatin1Char('/') +
                         QString(50, QLatin1Char('b')) + QStringLiteral("/report.log");
    const QString name = QStringLiteral("Backup-") + QString(80, QLatin1Char('n'));
    SmtpServer server({});
    TSendrix m;
    Prepare(m, server.Port());
    m.Subject = QStringLiteral("Backup of ") + path + QStringLiteral(" ended");
    m.Recipients = name + QStringLiteral(" <admin@example.org>");
    ASSERT_TRUE(m.Send()) << Errors(m).toStdString();
    const QByteArray raw = server.Raw(1);
    const QByteArray head = raw.left(raw.indexOf("\r\n\r\n"));
    for (const QByteArray& line : head.split('\n'))
        EXPECT_LE(line.trimmed().size(), 78) << line.constData();
    const QJsonObject mail = server.Parsed(1);
    EXPECT_EQ(mail["subject"].toString(), m.Subject);
    EXPECT_EQ(mail["to_rfc2047"].toString(), name + QStringLiteral(" <admin@example.org>"));
    EXPECT_TRUE(mail["defects"].toArray().isEmpty()) << QJsonDocument(mail).toJson().constData();
}

// A comma inside a quoted display name belongs to the name.
TEST_F(SmtpRelayRulesTest, AQuotedCommaDoesNotSplitTheRecipient)
{
    const struct {
        const char* list;
        QStringList addresses;
        QStringList names;
    } cases[] = {
        {"\"Doe, Jane\" <jane@example.org>, bob@example.org", {"jane@example.org", "bob@example.org"}, {"Doe, Jane", ""}},
        {"\"A \\\"B, C\\\" D\" <x@example.org>,,", {"x@example.org"}, {"A \"B, C\" D"}},
        {"a@example.org,b@example.org", {"a@example.org", "b@example.org"}, {"", ""}},
        {"Plain Name <p@example.org>", {"p@example.org"}, {"Plain Name"}},
        {"a@example.org;b@example.org", {"a@example.org", "b@example.org"}, {"", ""}},
        {"Jörg <a@example.org>; Zoë <b@example.org>", {"a@example.org", "b@example.org"}, {"Jörg", "Zoë"}},
        {"\"Doe; Jane\" <j@example.org>;; \"a<b\" <k@example.org>", {"j@example.org", "k@example.org"}, {"Doe; Jane", "a<b"}},
        // Two addresses without a separator stay one item, refused whole.
        {"A <a@example.org> B <b@example.org>", {"A <a@example.org> B <b@example.org>"}, {""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        QStringList addresses, names;
        for (const TMailAddress& a : ParseAddressList(QString::fromUtf8(c.list))) {
            addresses << a.Address;
            names << a.Name;
        }
        EXPECT_EQ(addresses, c.addresses);
        EXPECT_EQ(names, c.names);
    }
    // The stored list of the settings keeps such an item whole, marks and all.
    const QList<TMailRecipient> stored = RecipientsFromList(QStringLiteral("#\"Doe, Jane\" <jane@example.org>,bob@example.org"));
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0].Address, QStringLiteral("\"Doe, Jane\" <jane@example.org>"));
    EXPECT_TRUE(stored[0].ErrorsOnly);

    SmtpServer server({});
    TSendrix m;
    Prepare(m, server.Port());
    m.Recipients = QStringLiteral("\"Doe, Jane\" <jane@example.org>, bob@example.org");
    ASSERT_TRUE(m.Send()) << Errors(m).toStdString();
    EXPECT_EQ(server.Envelope(1)["to"].toArray().toVariantList(), (QVariantList{"jane@example.org", "bob@example.org"}));
    EXPECT_EQ(server.Parsed(1)["to"].toString(), QStringLiteral("\"Doe, Jane\" <jane@example.org>, bob@example.org"));
}

}  // namespace
}  // namespace corvasta::testing
