// Restore of a backup that lies on an FTP server (pyftpdlib on 127.0.0.1),
// by the built program, against what the same backup gives from a local
// folder.
#include "../restore_support.h"
#include "../../services/ftp_test_support.h"

#include "foundation/upload_parts.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDirIterator>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <functional>
#include "support/build_paths.h"

using namespace corvasta;
using namespace corvasta::testing;

namespace {

// Fixture for running the built program's restore, verify and clean-up against a local FTP server.
// The helpers write a task file, run the program on it and return exit code and output; the log is
// then read from a file. Most tests do the same job on a local folder first and take that result
// as the measure for the server run.
class FtpToolsE2E : public RestoreE2E {
protected:
    // The server start comes last: a fatal failure of its port check makes GoogleTest leave out
    // the test body, so no test runs against a server that has no port.
    void SetUp() override
    {
        CORVASTA_REQUIRE(PyFtpdlibAvailable(), "python3-pyftpdlib");
        RestoreE2E::SetUp();
        StartServer({});
    }

    // Also replaces the running server when a test needs other options. Call it before Upload()
    // and FtpSection(), since both read root or port from the current server at the time of the
    // call, and text built earlier would still name the old port.
    void StartServer(const QStringList& options)
    {
        // The old server goes first. The assignment below would build the new one before
        // destroying the old, so that two would run at once.
        server.reset();
        server = std::make_unique<PyFtpServer>(options);
        ASSERT_GT(server->Port(), 0);
    }

    // The backup folder put on the server behind its back.
    void Upload(const QString& name)
    {
        // "-a" keeps the file times, which the restore tests compare later. The target name must
        // not exist yet: cp would then put the backup folder inside it instead of giving it that
        // name, and the SubDir of the tasks would point one level too high.
        ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {"-a", bk, server->Root() + "/" + name}), 0);
    }

    // The text opens a new section, so it has to come after the keys of the task's own section.
    // The password is given in plain and goes through Stored() before it is written to the task.
    QString FtpSection(const QString& dir, const QString& password = QStringLiteral("s3cret")) const
    {
        // The second arg() call fills password and folder in one pass, so a percent sign followed
        // by a digit in the stored password is not taken for a further placeholder.
        return QStringLiteral("[Ftp]\nHost=127.0.0.1\nPort=%1\nUsername=anna\nPassword=%2\nSubDir=%3\nChangeNames=0\n")
            .arg(server->Port())
            .arg(Stored(password), dir);
    }

    // The body continues the [Verify] section and may end with an [Ftp] section. Its own keys,
    // such as Origin or FilterMode, must therefore stand before FtpSection().
    ProgramRun Verify(const QString& body)
    {
        Write(QStringLiteral("v.vfj"), (QStringLiteral("[Verify]\nLogFile=2\nLogName=") + Path(QStringLiteral("verify.log")) +
                                        QStringLiteral("\n") + body)
                                           .toUtf8());
        // Without this a run that writes no log could pass on the lines of an earlier one, and the
        // counts of failure lines would add up over several runs.
        QFile::remove(Path(QStringLiteral("verify.log")));
        return RunProgram({QStringLiteral("/verify"), Path(QStringLiteral("v.vfj"))});
    }
    // Reads the file anew at each call, so it shows the latest Verify() run; text from an earlier
    // run must be copied before the next one starts.
    QString VerifyLog() const { return QString::fromUtf8(ReadFile(Path(QStringLiteral("verify.log")))); }

    // A clean-up of what is older than 30 days.
    ProgramRun Clean(const QString& body)
    {
        // The body's first keys still belong to [Cleanup]. Callers put Subject, Directory,
        // EmptyRoot or a filter first and the FTP section last.
        Write(QStringLiteral("c.cuj"), (QStringLiteral("[Cleanup]\nLogFile=131\nLogName=") + Path("clean.log") +
                                        QStringLiteral("\nMode=1\nTimeCount=30\n") + body)
                                           .toUtf8());
        QFile::remove(Path("clean.log"));
        return RunProgram({QStringLiteral("/clean"), Path(QStringLiteral("c.cuj"))});
    }
    QString CleanLog() const { return QString::fromUtf8(ReadFile(Path(QStringLiteral("clean.log")))); }

    // Everything below root, sorted, in one line.
    static std::string Names(const QString& root)
    {
        // Folders are listed as well as files, so an emptied folder that stayed can be told from
        // one that was deleted. Names starting with a dot are missing from the result, because the
        // filter does not ask for hidden entries.
        QStringList all;
        QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) all << QDir(root).relativeFilePath(it.next());
        // The iterator promises no order, and two equal trees could otherwise give different
        // lines.
        all.sort();
        return all.join(QLatin1Char(' ')).toStdString();
    }

    // Files (path, age in days) and then folders (path, age), so that a
    // folder's time is not changed by what is written into it.
    static void Lay(const QString& root, const QStringList& files, const std::vector<std::pair<QString, int>>& dirs)
    {
        const int64_t now = QDateTime::currentSecsSinceEpoch(), day = 86400;
        // Whatever the previous case left or deleted is cleared, so that each case starts from the
        // same tree.
        QDir(root).removeRecursively();
        for (const QString& rel : files) {
            const QString path = root + QLatin1Char('/') + rel;
            QDir().mkpath(QFileInfo(path).path());
            WriteAll(path, rel.toUtf8());
            // At 100 days the files lie far beyond the 30 days of Clean(), so a folder that stays
            // cannot owe that to a young file.
            SetMTime(path, now - 100 * day);
        }
        // Folders that are not listed here keep the time of their creation, which is now, and so
        // count as new by their own time.
        for (const auto& [rel, age] : dirs) SetMTime(root + QLatin1Char('/') + rel, now - age * day);
    }

    // Ends with the fixture, so each test has its own server. Tests reach it directly for Root(),
    // to lay or change files on the server without going through FTP.
    std::unique_ptr<PyFtpServer> server;
};

