// Names of copies on an FTP server, by the built program against pyftpdlib
// and vsftpd: two source files the server would keep under one name never
// replace each other, a task file that does not say how names are changed
// keeps them as they are, and a restore gives them back.
#include "../tool_task_support.h"
#include "ftp_e2e_support.h"

#include "foundation/unicode_ini_file.h"
#include "support/external_tool.h"
#include "support/raw_files.h"

#include <gtest/gtest.h>

#include <QDirIterator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class FtpNamesE2E : public FtpE2EFixture<ToolTaskFixture> {
protected:
    void ClearSources() const { QDir(Path(QStringLiteral("src"))).removeRecursively(); }

    // "Docs/Report.txt" and "Docs/Gone.txt" backed up to a server that
    // keeps names in lower case, and then the source of the second gone.
    void BackUpLoweredAndLoseOne(const ScriptFtpServer& server, TTaskSettings& t)
    {
        WriteSource(QStringLiteral("Docs/Report.txt"), "report", 0);
        WriteSource(QStringLiteral("Docs/Gone.txt"), "gone", 0);
        t = TaskFor(server);
        t.FtpPar.CaseMode = TTextChange::tcLower;
        t.SyncMode = syAll;
        ASSERT_EQ(Force(t).ExitCode, 0) << Log().toStdString();
        ASSERT_EQ(FilesBelow(server.Root() + QStringLiteral("/backup/src")).keys(),
                  (QStringList{"docs/gone.txt", "docs/report.txt"}));
        QFile::remove(Path(QStringLiteral("src/Docs/Gone.txt")));
        QFile::remove(Path(QStringLiteral("task.log")));
    }
};

