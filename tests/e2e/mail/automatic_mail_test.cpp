// The automatic backups of the logon start report by mail as the task asks,
// like a /force run: a daily slot's report reaches aiosmtpd, and one the
// server refuses is in the log and the exit code.
#include "tests/e2e/slot_support.h"
#include "tests/services/smtp_test_support.h"

namespace corvasta::testing {
namespace {

class AutomaticMailE2E : public ::testing::Test, public SlotFixture {
protected:
    void SetUp() override
    {
        CORVASTA_REQUIRE(AiosmtpdAvailable(), "python3-aiosmtpd");
    }

    // A once-a-day slot whose task always reports to the server on port.
    void DailySlotReportingTo(int port)
    {
        const QString file = SlotTask(QStringLiteral("D"), [port](TTaskSettings& t) {
            t.SendMail = mmAlways;
            t.MailData.SMTP = QStringLiteral("127.0.0.1");
            t.MailData.Port = port;
            t.MailData.Sender = QStringLiteral("backup@example.org");
            t.MailData.Recipients = QStringLiteral("admin@example.org");
            t.MailData.Subject = QStringLiteral("%taskname%: %status%");
        });
        WriteSettings({{file, 2}});
    }

    QString SlotLog() const { return QString::fromUtf8(Read(QStringLiteral("taskD.log"))); }
};

TEST_F(AutomaticMailE2E, ADailySlotSendsItsReport)
{
    SmtpServer server({});
    ASSERT_GT(server.Port(), 0);
    DailySlotReportingTo(server.Port());
    const ProgramRun run = RunProgram({QStringLiteral("/auto")});
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString() << SlotLog().toStdString();
    EXPECT_TRUE(BackedUp(QStringLiteral("D")));
    ASSERT_EQ(server.Count(), 1) << SlotLog().toStdString();
    EXPECT_EQ(server.Parsed(1)["subject"].toString(), QStringLiteral("D: OK"));
    EXPECT_TRUE(SlotLog().contains(QStringLiteral("Mail notifications were sent to: admin@example.org")))
        << SlotLog().toStdString();
}

TEST_F(AutomaticMailE2E, ARefusedReportIsLoggedAndInTheExitCode)
{
    SmtpServer rejecting({"--reject", "admin@example.org"});
    ASSERT_GT(rejecting.Port(), 0);
    DailySlotReportingTo(rejecting.Port());
    const ProgramRun run = RunProgram({QStringLiteral("/auto")});
    EXPECT_EQ(run.ExitCode, 4) << run.Output.toStdString() << SlotLog().toStdString();
    EXPECT_TRUE(BackedUp(QStringLiteral("D"))) << "the backup itself is done";
    EXPECT_EQ(rejecting.Count(), 0);
    EXPECT_TRUE(SlotLog().contains(QStringLiteral("Error during mail delivery (SMTP: 127.0.0.1:%1)").arg(rejecting.Port())))
        << SlotLog().toStdString();
    const TUnicodeIniFile ini = Settings();
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("AutoTask0"), QStringLiteral("ErrorStatus"), -1), 4);
}

}  // namespace
}  // namespace corvasta::testing
