// The windows of a report mailed from a run with windows, on the offscreen
// platform: the report is sent from a worker thread, as a run sends it, to
// aiosmtpd, which takes the whole message and then refuses it.
#include "tools/forms/mail_sending_window.h"

#include "foundation/date_format.h"
#include "foundation/forms/gui_helpers.h"
#include "run/forms/status_window.h"
#include "tests/services/smtp_test_support.h"
#include "tools/forms/tool_window_fixtures.h"
#include "tools/forms/restore_dialog.h"
#include "tools/forms/verify_dialog.h"
#include "tools/local_restore.h"
#include "tools/local_verify.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <memory>
#include <vector>

namespace corvasta::testing {
namespace {

// What the status window showed after each step of the sending.
struct TSeen {
    int Percent = 0;
    bool Visible = false;
    QString Status;
    int Bar = -1;
};

// Passes every call to the program's windows and notes, right after each
// step was shown, what the status window showed.
class TNotingView : public IMailSendingView {
public:
    void Sending(int percent) override
    {
        Windows->Sending(percent);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, percent] {
                TStatusWindow* w = Windows->Window();
                TSeen s;
                s.Percent = percent;
                s.Visible = w && w->isVisible();
                if (w) {
                    s.Status = w->findChild<QLabel*>(QStringLiteral("StatusLabel"))->text();
                    s.Bar = w->Bar()->Position();
                }
                Seen.push_back(s);
            },
            Qt::QueuedConnection);
    }
    void DeliveryFailed(const QString& text, TInteraction mode) override { Windows->DeliveryFailed(text, mode); }

    std::shared_ptr<TMailSendingWindow> Windows = std::make_shared<TMailSendingWindow>();
    std::vector<TSeen> Seen;
};

class MailSendingWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CORVASTA_REQUIRE(AiosmtpdAvailable(), "python3-aiosmtpd");
        ASSERT_TRUE(dir.isValid());
        TLogEnvironment env;
        env.LogDir = dir.path() + QLatin1Char('/');
        env.TempDir = env.LogDir;
        env.DefaultLogName = env.LogDir + QStringLiteral("default.log");
        env.ExitStatus = [] { return 0; };
        env.ReportEvent = [](uint32_t) {};
        log = std::make_unique<TLogService>(env);
        TMailReportEnv mailEnv;
        mailEnv.LogDir = env.LogDir;
        mailEnv.UserName = QStringLiteral("anna");
        mailEnv.ComputerName = QStringLiteral("host1");
        mailEnv.TimeoutMs = 20000;
        report = std::make_unique<TMailReport>(*log, mailEnv);
    }

    TTaskSettings Task(int port) const
    {
        TTaskSettings t;
        t.SendMail = mmAlways;
        t.MailData.SMTP = QStringLiteral("127.0.0.1");
        t.MailData.Port = port;
        t.MailData.Sender = QStringLiteral("backup@example.org");
        t.MailData.Recipients = QStringLiteral("admin@example.org");
        t.MailData.LogMode = mmNone;
        return t;
    }

    // Sends the report from a worker thread while this thread runs the
    // windows, as a run with windows does.
    void Send(const TTaskSettings& task, TInteraction mode)
    {
        report->InitMail(mmAlways, Now(), QStringLiteral("Data backup"), QStringLiteral("daily"));
        // A body long enough to be written in several steps.
        for (int i = 0; i < 2000; ++i) report->AddToMail(QStringLiteral("  line %1 of the report").arg(i));
        std::unique_ptr<QThread> worker(QThread::create([&] {
            report->SendMail(task, Now(), Now(), QStringLiteral("/tasks/daily.buj"), QStringLiteral("Backup on "), QString(),
                             QStringLiteral("  Status: OK"), false, mode);
        }));
        QEventLoop loop;
        QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        worker->start();
        loop.exec();
        worker->wait();
        // What the sending queued for the windows is done.
        QCoreApplication::processEvents();
    }

    // Sends the report to the server on port, with view installed while it
    // goes; the text of the error box that follows, answered with its OK.
    QString SendAndAnswerBox(int port, const std::shared_ptr<TNotingView>& view)
    {
        const std::shared_ptr<IMailSendingView> before = InstallMailSendingView(view);
        QString boxText;
        WhenShown(QStringLiteral("MessageForm"), [&](QWidget* box) {
            boxText = box->findChild<QLabel*>(QStringLiteral("Message"))->text();
            box->findChild<QPushButton*>(QStringLiteral("OK"))->click();
        });
        Send(Task(port), iaPrompt);
        InstallMailSendingView(before);
        return boxText;
    }

    QTemporaryDir dir;
    std::unique_ptr<TLogService> log;
    std::unique_ptr<TMailReport> report;
};

