// An FTP backup run with the progress window and the prompts the window
// start installs: a password the task does not store is asked for, and a
// server certificate nobody vouches for is put to the user.
#include "app/forms/window_prompts.h"

#include "foundation/destinations.h"
#include "foundation/forms/gui_helpers.h"
#include "run/forms/gui_run.h"
#include "run/run_fixture.h"
#include "services/ftp_test_support.h"

#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace corvasta::testing {
namespace {

class FtpWindowPromptsTest : public RunFixture {
protected:
    void SetUp() override
    {
        if (!PyFtpdlibAvailable()) GTEST_SKIP() << "pyftpdlib is not installed";
        RunFixture::SetUp();
        saved_ = ProgramSettings;
        ProgramSettings.ViewSettings.PlaySound = false;
        ProgramSettings.ViewSettings.AutoWaitTime = 1;
        InstallWindowPrompts(window);
        MakeFile(QStringLiteral("a.txt"), "alpha");
    }
    void TearDown() override
    {
        InstallDestinationPrompts(nullptr);
        ProgramSettings = saved_;
    }

    TTaskSettings FtpTask(int port) const
    {
        TTaskSettings task = NewTask(dmOneDir);
        task.Destination.clear();
        task.FtpBackup = true;
        task.FtpPar.Host = QStringLiteral("127.0.0.1");
        task.FtpPar.Port = port;
        task.FtpPar.Username = QStringLiteral("anna");
        task.FtpPar.Directory = QStringLiteral("backup");
        task.FtpPar.CaseMode = TTextChange::tcNone;
        task.FtpPar.ResponseTimeOut = 5000;
        task.FtpPar.ConnTimeout = 5000;
        task.LogName = root + QLatin1String("/logs/run.log");  // what LogText reads
        return task;
    }

    TBackupJobResult Job(const TTaskSettings& task)
    {
        const QString file = root + QLatin1String("/daily.buj");
        const TTaskFileResult w = WriteTaskFile(file, task);
        EXPECT_TRUE(w.Ok) << w.Error.toStdString();
        ExitStatus = 0;
        TBackupJobEnv env;
        env.Ctx = Request(TTaskSettings{}).Ctx;
        env.Ctx.Settings.ViewSettings.AutoWaitTime = 1;
        env.Ctx.Settings.ViewSettings.PlaySound = false;
        env.Services = Services();
        CloseEndDisplay();
        return RunBackupJobInWindow(window, 0, iaErrorPrompt, tpNormal, file, env);
    }

    // Closes the end-of-run display, which after a failure waits for a click.
    void CloseEndDisplay()
    {
        auto* timer = new QTimer(&window);
        auto tries = std::make_shared<int>(0);
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, timer, [this, timer, tries] {
            auto* button = window.findChild<QPushButton*>(QStringLiteral("Button"));
            const bool done = button && button->text().startsWith(QStringLiteral("Done")) && window.isVisible();
            if (done || ++*tries > 500) {
                timer->stop();
                timer->deleteLater();
                if (done) button->click();
            }
        });
        timer->start();
    }

    TQxSettings saved_;
    TZeigFortschritt window;
};

TEST_F(FtpWindowPromptsTest, TheAskedPasswordLogsInAndCancelTriesNoConnection)
{
    PyFtpServer server({});
    ASSERT_GT(server.Port(), 0);
    const TTaskSettings task = FtpTask(server.Port());

    QString asked, title;
    WhenShown(QStringLiteral("PasswordDialog"), [&](QWidget* w) {
        auto* dialog = static_cast<QInputDialog*>(w);
        title = dialog->windowTitle();
        asked = dialog->labelText();
        dialog->findChild<QLineEdit*>(QStringLiteral("edtPwd"))->setText(QStringLiteral("s3cret"));
        dialog->accept();
    });
    TBackupJobResult r = Job(task);
    EXPECT_EQ(title, QStringLiteral("FTP connection"));
    EXPECT_TRUE(asked.contains(QStringLiteral("Connection to FTP server: 127.0.0.1:%1").arg(server.Port())))
        << asked.toStdString();
    EXPECT_TRUE(asked.contains(QStringLiteral("for user: anna"))) << asked.toStdString();
    EXPECT_EQ(r.ExitCode, 0) << LogText().toStdString();
    EXPECT_EQ(ReadAll(server.Root() + "/backup/a.txt"), QByteArray("alpha"));
    EXPECT_FALSE(LogText().contains(QStringLiteral("s3cret")));

    // Cancel: the server never sees a login, and the destination is missing.
    QDir(server.Root() + "/backup").removeRecursively();
    ClearLog();
    bool shown = false;
    WhenShown(QStringLiteral("PasswordDialog"), [&](QWidget* w) {
        shown = true;
        static_cast<QInputDialog*>(w)->reject();
    });
    r = Job(task);
    EXPECT_TRUE(shown);
    EXPECT_EQ(r.ExitCode, 2) << LogText().toStdString();
    EXPECT_FALSE(QFileInfo::exists(server.Root() + "/backup"));
    EXPECT_TRUE(LogText().contains(QStringLiteral("Canceled by user"))) << LogText().toStdString();
}

// The server's certificate is signed by nobody the system trusts and the
// task pins nothing: the user decides.
TEST_F(FtpWindowPromptsTest, AnUnknownCertificateIsPutToTheUser)
{
    const TestCertificates& certs = TestCertificates::Get();
    ASSERT_TRUE(certs.ok);
    VsFtpServer server({"--cert", certs.serverCert, "--key", certs.serverKey});
    if (!server.SkipReason().isEmpty()) GTEST_SKIP() << server.SkipReason().toStdString();
    ASSERT_GT(server.Port(), 0);
    TTaskSettings task = FtpTask(server.Port());
    task.FtpPar.Username = server.User();
    task.FtpPar.Password = QStringLiteral("s3cret");
    task.FtpPar.SecureMode = 2;

    for (const bool accept : {false, true}) {
        SCOPED_TRACE(accept ? "accepted" : "refused");
        ClearLog();
        QString asked;
        WhenShown(QStringLiteral("MessageForm"), [&](QWidget* box) {
            asked = box->findChild<QLabel*>(QStringLiteral("Message"))->text();
            box->findChild<QPushButton*>(QLatin1String(accept ? "Yes" : "No"))->click();
        });
        const TBackupJobResult r = Job(task);
        EXPECT_TRUE(asked.contains(QStringLiteral("SHA-256 fingerprint"))) << asked.toStdString();
        EXPECT_EQ(r.ExitCode, accept ? 0 : 2) << LogText().toStdString();
        EXPECT_EQ(QFileInfo::exists(server.Root() + "/backup/a.txt"), accept);
    }
}

}  // namespace
}  // namespace corvasta::testing
