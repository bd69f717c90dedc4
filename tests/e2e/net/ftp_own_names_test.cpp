// Names a user may give that look like the program's own on an FTP server,
// by the built program against pyftpdlib and vsftpd: a backslash is a
// character of a name, and a file named like an upload's temporary is a
// file like any other. Each is backed up, restored and verified.
#include "../restore_support.h"
#include "../tool_task_support.h"
#include "ftp_e2e_support.h"

#include "foundation/upload_parts.h"

#include <gtest/gtest.h>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class FtpOwnNamesE2E : public FtpE2EFixture<ToolTaskFixture> {
protected:
    QString FtpSection(const ScriptFtpServer& server) const
    {
        return QStringLiteral("[Ftp]\nHost=127.0.0.1\nPort=%1\nUsername=%2\nPassword=%3\nSubDir=/backup/src\n"
                              "ChangeNames=0\n")
            .arg(server.Port())
            .arg(server.User(), Stored(QStringLiteral("s3cret")));
    }

    // The server's copies restored into out; the restore's exit code.
    int RestoreInto(const ScriptFtpServer& server, const QString& out, const QString& password = QString())
    {
        const QString task = ToolTask(QStringLiteral("Restore"), 131, QStringLiteral("restore.log"),
                                      QStringLiteral("DestDir=%1\nFtpBackup=1\nPassword=%2\n").arg(out, password) +
                                          FtpSection(server),
                                      QStringLiteral("r.rsj"));
        return RunTool(QStringLiteral("/restore"), task, QStringLiteral("restore.log")).ExitCode;
    }

    // The server's copies verified against src; the verify's exit code.
    int VerifyAgainstSource(const ScriptFtpServer& server, const QString& password = QString())
    {
        const QString task = ToolTask(QStringLiteral("Verify"), 2, QStringLiteral("verify.log"),
                                      QStringLiteral("FtpBackup=1\nOrigin=0\nDestDir=%1\nPassword=%2\n")
                                              .arg(Path(QStringLiteral("src")), password) +
                                          FtpSection(server),
                                      QStringLiteral("v.vfj"));
        return RunTool(QStringLiteral("/verify"), task, QStringLiteral("verify.log")).ExitCode;
    }

    QString RestoreLog() const { return QString::fromUtf8(ReadFile(Path(QStringLiteral("restore.log")))); }
    QString VerifyLog() const { return QString::fromUtf8(ReadFile(Path(QStringLiteral("verify.log")))); }
};

// Files whose names differ only before a backslash go up as files of their
// own (never into a folder named after the part before it), each kind of
// copy, and come back whole.
TEST_F(FtpOwnNamesE2E, NamesWithABackslashGoUpAndComeBackWhole)
{
    const struct {
        const char* what;
        bool compress;
        int encrypt;
    } kinds[] = {{"plain", false, 0}, {"gzip", true, 0}, {"encrypted", false, 2}};
    for (const bool vsftpd : {false, true}) {
        for (const auto& k : kinds) {
            SCOPED_TRACE(std::string(vsftpd ? "vsftpd " : "pyftpdlib ") + k.what);
            const std::unique_ptr<ScriptFtpServer> server = StartServer(vsftpd);
            if (!server) return;
            QDir(Path(QStringLiteral("src"))).removeRecursively();
            WriteSource(QStringLiteral("a\\notes.txt"), "a's notes", 0);
            WriteSource(QStringLiteral("b\\notes.txt"), "b's notes, longer", 60);
            WriteSource(QStringLiteral("dir\\name/inner\\"), Pattern(3000), 120);
            const auto original = Tree(Path(QStringLiteral("src")));
            TTaskSettings t = TaskFor(*server);
            t.Compress = k.compress;
            t.Encrypt = k.encrypt;
            t.FixPassword = k.encrypt != 0;
            t.Password = QStringLiteral("correct horse");
            QFile::remove(Path(QStringLiteral("task.log")));
            ASSERT_EQ(Force(t).ExitCode, 0) << Log().toStdString();
            EXPECT_TRUE(Log().contains(QStringLiteral("Status: OK"))) << Log().toStdString();

            const QString password = k.encrypt ? Stored(QStringLiteral("correct horse")) : QString();
            const QString out = Path(QStringLiteral("out-%1-%2").arg(vsftpd).arg(QString::fromLatin1(k.what)));
            EXPECT_EQ(RestoreInto(*server, out, password), 0) << RestoreLog().toStdString();
            ASSERT_NO_FATAL_FAILURE(ExpectContentsAndTimes(Tree(out), original, RestoreLog().toStdString()));
            EXPECT_TRUE(RestoreLog().contains(QStringLiteral("(3 files restored)"))) << RestoreLog().toStdString();
            EXPECT_EQ(VerifyAgainstSource(*server, password), 0) << VerifyLog().toStdString();
            EXPECT_TRUE(VerifyLog().contains(QStringLiteral("Status: OK (3 files verified)"))) << VerifyLog().toStdString();
        }
    }
}

