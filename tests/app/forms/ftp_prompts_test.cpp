// An FTP backup run with the progress window and the prompts the window
// start installs: a password the task does not store is asked for, a
// server certificate nobody vouches for is put to the user, and an archive
// the server lost on the way may be kept on a local disk.
#include "app/forms/window_prompts.h"

#include "foundation/destinations.h"
#include "foundation/forms/gui_helpers.h"
#include "run/forms/gui_run.h"
#include "run/forms/window_run_fixture.h"
#include "foundation/program_folders.h"
#include "services/ftp_test_support.h"
#include "support/build_paths.h"
#include "support/external_tool.h"
#include "foundation/unicode_ini_file.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QRegularExpression>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace corvasta::testing {
namespace {

// The fingerprint the task file keeps, as the program reads it: the file
// is UTF-16, so its bytes hold no ASCII text to search.
QString StoredFingerprint(const QString& taskFile)
{
    return TUnicodeIniFile::CreateForRead(taskFile).ReadString(QStringLiteral("Ftp"), QStringLiteral("Fingerprint"),
                                                               QString());
}

class FtpWindowPromptsTest : public WindowRunFixture {
protected:
    void SetUp() override
    {
        WindowRunFixture::SetUp();
        CORVASTA_REQUIRE(PyFtpdlibAvailable(), "python3-pyftpdlib");
        InstallWindowPrompts(window);
        MakeFile(QStringLiteral("a.txt"), "alpha");
    }
    void TearDown() override
    {
        InstallDestinationPrompts(nullptr);
        WindowRunFixture::TearDown();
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

    // The task to server over TLS that must be there, as its account.
    TTaskSettings TlsTask(const ScriptFtpServer& server) const
    {
        TTaskSettings task = FtpTask(server.Port());
        task.FtpPar.Username = server.User();
        task.FtpPar.Password = QStringLiteral("s3cret");
        task.FtpPar.SecureMode = 2;
        return task;
    }

    TBackupJobResult Job(const TTaskSettings& task)
    {
        const TTaskFileResult w = WriteTaskFile(TaskFile(), task);
        EXPECT_TRUE(w.Ok) << w.Error.toStdString();
        const TBackupJobEnv env = JobEnv();
        CloseEndDisplay();
        return RunBackupJobInWindow(window, 0, iaErrorPrompt, tpNormal, TaskFile(), env);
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

    TZeigFortschritt window;
};

TEST_F(FtpWindowPromptsTest, TheAskedPasswordLogsInAndCancelTriesNoConnection)
{
    PyFtpServer server({});
    ASSERT_GT(server.Port(), 0);
    const TTaskSettings task = FtpTask(server.Port());

    QString asked, title;
    WhenShown(QStringLiteral("PasswordDialog"), [&](QWidget* dialog) {
        title = dialog->windowTitle();
        asked = dialog->findChild<QLabel*>(QStringLiteral("lblPrompt"))->text();
        dialog->findChild<QLineEdit*>(QStringLiteral("edtPwd"))->setText(QStringLiteral("s3cret"));
        dialog->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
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
    WhenShown(QStringLiteral("PasswordDialog"), [&](QWidget* dialog) {
        shown = true;
        dialog->findChild<QPushButton*>(QStringLiteral("CancelBtn"))->click();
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
    ASSERT_TRUE(TestCertificates::Get().ok);
    TlsVsFtpServer server;
    if (!server.SkipReason().isEmpty()) GTEST_SKIP() << server.SkipReason().toStdString();
    ASSERT_GT(server.Port(), 0);
    const TTaskSettings task = TlsTask(server);

    for (const bool accept : {false, true}) {
        SCOPED_TRACE(accept ? "accepted" : "refused");
        ClearLog();
        QString asked;
        WhenShown(QStringLiteral("MessageForm"), [&](QWidget* box) {
            asked = box->findChild<QLabel*>(QStringLiteral("Message"))->text();
            box->findChild<QPushButton*>(QLatin1String(accept ? "Yes" : "No"))->click();
            // Accepted for this run only: not trusted for the task.
            if (accept)
                WhenShown(QStringLiteral("MessageForm"), [](QWidget* trust) {
                    trust->findChild<QPushButton*>(QStringLiteral("No"))->click();
                });
        });
        const TBackupJobResult r = Job(task);
        EXPECT_TRUE(asked.contains(QStringLiteral("SHA-256 fingerprint"))) << asked.toStdString();
        EXPECT_EQ(r.ExitCode, accept ? 0 : 2) << LogText().toStdString();
        EXPECT_EQ(QFileInfo::exists(server.Root() + "/backup/a.txt"), accept);
        EXPECT_EQ(StoredFingerprint(root + QLatin1String("/daily.buj")), QString());
    }
}

// The program without a window, on the task file the window's run wrote.
struct HeadlessRun {
    int ExitCode = -1;
    QString Output;
};
HeadlessRun RunProgramWithoutWindow(const QString& root, const QStringList& args)
{
    for (const char* d : {"/home", "/runtime"}) QDir().mkpath(root + QLatin1String(d));
    QFile::setPermissions(root + QLatin1String("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), root + QLatin1String("/home"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QLatin1String("/home/.config"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QLatin1String("/runtime"));
    env.insert(QStringLiteral("LANGUAGE"), QStringLiteral("en"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(ProgramFile(), args);
    HeadlessRun run;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished(5000);
        return run;
    }
    run.Output = QString::fromUtf8(p.readAll());
    run.ExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return run;
}

// Accepted once and trusted for the task in the window: the certificate's
// fingerprint goes into the task file, the built program then runs the
// task without a window, and fails, naming the certificate, when the
// server presents another one.
TEST_F(FtpWindowPromptsTest, ACertificateTrustedInTheWindowServesRunsWithoutOne)
{
    const TestCertificates& certs = TestCertificates::Get();
    ASSERT_TRUE(certs.ok);
    TlsVsFtpServer server;
    if (!server.SkipReason().isEmpty()) GTEST_SKIP() << server.SkipReason().toStdString();
    ASSERT_GT(server.Port(), 0);
    const TTaskSettings task = TlsTask(server);

    QStringList asked;
    WhenShown(QStringLiteral("MessageForm"), [&](QWidget* box) {
        asked << box->findChild<QLabel*>(QStringLiteral("Message"))->text();
        box->findChild<QPushButton*>(QStringLiteral("Yes"))->click();
        WhenShown(QStringLiteral("MessageForm"), [&](QWidget* trust) {
            asked << trust->findChild<QLabel*>(QStringLiteral("Message"))->text();
            trust->findChild<QPushButton*>(QStringLiteral("Yes"))->click();
        });
    });
    const TBackupJobResult r = Job(task);
    ASSERT_EQ(r.ExitCode, 0) << LogText().toStdString();
    ASSERT_EQ(asked.size(), 2) << asked.join(QLatin1String("\n---\n")).toStdString();
    EXPECT_TRUE(asked[1].contains(QStringLiteral("for this task from now on"))) << asked[1].toStdString();
    const QString taskFile = root + QLatin1String("/daily.buj");
    const QString pin = server.Pin();
    ASSERT_FALSE(pin.isEmpty());
    EXPECT_EQ(StoredFingerprint(taskFile), pin);

    // Without a window nobody is asked: the stored fingerprint lets it in.
    MakeFile(QStringLiteral("b.txt"), "beta");
    HeadlessRun run = RunProgramWithoutWindow(root, {QStringLiteral("/force"), taskFile});
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString() << LogText().toStdString();
    EXPECT_EQ(ReadAll(server.Root() + "/backup/b.txt"), QByteArray("beta"));

    // Another certificate on the task's server: refused, and named.
    VsFtpServer rogue({"--cert", certs.rogueCert, "--key", certs.rogueKey});
    ASSERT_GT(rogue.Port(), 0);
    TMemIniFile moved;
    moved.WriteInteger(QStringLiteral("Ftp"), QStringLiteral("Port"), rogue.Port());
    UpdateIniFileInPlace(taskFile, moved);
    ClearLog();
    run = RunProgramWithoutWindow(root, {QStringLiteral("/force"), taskFile});
    EXPECT_EQ(run.ExitCode, 2) << run.Output.toStdString();
    EXPECT_TRUE(run.Output.contains(QStringLiteral("not the trusted one"))) << run.Output.toStdString();
    EXPECT_TRUE(run.Output.contains(pin)) << run.Output.toStdString();
    EXPECT_TRUE(LogText().contains(QStringLiteral("not the trusted one"))) << LogText().toStdString();
    EXPECT_FALSE(QFileInfo::exists(rogue.Root() + "/backup"));
}

// The task's one archive, too big to pass a server that dies after the
// first 100,000 bytes of an upload.
class FtpArchiveRescueTest : public FtpWindowPromptsTest {
protected:
    void SetUp() override
    {
        FtpWindowPromptsTest::SetUp();
        if (IsSkipped()) return;
        MakeFile(QStringLiteral("big.bin"), RandomBytes(2000000, 5));
        saved = root + QLatin1String("/saved");
        QDir().mkpath(saved);
    }

    TTaskSettings ArchiveTask(int port) const
    {
        TTaskSettings task = FtpTask(port);
        task.FtpPar.Password = QStringLiteral("s3cret");
        task.DestMode = dmOneZip;
        task.ZipName = QStringLiteral("all.zip");
        return task;
    }

    // Answers the question with Yes or No and records it.
    void AnswerSaveQuestion(bool yes)
    {
        WhenShown(QStringLiteral("MessageForm"), [this, yes](QWidget* box) {
            question = box->findChild<QLabel*>(QStringLiteral("Message"))->text();
            box->findChild<QPushButton*>(QLatin1String(yes ? "Yes" : "No"))->click();
        });
    }

    // Chooses folder in the folder dialog (a cancel when it is empty); the
    // folder is taken from pick when given, while the dialog is open.
    void ChooseFolder(const QString& folder, std::function<QString()> pick = {})
    {
        WhenShown(QStringLiteral("FolderDialog"), [this, folder, pick](QWidget* w) {
            auto* dialog = static_cast<QFileDialog*>(w);
            folderTitle = dialog->windowTitle();
            startDir = dialog->directory().absolutePath();
            const QString chosen = pick ? pick() : folder;
            if (chosen.isEmpty()) {
                dialog->reject();
                return;
            }
            AnswerFileChooser(dialog, chosen);
        });
    }

    // The path the log names as the saved archive.
    QString SavedPath() const
    {
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("Temporary zip archive saved as \"([^\"]+)\"")).match(LogText());
        return m.hasMatch() ? m.captured(1) : QString();
    }

    QString saved, question, folderTitle, startDir;
};

// Yes and a folder: the whole set is there, next to an archive of the same
// name it leaves alone, and the log names it with its segment count. The
// window tells what it waits for while it connects.
TEST_F(FtpArchiveRescueTest, YesKeepsTheWholeArchiveInTheChosenFolder)
{
    PyFtpServer server({"--fault", "die-upload"});
    ASSERT_GT(server.Port(), 0);
    TTaskSettings task = ArchiveTask(server.Port());
    task.FtpPar.Password.clear();
    task.ZipSize = 600000;
    WriteBytes(saved + "/all.zip", "the user's own file");

    QString connecting;
    WhenShown(QStringLiteral("PasswordDialog"), [&](QWidget* w) {
        auto* label = window.findChild<QLabel*>(QStringLiteral("ActionLabel"));
        QElapsedTimer waited;
        waited.start();
        while (label->text().isEmpty() && waited.elapsed() < 3000) QCoreApplication::processEvents();
        connecting = label->text();
        w->findChild<QLineEdit*>(QStringLiteral("edtPwd"))->setText(QStringLiteral("s3cret"));
        w->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
    });
    AnswerSaveQuestion(true);
    ChooseFolder(saved);
    const TBackupJobResult r = Job(task);
    EXPECT_EQ(connecting, QStringLiteral("Trying to connect to FTP server"));
    EXPECT_EQ(question, QStringLiteral("Error copying zip archive to FTP server!\nSave temporary zip archive?"));
    EXPECT_EQ(folderTitle, QStringLiteral("Copy temporary zip archive file to"));
    EXPECT_EQ(startDir, root + QLatin1String("/temp"));
    EXPECT_NE(r.ExitCode, 0);
    EXPECT_TRUE(LogText().contains(QStringLiteral("Error writing to FTP server: all.zip"))) << LogText().toStdString();

    const QString copy = saved + "/all (2).zip";
    EXPECT_TRUE(LogText().contains(QStringLiteral("Temporary zip archive saved as \"%1\" (4 S)").arg(copy)))
        << LogText().toStdString();
    EXPECT_EQ(ReadBytes(saved + "/all.zip"), QByteArray("the user's own file"));
    EXPECT_EQ(FilesIn(saved), (QStringList{"all (2).z01", "all (2).z02", "all (2).z03", "all (2).zip", "all.zip"}));
    const ToolResult join = RunTool(QStringLiteral("zip"), {"-s", "0", copy, "--out", root + "/joined.zip"});
    ASSERT_EQ(join.ExitCode, 0) << join.Output.toStdString();
    const ToolResult test = RunTool(QStringLiteral("unzip"), {"-t", root + "/joined.zip"});
    EXPECT_EQ(test.ExitCode, 0) << test.Output.toStdString();
}

// No, or no folder chosen: nothing is kept, and the run failed.
TEST_F(FtpArchiveRescueTest, NoOrACancelledChoiceKeepsNothing)
{
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "choice cancelled" : "no");
        PyFtpServer server({"--fault", "die-upload"});
        ASSERT_GT(server.Port(), 0);
        ClearLog();
        question.clear();
        AnswerSaveQuestion(yes);
        if (yes) ChooseFolder(QString());
        const TBackupJobResult r = Job(ArchiveTask(server.Port()));
        EXPECT_EQ(question, QStringLiteral("Error copying zip archive to FTP server!\nSave temporary zip archive?"));
        EXPECT_EQ(r.ExitCode, 5) << LogText().toStdString();
        EXPECT_FALSE(LogText().contains(QStringLiteral("Temporary zip archive saved"))) << LogText().toStdString();
        EXPECT_TRUE(FilesIn(saved).isEmpty());
        EXPECT_TRUE(FilesIn(root + "/temp").isEmpty());
    }
}

// The folder the archive was made in goes at the end of the run: chosen
// anyway, the archive is kept in the temporary folder that holds it.
TEST_F(FtpArchiveRescueTest, TheStagingFolderItselfDoesNotLoseTheArchive)
{
    PyFtpServer server({"--fault", "die-upload"});
    ASSERT_GT(server.Port(), 0);
    const QString programTemp = QDir::cleanPath(GetProgramTempDir());
    // A name no other run in that shared folder stages at the same time.
    TTaskSettings task = ArchiveTask(server.Port());
    task.ZipName = QStringLiteral("rescued-from-staging-%1.zip").arg(QCoreApplication::applicationPid());
    QString staging;
    AnswerSaveQuestion(true);
    ChooseFolder(QString(), [&] {
        // The run waits for the answer: its staging folder holds the archive.
        QDirIterator it(programTemp, {QStringLiteral("ftp-zip-*")}, QDir::Dirs);
        while (it.hasNext()) {
            const QString dir = it.next();
            if (QFileInfo::exists(dir + QLatin1Char('/') + task.ZipName)) staging = dir;
        }
        return staging;
    });
    const TBackupJobResult r = Job(task);
    ASSERT_FALSE(staging.isEmpty());
    EXPECT_NE(r.ExitCode, 0);
    const QString copy = SavedPath();
    ASSERT_FALSE(copy.isEmpty()) << LogText().toStdString();
    EXPECT_EQ(QFileInfo(copy).path(), programTemp);
    EXPECT_FALSE(QFileInfo::exists(staging));
    const ToolResult test = RunTool(QStringLiteral("unzip"), {"-t", copy});
    EXPECT_EQ(test.ExitCode, 0) << test.Output.toStdString();
    QFile::remove(copy);
}

}  // namespace
}  // namespace corvasta::testing
