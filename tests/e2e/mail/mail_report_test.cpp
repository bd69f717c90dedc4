// The mail report of backup, restore, verify and clean-up runs of the built
// program, delivered to aiosmtpd and read back as a mail client reads it.
#include "services/connection_params.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/journey_support.h"
#include "tests/services/smtp_test_support.h"

#include <QJsonArray>
#include <QTcpServer>

#include <algorithm>

namespace corvasta::testing {
namespace {

class MailReportE2E : public ::testing::Test, public ProgramFixture {
protected:
    void SetUp() override
    {
        CORVASTA_REQUIRE(AiosmtpdAvailable(), "python3-aiosmtpd");
        Write(QStringLiteral("src/a.txt"), "alpha");
        Write(QStringLiteral("src/sub/b.txt"), "beta");
        src = Path(QStringLiteral("src"));
        bk = Path(QStringLiteral("bk"));
    }

    TMailData Account(int port) const
    {
        TMailData m;
        m.SMTP = QStringLiteral("127.0.0.1");
        m.Port = port;
        m.Username = QStringLiteral("mailer");
        m.Password = QStringLiteral("s3cr3t-Pw");
        m.Sender = QStringLiteral("Backup Büro");
        m.ReplyTo = QStringLiteral("backup@example.org");
        m.Recipients = QStringLiteral("admin@example.org");
        return m;
    }

    ProgramRun Backup(TMailMode mode, const TMailData& mail, const QStringList& extraSources = {})
    {
        TTaskSettings t = Task(bk, QStringList{src} + extraSources);
        t.SendMail = mode;
        t.MailData = mail;
        return RunProgram({QStringLiteral("/force"), Save(t)});
    }

    // The [Mail] section of a tool's task file.
    static QString MailSection(const TMailData& m)
    {
        // Joined, not formatted: the stored password may hold "%n".
        return QStringLiteral("[Mail]\nSMTP=") + m.SMTP + "\nPort=" + QString::number(m.Port) + "\nUsername=" +
               m.Username + "\nPassword=" + TSecretMemo().ProtectPassword(m.Password) + "\nSender=" + m.Sender +
               "\nReplyTo=" + m.ReplyTo + "\nRecipients=" + m.Recipients + "\nSubject=" + m.Subject +
               "\nAttachLog=" + QString::number(m.LogMode) + "\nAsZip=0\n";
    }

    static QString Attachment(const QJsonObject& mail, const QString& type)
    {
        for (const QJsonValue& p : mail["parts"].toArray())
            if (p["type"].toString() == type && p["filename"].isString()) return p["filename"].toString();
        return QString();
    }

    QString src, bk;
};

// A clean run that always reports: placeholders expanded in a subject that
// is not ASCII, the log attached as text, normal priority, the display name
// with the reply address as sender, a login with the stored password.
TEST_F(MailReportE2E, BackupReportWithLogAsText)
{
    SmtpServer server({"--user", "mailer", "--password", "s3cr3t-Pw", "--mechs", "PLAIN"});
    ASSERT_GT(server.Port(), 0);
    TMailData mail = Account(server.Port());
    mail.Subject = QStringLiteral("%TaskName% – %status% (%duration%) Größe");
    mail.LogMode = mmAlways;
    mail.AsZip = false;
    const ProgramRun run = Backup(mmAlways, mail);
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << Log().toStdString();
    ASSERT_EQ(server.Count(), 1) << Log().toStdString();
    EXPECT_EQ(server.AuthLines(), QStringList{"PLAIN mailer"});
    const QJsonObject m = server.Parsed(1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^daily – OK \\(0:00:\\d\\d\\) Größe$"))
                    .match(m["subject"].toString())
                    .hasMatch())
        << m["subject"].toString().toStdString();
    EXPECT_EQ(m["from"].toString(), QStringLiteral("Backup Büro <backup@example.org>"));
    EXPECT_EQ(m["sender"].toString(), QStringLiteral("backup@example.org"));
    EXPECT_EQ(m["x_priority"].toString(), QString());
    const QJsonArray parts = m["parts"].toArray();
    ASSERT_EQ(parts.size(), 2);
    EXPECT_TRUE(parts[0]["text"].toString().contains(QStringLiteral("Status: OK"))) << parts[0]["text"].toString().toStdString();
    EXPECT_EQ(parts[1]["type"].toString(), QStringLiteral("text/plain"));
    EXPECT_TRUE(parts[1]["text"].toString().contains(src)) << parts[1]["text"].toString().toStdString();
    EXPECT_TRUE(Log().contains(QStringLiteral("Mail notifications were sent to: admin@example.org")));
}

// Every way a sender may be written reaches the recipient as a mailbox with
// its address in the envelope and the "Sender" line: a bare address, a
// display name with the reply address, and the "Name <address>" form mail
// programs write, which was refused as an invalid address.
TEST_F(MailReportE2E, TheSenderIsTakenInEachFormItMayBeWritten)
{
    SmtpServer server({});
    const struct {
        const char* sender;
        const char* from;
        const char* address;
    } cases[] = {
        {"backup@example.org", "Corvasta <backup@example.org>", "backup@example.org"},
        {"Backup Büro", "Backup Büro <reply@example.org>", "reply@example.org"},
        {"Backup Büro <box@example.org>", "Backup Büro <box@example.org>", "box@example.org"},
        {"\"Büro, Keller\" <box@example.org>", "\"Büro, Keller\" <box@example.org>", "box@example.org"},
        {"<box@example.org>", "Corvasta <box@example.org>", "box@example.org"},
    };
    int sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sender);
        QDir(bk).removeRecursively();
        TMailData mail = Account(server.Port());
        mail.Username.clear();
        mail.Sender = QString::fromUtf8(c.sender);
        mail.ReplyTo = QStringLiteral("reply@example.org");
        const ProgramRun run = Backup(mmAlways, mail);
        ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << Log().toStdString();
        ASSERT_EQ(server.Count(), ++sent) << Log().toStdString();
        const QJsonObject m = server.Parsed(sent);
        EXPECT_EQ(m["from"].toString(), QString::fromUtf8(c.from));
        EXPECT_EQ(m["sender"].toString(), QString::fromUtf8(c.address));
        EXPECT_EQ(server.Envelope(sent)["from"].toString(), QString::fromUtf8(c.address));
    }
}

