// Connecting an FTP destination through the built program: who logs in,
// which server folder the run writes to, what it does without a password
// nobody can give, and what the log tells about the connection.
#include "e2e/net/ftp_e2e_support.h"
#include "e2e/slot_support.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QFileInfo>
#include <QRegularExpression>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class FtpPrepareE2E : public FtpE2EFixture<SlotFixture> {
protected:
    void SetUp() override
    {
        CORVASTA_REQUIRE(PyFtpdlibAvailable(), "python3-pyftpdlib");
        Write("src/notes.txt", "notes\n");
    }

    TTaskSettings FtpTask(int port) const
    {
        TTaskSettings t = FtpE2EFixture::FtpTask(port);
        t.LogFile = 3;  // the most detailed log
        return t;
    }
};

TEST_F(FtpPrepareE2E, AnEmptyUserLogsInAsAnonymousWithoutAPasswordQuestion)
{
    PyFtpServer server({"--anonymous"});
    ASSERT_GT(server.Port(), 0);
    TTaskSettings t = FtpTask(server.Port());
    t.FtpPar.Username.clear();
    t.FtpPar.Password.clear();
    const ProgramRun run = Force(t);
    ASSERT_EQ(run.ExitCode, 0) << Log().toStdString();
    EXPECT_EQ(ReadAll(server.Root() + "/backup/src/notes.txt"), QByteArray("notes\n"));
    EXPECT_TRUE(Log().contains(QStringLiteral("   => User name: anonymous"))) << Log().toStdString();
}