// Whatever turns two names into one (the server's case, the task's
// replacement of characters), the first file's copy stays and the second
// is an error that names it; characters escaped on the server never join
// two names.
TEST_F(FtpNamesE2E, TwoSourceFilesNeverEndAsOneServerFile)
{
    const struct {
        const char* what;
        std::function<void(TTaskSettings&)> edit;
        QStringList names;
        QStringList onServer;  // empty: the names join into the first one
    } cases[] = {
        {"lower case on the server", [](TTaskSettings& t) { t.FtpPar.CaseMode = TTextChange::tcLower; },
         {"Report.txt", "report.txt"}, {}},
        {"upper case on the server", [](TTaskSettings& t) { t.FtpPar.CaseMode = TTextChange::tcUpper; },
         {"sub/Notes.md", "sub/NOTES.md"}, {}},
        {"characters replaced by the task",
         [](TTaskSettings& t) {
             t.ReplMode = cpSimple;
             t.ReplChar = '~';
         },
         {"a:b.txt", "a~b.txt"}, {}},
        {"characters escaped on the server", [](TTaskSettings& t) { t.FtpPar.InvalidChars = QStringLiteral(":"); },
         {"a:b.txt", "a%003Ab.txt"}, {"backup/src/a%0025003Ab.txt", "backup/src/a%003Ab.txt"}},
    };
    for (const bool vsftpd : {false, true}) {
        SCOPED_TRACE(vsftpd ? "vsftpd" : "pyftpdlib");
        const std::unique_ptr<ScriptFtpServer> server = StartServer(vsftpd);
        if (!server) continue;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            ClearSources();
            for (const QString& top : QDir(server->Root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
                QDir(server->Root() + QLatin1Char('/') + top).removeRecursively();
            for (int i = 0; i < c.names.size(); ++i) WriteSource(c.names[i], Pattern(3000 + i, i + 1), 0);
            TTaskSettings t = TaskFor(*server);
            c.edit(t);
            QFile::remove(Path(QStringLiteral("task.log")));
            const ProgramRun run = Force(t);
            // The task's folders are named in the server's case too.
            QMap<QString, QByteArray> copies = FilesBelow(server->Root());
            copies.removeIf([](const auto& it) { return it.key().endsWith(QStringLiteral("$TimeStamp.qxu")); });
            if (!c.onServer.isEmpty()) {
                EXPECT_EQ(run.ExitCode, 0) << Log().toStdString();
                EXPECT_EQ(copies.keys(), c.onServer) << Log().toStdString();
                continue;
            }
            EXPECT_EQ(run.ExitCode, 4) << Log().toStdString();
            ASSERT_EQ(copies.size(), 1) << Log().toStdString();
            // The copy is one of the two whole, and the other is named.
            const int kept = copies.first() == Pattern(3000, 1) ? 0 : 1;
            EXPECT_EQ(copies.first(), Pattern(3000 + kept, kept + 1));
            const QString lost = c.names[1 - kept];
            EXPECT_TRUE(Log().contains(QStringLiteral("Two files would be saved as"))) << Log().toStdString();
            EXPECT_TRUE(Log().contains(QLatin1Char('"') + lost + QStringLiteral("\" was not copied")))
                << Log().toStdString();
        }
    }
}

// A task file without the key keeps the names' case on the server, so
// that files told apart only by case both arrive and a restore from the
// server gives each its own name back. A task file with the key is taken
// at its word.
TEST_F(FtpNamesE2E, WithoutTheKeyNamesKeepTheirCaseThereAndBack)
{
    for (const bool vsftpd : {false, true}) {
        SCOPED_TRACE(vsftpd ? "vsftpd" : "pyftpdlib");
        const std::unique_ptr<ScriptFtpServer> server = StartServer(vsftpd);
        if (!server) continue;
        ClearSources();
        WriteSource(QStringLiteral("Report.txt"), "upper", 0);
        WriteSource(QStringLiteral("report.txt"), "lower", 60);
        WriteSource(QStringLiteral("Sub/Data.BIN"), Pattern(5000), 120);
        const QString file = Save(TaskFor(*server));
        {
            TMemIniFile ini(file);
            ASSERT_TRUE(ini.ValueExists(QStringLiteral("Ftp"), QStringLiteral("ChangeNames")));
            ini.DeleteKey(QStringLiteral("Ftp"), QStringLiteral("ChangeNames"));
            ini.UpdateFile();
        }
        ProgramRun run = RunProgram({QStringLiteral("/force"), file});
        ASSERT_EQ(run.ExitCode, 0) << Log().toStdString();
        const QMap<QString, QByteArray> want{
            {"Report.txt", "upper"}, {"report.txt", "lower"}, {"Sub/Data.BIN", Pattern(5000)}};
        EXPECT_EQ(FilesBelow(server->Root() + QStringLiteral("/backup/src")), want);

        const QString out = Path(vsftpd ? QStringLiteral("out-vsftpd") : QStringLiteral("out-pyftpdlib"));
        const QString restore = ToolTask(
            QStringLiteral("Restore"), 131, QStringLiteral("restore.log"),
            QStringLiteral("DestDir=%1\nFtpBackup=1\n[Ftp]\nHost=127.0.0.1\nPort=%2\nUsername=%3\nPassword=%4\n"
                           "SubDir=/backup/src\n")
                .arg(out)
                .arg(server->Port())
                .arg(server->User(), Stored(QStringLiteral("s3cret"))),
            QStringLiteral("r.rsj"));
        run = RunTool(QStringLiteral("/restore"), restore, QStringLiteral("restore.log"));
        ASSERT_EQ(run.ExitCode, 0) << ReadFile(Path(QStringLiteral("restore.log"))).toStdString();
        EXPECT_EQ(FilesBelow(out), want);

        // Written with the key, the task lowers the names as it says.
        QDir(server->Root() + QStringLiteral("/backup")).removeRecursively();
        ClearSources();
        WriteSource(QStringLiteral("Sub/Data.BIN"), Pattern(5000), 120);
        {
            TMemIniFile ini(file);
            ini.WriteInteger(QStringLiteral("Ftp"), QStringLiteral("ChangeNames"), 1);
            ini.UpdateFile();
        }
        run = RunProgram({QStringLiteral("/force"), file});
        ASSERT_EQ(run.ExitCode, 0) << Log().toStdString();
        EXPECT_EQ(FilesBelow(server->Root() + QStringLiteral("/backup/src")).keys(), QStringList{"sub/data.bin"});
    }
}

// A file name that is not UTF-8 (here Latin-1 "caf\xe9.txt") is never kept
// under another name: pyftpdlib reads commands as UTF-8 and stores U+FFFD
// in place of the byte, vsftpd keeps the byte but lists "?" for it, so
// neither gives the copy back under its name. The file is an error that
// names it with its bytes, at every run, the rest is backed up, and a
// restore gives back no file under a name the source never had.
TEST_F(FtpNamesE2E, ANameThatIsNotUtf8IsNeverKeptUnderAnotherName)
{
    const QByteArray raw("caf\xe9.txt");
    for (const bool vsftpd : {true, false}) {
        SCOPED_TRACE(vsftpd ? "vsftpd" : "pyftpdlib");
        const std::unique_ptr<ScriptFtpServer> server = StartServer(vsftpd);
        if (!server) continue;
        ClearSources();
        WriteSource(QStringLiteral("plain.txt"), "plain", 0);
        WriteRaw(QFile::encodeName(Path(QStringLiteral("src"))) + '/' + raw, "latin");
        const QString file = Save(TaskFor(*server));
        for (const int round : {1, 2}) {
            SCOPED_TRACE(round);
            QFile::remove(Path(QStringLiteral("task.log")));
            const ProgramRun run = RunProgram({QStringLiteral("/force"), file});
            EXPECT_EQ(run.ExitCode, 4) << Log().toStdString();
            EXPECT_TRUE(Log().contains(QStringLiteral("The server does not keep the name \"caf\\xE9.txt\", whose bytes "
                                                      "are not UTF-8")))
                << Log().toStdString();
            EXPECT_FALSE(Log().contains(QStringLiteral("Status: OK"))) << Log().toStdString();
            const QMap<QString, QByteArray> copies = FilesBelow(server->Root() + QStringLiteral("/backup/src"));
            EXPECT_EQ(copies.keys(), QStringList{"plain.txt"}) << Log().toStdString();
        }

        const QString out = Path(vsftpd ? QStringLiteral("out-vsftpd") : QStringLiteral("out-pyftpdlib"));
        const QString restore = ToolTask(
            QStringLiteral("Restore"), 131, QStringLiteral("restore.log"),
            QStringLiteral("DestDir=%1\nFtpBackup=1\n[Ftp]\nHost=127.0.0.1\nPort=%2\nUsername=%3\nPassword=%4\n"
                           "SubDir=/backup/src\n")
                .arg(out)
                .arg(server->Port())
                .arg(server->User(), Stored(QStringLiteral("s3cret"))),
            QStringLiteral("r.rsj"));
        const ProgramRun run = RunTool(QStringLiteral("/restore"), restore, QStringLiteral("restore.log"));
        EXPECT_EQ(run.ExitCode, 0) << ReadFile(Path(QStringLiteral("restore.log"))).toStdString();
        EXPECT_EQ(FilesBelow(out).keys(), QStringList{"plain.txt"});
        EXPECT_EQ(ReadRaw(QFile::encodeName(Path(QStringLiteral("src"))) + '/' + raw), QByteArray("latin"));
    }
}

// On a server that keeps a name's bytes, a name that is not UTF-8 is backed
// up under those bytes and comes back under them, in a folder of such a
// name too, beside the same name in UTF-8.
TEST_F(FtpNamesE2E, ANameThatIsNotUtf8ComesBackFromAServerThatKeepsItsBytes)
{
    const PyFtpServer server({QStringLiteral("--keep-bytes")});
    ASSERT_GT(server.Port(), 0) << server.SkipReason().toStdString();
    const QByteArray src = QFile::encodeName(Path(QStringLiteral("src")));
    ASSERT_EQ(::mkdir(src.constData(), 0755), 0);
    ASSERT_EQ(::mkdir((src + "/caf\xe9-dir").constData(), 0755), 0);
    WriteRaw(src + "/caf\xe9-dir/inner.txt", "inside");
    WriteRaw(src + "/caf\xe9.txt", "latin-1 name");
    WriteRaw(src + "/caf\xc3\xa9.txt", "utf-8 name");
    WriteRaw(src + "/plain.txt", "plain");
    const ProgramRun backup = Force(TaskFor(server));
    ASSERT_EQ(backup.ExitCode, 0) << Log().toStdString();
    EXPECT_EQ(ReadRaw(QFile::encodeName(server.Root()) + "/backup/src/caf\xe9.txt"), QByteArray("latin-1 name"));

    const QString out = Path(QStringLiteral("out"));
    const QString restore = ToolTask(
        QStringLiteral("Restore"), 131, QStringLiteral("restore.log"),
        QStringLiteral("DestDir=%1\nFtpBackup=1\n[Ftp]\nHost=127.0.0.1\nPort=%2\nUsername=%3\nPassword=%4\n"
                       "SubDir=/backup/src\n")
            .arg(out)
            .arg(server.Port())
            .arg(server.User(), Stored(QStringLiteral("s3cret"))),
        QStringLiteral("r.rsj"));
    const ProgramRun run = RunTool(QStringLiteral("/restore"), restore, QStringLiteral("restore.log"));
    const QString log = QString::fromUtf8(ReadFile(Path(QStringLiteral("restore.log"))));
    ASSERT_EQ(run.ExitCode, 0) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Status: OK (4 files restored)"))) << log.toStdString();
    std::map<QByteArray, QByteArray> got, want;
    for (const auto& [rel, entry] : RawTree(QFile::encodeName(out))) got[rel] = entry.data;
    for (const auto& [rel, entry] : RawTree(src)) want[rel] = entry.data;
    EXPECT_EQ(got, want);
    // Qt's own removal of the test's folder cannot name these files.
    corvasta::testing::RunTool(QStringLiteral("rm"), {QStringLiteral("-rf"), out, Path(QStringLiteral("src"))});
}

// Source folders whose names differ in case only become one folder on a
// server that lowers names: their files share that folder's names, so a
// file of one never replaces the other's there.
TEST_F(FtpNamesE2E, FoldersTheServerJoinsShareTheirFilesNames)
{
    const std::unique_ptr<ScriptFtpServer> server = StartServer(false);
    ASSERT_NE(server, nullptr);
    WriteSource(QStringLiteral("Docs/a.txt"), "first a", 0);
    WriteSource(QStringLiteral("docs/a.txt"), "second a", 0);
    WriteSource(QStringLiteral("docs/Deep/b.txt"), "first b", 0);
    WriteSource(QStringLiteral("Docs/deep/b.txt"), "second b", 0);
    WriteSource(QStringLiteral("docs/c.txt"), "c", 0);
    TTaskSettings t = TaskFor(*server);
    t.FtpPar.CaseMode = TTextChange::tcLower;
    const ProgramRun run = Force(t);
    EXPECT_EQ(run.ExitCode, 4) << Log().toStdString();
    const QMap<QString, QByteArray> copies = FilesBelow(server->Root() + QStringLiteral("/backup/src"));
    EXPECT_EQ(copies.keys(), (QStringList{"docs/a.txt", "docs/c.txt", "docs/deep/b.txt"})) << Log().toStdString();
    // Each name went to the first file walked; the other is named.
    const struct {
        const char* copy;
        const char* first;
        const char* second;
    } pairs[] = {{"docs/a.txt", "Docs/a.txt", "docs/a.txt"}, {"docs/deep/b.txt", "docs/Deep/b.txt", "Docs/deep/b.txt"}};
    for (const auto& p : pairs) {
        SCOPED_TRACE(p.copy);
        const bool firstKept = copies.value(p.copy).startsWith("first");
        EXPECT_EQ(copies.value(p.copy), firstKept ? ReadAll(Path(QStringLiteral("src/") + p.first))
                                                  : ReadAll(Path(QStringLiteral("src/") + p.second)));
        const QString lost = QString::fromLatin1(firstKept ? p.second : p.first);
        EXPECT_TRUE(Log().contains(QLatin1Char('"') + lost + QStringLiteral("\" was not copied"))) << Log().toStdString();
    }
}

// Where the server keeps names in lower case, a second run finds its
// copies under their server names: it uploads nothing again, and the
// synchronisation removes only what lost its source.
TEST_F(FtpNamesE2E, ALoweringServerKeepsItsCopiesAcrossRunsAndSynchronisation)
{
    const std::unique_ptr<ScriptFtpServer> server = StartServer(false);
    ASSERT_NE(server, nullptr);
    TTaskSettings t;
    ASSERT_NO_FATAL_FAILURE(BackUpLoweredAndLoseOne(*server, t));
    const QString copies = server->Root() + QStringLiteral("/backup/src");
    const uint64_t before = Inode(copies + QStringLiteral("/docs/report.txt"));
    ASSERT_EQ(Force(t).ExitCode, 0) << Log().toStdString();
    EXPECT_EQ(FilesBelow(copies), (QMap<QString, QByteArray>{{"docs/report.txt", "report"}})) << Log().toStdString();
    EXPECT_EQ(Inode(copies + QStringLiteral("/docs/report.txt")), before) << "not uploaded again";
}

// A clean-up that prunes a server's copies by their sources finds the
// source of a copy whose name the server keeps in lower case: only the
// copy whose source is gone goes.
TEST_F(FtpNamesE2E, ACleanUpOnALoweringServerFindsTheSourcesOfItsCopies)
{
    const std::unique_ptr<ScriptFtpServer> server = StartServer(false);
    ASSERT_NE(server, nullptr);
    TTaskSettings t;
    ASSERT_NO_FATAL_FAILURE(BackUpLoweredAndLoseOne(*server, t));
    const QString clean = ToolTask(
        QStringLiteral("Cleanup"), 131, QStringLiteral("clean.log"),
        QStringLiteral("Mode=0\nSync=2\nSyncDir=%1\nFtpBackup=1\n[Ftp]\nHost=127.0.0.1\nPort=%2\nUsername=%3\n"
                       "Password=%4\nSubDir=/backup/src\nChangeNames=1\n")
            .arg(Path(QStringLiteral("src")))
            .arg(server->Port())
            .arg(server->User(), Stored(QStringLiteral("s3cret"))),
        QStringLiteral("c.cuj"));
    const ProgramRun run = RunTool(QStringLiteral("/clean"), clean, QStringLiteral("clean.log"));
    ASSERT_EQ(run.ExitCode, 0) << ReadFile(Path(QStringLiteral("clean.log"))).toStdString();
    EXPECT_EQ(FilesBelow(server->Root() + QStringLiteral("/backup/src")),
              (QMap<QString, QByteArray>{{"docs/report.txt", "report"}}))
        << ReadFile(Path(QStringLiteral("clean.log"))).toStdString();
}

}  // namespace