// On errors only: a clean run sends nothing; a run with errors sends with
// high priority to the error-only recipients too, the log zipped.
TEST_F(MailReportE2E, OnErrorsOnlyWithZippedLog)
{
    SmtpServer server({});
    TMailData mail = Account(server.Port());
    mail.Username.clear();
    mail.Recipients = QStringLiteral("admin@example.org,#oncall@example.org,*off@example.org");
    mail.LogMode = mmError;
    mail.AsZip = true;

    const ProgramRun clean = Backup(mmError, mail);
    ASSERT_EQ(clean.ExitCode, 0) << Log().toStdString();
    EXPECT_EQ(server.Count(), 0);
    EXPECT_FALSE(Log().contains(QStringLiteral("Mail")));

    // Always, but every recipient only for errors: a clean run says so and
    // connects to nobody.
    TMailData errorsOnly = mail;
    errorsOnly.Recipients = QStringLiteral("#oncall@example.org");
    ASSERT_EQ(Backup(mmAlways, errorsOnly).ExitCode, 0) << Log().toStdString();
    EXPECT_TRUE(Log().contains(QStringLiteral("No recipients specified to receive a mail after backup without errors")));
    EXPECT_EQ(server.Count(), 0);

    const ProgramRun failed = Backup(mmError, mail, {Path(QStringLiteral("missing"))});
    EXPECT_NE(failed.ExitCode, 0);
    ASSERT_EQ(server.Count(), 1) << Log().toStdString();
    const QJsonObject m = server.Parsed(1);
    // The default subject: the program, the operation and the run's start
    // as the report's second line gives it.
    const QString body = m["parts"].toArray().at(0)["text"].toString();
    const QRegularExpressionMatch start = QRegularExpression(QStringLiteral("==> Start: (.+) - ")).match(body);
    ASSERT_TRUE(start.hasMatch()) << body.toStdString();
    EXPECT_EQ(m["subject"].toString(), QStringLiteral("Corvasta: Backup on ") + start.captured(1));
    EXPECT_EQ(m["x_priority"].toString().left(1), QStringLiteral("1"));
    EXPECT_TRUE(Attachment(m, QStringLiteral("application/zip")).endsWith(QStringLiteral(".zip")));
    EXPECT_EQ(server.Envelope(1)["to"].toArray(), QJsonArray({"admin@example.org", "oncall@example.org"}));
    // The archive made for the mail does not stay behind.
    EXPECT_TRUE(QDir(Path(QStringLiteral("home"))).entryList({"*.zip"}, QDir::Files).isEmpty());
}