// The server folder takes the name placeholders as a local destination
// does; the command line's subfolder goes below it, a full path is refused
// and the task's folder kept.
TEST_F(FtpPrepareE2E, ServerFolderExpandsPlaceholdersAndTakesARelativeBackupDir)
{
    PyFtpServer server({});
    ASSERT_GT(server.Port(), 0);
    const QString year = QString::number(QDate::currentDate().year());
    const struct {
        const char* what;
        QStringList args;
        QString copy;
        const char* logged;
    } cases[] = {
        {"task folder", {}, "/bk-" + year + "/src/notes.txt", nullptr},
        {"relative", {"/backupdir:extra/more"}, "/bk-" + year + "/extra/more/src/notes.txt", nullptr},
        {"full path", {"/backupdir:/elsewhere"}, "/bk-" + year + "/src/notes.txt",
         "  *** Invalid FTP destination directory: /elsewhere"},
        // Parent or current folder parts would make a folder above the task's the base.
        {"parent", {"/backupdir:.."}, "/bk-" + year + "/src/notes.txt",
         "  *** Invalid FTP destination directory: .."},
        {"down and up", {"/backupdir:extra/../../elsewhere"}, "/bk-" + year + "/src/notes.txt",
         "  *** Invalid FTP destination directory: extra/../../elsewhere"},
        {"backslashes", {"/backupdir:..\\elsewhere"}, "/bk-" + year + "/src/notes.txt",
         "  *** Invalid FTP destination directory: ..\\elsewhere"},
        {"current", {"/backupdir:./extra"}, "/bk-" + year + "/src/notes.txt",
         "  *** Invalid FTP destination directory: ./extra"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(server.Root()).removeRecursively();
        QDir().mkpath(server.Root());
        TTaskSettings t = FtpTask(server.Port());
        t.FtpPar.Directory = QStringLiteral("bk-%year%");
        const ProgramRun run = Force(t, c.args);
        EXPECT_EQ(run.ExitCode, 0) << Log().toStdString();
        EXPECT_EQ(ReadAll(server.Root() + c.copy), QByteArray("notes\n")) << Log().toStdString();
        if (c.logged) {
            EXPECT_TRUE(Log().contains(QLatin1String(c.logged))) << Log().toStdString();
            EXPECT_FALSE(QFileInfo::exists(server.Root() + "/src"));
            EXPECT_FALSE(QFileInfo::exists(server.Root() + "/bk-" + year + "/extra"));
        }
        EXPECT_FALSE(QFileInfo::exists(server.Root() + "/elsewhere"));
        EXPECT_FALSE(QFileInfo::exists(server.Root() + "/bk-%year%"));
    }
}

// A stored user without a stored password: a run without a window has
// nobody to ask, so it connects nowhere and the destination is missing.
TEST_F(FtpPrepareE2E, AMissingPasswordWithoutAWindowLeavesTheDestinationUnavailable)
{
    PyFtpServer server({});
    ASSERT_GT(server.Port(), 0);
    TTaskSettings t = FtpTask(server.Port());
    t.FtpPar.Password.clear();
    const ProgramRun run = Force(t);
    EXPECT_EQ(run.ExitCode, 2) << Log().toStdString();
    EXPECT_TRUE(Log().contains(QStringLiteral("The FTP password cannot be asked for in a run without a window!")))
        << Log().toStdString();
    EXPECT_TRUE(Log().contains(QStringLiteral("Connection to FTP server failed"))) << Log().toStdString();
    EXPECT_FALSE(QFileInfo::exists(server.Root() + "/backup"));
}

// At the highest log level the connection is told in full; a server that
// does not offer the TLS asked for "if available" is warned about.
TEST_F(FtpPrepareE2E, TheLogTellsTheConnectionAndAMissingTls)
{
    PyFtpServer server({});
    ASSERT_GT(server.Port(), 0);
    TTaskSettings t = FtpTask(server.Port());
    t.FtpPar.SecureMode = 1;
    ASSERT_EQ(Force(t).ExitCode, 0) << Log().toStdString();
    const QString log = Log();
    for (const QString& line :
         {QStringLiteral("   => Trying to connect to FTP server: ftps://127.0.0.1:%1/backup").arg(server.Port()),
          QStringLiteral("  *** Requested secure connection is not available on connection with \"127.0.0.1\"!"),
          QStringLiteral("   => Connection to FTP server established"), QStringLiteral("   => User name: anna"),
          QStringLiteral("   => FTP welcome message:"), QStringLiteral("      Test FTP server ready."),
          QStringLiteral("   => FTP status query:"), QStringLiteral("   => Supported features: ")}) {
        EXPECT_TRUE(log.contains(line)) << line.toStdString() << "\n" << log.toStdString();
    }
    EXPECT_FALSE(log.contains(QStringLiteral("Using secure connection"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("s3cret")));
}

// An automatic slot with a daily cycle writes into its cycle folder on the
// server, as it does on a local destination.
TEST_F(FtpPrepareE2E, AnAutomaticCycleWritesIntoItsCycleFolderOnTheServer)
{
    PyFtpServer server({});
    ASSERT_GT(server.Port(), 0);
    const QString task = Save(FtpTask(server.Port()));
    QDir().mkpath(QFileInfo(SettingsFile()).path());
    {
        TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(SettingsFile(), true);
        ini.WriteInteger(QStringLiteral("Config"), QStringLiteral("TaskCount"), 16);
        ini.WriteInteger(QStringLiteral("Config"), QStringLiteral("Startup"), 0);
        const QString sec = QStringLiteral("AutoTask0");
        ini.WriteString(sec, QStringLiteral("Name"), task);
        ini.WriteInteger(sec, QStringLiteral("Mode"), 1);  // at every logon
        ini.WriteInteger(sec, QStringLiteral("AutoEnd"), 2);
        ini.WriteInteger(sec, QStringLiteral("StepMode"), 1);
        ini.WriteInteger(sec, QStringLiteral("Cycles"), 5);
        ini.WriteInteger(sec, QStringLiteral("ActCycle"), 3);
        ini.WriteInteger(sec, QStringLiteral("SchedMode"), 0);
        ini.UpdateFile();
    }
    const ProgramRun run = RunProgram({QStringLiteral("/auto")});
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString() << Log().toStdString();
    const QStringList cycles = QDir(server.Root() + "/backup").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(cycles.size(), 1) << cycles.join(QLatin1Char(' ')).toStdString() << Log().toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^BD0[1-5]$")).match(cycles.first()).hasMatch())
        << cycles.first().toStdString();
    EXPECT_EQ(ReadAll(server.Root() + "/backup/" + cycles.first() + "/src/notes.txt"), QByteArray("notes\n"));
    EXPECT_TRUE(Log().contains(QStringLiteral("Backup mode: Update to ftp://127.0.0.1:%1/backup/%2")
                                   .arg(server.Port())
                                   .arg(cycles.first())))
        << Log().toStdString();
}

TEST_F(FtpPrepareE2E, ExplicitTlsToVsftpdIsLoggedAsSecure)
{
    ASSERT_TRUE(TestCertificates::Get().ok);
    TlsVsFtpServer server;
    if (!server.SkipReason().isEmpty()) GTEST_SKIP() << server.SkipReason().toStdString();
    ASSERT_GT(server.Port(), 0);
    const QString pin = server.Pin();
    ASSERT_FALSE(pin.isEmpty());
    TTaskSettings t = FtpTask(server.Port());
    UseTls(t, server, 1, pin);
    ASSERT_EQ(Force(t).ExitCode, 0) << Log().toStdString();
    EXPECT_TRUE(Log().contains(QStringLiteral("   => Using secure connection (TLS)"))) << Log().toStdString();
    EXPECT_FALSE(Log().contains(QStringLiteral("Requested secure connection is not available")));
    EXPECT_EQ(ReadAll(server.Root() + "/backup/src/notes.txt"), QByteArray("notes\n"));
}

}  // namespace
