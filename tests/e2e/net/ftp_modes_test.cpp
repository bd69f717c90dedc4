// The permission bits of files backed up to an FTP server and restored
// from it by the built program: a server lists the mode of its own copy,
// not the one the file had, so a restore never gives a file to anybody but
// its owner (a private key must not come back readable by every user).
#include "../restore_support.h"
#include "e2e/net/ftp_e2e_support.h"

#include <gtest/gtest.h>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class FtpModesE2E : public RestoreE2E {
protected:
    void SetUp() override
    {
        CORVASTA_REQUIRE(PyFtpdlibAvailable(), "python3-pyftpdlib");
        RestoreE2E::SetUp();
        Write(QStringLiteral("src/sub/shared.txt"), "for everyone");
        ::chmod(QFile::encodeName(Path(QStringLiteral("src/sub/shared.txt"))).constData(), 0644);
        SetMTime(Path(QStringLiteral("src/sub/shared.txt")), 1'600'009'000);
    }

    // A backup to the server by the program, then a restore from it.
    void BackUpAndRestore(const ScriptFtpServer& server, const QString& out)
    {
        TTaskSettings t = Task(QString(), {src});
        AimAtFtpServer(t, server.Port(), server.User());
        ProgramRun run = RunProgram({QStringLiteral("/force"), Save(t)});
        ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << Log().toStdString();
        run = Restore(RestoreTask(
            QStringLiteral("DestDir=%1\nFtpBackup=1\nOverwrite=0\n[Ftp]\nHost=127.0.0.1\nPort=%2\nUsername=%3\n"
                           "Password=%4\nSubDir=/backup/src\nChangeNames=0\n")
                .arg(out)
                .arg(server.Port())
                .arg(server.User(), Stored(QStringLiteral("s3cret")))));
        ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << RestoreLog().toStdString();
    }

    void ExpectPrivate(const QString& out)
    {
        const auto restored = Tree(out), original = Tree(src);
        ASSERT_NO_FATAL_FAILURE(ExpectContentsAndTimes(restored, original));
        EXPECT_TRUE(RestoreLog().contains(QStringLiteral("Status: OK (%1 files restored)").arg(original.size())))
            << RestoreLog().toStdString();
        for (const auto& [rel, state] : original) {
            const int mode = restored.at(rel).mode;
            // Nobody but the owner, and the owner no more than before
            // (reading and writing their own file always).
            EXPECT_EQ(mode & 077, 0) << rel.toStdString() << " " << std::oct << mode;
            EXPECT_EQ(mode & ~(state.mode | 0600), 0) << rel.toStdString() << " " << std::oct << mode;
        }
        EXPECT_EQ(restored.at(QStringLiteral("a.txt")).mode, 0600);
    }
};

TEST_F(FtpModesE2E, APrivateFileComesBackPrivateFromPyftpdlib)
{
    PyFtpServer server({});
    ASSERT_GT(server.Port(), 0);
    const QString out = Path(QStringLiteral("out"));
    ASSERT_NO_FATAL_FAILURE(BackUpAndRestore(server, out));
    ExpectPrivate(out);
}

TEST_F(FtpModesE2E, APrivateFileComesBackPrivateFromVsftpd)
{
    VsFtpServer server({});
    ASSERT_TRUE(server.SkipReason().isEmpty()) << server.SkipReason().toStdString();
    ASSERT_GT(server.Port(), 0);
    const QString out = Path(QStringLiteral("out"));
    ASSERT_NO_FATAL_FAILURE(BackUpAndRestore(server, out));
    ExpectPrivate(out);
}

// A server that does not let the account change modes refuses SITE CHMOD
// alike for every file: a backup asks it once per connection, not at every
// upload, and the files go up all the same.
TEST_F(FtpModesE2E, AServerRefusingModesIsAskedOncePerConnection)
{
    const QString commands = Path(QStringLiteral("commands.txt"));
    PyFtpServer server({QStringLiteral("--no-chmod"), QStringLiteral("--command-log"), commands});
    ASSERT_GT(server.Port(), 0);
    TTaskSettings t = Task(QString(), {src});
    AimAtFtpServer(t, server.Port(), server.User());
    const ProgramRun run = RunProgram({QStringLiteral("/force"), Save(t)});
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << Log().toStdString();
    int uploads = 0, logons = 0, modes = 0;
    for (const QString& line : QString::fromUtf8(ReadAll(commands)).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        uploads += line.startsWith(QLatin1String("STOR "));
        logons += line.startsWith(QLatin1String("USER "));
        modes += line.startsWith(QLatin1String("SITE CHMOD "), Qt::CaseInsensitive);
    }
    EXPECT_GE(uploads, static_cast<int>(Tree(src).size()));
    EXPECT_GE(modes, 1);
    EXPECT_LE(modes, logons);
    EXPECT_LT(modes, uploads);
}

}  // namespace