// A report that cannot be delivered is logged and sets exit code 4; the
// backup itself is done.
TEST_F(MailReportE2E, UndeliverableReportIsLoggedAndInTheExitCode)
{
    SmtpServer rejecting({"--reject", "admin@example.org"});
    SmtpServer refusingLogin({"--user", "mailer", "--password", "another", "--mechs", "PLAIN"});
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const int closedPort = closed.serverPort();
    closed.close();
    for (const int port : {closedPort, rejecting.Port(), refusingLogin.Port()}) {
        SCOPED_TRACE(port);
        QDir(bk).removeRecursively();
        QFile::remove(Path(QStringLiteral("task.log")));
        TMailData mail = Account(port);
        if (port != refusingLogin.Port()) mail.Username.clear();
        const ProgramRun run = Backup(mmAlways, mail);
        EXPECT_EQ(run.ExitCode, 4) << Log().toStdString();
        EXPECT_TRUE(QFile::exists(bk + src + QStringLiteral("/a.txt")));
        EXPECT_TRUE(Log().contains(QStringLiteral("Error during mail delivery (SMTP: 127.0.0.1:%1)").arg(port)))
            << Log().toStdString();
        // Without a window the terminal is told, with the server.
        EXPECT_TRUE(run.Output.contains(QStringLiteral("Error during mail delivery (SMTP: 127.0.0.1:%1)").arg(port)))
            << run.Output.toStdString();
        if (port == rejecting.Port()) {
            EXPECT_TRUE(Log().contains(QStringLiteral("Could not deliver mail to admin@example.org! "
                                                      "(550 5.1.1 <admin@example.org>: Recipient address rejected)")))
                << Log().toStdString();
        }
    }
    EXPECT_TRUE(Log().contains(QStringLiteral("Authentication Failed"))) << Log().toStdString();
    EXPECT_EQ(rejecting.Count(), 0);
    EXPECT_EQ(refusingLogin.Count(), 0);
}

// Recipients as people type them: parted by commas or semicolons, with
// display names that may hold either inside quotes. Every one of them is in
// the envelope; one the server refuses is named with exit code 4 while the
// others still get the report; two addresses without a separator are
// refused by name before anything is sent, never cut to the last one.
TEST_F(MailReportE2E, EveryRecipientWrittenInTheFieldIsReachedOrNamed)
{
    SmtpServer server({"--reject", "b@example.org"});
    const struct {
        const char* recipients;
        QJsonArray envelope;
        const char* to;
        int exitCode;
    } cases[] = {
        {"Jörg <a@example.org>; Zoë <c@example.org>", {"a@example.org", "c@example.org"},
         "Jörg <a@example.org>, Zoë <c@example.org>", 0},
        {"a@example.org;c@example.org ; ;d@example.org", {"a@example.org", "c@example.org", "d@example.org"},
         "<a@example.org>, <c@example.org>, <d@example.org>", 0},
        {"\"Doe; Jane\" <a@example.org>, \"Roe, Rick\" <c@example.org>;#e@example.org;*f@example.org",
         {"a@example.org", "c@example.org"}, "\"Doe; Jane\" <a@example.org>, \"Roe, Rick\" <c@example.org>", 0},
        {"Jörg <a@example.org>; Bea <b@example.org>; Zoë <c@example.org>", {"a@example.org", "c@example.org"},
         "Jörg <a@example.org>, \"Bea\" <b@example.org>, Zoë <c@example.org>", 4},
    };
    int sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.recipients);
        QDir(bk).removeRecursively();
        TMailData mail = Account(server.Port());
        mail.Username.clear();
        mail.Recipients = QString::fromUtf8(c.recipients);
        const ProgramRun run = Backup(mmAlways, mail);
        EXPECT_EQ(run.ExitCode, c.exitCode) << run.Output.toStdString() << Log().toStdString();
        ASSERT_EQ(server.Count(), ++sent) << Log().toStdString();
        EXPECT_EQ(server.Envelope(sent)["to"].toArray(), c.envelope);
        EXPECT_EQ(server.Parsed(sent)["to_rfc2047"].toString(), QString::fromUtf8(c.to));
        if (c.exitCode != 0) {
            const QString refused = QStringLiteral("Could not deliver mail to b@example.org!");
            EXPECT_TRUE(Log().contains(refused)) << Log().toStdString();
            EXPECT_TRUE(run.Output.contains(refused)) << run.Output.toStdString();
        }
    }

    QDir(bk).removeRecursively();
    TMailData joined = Account(server.Port());
    joined.Username.clear();
    joined.Recipients = QStringLiteral("Jörg <a@example.org> Zoë <c@example.org>");
    const ProgramRun run = Backup(mmAlways, joined);
    EXPECT_EQ(run.ExitCode, 4) << Log().toStdString();
    EXPECT_TRUE(run.Output.contains(QStringLiteral("Invalid mail address: \"Jörg <a@example.org> Zoë <c@example.org>\"")))
        << run.Output.toStdString();
    EXPECT_EQ(server.Count(), sent);
}

