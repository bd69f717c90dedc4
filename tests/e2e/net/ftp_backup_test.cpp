// Backups to an FTP server through the built program, checked in the
// server's own folder on disk: what goes up, what a second run leaves
// alone, the copy kinds made before upload, and what a refused login or a
// server lost in the middle of an upload leaves behind.
#include "e2e/net/ftp_e2e_support.h"
#include "engine/aes_stream.h"
#include "engine/restore_threads.h"
#include "foundation/date_format.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <sys/stat.h>
#include "support/build_paths.h"

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class FtpBackupE2E : public FtpE2EFixture<> {
protected:
    void SetUp() override
    {
        CORVASTA_REQUIRE(PyFtpdlibAvailable(), "python3-pyftpdlib");
        Write("src/notes.txt", "first notes\n");
        Write("src/sub/big.bin", Pattern(300000));
        Write("src/sub/deeper/small.dat", "x");
    }

    TTaskSettings FtpTask(int port, const QString& password = QStringLiteral("s3cret")) const
    {
        TTaskSettings t = FtpE2EFixture::FtpTask(port);
        t.TimestampFile = true;
        t.FtpPar.Password = password;
        return t;
    }

    void SetSourceTimeLater(const QString& rel) { SetModified(Path(rel), QDateTime::currentDateTime().addSecs(600)); }
};

TEST_F(FtpBackupE2E, FirstRunUploadsTheTreeAndTheNextOnlyWhatChanged)
{
    PyFtpServer server({});
    ASSERT_GT(server.Port(), 0);
    const TTaskSettings t = FtpTask(server.Port());
    const ProgramRun first = Force(t);
    ASSERT_EQ(first.ExitCode, 0) << Log().toStdString();
    const QString copies = server.Root() + "/backup/src";
    for (const char* rel : {"notes.txt", "sub/big.bin", "sub/deeper/small.dat"}) {
        SCOPED_TRACE(rel);
        EXPECT_EQ(ReadAll(copies + "/" + rel), Read(QStringLiteral("src/") + rel));
        // The server's copy carries the source's time: the next run's test.
        const qint64 diff = QFileInfo(copies + "/" + rel).lastModified().secsTo(
            QFileInfo(Path(QStringLiteral("src/") + rel)).lastModified());
        EXPECT_LE(std::abs(diff), 1);
    }
    EXPECT_EQ(ReadAll(server.Root() + "/backup/$TimeStamp.qxu").size(), 8);
    EXPECT_EQ(QDir(copies).entryList(QDir::Files | QDir::Hidden), QStringList{"notes.txt"});

    const uint64_t notesInode = Inode(copies + "/notes.txt");
    const uint64_t smallInode = Inode(copies + "/sub/deeper/small.dat");
    Write("src/sub/big.bin", Pattern(250000, 2));
    // Changed later than the copy's time, as an edit would be.
    SetSourceTimeLater("src/sub/big.bin");
    const ProgramRun second = Force(t);
    ASSERT_EQ(second.ExitCode, 0) << Log().toStdString();
    EXPECT_EQ(ReadAll(copies + "/sub/big.bin"), Pattern(250000, 2));
    // Uploads go through another name, so a copy uploaded again is another file.
    EXPECT_EQ(Inode(copies + "/notes.txt"), notesInode);
    EXPECT_EQ(Inode(copies + "/sub/deeper/small.dat"), smallInode);
}