TEST_F(FtpToolsE2E, RestoreFromServerGivesWhatTheLocalBackupGives)
{
    // The second kind makes the downloaded copies differ from the source's bytes, so the restore
    // has to decrypt and unpack what it fetched.
    const struct {
        const char* what;
        bool compress;
        int encrypt;
    } kinds[] = {{"plain", false, 0}, {"gzip encrypted", true, 3}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.what);
        Backup([&](TTaskSettings& t) {
            t.Compress = k.compress;
            t.Encrypt = k.encrypt;
            t.FixPassword = k.encrypt != 0;
            t.Password = QStringLiteral("correct horse");
        });
        // The name serves as a folder on the server and in local paths, so "gzip encrypted"
        // becomes "gzip-encrypted". A different name for each kind also keeps cp from copying into
        // the folder of the kind before.
        const QString name = QString::fromLatin1(k.what).replace(' ', '-');
        Upload(name);
        const QString pw = k.encrypt ? Stored(QStringLiteral("correct horse")) : QString();
        const QString local = Path(QStringLiteral("local-") + name), remote = Path(QStringLiteral("remote-") + name);
        // The local restore goes first and sets the measure. The backup holds the files below
        // their full source path, hence src directly after bk.
        ProgramRun run = Restore(RestoreTask(
            QStringLiteral("Source=%1%2\nDestDir=%3\nPassword=%4\n").arg(bk, src, local, pw)));
        ASSERT_EQ(run.ExitCode, 0) << RestoreLog().toStdString();
        // An older file at the destination is replaced only by a complete download.
        Write(QStringLiteral("remote-%1/a.txt").arg(name), "old");
        // A time long before the backup's. The local destination had no such file, so if "old"
        // stayed here the comparison of the two trees below would fail.
        SetMTime(remote + "/a.txt", 1'000'000'000);
        run = Restore(RestoreTask(QStringLiteral("DestDir=%1\nFtpBackup=1\nPassword=%2\nOverwrite=0\n").arg(remote, pw) +
                                  FtpSection(QStringLiteral("/") + name + src)));
        ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << RestoreLog().toStdString();
        // Contents and times; modes are not kept on a server.
        ASSERT_NO_FATAL_FAILURE(ExpectContentsAndTimes(Tree(remote), Tree(local)));
        EXPECT_TRUE(RestoreLog().contains(QStringLiteral("ftp://127.0.0.1"))) << RestoreLog().toStdString();
        // The verbose log follows the pass through the server's folders,
        // each named by its path on the server, before its files.
        const QString folder = QStringLiteral("/") + name + src;
        const QString log = RestoreLog();
        // Starts at -1 because indexOf() gives -1 for a missing line: even the first line then
        // fails the "greater than" check if it is not in the log.
        qsizetype last = -1;
        for (const QString& line : {QStringLiteral("   => FTP root directory: \"%1/\"").arg(folder),
                                    QStringLiteral("   => Current FTP directory: \"%1\"").arg(folder),
                                    QStringLiteral("   => Current FTP directory: \"%1/sub\"").arg(folder),
                                    QStringLiteral("   => Current FTP directory: \"%1/sub/deep\"").arg(folder)}) {
            // The closing quote in the searched text matters. Without it the line of the top
            // folder would also match those of "/sub" and "/sub/deep", and a missing line could go
            // unnoticed.
            const qsizetype at = log.indexOf(line);
            EXPECT_GT(at, last) << line.toStdString() << "\n" << log.toStdString();
            // The maximum keeps the mark where it was when a line is missing, so one missing line
            // does not loosen the check for those after it.
            last = std::max(last, at);
        }
        // A missing folder line would give -1 and pass here, but the loop above has already
        // reported it. A missing file line gives -1 on the right and fails.
        EXPECT_LT(log.indexOf(QStringLiteral("Current FTP directory: \"%1/sub\"").arg(folder)),
                  log.indexOf(QStringLiteral("%1/sub/b.txt").arg(remote)))
            << log.toStdString();
    }
}