// A user name without a stored password logs in nowhere: a relay that
// takes mail without a login delivers it, and a server that wants a login
// ("530") gets the missing password named with its key, not only its own
// refusal.
TEST_F(MailReportE2E, AUserWithoutAStoredPasswordIsNamedWhenTheServerWantsALogin)
{
    SmtpServer relay({});
    SmtpServer guarded({"--user", "mailer", "--password", "s3cr3t-Pw", "--auth-required"});
    TMailData mail = Account(relay.Port());
    mail.Password.clear();
    ASSERT_EQ(Backup(mmAlways, mail).ExitCode, 0) << Log().toStdString();
    EXPECT_EQ(relay.Count(), 1);

    QDir(bk).removeRecursively();
    mail.Port = guarded.Port();
    const ProgramRun run = Backup(mmAlways, mail);
    EXPECT_EQ(run.ExitCode, 4) << Log().toStdString();
    const QString missing = MissingPasswordText(QStringLiteral("Mail"));
    EXPECT_TRUE(run.Output.contains(QStringLiteral("the report mail was not sent")) && run.Output.contains(missing))
        << run.Output.toStdString();
    EXPECT_TRUE(Log().contains(missing)) << Log().toStdString();
    EXPECT_EQ(guarded.Count(), 0);
}

// Restore, verify and clean-up report through the same path, each with the
// log attached.
TEST_F(MailReportE2E, RestoreVerifyAndCleanupReport)
{
    TTaskSettings t = Task(bk, {src});
    ASSERT_EQ(RunProgram({QStringLiteral("/force"), Save(t)}).ExitCode, 0) << Log().toStdString();
    SmtpServer server({});
    TMailData mail = Account(server.Port());
    mail.Username.clear();
    mail.Subject = QStringLiteral("%taskname%: %status%");
    mail.LogMode = mmAlways;
    const QString out = Path(QStringLiteral("out"));
    struct Case {
        const char* option;
        QString file;
        QString body;
        const char* subject;
    };
    const Case cases[] = {
        {"/restore", QStringLiteral("r.rsj"),
         QStringLiteral("[Restore]\nLogFile=1\nLogName=%1\nSendMail=1\nSource=%2%3\nDestDir=%4\n")
             .arg(Path("restore.log"), bk, src, out),
         "r: "},
        {"/verify", QStringLiteral("v.vfj"),
         QStringLiteral("[Verify]\nLogFile=1\nLogName=%1\nSendMail=1\nSource=%2%3\nOrigin=0\nDestDir=%3\n")
             .arg(Path("verify.log"), bk, src),
         "v: "},
        {"/clean", QStringLiteral("c.cuj"),
         QStringLiteral("[Cleanup]\nLogFile=1\nLogName=%1\nSendMail=1\nDirectory=%2\nMode=1\nTimeCount=30\n")
             .arg(Path("clean.log"), bk),
         "c: "},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        Write(c.file, (c.body + MailSection(mail)).toUtf8());
        const ProgramRun run = RunProgram({QString::fromLatin1(c.option), Path(c.file)});
        EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString();
        ASSERT_EQ(server.Count(), ++n);
        const QJsonObject m = server.Parsed(n);
        EXPECT_TRUE(m["subject"].toString().startsWith(QString::fromLatin1(c.subject)))
            << m["subject"].toString().toStdString();
        EXPECT_FALSE(m["subject"].toString().contains('%')) << m["subject"].toString().toStdString();
        EXPECT_FALSE(Attachment(m, QStringLiteral("text/plain")).isEmpty())
            << QJsonDocument(m).toJson().constData() << run.Output.toStdString()
            << ReadFile(Path(QString::fromLatin1(c.option + 1) + ".log")).constData();
        EXPECT_EQ(m["x_priority"].toString(), QString());
    }
    // Without a subject of their own the reports are titled with the
    // operation and the run's start, as the report's second line gives it.
    mail.Subject.clear();
    const char* operations[] = {"Restore on ", "Verified on ", "Cleanup on "};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.option);
        Write(c.file, (c.body + MailSection(mail)).toUtf8());
        const ProgramRun run = RunProgram({QString::fromLatin1(c.option), Path(c.file)});
        EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString();
        ASSERT_EQ(server.Count(), ++n);
        const QJsonObject m = server.Parsed(n);
        const QString body = m["parts"].toArray().at(0)["text"].toString();
        const QRegularExpressionMatch start = QRegularExpression(QStringLiteral("==> Start: (.+) - ")).match(body);
        ASSERT_TRUE(start.hasMatch()) << body.toStdString();
        EXPECT_EQ(m["subject"].toString(),
                  QStringLiteral("Corvasta: ") + QString::fromLatin1(operations[i]) + start.captured(1));
    }
}