// A run that backed everything up writes the same counters into the task
// file wherever its copies went: the start time as the last backup (which
// the "since last backup" selection and the windows read), the next backup
// number, the encryption state of this run and each source's file count
// and size. A run that could not reach its server leaves them as they were.
TEST_F(FtpBackupE2E, EveryDestinationWritesTheRunsCountersIntoTheTaskFile)
{
    PyFtpServer server({});
    ASSERT_GT(server.Port(), 0);
    const struct {
        const char* what;
        bool ftp;
        TDestMode mode;
        QString password;
        int exitCode;
    } cases[] = {
        {"local folder", false, dmRoot, QString(), 0},
        {"FTP, file by file", true, dmRoot, QStringLiteral("s3cret"), 0},
        {"FTP, one archive", true, dmOneZip, QStringLiteral("s3cret"), 0},
        {"FTP, login refused", true, dmRoot, QStringLiteral("not-the-Pw-42"), 2},
    };
    const int64_t bytes = Read(QStringLiteral("src/notes.txt")).size() + Read(QStringLiteral("src/sub/big.bin")).size() +
                          Read(QStringLiteral("src/sub/deeper/small.dat")).size();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TTaskSettings t = FtpTask(server.Port(), c.password);
        if (!c.ftp) {
            t.FtpBackup = false;
            t.Destination = Path(QStringLiteral("local"));
        }
        t.FtpPar.Directory = QStringLiteral("backup-") + QString::number(&c - cases);
        t.DestMode = c.mode;
        t.ZipName = QStringLiteral("Backup");
        t.BackupCount = 7;
        t.LastBackup = 0;
        // Encryption was switched off since the last run: the file says so
        // until a run was made with it off.
        t.Encrypt = 0;
        t.LastCrypt = 1;
        t.Sources.front().ICount = 0;
        t.Sources.front().IBytes = 0;
        const QString task = Save(t);
        TTaskSettings stored;
        ASSERT_TRUE(ReadTaskFile(task, stored).Ok);
        ASSERT_TRUE(stored.ChangedEnc);
        for (int run = 1; run <= 2; ++run) {
            SCOPED_TRACE(run);
            // The file keeps the time to the second.
            const TDateTime before = Now() - 1.0 / 86400;
            ASSERT_EQ(RunProgram({QStringLiteral("/force"), task}).ExitCode, c.exitCode) << Log().toStdString();
            const TDateTime after = Now() + 1.0 / 86400;
            TTaskSettings written;
            ASSERT_TRUE(ReadTaskFile(task, written).Ok);
            if (c.exitCode != 0) {
                EXPECT_EQ(written.LastBackup, 0.0);
                EXPECT_EQ(written.BackupCount, 7);
                EXPECT_TRUE(written.ChangedEnc);
                EXPECT_EQ(written.Sources.front().ICount, 0);
                continue;
            }
            EXPECT_GE(written.LastBackup, before);
            EXPECT_LE(written.LastBackup, after);
            EXPECT_EQ(written.BackupCount, 7 + run);
            EXPECT_FALSE(written.ChangedEnc);
            EXPECT_EQ(written.LastCrypt, 0);
            ASSERT_EQ(written.Sources.size(), 1u);
            EXPECT_EQ(written.Sources.front().ICount, 3);
            EXPECT_EQ(written.Sources.front().IBytes, bytes);
        }
    }
}

// vsftpd lists times in minutes and speaks explicit TLS; its certificate
// is let through by the pin in the task, as a user would have accepted it.
TEST_F(FtpBackupE2E, ExplicitTlsToVsftpdUploadsOnlyWhatChanged)
{
    ASSERT_TRUE(TestCertificates::Get().ok);
    TlsVsFtpServer server;
    if (!server.SkipReason().isEmpty()) GTEST_SKIP() << server.SkipReason().toStdString();
    ASSERT_GT(server.Port(), 0);
    const QString pin = server.Pin();
    ASSERT_FALSE(pin.isEmpty());
    TTaskSettings t = FtpTask(server.Port());
    UseTls(t, server, 2, pin);
    ASSERT_EQ(Force(t).ExitCode, 0) << Log().toStdString();
    const QString copies = server.Root() + "/backup/src";
    EXPECT_EQ(ReadAll(copies + "/sub/big.bin"), Pattern(300000));
    const uint64_t notesInode = Inode(copies + "/notes.txt");
    Write("src/sub/big.bin", Pattern(1000, 5));
    SetSourceTimeLater("src/sub/big.bin");
    ASSERT_EQ(Force(t).ExitCode, 0) << Log().toStdString();
    EXPECT_EQ(ReadAll(copies + "/sub/big.bin"), Pattern(1000, 5));
    EXPECT_EQ(Inode(copies + "/notes.txt"), notesInode);

    // Without the pin nobody vouches for the certificate: no connection.
    t.FtpPar.Fingerprint.clear();
    EXPECT_EQ(Force(t).ExitCode, 2) << Log().toStdString();
}