// "Sending mail" shows while the message is written, its bar following the
// share sent, and goes when the server has answered; a refused message then
// gets the error box naming the server and its reply, and waits for its OK.
TEST_F(MailSendingWindowTest, TheSendingIsShownAndARefusalIsBoxed)
{
    SmtpServer refusing({"--refuse-data"});
    ASSERT_GT(refusing.Port(), 0);
    auto view = std::make_shared<TNotingView>();
    const QString boxText = SendAndAnswerBox(refusing.Port(), view);

    const QString server = QStringLiteral("Error during mail delivery (SMTP: 127.0.0.1:%1)").arg(refusing.Port());
    EXPECT_TRUE(boxText.contains(server)) << boxText.toStdString();
    EXPECT_TRUE(boxText.contains(QStringLiteral("554 5.7.1 Message refused by policy"))) << boxText.toStdString();
    EXPECT_TRUE(report->DeliveryFailed());

    ASSERT_GE(view->Seen.size(), 3u);
    const TSeen& first = view->Seen.front();
    EXPECT_EQ(first.Percent, MailSendingBegins);
    EXPECT_TRUE(first.Visible);
    EXPECT_EQ(first.Status, QStringLiteral("Sending mail"));
    EXPECT_EQ(first.Bar, 0);
    int last = 0;
    for (size_t i = 1; i + 1 < view->Seen.size(); ++i) {
        const TSeen& s = view->Seen[i];
        EXPECT_TRUE(s.Visible) << s.Percent;
        EXPECT_EQ(s.Bar, s.Percent);
        EXPECT_GE(s.Percent, last) << "the bar never goes back";
        last = s.Percent;
    }
    EXPECT_EQ(last, 100);
    EXPECT_EQ(view->Seen.back().Percent, MailSendingEnds);
    EXPECT_FALSE(view->Seen.back().Visible) << "the status window is gone";
}

// A recipient the server refuses: the box names the address with the
// server's reply, which alone says why (unknown user, relay denied ...).
TEST_F(MailSendingWindowTest, ARefusedRecipientIsBoxedWithTheServersReply)
{
    SmtpServer rejecting({"--reject", "admin@example.org"});
    ASSERT_GT(rejecting.Port(), 0);
    const QString boxText = SendAndAnswerBox(rejecting.Port(), std::make_shared<TNotingView>());

    EXPECT_TRUE(boxText.contains(QStringLiteral("Could not deliver mail to admin@example.org! "
                                                "(550 5.1.1 <admin@example.org>: Recipient address rejected)")))
        << boxText.toStdString();
    EXPECT_TRUE(report->DeliveryFailed());
    EXPECT_EQ(rejecting.Count(), 0);
}

// The quiet modes show nothing, and the windows are shown only while a
// window start has installed them: a run without windows tells the log and
// its exit code.
TEST_F(MailSendingWindowTest, QuietModesAndRunsWithoutWindowsShowNothing)
{
    SmtpServer refusing({"--refuse-data"});
    ASSERT_GT(refusing.Port(), 0);
    for (const TInteraction mode : {iaQuiet, iaQuietError}) {
        auto view = std::make_shared<TNotingView>();
        const std::shared_ptr<IMailSendingView> before = InstallMailSendingView(view);
        Send(Task(refusing.Port()), mode);
        InstallMailSendingView(before);
        EXPECT_TRUE(view->Seen.empty()) << int(mode);
        EXPECT_TRUE(report->DeliveryFailed());
    }
    {
        const TMailSendingScope windows;
        EXPECT_NE(InstallMailSendingView(nullptr), nullptr);
    }
    // The scope gave back what was there before it: nothing.
    EXPECT_EQ(InstallMailSendingView(nullptr), nullptr);
    Send(Task(refusing.Port()), iaPrompt);
    EXPECT_TRUE(report->DeliveryFailed());
    for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
}

