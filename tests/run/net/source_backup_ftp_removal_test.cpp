// Taking a source's backup along on an FTP destination (pyftpdlib on
// 127.0.0.1): exactly that folder goes, and a connection or folder that
// fails is told without touching anything.
#include "run/source_backup_removal.h"
#include "services/ftp_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

namespace corvasta::testing {
namespace {

// No backup is run here. Put() writes files straight into the server's root on the local disk, the
// removal goes through FTP, and the tests then look at the same disk to see what is left.
class SourceBackupFtpRemovalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CORVASTA_REQUIRE(PyFtpdlibAvailable(), "python3-pyftpdlib");
        server = std::make_unique<PyFtpServer>(QStringList{});
        ASSERT_GT(server->Port(), 0);
        // The local view of the folder that Task() names as FtpPar.Directory; the two must stay in
        // step, or Put() would write where the removal does not look.
        backup = server->Root() + "/backup";
    }

    TTaskSettings Task() const
    {
        TTaskSettings t = NewTaskSettings();
        t.DestMode = dmRoot;
        t.FtpBackup = true;
        t.FtpPar.Host = QStringLiteral("127.0.0.1");
        t.FtpPar.Port = server->Port();
        t.FtpPar.Username = QStringLiteral("anna");
        t.FtpPar.Password = QStringLiteral("s3cret");
        t.FtpPar.Directory = QStringLiteral("backup");
        t.FtpPar.ConnTimeout = 5000;
        t.FtpPar.ResponseTimeOut = 5000;
        for (const char* s : {"/home/u/docs", "/home/u/mail"}) {
            TExtensionList src;
            // The last part of the path names the backup's folder: source 0, "/home/u/docs", is
            // looked for in "backup/docs".
            src.VPath = src.SPath = QString::fromLatin1(s);
            src.IsAvailable = true;
            t.Sources.push_back(src);
        }
        return t;
    }

    void Put(const QString& rel) const
    {
        const QString path = backup + '/' + rel;
        // Makes the missing parents, "backup" itself included. A failed ASSERT_TRUE leaves only
        // this helper, and the calling test goes on.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        WriteAll(path, "x");
    }

    std::unique_ptr<PyFtpServer> server;
    QString backup;
    TDestinationEnv env = DefaultDestinationEnv();
};

}  // namespace

TEST_F(SourceBackupFtpRemovalTest, DeletesOnlyThatBackup)
{
    Put("docs/a.txt");
    Put("docs/sub/b.txt");
    Put("docs/sub/deeper/c.txt");
    Put("mail/keep.txt");
    // Shares its first letters with "docs", so a removal that matched by prefix instead of by
    // whole name would take it too.
    Put("docsx/keep.txt");
    Put("notes.txt");

    const TTaskSettings task = Task();
    const TSourceBackup b = FindSourceBackup(task, 0, env);
    ASSERT_TRUE(b.Offer);
    EXPECT_TRUE(b.Ftp);
    EXPECT_EQ(b.Folder, QStringLiteral("docs"));
    const TRemovalResult r = DeleteSourceBackup(task, b, env);
    EXPECT_TRUE(r.Deleted) << r.Message.toStdString();
    // One file at each of three depths; the folders "sub" and "deeper" are not counted.
    EXPECT_EQ(r.Files, 3);
    EXPECT_EQ(r.Message, QStringLiteral("Directory was deleted: \"ftp://127.0.0.1:%1/backup/docs\"\r\n3 files deleted")
                             .arg(server->Port()));
    EXPECT_FALSE(QFileInfo::exists(backup + "/docs"));
    for (const char* kept : {"mail/keep.txt", "docsx/keep.txt", "notes.txt"})
        EXPECT_TRUE(QFileInfo::exists(backup + '/' + kept)) << kept;
}

TEST_F(SourceBackupFtpRemovalTest, FailuresLeaveTheServerAlone)
{
    // Makes "backup" exist on the server, so that "backup/docs" is the only part of the path that
    // is missing.
    Put("mail/keep.txt");
    TTaskSettings task = Task();

    // No backup of that source on the server.
    TRemovalResult r = DeleteSourceBackup(task, FindSourceBackup(task, 0, env), env);
    EXPECT_FALSE(r.Deleted);
    EXPECT_EQ(r.Message,
              QStringLiteral("Could not change to directory: \"ftp://127.0.0.1:%1/backup/docs\"").arg(server->Port()));

    // A password not stored, and nobody to ask for it.
    Put("docs/a.txt");
    // "docs" exists by now, so this failure cannot come from a missing folder; the message checked
    // below is the one for the connection.
    task.FtpPar.Password.clear();
    r = DeleteSourceBackup(task, FindSourceBackup(task, 0, env), env);
    EXPECT_FALSE(r.Deleted);
    EXPECT_EQ(r.Message, QStringLiteral("Connection to FTP server failed"));
    EXPECT_TRUE(QFileInfo::exists(backup + "/docs/a.txt"));
    EXPECT_TRUE(QFileInfo::exists(backup + "/mail/keep.txt"));
}

}  // namespace corvasta::testing