TEST_F(FtpBackupE2E, GzipAndEncryptedCopiesAreMadeBeforeUpload)
{
    PyFtpServer server({});
    ASSERT_GT(server.Port(), 0);
    const struct {
        const char* what;
        bool compress;
        int encrypt;
        const char* ext;
    } kinds[] = {{"gzip", true, 0, ".gz"}, {"encrypted", false, 3, ".enc"}, {"gzip encrypted", true, 3, ".gze"}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.what);
        TTaskSettings t = FtpTask(server.Port());
        t.FtpPar.Directory = QStringLiteral("kind-") + QString::fromLatin1(k.ext).mid(1);
        t.Compress = k.compress;
        t.Encrypt = k.encrypt;
        t.FixPassword = k.encrypt != 0;
        t.Password = QStringLiteral("correct horse");
        ASSERT_EQ(Force(t).ExitCode, 0) << Log().toStdString();
        const QString copy = server.Root() + "/" + t.FtpPar.Directory + "/src/sub/big.bin" + k.ext;
        ASSERT_TRUE(QFile::exists(copy)) << copy.toStdString();
        const QString back = Path(QStringLiteral("back.bin"));
        QFile::remove(back);
        if (k.encrypt == 0) {
            QProcess gz;
            gz.start(QStringLiteral("gzip"), {"-dc", copy});
            ASSERT_TRUE(gz.waitForFinished(30000));
            EXPECT_EQ(gz.readAllStandardOutput(), Pattern(300000));
        } else {
            auto key = std::make_shared<TEncryption>(PasswordBytes(QStringLiteral("correct horse")), 3, 65536);
            std::unique_ptr<TCopyThread> reader;
            if (k.compress) reader = std::make_unique<TGUnZipThread>(copy, back, key, 65536);
            else reader = std::make_unique<TDecryptThread>(copy, back, key, 65536);
            reader->Start();
            ASSERT_TRUE(reader->WaitUntilDone());
            ASSERT_EQ(reader->ErrorCode(), 0u);
            EXPECT_EQ(ReadAll(back), Pattern(300000));
        }
        // Such copies are judged by their time alone: nothing goes up again.
        const uint64_t inode = Inode(copy);
        ASSERT_EQ(Force(t).ExitCode, 0) << Log().toStdString();
        EXPECT_EQ(Inode(copy), inode);
    }
}

// Runs a tool in dir; its exit code, and its output for the failure text.
std::pair<int, QByteArray> Tool(const QString& program, const QStringList& args, const QString& dir)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(60000)) return {-1, QByteArray()};
    return {p.exitCode(), p.readAll()};
}

TEST_F(FtpBackupE2E, ZipArchivesArriveWholeAlsoInSegments)
{
    PyFtpServer server({});
    ASSERT_GT(server.Port(), 0);
    // Made once before: the new archive takes its place only when complete.
    QDir().mkpath(server.Root() + "/one");
    WriteAll(server.Root() + "/one/all.zip", "the previous archive");
    {
        TTaskSettings t = FtpTask(server.Port());
        t.FtpPar.Directory = QStringLiteral("one");
        t.DestMode = dmOneZip;
        t.ZipName = QStringLiteral("all.zip");
        ASSERT_EQ(Force(t).ExitCode, 0) << Log().toStdString();
        const QString dir = server.Root() + "/one";
        EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), (QStringList{"$TimeStamp.qxu", "all.zip"}));
        const auto test = Tool(QStringLiteral("unzip"), {"-t", "all.zip"}, dir);
        EXPECT_EQ(test.first, 0) << test.second.toStdString();
        const auto big = Tool(QStringLiteral("unzip"), {"-p", "all.zip", Path("src").mid(1) + "/sub/big.bin"}, dir);
        EXPECT_EQ(big.second, Pattern(300000));
    }
    {
        TTaskSettings t = FtpTask(server.Port());
        t.FtpPar.Directory = QStringLiteral("split");
        t.DestMode = dmZipRoot;
        t.ZipName = QStringLiteral("-split");
        t.ZipSize = 100000;
        ASSERT_EQ(Force(t).ExitCode, 0) << Log().toStdString();
        const QString dir = server.Root() + "/split";
        EXPECT_EQ(QDir(dir).entryList(QDir::Files),
                  (QStringList{"$TimeStamp.qxu", "src-split.z01", "src-split.z02", "src-split.z03", "src-split.zip"}));
        const auto join = Tool(QStringLiteral("zip"), {"-s", "0", "src-split.zip", "--out", Path("joined.zip")}, dir);
        ASSERT_EQ(join.first, 0) << join.second.toStdString();
        const auto big = Tool(QStringLiteral("unzip"), {"-p", Path("joined.zip"), "sub/big.bin"}, Path(""));
        EXPECT_EQ(big.second, Pattern(300000));
    }
}