// The verify and restore windows' runs are runs with windows too: their
// report that the server refuses is boxed with the server's reply, and the
// run's own end is told as it was.
TEST_F(MailSendingWindowTest, AToolWindowsRefusedReportIsBoxed)
{
    SmtpServer refusing({"--refuse-data"});
    ASSERT_GT(refusing.Port(), 0);
    const QString backup = dir.filePath(QStringLiteral("backup"));
    const QString home = dir.filePath(QStringLiteral("home"));
    WriteAged(backup + QStringLiteral("/a.txt"), "alpha");
    WriteAged(home + QStringLiteral("/a.txt"), "alpha");
    const TMailData mailData = Task(refusing.Port()).MailData;
    TRecordedPrompts prompts;
    struct TCase {
        const char* Window;
        std::function<void()> Start;
    };
    const std::vector<TCase> cases = {
        {"verify",
         [&] {
             TVerifyTask t = NewVerifyTask();
             t.Source = backup;
             t.Dest = home;
             t.Origin = false;
             t.ProtMode = 1;
             t.TaskLogName = dir.filePath(QStringLiteral("verify.log"));
             t.MailMode = mmAlways;
             t.MailData = mailData;
             TVerifyDialog dialog;
             dialog.Prompts = prompts.Make();
             dialog.ShowTask(t);
             TProgressWatch watch;
             dialog.Start();
             EXPECT_EQ(watch.Line2, QStringLiteral("No errors"));
         }},
        {"restore",
         [&] {
             TRestoreTask t = NewRestoreTask();
             t.Source = backup;
             t.Dest = dir.filePath(QStringLiteral("restored"));
             t.Origin = false;
             t.Overwrite = roAll;
             t.ProtMode = 1;
             t.TaskLogName = dir.filePath(QStringLiteral("restore.log"));
             t.MailMode = mmAlways;
             t.MailData = mailData;
             const QString taskFile = dir.filePath(QStringLiteral("restore.rsj"));
             ASSERT_TRUE(WriteRestoreTaskFile(taskFile, t).Ok);
             TRestoreDialog dialog;
             dialog.Prompts = prompts.Make();
             ASSERT_TRUE(dialog.ReadTaskFile(taskFile));
             IfShown(QStringLiteral("ConfirmFiles"),
                     [](QWidget* d) { d->findChild<QPushButton*>(QStringLiteral("btYes"))->click(); });
             TProgressWatch watch;
             EXPECT_EQ(dialog.Start(), brOK) << watch.Line1.toStdString();
             QFile restored(dir.filePath(QStringLiteral("restored/a.txt")));
             ASSERT_TRUE(restored.open(QIODevice::ReadOnly));
             EXPECT_EQ(restored.readAll(), QByteArray("alpha"));
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Window);
        QString boxText;
        WhenShown(QStringLiteral("MessageForm"), [&](QWidget* box) {
            boxText = box->findChild<QLabel*>(QStringLiteral("Message"))->text();
            box->findChild<QPushButton*>(QStringLiteral("OK"))->click();
        });
        c.Start();
        EXPECT_TRUE(
            boxText.contains(QStringLiteral("Error during mail delivery (SMTP: 127.0.0.1:%1)").arg(refusing.Port())))
            << boxText.toStdString();
        EXPECT_TRUE(boxText.contains(QStringLiteral("554 5.7.1 Message refused by policy"))) << boxText.toStdString();
        // The window's run leaves no view behind for runs without windows.
        EXPECT_EQ(InstallMailSendingView(nullptr), nullptr);
    }
}

}  // namespace
}  // namespace corvasta::testing