class MailReportJourney : public ::testing::Test, public JourneyFixture {};

// A run with windows shows a report the server does not take in an error
// box with the server (and no status window is left behind); the run's end
// says so in its exit code.
TEST_F(MailReportJourney, AReportThatCannotBeDeliveredIsShownInTheRunsWindow)
{
    for (const char* tool : {"Xvfb", "jwm", "xdotool", "xprop"}) CORVASTA_REQUIRE_TOOL(tool);
    CORVASTA_REQUIRE(AiosmtpdAvailable(), "python3-aiosmtpd");
    // Refuses the only recipient: the report cannot be delivered.
    SmtpServer refusing({"--reject", "admin@example.org"});
    ASSERT_GT(refusing.Port(), 0);
    Write(QStringLiteral("src/a.txt"), "alpha");
    TTaskSettings t = Task(Path(QStringLiteral("bk")), {Path(QStringLiteral("src"))});
    t.SendMail = mmAlways;
    t.MailData.SMTP = QStringLiteral("127.0.0.1");
    t.MailData.Port = refusing.Port();
    t.MailData.Recipients = QStringLiteral("admin@example.org");
    t.MailData.Sender = QStringLiteral("backup@example.org");
    const QString task = Save(t);

    TXSession x;
    TAccessibleDesktop desktop;
    QProcess program;
    ASSERT_NO_FATAL_FAILURE(StartWithDesktop(x, desktop, program, {QStringLiteral("/force"), QStringLiteral("/prompt:wait"), task}));
    // The backup is done; its end waits for Close, and the report goes out
    // after it.
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(Path(QStringLiteral("bk")) + Path(QStringLiteral("src")) + QStringLiteral("/a.txt")); }, 60000));
    const QString progress = x.WaitForWindow(QStringLiteral("=> Backup task"), 60000);
    ASSERT_FALSE(progress.isEmpty()) << program.readAll().toStdString();
    const QString shown = QStringLiteral("Error during mail delivery (SMTP: 127.0.0.1:%1)").arg(refusing.Port());
    // The closing display either counts down by itself or waits for its
    // Done; Return goes to it only once it offers Done, never to the Cancel
    // it shows while the run still ends.
    // Once only: a second Return could reach the error box that the first
    // one brings up.
    QString box;
    bool closed = false;
    ASSERT_TRUE(WaitFor(
        [&] {
            box = x.WaitForWindow(QStringLiteral("^Error$"), 100);
            if (!box.isEmpty()) return true;
            if (!closed &&
                desktop.TakesKeys(QStringLiteral("=> Backup task"), QStringLiteral("Done"), QStringLiteral("push button")))
                closed = x.Keys(progress, {QStringLiteral("Return")});
            return false;
        },
        60000))
        << program.readAll().toStdString() << Log().toStdString();
    // The box names the server and what it refused.
    const QString cause = QStringLiteral("Could not deliver mail to admin@example.org! "
                                         "(550 5.1.1 <admin@example.org>: Recipient address rejected)");
    EXPECT_TRUE(WaitFor([&] {
        const QStringList names = desktop.Names();
        return std::any_of(names.cbegin(), names.cend(),
                           [&](const QString& n) { return n.contains(shown) && n.contains(cause); });
    })) << desktop.Names().join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(x.Keys(box, {QStringLiteral("Return")}));
    const QString still = x.WaitForWindow(QStringLiteral("=> Backup task"), 2000);
    if (!still.isEmpty()) x.Keys(still, {QStringLiteral("Return")});
    ASSERT_TRUE(program.waitForFinished(30000)) << program.readAll().toStdString();
    EXPECT_EQ(program.exitCode(), 4) << program.readAll().toStdString();
    EXPECT_TRUE(Log().contains(shown)) << Log().toStdString();
    EXPECT_TRUE(QFile::exists(Path(QStringLiteral("bk")) + Path(QStringLiteral("src")) + QStringLiteral("/a.txt")));
    if (program.state() != QProcess::NotRunning) program.kill();
}

}  // namespace
}  // namespace corvasta::testing