// With Verify every file of an archive set is read back from the server
// before the set takes its names: a server that damages what it stores
// (its size right) keeps the previous archive, and the run says so.
TEST_F(FtpBackupE2E, WithVerifyAnArchiveSetIsReadBackBeforeItTakesItsNames)
{
    const QString retrLog = Path("retr.log");
    const struct {
        const char* what;
        QStringList options;
        int exitCode;
    } cases[] = {
        {"sound server", {"--retr-log", retrLog}, 0},
        {"server damaging the archive", {"--retr-log", retrLog, "--fault", "flip-stored:all.z"}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(retrLog);
        PyFtpServer server(c.options);
        ASSERT_GT(server.Port(), 0);
        const QString dir = server.Root() + "/one";
        QDir().mkpath(dir);
        WriteAll(dir + "/all.zip", "the previous archive");
        TTaskSettings t = FtpTask(server.Port());
        t.FtpPar.Directory = QStringLiteral("one");
        t.DestMode = dmOneZip;
        t.ZipName = QStringLiteral("all.zip");
        t.ZipSize = 100000;
        t.Verify = true;
        const ProgramRun run = Force(t);
        EXPECT_EQ(run.ExitCode, c.exitCode) << Log().toStdString();
        const QStringList read = QString::fromUtf8(ReadAll(retrLog)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (c.exitCode == 0) {
            const QStringList set = QDir(dir).entryList({"all.z*"}, QDir::Files);
            EXPECT_EQ(set, (QStringList{"all.z01", "all.z02", "all.z03", "all.zip"}));
            // Each file of the set came back once from the server.
            for (const QString& f : set)
                EXPECT_EQ(read.filter(QRegularExpression(QStringLiteral("^one/") + QRegularExpression::escape(f) +
                                                         QStringLiteral("\\.[0-9a-f]{16}\\.part$")))
                              .size(),
                          1)
                    << f.toStdString() << " " << read.join(QLatin1Char(' ')).toStdString();
            const auto join = Tool(QStringLiteral("zip"), {"-s", "0", "all.zip", "--out", Path("joined.zip")}, dir);
            ASSERT_EQ(join.first, 0) << join.second.toStdString();
            EXPECT_EQ(Tool(QStringLiteral("unzip"), {"-p", Path("joined.zip"), Path("src").mid(1) + "/sub/big.bin"},
                           Path(""))
                          .second,
                      Pattern(300000));
        } else {
            EXPECT_FALSE(read.isEmpty());
            EXPECT_EQ(ReadAll(dir + "/all.zip"), "the previous archive");
            EXPECT_EQ(QDir(dir).entryList({"all.z*"}, QDir::Files), QStringList{"all.zip"});
            EXPECT_TRUE(Log().contains(QStringLiteral("all.z01"))) << Log().toStdString();
        }
    }
}

TEST_F(FtpBackupE2E, AWrongPasswordIsAnUnavailableDestinationAndStaysOutOfTheLog)
{
    PyFtpServer server({});
    ASSERT_GT(server.Port(), 0);
    const ProgramRun run = Force(FtpTask(server.Port(), QStringLiteral("not-the-Pw-42")));
    EXPECT_EQ(run.ExitCode, 2) << Log().toStdString();
    EXPECT_TRUE(Log().contains(QStringLiteral("Connection to FTP server failed"))) << Log().toStdString();
    EXPECT_FALSE(Log().contains(QStringLiteral("not-the-Pw-42")));
    EXPECT_FALSE(QFileInfo::exists(server.Root() + "/backup"));
}

// A link followed in a drive-folder layout: on a server its folder is read
// through the link and backed up in the link's place (only a local
// destination gets the target in its own drive folder and a link file).
TEST_F(FtpBackupE2E, ALinkFollowedInADriveLayoutIsBackedUpInItsPlaceOnTheServer)
{
    PyFtpServer server({});
    ASSERT_GT(server.Port(), 0);
    Write("other/inner.txt", "behind the link");
    ASSERT_TRUE(QFile::link(Path("other"), Path("src/link")));
    TTaskSettings t = FtpTask(server.Port());
    t.DestMode = dmDrives;
    t.IgnoreJunctions = false;
    t.AllowJunctions = true;
    t.FollowJunctions = true;
    ASSERT_EQ(Force(t).ExitCode, 0) << Log().toStdString();
    QStringList copies, linkFiles;
    QDirIterator it(server.Root() + "/backup", QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        if (f.endsWith("/inner.txt")) copies << f;
        if (f.endsWith(".qxlink")) linkFiles << f;
    }
    ASSERT_EQ(copies.size(), 1) << copies.join(' ').toStdString() << Log().toStdString();
    EXPECT_TRUE(copies.front().endsWith(Path("src").mid(1) + "/link/inner.txt")) << copies.front().toStdString();
    EXPECT_EQ(ReadAll(copies.front()), "behind the link");
    EXPECT_TRUE(linkFiles.isEmpty()) << linkFiles.join(' ').toStdString();
    EXPECT_TRUE(Log().contains(Path("src/link") + QStringLiteral("/\" => \"") + Path("other") + QStringLiteral("\"")))
        << Log().toStdString();
}

// The FTP source loop says what it passes over as the local one does: a
// source not selected, and at the verbose level each folder it enters.
TEST_F(FtpBackupE2E, TheSourceLoopNamesTheSourcesItLeavesOutAndTheFoldersItEnters)
{
    PyFtpServer server({});
    ASSERT_GT(server.Port(), 0);
    Write("other/x.txt", "x");
    TTaskSettings t = FtpTask(server.Port());
    t.LogFile = 0x83;
    TExtensionList other = Task(QString(), {Path("other")}).Sources.front();
    other.Selected = false;
    t.Sources.insert(t.Sources.begin(), other);
    ASSERT_EQ(Force(t).ExitCode, 0) << Log().toStdString();
    const QString log = Log();
    EXPECT_TRUE(log.contains(QStringLiteral("Not selected: \"%1\"").arg(Path("other")))) << log.toStdString();
    for (const QString& folder : {Path("src/"), Path("src/sub/"), Path("src/sub/deeper/")})
        EXPECT_TRUE(log.contains(QStringLiteral("Current directory: \"%1\"").arg(folder))) << folder.toStdString()
                                                                                           << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Current directory: \"%1").arg(Path("other"))));
    EXPECT_FALSE(QFileInfo::exists(server.Root() + "/backup/other"));
}

