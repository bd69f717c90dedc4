// One tree of the names and files a restore has lost before (a Latin-1
// name, names with a backslash, names like the program's temporaries, a
// private file, a program, a link) backed up to a server in every kind of
// separate copy, restored and verified from it by the built program, and
// compared with its source name by name, byte by byte and mode by mode.
#include "../tool_task_support.h"
#include "ftp_e2e_support.h"

#include "support/external_tool.h"
#include "support/raw_files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class FtpWholeTreeE2E : public FtpE2EFixture<ToolTaskFixture> {
protected:
    void TearDown() override { Clear(Path(QString())); }

    static void Clear(const QString& folder)
    {
        // Qt's own removal cannot name files whose names are not UTF-8.
        corvasta::testing::RunTool(QStringLiteral("rm"), {QStringLiteral("-rf"), folder});
    }

    // The tree; with raw, names that are not UTF-8 too. Its file count.
    int LayTree(bool raw)
    {
        const QByteArray s = QFile::encodeName(Path(QStringLiteral("src")));
        EXPECT_EQ(::mkdir(s.constData(), 0755), 0);
        const struct {
            const char* name;
            const char* data;
            int mode;
        } files[] = {{"/plain.txt", "plain", 0644},
                     {"/private.key", "secret key", 0600},
                     {"/tool.sh", "#!/bin/sh\necho tool\n", 0755},
                     {"/a\\notes.txt", "a's notes", 0644},
                     {"/b\\notes.txt", "b's notes, longer", 0644},
                     {"/report.txt.0123456789abcdef.part", "looks like an upload", 0644},
                     {"/.report.txt.0123456789abcdef.tmp", "looks like a copy", 0644}};
        int count = 0;
        for (const auto& f : files) {
            WriteRaw(s + f.name, f.data);
            EXPECT_EQ(::chmod((s + f.name).constData(), f.mode), 0);
            ++count;
        }
        EXPECT_EQ(::symlink("plain.txt", (s + "/link-to-plain").constData()), 0);
        ++count;
        if (raw) {
            EXPECT_EQ(::mkdir((s + "/caf\xe9-dir").constData(), 0755), 0);
            WriteRaw(s + "/caf\xe9-dir/inner.txt", "inside");
            WriteRaw(s + "/caf\xe9.txt", "latin-1 name");
            WriteRaw(s + "/caf\xc3\xa9.txt", "utf-8 name");
            count += 3;
        }
        return count;
    }

    // What the restore must give: the source's names and contents, a link
    // as the file it leads to, and of the modes what the server's listing
    // can keep of them (the owner's bits, never more for group and others).
    std::map<QByteArray, RawEntry> Expected() const
    {
        auto want = RawTree(QFile::encodeName(Path(QStringLiteral("src"))));
        want["/link-to-plain"] = want.at("/plain.txt");
        for (auto& [rel, entry] : want)
            if (entry.data != "<folder>") entry.mode = (entry.mode & 0700) | 0600;
        return want;
    }

    QString FtpSection(const ScriptFtpServer& server) const
    {
        return QStringLiteral("[Ftp]\nHost=127.0.0.1\nPort=%1\nUsername=%2\nPassword=%3\nSubDir=/backup/src\n"
                              "ChangeNames=0\n")
            .arg(server.Port())
            .arg(server.User(), Stored(QStringLiteral("s3cret")));
    }

    QString LogOf(const QString& name) const { return QString::fromUtf8(ReadFile(Path(name))); }
};

TEST_F(FtpWholeTreeE2E, EveryKindOfCopyOnTwoServersComesBackWhole)
{
    const struct {
        const char* what;
        bool vsftpd;
        QStringList options;
        bool raw;  // the server keeps names that are not UTF-8
    } servers[] = {{"pyftpdlib keeping bytes", false, {QStringLiteral("--keep-bytes")}, true},
                   {"vsftpd", true, {}, false}};
    for (const auto& s : servers) {
        SCOPED_TRACE(s.what);
        Clear(Path(QStringLiteral("src")));
        const int files = LayTree(s.raw);
        const std::unique_ptr<ScriptFtpServer> server = StartServer(s.vsftpd, s.options);
        ASSERT_NE(server, nullptr);
        for (const auto& kind : kSeparateCopyKinds) {
            SCOPED_TRACE(kind.what);
            Clear(server->Root() + QStringLiteral("/backup"));
            TTaskSettings t = TaskFor(*server);
            t.Compress = kind.compress;
            t.CompressAsZip = kind.asZip;
            t.Encrypt = kind.encrypt;
            t.FixPassword = kind.encrypt != 0;
            t.Password = QString::fromLatin1(kCopyPassword);
            const ProgramRun backup = Force(t);
            ASSERT_EQ(backup.ExitCode, 0) << backup.Output.toStdString() << Log().toStdString();

            const QString out = Path(QStringLiteral("out"));
            Clear(out);
            const QString password = PasswordFor(kind);
            const ProgramRun restore = RunTool(
                QStringLiteral("/restore"),
                ToolTask(QStringLiteral("Restore"), 2, QStringLiteral("restore.log"),
                         QStringLiteral("DestDir=%1\nFtpBackup=1\nUnCompress=3\nPassword=%2\n").arg(out, password) +
                             FtpSection(*server),
                         QStringLiteral("r.rsj")),
                QStringLiteral("restore.log"));
            ASSERT_EQ(restore.ExitCode, 0) << restore.Output.toStdString() << LogOf("restore.log").toStdString();
            EXPECT_TRUE(LogOf("restore.log").contains(QStringLiteral("Status: OK (%1 files restored)").arg(files)))
                << LogOf("restore.log").toStdString();
            ExpectSameRawTree(RawTree(QFile::encodeName(out)), Expected());

            const ProgramRun verify = RunTool(
                QStringLiteral("/verify"),
                ToolTask(QStringLiteral("Verify"), 2, QStringLiteral("verify.log"),
                         QStringLiteral("FtpBackup=1\nOrigin=0\nDestDir=%1\nPassword=%2\n")
                                 .arg(Path(QStringLiteral("src")), password) +
                             FtpSection(*server),
                         QStringLiteral("v.vfj")),
                QStringLiteral("verify.log"));
            EXPECT_EQ(verify.ExitCode, 0) << verify.Output.toStdString() << LogOf("verify.log").toStdString();
            EXPECT_TRUE(LogOf("verify.log").contains(QStringLiteral("Status: OK (%1 files verified)").arg(files)))
                << LogOf("verify.log").toStdString();
        }
    }
}

}  // namespace