// A user's file named like an upload's temporary is backed up, restored
// and verified; when its source is gone and the file whose temporary it
// looks like changes, the next run (without synchronisation) keeps its
// copy, as it keeps every copy whose source is gone.
TEST_F(FtpOwnNamesE2E, AFileNamedLikeAnUploadTemporaryIsTheUsersToKeep)
{
    const QString lookAlike = QStringLiteral("report.txt.0123456789abcdef.part");
    for (const bool vsftpd : {false, true}) {
        SCOPED_TRACE(vsftpd ? "vsftpd" : "pyftpdlib");
        const std::unique_ptr<ScriptFtpServer> server = StartServer(vsftpd);
        if (!server) return;
        QDir(Path(QStringLiteral("src"))).removeRecursively();
        WriteSource(QStringLiteral("report.txt"), "first report", 0);
        WriteSource(lookAlike, "the user's own file", 60);
        const auto original = Tree(Path(QStringLiteral("src")));
        const TTaskSettings t = TaskFor(*server);
        ASSERT_EQ(Force(t).ExitCode, 0) << Log().toStdString();
        const QString copies = server->Root() + QStringLiteral("/backup/src");
        EXPECT_EQ(ReadAll(copies + QLatin1Char('/') + lookAlike), QByteArray("the user's own file"));

        const QString out = Path(QStringLiteral("out-%1").arg(vsftpd));
        EXPECT_EQ(RestoreInto(*server, out), 0) << RestoreLog().toStdString();
        ASSERT_NO_FATAL_FAILURE(ExpectContentsAndTimes(Tree(out), original, RestoreLog().toStdString()));
        EXPECT_EQ(VerifyAgainstSource(*server), 0) << VerifyLog().toStdString();
        EXPECT_TRUE(VerifyLog().contains(QStringLiteral("Status: OK (2 files verified)"))) << VerifyLog().toStdString();

        QFile::remove(Path(QStringLiteral("src/") + lookAlike));
        WriteSource(QStringLiteral("report.txt"), "second report", 600);
        QFile::remove(Path(QStringLiteral("task.log")));
        ASSERT_EQ(Force(t).ExitCode, 0) << Log().toStdString();
        EXPECT_EQ(FilesBelow(copies), (QMap<QString, QByteArray>{{QStringLiteral("report.txt"), "second report"},
                                                                 {lookAlike, "the user's own file"}}))
            << Log().toStdString();
    }
}

// A server that stores uploads under names of its own (a leading blank
// made "_") leaves no temporary behind, however often the file is tried.
TEST_F(FtpOwnNamesE2E, ARenamingServerKeepsNoTemporariesAcrossRuns)
{
    const std::unique_ptr<ScriptFtpServer> server = StartServer(false, {"--fault", "blank-to-underscore"});
    ASSERT_NE(server, nullptr);
    WriteSource(QStringLiteral(" leading.txt"), "blank first", 0);
    WriteSource(QStringLiteral("deeper/ leading too.txt"), Pattern(5000), 0);
    WriteSource(QStringLiteral("plain.txt"), "plain", 0);
    const struct {
        const char* what;
        bool compress;
        int encrypt;
    } kinds[] = {{"plain", false, 0}, {"gzip", true, 0}, {"encrypted", false, 2}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.what);
        QDir(server->Root() + QStringLiteral("/backup")).removeRecursively();
        TTaskSettings t = TaskFor(*server);
        t.Compress = k.compress;
        t.Encrypt = k.encrypt;
        t.FixPassword = k.encrypt != 0;
        t.Password = QStringLiteral("correct horse");
        for (const int round : {1, 2}) {
            SCOPED_TRACE(round);
            QFile::remove(Path(QStringLiteral("task.log")));
            EXPECT_EQ(Force(t).ExitCode, 4) << Log().toStdString();
            const QStringList left = FilesBelow(server->Root() + QStringLiteral("/backup/src")).keys();
            for (const QString& name : left)
                EXPECT_FALSE(name.endsWith(QStringLiteral(".part"))) << name.toStdString() << Log().toStdString();
        }
    }
}

}  // namespace