TEST_F(FtpToolsE2E, RestoreFailsClearlyWithoutTouchingTheDestination)
{
    Backup([](TTaskSettings&) {});
    Upload(QStringLiteral("bk"));
    // The backup has an a.txt too, so a restore that went ahead in spite of the failure could
    // replace this content.
    Write(QStringLiteral("out/a.txt"), "mine");
    // This folder exists, so log-in and folder change succeed and the run fails for want of files.
    // That is the difference to "missing folder", which ends with the message of a failed
    // connection.
    QDir().mkpath(server->Root() + QStringLiteral("/empty"));
    const struct {
        const char* what;
        QString password;
        QString dir;
        const char* text;
    } cases[] = {
        {"wrong password", QStringLiteral("guessed-wrong"), QStringLiteral("/bk") + src, "Connection to FTP server failed"},
        {"missing folder", QStringLiteral("s3cret"), QStringLiteral("/nothing-here"), "Connection to FTP server failed"},
        {"empty folder", QStringLiteral("s3cret"), QStringLiteral("/empty"), "No backed-up files found in \"ftp://"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ProgramRun run = Restore(RestoreTask(QStringLiteral("DestDir=%1\nFtpBackup=1\n").arg(Path("out")) +
                                                   FtpSection(c.dir, c.password)));
        // Exit code 3 is expected in all three cases, where the run could not start on any file; a
        // run that reaches the files but has errors with some ends with 4 in the tests further
        // down.
        EXPECT_EQ(run.ExitCode, 3) << RestoreLog().toStdString();
        EXPECT_TRUE(RestoreLog().contains(QString::fromLatin1(c.text))) << RestoreLog().toStdString();
        // Looks for the plain password of the case, for "wrong password" the rejected one: a
        // failed log-in is where it could most easily slip into a message.
        EXPECT_FALSE(RestoreLog().contains(c.password)) << RestoreLog().toStdString();
        // One destination serves all cases, since none of them may write to it; damage done by one
        // would also show in those after it.
        EXPECT_EQ(ReadFile(Path("out/a.txt")), "mine");
    }
}

// A server open to all takes a task without user name or with
// "anonymous" and no password: nothing stored is missing for that login.
TEST_F(FtpToolsE2E, AnAnonymousLoginNeedsNoStoredPassword)
{
    // Must come before Upload(): the backup has to lie under the root of the server that the task
    // will reach.
    StartServer({"--anonymous"});
    Backup([](TTaskSettings&) {});
    Upload(QStringLiteral("bk"));
    for (const QString& user : {QString(), QStringLiteral("anonymous")}) {
        SCOPED_TRACE(user.toStdString());
        // The section is written out here because FtpSection() puts in a user and a password, and
        // this task must have no Password key at all. DestDir is the source folder, so the copies
        // are compared with the files they were made from.
        const ProgramRun run = Verify(QStringLiteral("FtpBackup=1\nOrigin=0\nDestDir=%1\n").arg(src) +
                                      QStringLiteral("[Ftp]\nHost=127.0.0.1\nPort=%1\nUsername=%2\nSubDir=/bk%3\n")
                                          .arg(server->Port())
                                          .arg(user, src));
        EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString() << VerifyLog().toStdString();
        EXPECT_TRUE(VerifyLog().contains(QStringLiteral("ftp://127.0.0.1"))) << VerifyLog().toStdString();
    }
}

TEST_F(FtpToolsE2E, VerifyOnServerFindsWhatTheLocalVerifyFinds)
{
    Backup([](TTaskSettings&) {});
    Upload(QStringLiteral("bk"));
    // Can be used for both server runs below because the server is not restarted between them and
    // the port stays the same.
    const QString onServer = FtpSection(QStringLiteral("/bk") + src);
    ProgramRun run = Verify(QStringLiteral("FtpBackup=1\nOrigin=0\nDestDir=%1\n").arg(src) + onServer);
    EXPECT_EQ(run.ExitCode, 0) << VerifyLog().toStdString();
    EXPECT_TRUE(VerifyLog().contains(QStringLiteral("ftp://127.0.0.1"))) << VerifyLog().toStdString();

    // The same change in the server's copy and in a local one.
    WriteAll(server->Root() + "/bk" + src + "/sub/b.txt", QByteArray(70000, 'c'));
    WriteAll(bk + src + "/sub/b.txt", QByteArray(70000, 'c'));
    run = Verify(QStringLiteral("Source=%1%2\nOrigin=0\nDestDir=%2\n").arg(bk, src));
    // The local run has to find the change first; otherwise the same exit code from the server run
    // would prove nothing about the comparison.
    ASSERT_EQ(run.ExitCode, 4) << VerifyLog().toStdString();
    run = Verify(QStringLiteral("FtpBackup=1\nOrigin=0\nDestDir=%1\n").arg(src) + onServer);
    EXPECT_EQ(run.ExitCode, 4) << VerifyLog().toStdString();
    EXPECT_TRUE(VerifyLog().contains(QStringLiteral("Verification failed: sub/b.txt"))) << VerifyLog().toStdString();
    EXPECT_TRUE(VerifyLog().contains(QStringLiteral("Compare: ftp://127.0.0.1"))) << VerifyLog().toStdString();
    // One changed file must give one line: more would mean that untouched copies were taken for
    // different. The count holds for this run alone, as Verify() removes the old log.
    EXPECT_EQ(VerifyLog().count(QStringLiteral("Verification failed")), 1) << VerifyLog().toStdString();
}

TEST_F(FtpToolsE2E, CleanupByAgeOnServerDeletesWhatTheLocalOneDeletes)
{
    const int64_t now = QDateTime::currentSecsSinceEpoch(), day = 86400;
    const struct {
        const char* rel;
        // The ages 31 and 29 lie one day to either side of the limit of 30, so b/old.txt goes and
        // b/new.txt stays, and the day's margin makes the time the test takes of no account.
        int ageDays;
    } files[] = {{"old.txt", 40}, {"fresh.txt", 2}, {"a/deep/old.bin", 100}, {"b/old.txt", 31}, {"b/new.txt", 29}};
    const QString local = Path(QStringLiteral("local")), remote = server->Root() + QStringLiteral("/bk");
    for (const QString& root : {local, remote})
        for (const auto& f : files) {
            const QString path = root + QLatin1Char('/') + QLatin1String(f.rel);
            QDir().mkpath(QFileInfo(path).path());
            WriteAll(path, QByteArray(f.rel));
            SetMTime(path, now - f.ageDays * day);
        }
    const auto clean = [&](const QString& body) {
        Write(QStringLiteral("c.cuj"), (QStringLiteral("[Cleanup]\nLogFile=131\nLogName=") + Path("clean.log") +
                                        QStringLiteral("\nMode=1\nTimeCount=30\n") + body)
                                           .toUtf8());
        QFile::remove(Path("clean.log"));
        return RunProgram({QStringLiteral("/clean"), Path(QStringLiteral("c.cuj"))});
    };
    const auto names = [](const QString& root) {
        QStringList all;
        QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) all << QDir(root).relativeFilePath(it.next());
        all.sort();
        return all;
    };

    // Nothing happens to the server's files when the log-in fails.
    ProgramRun run = clean(QStringLiteral("FtpBackup=1\n") + FtpSection(QStringLiteral("/bk"), QStringLiteral("wrong")));
    EXPECT_EQ(run.ExitCode, 3) << ReadFile(Path("clean.log")).toStdString();
    // The local tree is still untouched at this point and so serves as the picture of the full
    // one. This run must therefore stay before the local clean-up.
    EXPECT_EQ(names(remote), names(local));

    run = clean(QStringLiteral("Directory=%1\n").arg(local));
    ASSERT_EQ(run.ExitCode, 0) << ReadFile(Path("clean.log")).toStdString();
    // The folders emptied ("a/deep", "a") are counted on the server as here.
    const QString counted = QStringLiteral("files deleted: 3, directories deleted: 2");
    // The three files are old.txt, a/deep/old.bin and b/old.txt. Folder "b" is not among the two
    // directories because new.txt still lies in it.
    EXPECT_TRUE(run.Output.contains(counted)) << run.Output.toStdString();
    run = clean(QStringLiteral("FtpBackup=1\n") + FtpSection(QStringLiteral("/bk")));
    const QString log = QString::fromUtf8(ReadFile(Path("clean.log")));
    ASSERT_EQ(run.ExitCode, 0) << log.toStdString();
    EXPECT_TRUE(run.Output.contains(counted)) << run.Output.toStdString();
    EXPECT_EQ(names(remote), names(local));
    // Spelled out as well, since two trees that are equal could both be wrong, for instance if
    // neither run had deleted anything.
    EXPECT_EQ(names(remote), (QStringList{"b", "b/new.txt", "fresh.txt"}));
    // A file clean-up's summary counts its files, as the local one's does.
    EXPECT_TRUE(log.contains(QStringLiteral("Status: OK (3 files deleted)"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("ftp://127.0.0.1"))) << log.toStdString();
    // The verbose log names the server's folders the deletions go through,
    // each before the files deleted in it.
    const struct {
        const char* folderLine;
        const char* deleted;
    } folders[] = {{"   => FTP root directory: \"/bk/\"", "File was deleted: \"old.txt\""},
                   {"   => Current FTP directory: \"/bk\"", "File was deleted: \"old.txt\""},
                   {"   => Current FTP directory: \"/bk/a/deep\"", "File was deleted: \"a/deep/old.bin\""},
                   {"   => Current FTP directory: \"/bk/b\"", "File was deleted: \"b/old.txt\""}};
    for (const auto& f : folders) {
        SCOPED_TRACE(f.folderLine);
        const qsizetype at = log.indexOf(QLatin1String(f.folderLine));
        // Needed before the comparison: a missing folder line gives -1, which would count as
        // "before" the deletion and pass.
        ASSERT_GE(at, 0) << log.toStdString();
        EXPECT_LT(at, log.indexOf(QLatin1String(f.deleted))) << log.toStdString();
    }
}

// Root folders go as whole trees, chosen by the folder's own time and its
// name without extension, on the server as in a local folder.
TEST_F(FtpToolsE2E, RootFoldersOnServerGoAsWholeTreesAsLocalOnesDo)
{
    QStringList files{"new/n.txt"};
    // With the loop after it this makes ten files in old1, six direct and four in "sub"; old2.week
    // gets five. The expected summaries rest on these numbers: 10 + 5 = 15, or 10 when old2.week
    // stays.
    for (int i = 0; i < 6; ++i) files << QStringLiteral("old1/f%1.txt").arg(i);
    for (int i = 0; i < 4; ++i) files << QStringLiteral("old1/sub/g%1.txt").arg(i);
    for (int i = 0; i < 5; ++i) files << QStringLiteral("old2.week/h%1.txt").arg(i);
    // The files are all old: only the folders' times may decide.
    const std::vector<std::pair<QString, int>> dirs{{"old1/sub", 2}, {"old1", 40}, {"old2.week", 35}, {"new", 2}};
    // In the folder times above, "old1/sub" is 2 days old and "old1" 40. The young subfolder must
    // not save its parent, as the root folder's own time decides.
    const struct {
        const char* what;
        // FilterMode=2 excludes what the filter names. "old2" must match "old2.week" without its
        // extension, so that folder stays with its five files.
        QString keys;
        // In the form Names() gives: folders and files, sorted, with spaces between. With
        // EmptyRoot=0 the two old folders stay, but without their files and without "old1/sub".
        const char* left;
        // Root folders are counted, not those below them: "old1/sub" goes too, yet the number is
        // 2, not 3. A root folder that was emptied but kept is counted as deleted as well.
        const char* summary;
    } cases[] = {
        {"by age", QString(), "new new/n.txt", "Status: OK (2 directories deleted - 15 files deleted)"},
        {"folder filter", QStringLiteral("FilterMode=2\nFilter=old2\n"),
         "new new/n.txt old2.week old2.week/h0.txt old2.week/h1.txt old2.week/h2.txt old2.week/h3.txt old2.week/h4.txt",
         "Status: OK (1 directory deleted - 10 files deleted)"},
        {"emptied folders kept", QStringLiteral("EmptyRoot=0\n"), "new new/n.txt old1 old2.week",
         "Status: OK (2 directories deleted - 15 files deleted)"},
    };
    const QString local = Path(QStringLiteral("local")), remote = server->Root() + QStringLiteral("/bk");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Lay(local, files, dirs);
        Lay(remote, files, dirs);
        ProgramRun run = Clean(QStringLiteral("Subject=1\nDirectory=%1\n").arg(local) + c.keys);
        ASSERT_EQ(run.ExitCode, 0) << CleanLog().toStdString();
        // The keys of the case must stand before the FTP section, or they would be read as part of
        // it.
        run = Clean(QStringLiteral("Subject=1\nFtpBackup=1\n") + c.keys + FtpSection(QStringLiteral("/bk")));
        ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << CleanLog().toStdString();
        EXPECT_EQ(Names(remote), Names(local));
        EXPECT_EQ(Names(remote), c.left);
        EXPECT_TRUE(CleanLog().contains(QLatin1String(c.summary))) << CleanLog().toStdString();
        // Holds in each case, also with EmptyRoot=0, where the folder itself is still there and
        // only its contents have gone.
        EXPECT_TRUE(CleanLog().contains(QStringLiteral("Directory was deleted: \"old1\""))) << CleanLog().toStdString();
    }
}