TEST_F(FtpBackupE2E, AServerLostInAnUploadKeepsItsPreviousCopy)
{
    PyFtpServer server({"--fault", "die-upload"});
    ASSERT_GT(server.Port(), 0);
    const QString copy = server.Root() + "/backup/src/sub/big.bin";
    QDir().mkpath(QFileInfo(copy).path());
    WriteAll(copy, Pattern(200000, 7));
    QFile old(copy);
    ASSERT_TRUE(old.open(QIODevice::ReadWrite));
    ASSERT_TRUE(old.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    old.close();
    Write("src/sub/big.bin", Pattern(2000000, 3));
    const ProgramRun run = Force(FtpTask(server.Port()));
    EXPECT_EQ(run.ExitCode, 5) << Log().toStdString();
    EXPECT_TRUE(Log().contains(QStringLiteral("FTP connection lost!"))) << Log().toStdString();
    EXPECT_EQ(ReadAll(copy), Pattern(200000, 7));
    // A run cut short leaves no time stamp claiming a complete backup.
    EXPECT_FALSE(QFileInfo::exists(server.Root() + "/backup/$TimeStamp.qxu"));
}

// Without a window nobody is asked what to do with the task's archive the
// server lost: the failure is logged and the archive made for it goes.
TEST_F(FtpBackupE2E, AnArchiveTheServerLostIsNotKeptWithoutAWindow)
{
    PyFtpServer server({"--fault", "die-upload"});
    ASSERT_GT(server.Port(), 0);
    Write("src/sub/big.bin", Pattern(2000000, 3));
    TTaskSettings t = FtpTask(server.Port());
    t.DestMode = dmOneZip;
    t.ZipName = QStringLiteral("all.zip");
    QProcessEnvironment env = Environment();
    QDir().mkpath(Path("tmp"));
    env.insert(QStringLiteral("TMPDIR"), Path("tmp"));
    const ProgramRun run = RunProgramAs(ProgramFile(), env, {QStringLiteral("/force"), Save(t)});
    EXPECT_EQ(run.ExitCode, 5) << Log().toStdString();
    EXPECT_TRUE(Log().contains(QStringLiteral("  *** Error writing to FTP server: all.zip ("))) << Log().toStdString();
    EXPECT_FALSE(Log().contains(QStringLiteral("Temporary zip archive saved"))) << Log().toStdString();
    for (const QString& dir : {Path("tmp"), Path("home")}) {
        QDirIterator it(dir, {QStringLiteral("*.zip"), QStringLiteral("*.z0?")}, QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        EXPECT_FALSE(it.hasNext()) << it.next().toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(server.Root() + "/backup/all.zip"));
}

TEST_F(FtpBackupE2E, AnUploadBrokenOnceIsRepeatedWhole)
{
    PyFtpServer server({"--fault", "drop-upload"});
    ASSERT_GT(server.Port(), 0);
    Write("src/sub/big.bin", Pattern(2000000, 3));
    ASSERT_EQ(Force(FtpTask(server.Port())).ExitCode, 0) << Log().toStdString();
    EXPECT_EQ(ReadAll(server.Root() + "/backup/src/sub/big.bin"), Pattern(2000000, 3));
    EXPECT_EQ(QDir(server.Root() + "/backup/src/sub").entryList(QDir::Files | QDir::Hidden),
              QStringList{"big.bin"});
}

// A long log of a run to a server follows the client from folder to
// folder, as it does the folders of a local destination, and tells of the
// line an upload lost and got back.
TEST_F(FtpBackupE2E, TheLongLogFollowsTheServerFoldersAndTellsOfAReconnect)
{
    PyFtpServer server({"--fault", "drop-upload"});
    ASSERT_GT(server.Port(), 0);
    Write("src/sub/big.bin", Pattern(2000000, 3));
    TTaskSettings t = FtpTask(server.Port());
    t.LogFile = 0x83;
    ASSERT_EQ(Force(t).ExitCode, 0) << Log().toStdString();
    EXPECT_EQ(ReadAll(server.Root() + "/backup/src/sub/big.bin"), Pattern(2000000, 3));
    const QString log = Log();
    const QString timed = QStringLiteral("^  \\d\\d:\\d\\d:\\d\\d\\.\\d{3}: ");
    const QString src = QRegularExpression::escape(Path("src/"));
    const struct {
        const char* what;
        QString pattern;
    } lines[] = {
        {"filter of the source", "^    Filter: .*\\S"},
        {"server folder of the source, before the destination", "^      Current FTP directory: \"/backup/src\"\r?$"},
        {"destination", "^    Dest\\.: /backup/src\r?$"},
        {"source folder after the destination, timed", timed + "Current directory: \"" + src + "\""},
        {"server folder of a subfolder", timed + "  Current FTP directory: \"/backup/src/sub/deeper\"\r?$"},
        {"back in the parent's server folder", timed + "  <- Current FTP directory: \"/backup/src/sub\"\r?$"},
        {"lost line", timed + "=> FTP connection broken - try to reconnect \\(\\d.*\\)\r?$"},
        {"line got back", timed + "=> Current FTP directory: \"/backup/src/sub\"\r?$"},
    };
    for (const auto& l : lines)
        EXPECT_TRUE(QRegularExpression(l.pattern, QRegularExpression::MultilineOption).match(log).hasMatch())
            << l.what << "\n" << log.toStdString();
    EXPECT_LT(log.indexOf(QStringLiteral("FTP connection broken")), log.indexOf(QStringLiteral("=> Current FTP directory")));
}

}  // namespace

namespace {

// A changed copy goes up under a name of its own before it replaces the
// old one: never under the name another source file's copy has.
TEST_F(FtpBackupE2E, AReplacedCopyNeverPassesThroughAnotherFilesName)
{
    PyFtpServer server({});
    ASSERT_GT(server.Port(), 0);
    Write("src/report.doc", "first report");
    Write("src/report.doc.tmp", "the editor's own file");
    const TTaskSettings t = FtpTask(server.Port());
    ASSERT_EQ(Force(t).ExitCode, 0) << Log().toStdString();
    const QString copies = server.Root() + "/backup/src/";
    const uint64_t otherInode = Inode(copies + "report.doc.tmp");
    Write("src/report.doc", "second report");
    SetSourceTimeLater("src/report.doc");
    ASSERT_EQ(Force(t).ExitCode, 0) << Log().toStdString();
    EXPECT_EQ(ReadAll(copies + "report.doc"), QByteArray("second report"));
    EXPECT_EQ(ReadAll(copies + "report.doc.tmp"), QByteArray("the editor's own file"));
    EXPECT_EQ(Inode(copies + "report.doc.tmp"), otherInode) << "the other file's copy was replaced";
    // Nothing of the upload is left beside the copies.
    EXPECT_EQ(QDir(copies).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"notes.txt", "report.doc", "report.doc.tmp"}));
}

