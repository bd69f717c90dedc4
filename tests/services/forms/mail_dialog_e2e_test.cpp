// The mail settings dialog acts through the program: confirmed on a task
// file's mail settings, the next run of the built program sends its report
// as the dialog set it.
#include "services/forms/mail_dialog.h"

#include "foundation/forms/gui_helpers.h"
#include "tests/e2e/e2e_support.h"
#include "tests/services/smtp_test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace corvasta::testing {
namespace {

// Takes one task's mail settings from a saved file through the dialog, back to the file and into a
// separate run of the program, then judges the result by the mail a local SMTP server received.
// The server comes first, because its port is typed into the dialog, and the edited settings must
// be written back before the run, which is given just the file. The fixture adds the need for an
// installed SMTP server to the shared program support.
class MailDialogE2E : public ::testing::Test, public ProgramFixture {
protected:
    void SetUp() override
    {
        CORVASTA_REQUIRE(AiosmtpdAvailable(), "python3-aiosmtpd");
    }
};

TEST_F(MailDialogE2E, NextRunReportsAsTheDialogSetIt)
{
    SmtpServer server({"--user", "mailer", "--password", "s3cr3t-Pw", "--mechs", "PLAIN"});
    ASSERT_GT(server.Port(), 0);
    Write(QStringLiteral("src/a.txt"), "alpha");
    // A task that sends no mail and would attach no log, with its account.
    TTaskSettings t = Task(Path(QStringLiteral("bk")), {Path(QStringLiteral("src"))});
    // No mail, port 25 and a zipped log all differ from what is chosen below, so a change the
    // dialog lost would show up in the run.
    t.SendMail = mmNone;
    t.MailData.SMTP = QStringLiteral("127.0.0.1");
    t.MailData.Port = 25;
    t.MailData.Username = QStringLiteral("mailer");
    t.MailData.Password = QStringLiteral("s3cr3t-Pw");
    t.MailData.Sender = QStringLiteral("backup@example.org");
    t.MailData.Recipients = QStringLiteral("admin@example.org");
    t.MailData.AsZip = true;
    const QString file = Save(t);

    TTaskSettings edited;
    ASSERT_TRUE(ReadTaskFile(file, edited).Ok);
    // Armed before ShowMailDialog, which does not return until the dialog is closed.
    WhenShown(QStringLiteral("MailDialog"), [&server](QWidget* d) {
        auto* port = d->findChild<QLineEdit*>(QStringLiteral("edPort"));
        port->setFocus();
        // Without the selection the digits would be added to the 25 already there.
        port->selectAll();
        QTest::keyClicks(port, QString::number(server.Port()));
        d->findChild<QRadioButton*>(QStringLiteral("rbAlways"))->click();
        d->findChild<QRadioButton*>(QStringLiteral("rbLogAlways"))->click();
        // A click toggles: AsZip was saved as true, so this turns it off.
        d->findChild<QCheckBox*>(QStringLiteral("cbZip"))->click();
        auto* subject = d->findChild<QComboBox*>(QStringLiteral("edSubject"));
        subject->lineEdit()->setFocus();
        QTest::keyClicks(subject->lineEdit(), QStringLiteral("Bericht %taskname%"));
        d->findChild<QPushButton*>(QStringLiteral("OK"))->click();
    });
    ASSERT_TRUE(ShowMailDialog(nullptr, QStringLiteral("Backup: daily"), edited.MailData, edited.SendMail, QString()));
    ASSERT_TRUE(WriteTaskFile(file, edited).Ok);

    const ProgramRun run = RunProgram({QStringLiteral("/force"), file});
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << Log().toStdString();
    ASSERT_EQ(server.Count(), 1) << Log().toStdString();
    EXPECT_EQ(server.AuthLines(), QStringList{"PLAIN mailer"});
    const QJsonObject mail = server.Parsed(1);
    // The placeholder becomes the task's name, not the caption "Backup: daily" that the dialog was
    // given.
    EXPECT_EQ(mail["subject"].toString(), "Bericht daily");
    const QJsonArray parts = mail["parts"].toArray();
    ASSERT_EQ(parts.size(), 2) << QJsonDocument(mail).toJson().constData();
    // The log, attached as text rather than zipped.
    EXPECT_EQ(parts[1]["type"].toString(), "text/plain");
    EXPECT_TRUE(parts[1]["filename"].isString());
    EXPECT_TRUE(parts[1]["text"].toString().contains(Path(QStringLiteral("src")))) << parts[1]["text"].toString().toStdString();
}

}  // namespace
}  // namespace corvasta::testing