// The server refuses to delete anything named "locked": a tree it keeps in
// part is an error, also where the emptied folder was to stay anyway.
TEST_F(FtpToolsE2E, ARootFolderTheServerKeepsInPartIsAnErrorAndTheOthersStillGo)
{
    StartServer({QStringLiteral("--fault"), QStringLiteral("no-delete:locked")});
    const QString remote = server->Root() + QStringLiteral("/bk");
    const struct {
        const char* what;
        const char* keys;
        // "locked" is a folder with a file in the first case and a plain file in the second, so
        // the refusal meets both kinds of entry.
        QStringList files;
        const char* left;
    } cases[] = {
        {"in a subfolder", "", {"old1/a.txt", "old1/locked/f.txt", "old2/b.txt", "old3/c.txt"},
         "old1 old1/locked old1/locked/f.txt"},
        {"a file of a kept folder", "EmptyRoot=0\n", {"old1/a.txt", "old1/locked", "old2/b.txt", "old3/c.txt"},
         "old1 old1/locked old2 old3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // All three root folders are past the limit, so what stays is due to the server's refusal
        // or to EmptyRoot=0, not to age.
        Lay(remote, c.files, {{"old1", 40}, {"old2", 40}, {"old3", 40}});
        const ProgramRun run = Clean(QStringLiteral("Subject=1\nFtpBackup=1\n") + QLatin1String(c.keys) +
                                     FtpSection(QStringLiteral("/bk")));
        const QString log = CleanLog();
        // An error at one folder does not end the run: old2 and old3 are still dealt with, and the
        // code is 4, that of a run with errors, instead of 3.
        EXPECT_EQ(run.ExitCode, 4) << log.toStdString();
        EXPECT_EQ(Names(remote), c.left);
        EXPECT_TRUE(log.contains(QStringLiteral("Error deleting directory: \"old1\""))) << log.toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("Deletion not allowed here"))) << log.toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("Directory was deleted: \"old1\""))) << log.toStdString();
        // The files are a.txt, b.txt and c.txt: what could be deleted in old1 counts even though
        // the folder failed. The directories are old2 and old3, without old1.
        EXPECT_TRUE(log.contains(QStringLiteral("(2 directories deleted - 3 files deleted)"))) << log.toStdString();
    }
}