// A server that stores an upload under a name of its own (a leading blank
// made "_") makes the rename of the staged upload fail: the run says so,
// and what the upload left under its part name does not stay on the
// server, where a restore would take it for a file of the backup.
TEST_F(FtpBackupE2E, AnUploadTheServerStoredUnderAnotherNameLeavesNothingBehind)
{
    PyFtpServer server({"--fault", "blank-to-underscore"});
    ASSERT_GT(server.Port(), 0);
    Write("src/ leading space.txt", "blank first");
    const ProgramRun run = Force(FtpTask(server.Port()));
    EXPECT_EQ(run.ExitCode, 4) << Log().toStdString();
    EXPECT_TRUE(Log().contains(QStringLiteral(" leading space.txt"))) << Log().toStdString();
    const QString copies = server.Root() + "/backup/src";
    EXPECT_EQ(QDir(copies).entryList(QDir::Files | QDir::Hidden), QStringList{"notes.txt"});
    EXPECT_EQ(ReadAll(copies + "/sub/deeper/small.dat"), QByteArray("x"));
}

}  // namespace

// An upload the server refuses is logged with the server's reply as its
// cause, in a short log (one line) as in a long one.
TEST_F(FtpBackupE2E, AnUploadTheServerRefusesNamesTheFileAndTheServersReply)
{
    const struct {
        const char* what;
        int logFile;
        int encrypt;
    } cases[] = {{"short log", 0x81, 0}, {"long log, encrypted", 0x82, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PyFtpServer server({});
        ASSERT_GT(server.Port(), 0);
        // A folder where the copy of a file belongs.
        const QString copy = c.encrypt ? QStringLiteral("notes.txt.enc") : QStringLiteral("notes.txt");
        ASSERT_TRUE(QDir().mkpath(server.Root() + "/backup/src/" + copy + "/inside"));
        TTaskSettings t = FtpTask(server.Port());
        t.LogFile = c.logFile;
        t.Encrypt = c.encrypt;
        t.FixPassword = c.encrypt != 0;
        t.Password = QStringLiteral("correct horse");
        QFile::remove(Path("task.log"));
        const ProgramRun run = Force(t);
        EXPECT_EQ(run.ExitCode, 4) << Log().toStdString();
        const QStringList lines = Log().split(QLatin1Char('\n'));
        qsizetype at = -1;
        for (qsizetype i = 0; i < lines.size() && at < 0; ++i)
            if (lines[i].contains(QStringLiteral("Could not write to FTP")) && lines[i].contains(QStringLiteral("notes.txt")))
                at = i;
        ASSERT_GE(at, 0) << Log().toStdString();
        // The cause on the line itself or on the detail line after it.
        QString cause = lines[at];
        if (at + 1 < lines.size() && lines[at + 1].startsWith(QStringLiteral("      => "))) cause += lines[at + 1];
        EXPECT_TRUE(cause.contains(QStringLiteral("550 Is a directory"))) << Log().toStdString();
        // Every other file went up.
        EXPECT_EQ(ReadAll(server.Root() + "/backup/src/sub/deeper/small.dat" + (c.encrypt ? ".enc" : "")).isEmpty(),
                  false);
    }
}