TEST_F(FtpToolsE2E, ACleanupCancelledWhileReadingTheServerIsACancel)
{
    StartServer({QStringLiteral("--fault"), QStringLiteral("stall-list")});
    const QString old = server->Root() + QStringLiteral("/bk/old.txt");
    QDir().mkpath(QFileInfo(old).path());
    WriteAll(old, "old");
    // Old enough to be deleted if the run went on after the cancel, so the file's presence at the
    // end means something.
    SetMTime(old, 1'000'000'000);
    Write(QStringLiteral("c.cuj"), (QStringLiteral("[Cleanup]\nLogFile=131\nLogName=") + Path("clean.log") +
                                    QStringLiteral("\nMode=1\nTimeCount=30\nFtpBackup=1\n") +
                                    FtpSection(QStringLiteral("/bk")))
                                       .toUtf8());
    // Clean() has no way to pass the callback that ends the program during its run, so the task is
    // written out and started here.
    const ProgramRun run = RunProgram({QStringLiteral("/clean"), Path(QStringLiteral("c.cuj"))}, [](QProcess& p) { TerminateWhenHandled(p); });
    const QString log = QString::fromUtf8(ReadFile(Path("clean.log")));
    // A cancel has its own code. 3 would mean that it was taken for a failed connection, 4 for a
    // run with errors.
    EXPECT_EQ(run.ExitCode, 5) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Canceled by user"))) << log.toStdString();
    EXPECT_TRUE(QFileInfo::exists(old));
}

// A restore or verify downloads only the copies its selection reads: the
// server's log of downloads names them, and the result is what the same
// selection gives from the local backup.
TEST_F(FtpToolsE2E, OnlyWhatTheSelectionReadsIsDownloaded)
{
    // Set before the backup so that the copy carries this time. It makes b.txt the one file that
    // the "newer than 999 days" case selects.
    SetMTime(Path(QStringLiteral("src/sub/b.txt")), QDateTime::currentSecsSinceEpoch() - 3600);
    Backup([](TTaskSettings&) {});
    const QString retrLog = Path(QStringLiteral("retr.log"));
    StartServer({"--retr-log", retrLog});
    Upload(QStringLiteral("bk"));
    // Without a leading slash, as the server's download log gives its paths; the task's SubDir
    // gets the slash added.
    const QString base = QStringLiteral("bk") + src;
    const struct {
        const char* what;
        const char* keys;  // of the restore task
        const char* below;  // the task's folder below the backup
        // Paths below the source folder, listed in sorted order because they are compared with the
        // sorted log as they stand.
        QStringList fetched;
    } cases[] = {
        {"one subfolder", "", "/sub", {"/sub/b.txt", "/sub/deep/tool.sh"}},
        {"name filter", "FilterMode=1\nFilter=*.txt\n", "", {"/a.txt", "/sub/b.txt"}},
        {"excluding filter", "FilterMode=2\nFilter=*.txt\n", "", {"/.hidden", "/sub/deep/tool.sh"}},
        {"newer than 999 days", "Mode=4\nTimeCount=999\n", "", {"/sub/b.txt"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString local = Path(QStringLiteral("local%1").arg(n)), remote = Path(QStringLiteral("remote%1").arg(n));
        // Gives each case its own pair of destinations, so that files restored by one case cannot
        // hide what the next one fails to restore.
        ++n;
        const QString keys = QString::fromLatin1(c.keys);
        ProgramRun run = Restore(RestoreTask(QStringLiteral("Source=%1%2%3\nDestDir=%4\n").arg(bk, src, c.below, local) + keys));
        ASSERT_EQ(run.ExitCode, 0) << RestoreLog().toStdString();
        // Cleared just before the server run, so the log names this case's downloads and no
        // earlier ones.
        QFile::remove(retrLog);
        run = Restore(RestoreTask(QStringLiteral("DestDir=%1\nFtpBackup=1\n").arg(remote) + keys +
                                  FtpSection(QStringLiteral("/") + base + c.below)));
        ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << RestoreLog().toStdString();
        QStringList fetched = QString::fromUtf8(ReadFile(retrLog)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        fetched.sort();
        QStringList wanted;
        for (const QString& f : c.fetched) wanted << base + f;
        // Both lists are compared whole, so a file fetched without need fails the test, and so
        // does one fetched twice.
        EXPECT_EQ(fetched.join(QLatin1Char(' ')).toStdString(), wanted.join(QLatin1Char(' ')).toStdString());
        ASSERT_NO_FATAL_FAILURE(ExpectContentsAndTimes(Tree(remote), Tree(local)));
    }

    // A verify by name filter reads the matching copies only and still
    // finds a difference among them.
    WriteAll(server->Root() + "/" + base + "/sub/b.txt", QByteArray(70000, 'c'));
    QFile::remove(retrLog);
    const ProgramRun run = Verify(QStringLiteral("FtpBackup=1\nOrigin=0\nDestDir=%1\nFilterMode=1\nFilter=b.*\n").arg(src) +
                                  FtpSection(QStringLiteral("/") + base));
    EXPECT_EQ(run.ExitCode, 4) << VerifyLog().toStdString();
    EXPECT_TRUE(VerifyLog().contains(QStringLiteral("Verification failed: sub/b.txt"))) << VerifyLog().toStdString();
    // The entire log must be this one path: a.txt and the others do not match "b.*" and may not be
    // downloaded just to be passed over.
    EXPECT_EQ(QString::fromUtf8(ReadFile(retrLog)).trimmed().toStdString(), (base + "/sub/b.txt").toStdString());
}

TEST_F(FtpToolsE2E, BackToTheSourceDirectoryThroughTheDriveFolderOnTheServer)
{
    // In this mode the copies lie below a folder for the drive, here "DrvRoot", followed by the
    // source path. The restore is pointed there and given the pattern "Drv?" to find its way back.
    Backup([](TTaskSettings& t) { t.DestMode = dmDrives; });
    Upload(QStringLiteral("drives"));
    // Taken before the source is changed, as the restore writes into this same folder and no other
    // copy of the expected state is kept.
    const auto original = Tree(src);
    Write(QStringLiteral("src/a.txt"), "changed");
    QFile::remove(Path(QStringLiteral("src/sub/b.txt")));
    // There is no DestDir: with Origin=1 the files go back to where they came from. Overwrite=0
    // has to replace the changed a.txt although it is newer than its copy.
    const ProgramRun run = Restore(RestoreTask(QStringLiteral("FtpBackup=1\nOrigin=1\nOverwrite=0\nDriveId=Drv?\n") +
                                               FtpSection(QStringLiteral("/drives/DrvRoot") + src)));
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << RestoreLog().toStdString();
    const auto now = Tree(src);
    ASSERT_EQ(now.size(), original.size());
    for (const auto& [rel, state] : original) {
        // Must be fatal, since at() on the next line would throw for a missing path.
        ASSERT_TRUE(now.count(rel)) << rel.toStdString();
        EXPECT_EQ(now.at(rel).data, state.data) << rel.toStdString();
    }
}

// vsftpd lists in UTC, without seconds, and only the date for older files;
// far from UTC, a restore still gives every file its source's time to the
// second.
TEST_F(FtpToolsE2E, FarFromUtcARestoreFromAListOnlyServerKeepsTheSourcesTimes)
{
    // One recent file, listed with hours and minutes; the others years old.
    SetMTime(Path(QStringLiteral("src/a.txt")), QDateTime::currentSecsSinceEpoch() - 3 * 3600 - 17);
    Backup([](TTaskSettings&) {});
    // A second server beside the fixture's, which this test leaves unused. Port, user and root
    // must therefore come from this object and not through FtpSection() or Upload().
    VsFtpServer vsftpd({});
    if (!vsftpd.SkipReason().isEmpty()) GTEST_SKIP() << vsftpd.SkipReason().toStdString();
    ASSERT_GT(vsftpd.Port(), 0);
    ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {"-a", bk, vsftpd.Root() + "/utc"}), 0);
    vsftpd.Adopt(vsftpd.Root() + "/utc");

    const QString remote = Path(QStringLiteral("remote"));
    Write(QStringLiteral("r.rsj"),
          (QStringLiteral("[Restore]\nLogFile=131\nLogName=%1\nDestDir=%2\nFtpBackup=1\nOverwrite=0\n")
               .arg(Path(QStringLiteral("restore.log")), remote) +
           QStringLiteral("[Ftp]\nHost=127.0.0.1\nPort=%1\nUsername=%2\nPassword=%3\nSubDir=%4\nChangeNames=0\n")
               .arg(vsftpd.Port())
               .arg(vsftpd.User(), Stored(QStringLiteral("s3cret")), QStringLiteral("/utc") + src))
              .toUtf8());
    QProcessEnvironment env = Environment();
    // Set for the program alone. India is 5 hours 30 minutes ahead of UTC, so a listed time read
    // as local time would be wrong by that much and show in the comparison.
    env.insert(QStringLiteral("TZ"), QStringLiteral("Asia/Kolkata"));
    const ProgramRun run =
        RunProgramAs(ProgramFile(), env, {QStringLiteral("/restore"), Path(QStringLiteral("r.rsj"))});
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << RestoreLog().toStdString();
    // Compared with the source itself and not with a local restore, so an error in the times that
    // both ways shared would show too.
    ASSERT_NO_FATAL_FAILURE(ExpectContentsAndTimes(Tree(remote), Tree(src), Names(remote)));
}

// One copy the server will not give ("550"): the restore and the verify
// name it with the server's reply as an error, handle every other file,
// and end with the code of a run with errors, at the terminal and in the
// log.
TEST_F(FtpToolsE2E, ACopyTheServerRefusesIsAnErrorAndEveryOtherFileIsHandled)
{
    Backup([](TTaskSettings&) {});
    StartServer({"--fault", "no-retr:b.txt"});
    Upload(QStringLiteral("bk"));
    const QString onServer = FtpSection(QStringLiteral("/bk") + src);
    const QString named = QStringLiteral("/bk%1/sub/b.txt: ").arg(src);
    const QString out = Path(QStringLiteral("out"));
    const struct {
        const char* what;
        // The calls are stored and made in the loop. The log is thus read after its own run, and
        // the verify does not start before the restore has been checked.
        std::function<ProgramRun()> run;
        std::function<QString()> log;
        // The backup holds four files: .hidden, a.txt, sub/b.txt and sub/deep/tool.sh. Without the
        // refused b.txt three are left to count.
        const char* counted;
    } runs[] = {
        {"restore",
         [&] { return Restore(RestoreTask(QStringLiteral("DestDir=%1\nFtpBackup=1\n").arg(out) + onServer)); },
         [&] { return RestoreLog(); }, "(3 files restored)"},
        {"verify",
         [&] { return Verify(QStringLiteral("FtpBackup=1\nOrigin=0\nDestDir=%1\n").arg(src) + onServer); },
         [&] { return VerifyLog(); }, "(3 files verified)"},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.what);
        const ProgramRun run = r.run();
        const QString log = r.log();
        EXPECT_EQ(run.ExitCode, 4) << run.Output.toStdString() << log.toStdString();
        for (const QString& told : {run.Output, log}) {
            EXPECT_TRUE(told.contains(named)) << told.toStdString();
            EXPECT_TRUE(told.contains(QStringLiteral("550 Permission denied"))) << told.toStdString();
            // One refused file must not be reported as a lost connection, which would stand for a
            // run that could handle nothing.
            EXPECT_FALSE(told.contains(QStringLiteral("Connection to FTP server failed"))) << told.toStdString();
        }
        EXPECT_TRUE(log.contains(QString::fromLatin1(r.counted))) << log.toStdString();
    }
    // Every other file came back as it was backed up; the refused one is
    // not there at all (no stand-in passed off as its data).
    auto want = Tree(src);
    // Taken out of the expected tree, so a b.txt in the destination, even an empty one, counts as
    // a difference.
    want.erase(QStringLiteral("sub/b.txt"));
    ASSERT_NO_FATAL_FAILURE(ExpectContentsAndTimes(Tree(out), want, Names(out)));
}

// What an upload of this program leaves under its part name (a server that
// refused the rename, a line that broke) is no file of the backup: a
// restore never writes it into the user's folder and a verify never looks
// for it.
TEST_F(FtpToolsE2E, UploadLeftoversUnderPartNamesAreNeitherRestoredNorVerified)
{
    Backup([](TTaskSettings&) {});
    Upload(QStringLiteral("bk"));
    const QString onServer = server->Root() + QStringLiteral("/bk") + src;
    // Named as the program names its uploads, with the key its runs here
    // mark them with.
    const QByteArray key = PartMarkKeyIn(Path(QStringLiteral("home/.local/state/corvasta/")), true);
    // The names below are built with this key; with an empty one they would not carry the mark of
    // the program's own uploads, and the test would check something else.
    ASSERT_FALSE(key.isEmpty());
    WriteAll(onServer + QLatin1Char('/') + PartNameFor(QStringLiteral("a.txt"), key), "half an upload");
    const QString renamed = PartNameFor(QStringLiteral(" leading space.txt"), key);
    // Replaces the first character by "_", as a server might do with a leading space. The rest of
    // the name is unchanged, and the file must still be known as a leftover by that.
    WriteAll(onServer + QStringLiteral("/sub/_") + renamed.mid(1), "renamed by the server");
    const QString out = Path(QStringLiteral("out"));
    ProgramRun run = Restore(RestoreTask(QStringLiteral("DestDir=%1\nFtpBackup=1\n").arg(out) +
                                         FtpSection(QStringLiteral("/bk") + src)));
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString() << RestoreLog().toStdString();
    ASSERT_NO_FATAL_FAILURE(ExpectContentsAndTimes(Tree(out), Tree(src), Names(out)));
    run = Verify(QStringLiteral("FtpBackup=1\nOrigin=0\nDestDir=%1\n").arg(src) + FtpSection(QStringLiteral("/bk") + src));
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString() << VerifyLog().toStdString();
    // A leftover may not even be mentioned: exit code 0 alone would also allow a line saying that
    // it was skipped.
    EXPECT_FALSE(VerifyLog().contains(QStringLiteral(".part"))) << VerifyLog().toStdString();
}

}  // namespace
