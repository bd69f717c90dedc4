// Zip archives on an FTP server through the built program, checked in the
// server's folder on disk with Info-ZIP and 7-Zip: an archive in every
// folder, split sets replaced by shorter ones, and the times of copies on
// servers whose times are UTC while the program runs far from it.
#include "e2e/net/ftp_e2e_support.h"
#include "platform/archive_bit.h"
#include "support/tiny_fs.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>

#include <sys/stat.h>

#include <memory>
#include "support/build_paths.h"

using namespace corvasta;
using namespace corvasta::testing;

namespace {

std::pair<int, QByteArray> RunTool(const QString& program, const QStringList& args, const QString& dir)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(60000)) return {-1, QByteArray()};
    return {p.exitCode(), p.readAll()};
}

// The files below a folder, relative to it, sorted.
QStringList FilesBelow(const QString& dir)
{
    QStringList files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next().mid(dir.size() + 1);
    files.sort();
    return files;
}

// unzip and 7-Zip both find the archive whole and its entry as written.
void ExpectArchiveHolds(const QString& archive, const QString& entry, const QByteArray& data)
{
    SCOPED_TRACE(archive.toStdString());
    const QString dir = QFileInfo(archive).path();
    const auto unzip = RunTool(QStringLiteral("unzip"), {"-t", archive}, dir);
    EXPECT_EQ(unzip.first, 0) << unzip.second.toStdString();
    const auto sevenZip = RunTool(QStringLiteral("7zz"), {"t", archive}, dir);
    EXPECT_EQ(sevenZip.first, 0) << sevenZip.second.toStdString();
    EXPECT_EQ(RunTool(QStringLiteral("unzip"), {"-p", archive, entry}, dir).second, data);
}

class FtpZipDirsE2E : public FtpE2EFixture<> {
protected:
    void SetUp() override
    {
        CORVASTA_REQUIRE(PyFtpdlibAvailable(), "python3-pyftpdlib");
        Write("src/notes.txt", "first notes\n");
        Write("src/sub/big.bin", Pattern(300000));
        Write("src/sub/deeper/small.dat", "x");
        QDir().mkpath(Path("src/empty"));
    }

    TTaskSettings FtpTask(int port) const
    {
        TTaskSettings t = FtpE2EFixture::FtpTask(port);
        t.TimestampFile = true;
        return t;
    }
};

TEST_F(FtpZipDirsE2E, EveryFolderGetsItsArchiveInItsServerFolder)
{
    // The source's path below the drive, as both layouts put it on the server.
    const QString path = Path("src").mid(1);
    const struct {
        TDestMode mode;
        const char* folder;  // where the source's folders begin below the base
    } layouts[] = {{dmZipOrg, ""}, {dmZipDir, "DrvRoot/"}};
    for (const auto& layout : layouts) {
        SCOPED_TRACE(static_cast<int>(layout.mode));
        PyFtpServer server({});
        ASSERT_GT(server.Port(), 0);
        TTaskSettings t = FtpTask(server.Port());
        t.DestMode = layout.mode;
        t.ZipName = QStringLiteral("Backup.zip");
        Write("src/sub/big.bin", Pattern(300000));
        ASSERT_EQ(Force(t).ExitCode, 0) << Log().toStdString();
        const QString base = server.Root() + "/backup";
        const QString top = QStringLiteral("%1/%2%3").arg(base, QString::fromLatin1(layout.folder), path);
        // No archive for a folder without files, nothing under another name.
        EXPECT_EQ(FilesBelow(base), (QStringList{QStringLiteral("$TimeStamp.qxu"),
                                                  QString::fromLatin1(layout.folder) + path + "/Backup.zip",
                                                  QString::fromLatin1(layout.folder) + path + "/sub/Backup.zip",
                                                  QString::fromLatin1(layout.folder) + path + "/sub/deeper/Backup.zip"}));
        // The log names the server's folder, not where the archives were made.
        EXPECT_TRUE(Log().contains("Dest.: /backup/" + QString::fromLatin1(layout.folder) + path))
            << Log().toStdString();
        ExpectArchiveHolds(top + "/Backup.zip", "notes.txt", "first notes\n");
        ExpectArchiveHolds(top + "/sub/Backup.zip", "big.bin", Pattern(300000));
        ExpectArchiveHolds(top + "/sub/deeper/Backup.zip", "small.dat", "x");

        // The next run makes each folder's archive anew from what is there.
        Write("src/sub/big.bin", Pattern(2000, 4));
        ASSERT_EQ(Force(t).ExitCode, 0) << Log().toStdString();
        ExpectArchiveHolds(top + "/sub/Backup.zip", "big.bin", Pattern(2000, 4));
        EXPECT_EQ(FilesBelow(base).size(), 4);
    }
}

// A server lost while a folder's archive goes up: the archive there before
// stays as it was, no later folder is tried, and the run is a broken one.
TEST_F(FtpZipDirsE2E, AServerLostInAFoldersUploadKeepsItsPreviousArchive)
{
    PyFtpServer server({"--fault", "die-upload"});
    ASSERT_GT(server.Port(), 0);
    TTaskSettings t = FtpTask(server.Port());
    t.DestMode = dmZipOrg;
    t.ZipName = QStringLiteral("Backup.zip");
    const QString previous = server.Root() + "/backup" + Path("src") + "/sub/Backup.zip";
    QDir().mkpath(QFileInfo(previous).path());
    WriteAll(previous, "the previous archive");
    Write("src/sub/big.bin", Pattern(2000000, 3));
    const ProgramRun run = Force(t);
    EXPECT_EQ(run.ExitCode, 5) << Log().toStdString();
    EXPECT_TRUE(Log().contains(QStringLiteral("FTP connection lost!"))) << Log().toStdString();
    EXPECT_EQ(ReadAll(previous), QByteArray("the previous archive"));
    EXPECT_FALSE(QFileInfo::exists(server.Root() + "/backup" + Path("src") + "/Backup.zip"));
    EXPECT_FALSE(QFileInfo::exists(server.Root() + "/backup/$TimeStamp.qxu"));
}

// The archives are made in the program's temporary folder (here TMPDIR)
// before they go up: when that fills, the run names it as the full place,
// never the server's volume, which may have room to spare.
TEST_F(FtpZipDirsE2E, AFullStagingFolderIsNamedNotTheServersVolume)
{
    PyFtpServer server({});
    ASSERT_GT(server.Port(), 0);
    TTaskSettings t = FtpTask(server.Port());
    t.DestMode = dmOneZip;
    t.ZipName = QStringLiteral("Backup.zip");
    t.Compress = false;
    Write("src/sub/big.bin", Pattern(600 << 10, 7));
    const QString temp = Path("temp");
    QDir().mkpath(temp);
    const std::string task = Save(t).toStdString();
    QProcessEnvironment env = Environment();
    env.insert(QStringLiteral("TMPDIR"), temp);
    const int rc = InTinyFileSystem(temp, 256, [&] {
        return SpawnProgram({ProgramFile().toStdString(), "/force", task}, env);
    });
    ASSERT_NE(rc, -1) << "no small file system can be mounted here";
    const QString log = Log();
    EXPECT_EQ(rc, 5) << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("*** Canceled because the local staging folder \"%1/").arg(temp)), 1)
        << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("full destination volume"))) << log.toStdString();
}

// The archive of the run, or of each source, goes to the server at the end
// of the run: the archive bits of the files it holds are reset, and moved
// files go to the trash, only once the whole set stands there. A set the
// server does not take (it refuses every rename) leaves the sources as they
// were.
TEST_F(FtpZipDirsE2E, ArchiveBitsAndMovesWaitForTheWholeSetOnTheServer)
{
    const auto archiveBit = [](const QString& path) {
        TPosixStat st;
        PosixStat(path, true, st);
        return ArchiveBitSet(path, st, true);
    };
    const struct {
        TDestMode mode;
        const char* zipName;
    } layouts[] = {{dmOneZip, "all.zip"}, {dmZipRoot, "-set"}};
    const struct {
        const char* what;
        QStringList server;
        bool uploaded;
    } servers[] = {{"sound server", {}, true}, {"server refusing renames", {"--fault", "no-rnto"}, false}};
    const QString trash = Path("home/.local/share/Trash/files");
    for (const auto& layout : layouts) {
        for (const auto& srv : servers) {
            for (const bool move : {false, true}) {
                SCOPED_TRACE(std::string(layout.zipName) + ", " + srv.what + (move ? ", moving" : ", archive bit"));
                QDir(Path("home/.local/share/Trash")).removeRecursively();
                Write("src/notes.txt", "notes");
                Write("src/sub/big.bin", Pattern(300000));
                Write("src/sub/deeper/small.dat", "x");
                PyFtpServer server(srv.server);
                ASSERT_GT(server.Port(), 0);
                TTaskSettings t = FtpTask(server.Port());
                t.DestMode = layout.mode;
                t.ZipName = QString::fromLatin1(layout.zipName);
                t.ZipSize = 100000;
                t.ArchBit = !move;
                t.DeleteFile = move;
                const ProgramRun run = Force(t);
                const QStringList onServer = FilesBelow(server.Root() + "/backup");
                if (srv.uploaded) {
                    ASSERT_EQ(run.ExitCode, 0) << Log().toStdString();
                    EXPECT_EQ(onServer.filter(QStringLiteral(".zip")).size(), 1) << onServer.join(' ').toStdString();
                } else {
                    EXPECT_EQ(run.ExitCode, 4) << Log().toStdString();
                    EXPECT_TRUE(onServer.filter(QStringLiteral(".zip")).isEmpty()) << onServer.join(' ').toStdString();
                }
                for (const char* rel : {"src/notes.txt", "src/sub/big.bin", "src/sub/deeper/small.dat"}) {
                    const QString path = Path(QString::fromLatin1(rel));
                    const QString name = QFileInfo(path).fileName();
                    if (move) {
                        EXPECT_EQ(QFileInfo::exists(path), !srv.uploaded) << rel;
                        EXPECT_EQ(QFileInfo::exists(trash + "/" + name), srv.uploaded) << rel;
                    } else {
                        EXPECT_EQ(archiveBit(path), !srv.uploaded) << rel;
                    }
                }
            }
        }
    }
}

// A set replaced by a shorter one: the segments beyond the new set go, so
// the server's folder holds exactly the new set, readable as a whole.
TEST_F(FtpZipDirsE2E, AShorterSplitSetLeavesNoSegmentsOfTheLongerOne)
{
    const struct {
        TDestMode mode;
        const char* zipName;
        const char* archive;  // below the base folder
    } layouts[] = {{dmZipRoot, "-split", "src-split"}, {dmZipOrg, "Part.zip", "@/sub/Part"}};
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.archive);
        PyFtpServer server({});
        ASSERT_GT(server.Port(), 0);
        TTaskSettings t = FtpTask(server.Port());
        t.DestMode = layout.mode;
        t.ZipName = QString::fromLatin1(layout.zipName);
        t.ZipSize = 100000;
        Write("src/sub/big.bin", Pattern(450000, 2));
        ASSERT_EQ(Force(t).ExitCode, 0) << Log().toStdString();
        const QString stem = server.Root() + "/backup/" +
                             QString::fromLatin1(layout.archive).replace(QLatin1Char('@'), Path("src").mid(1));
        const QString dir = QFileInfo(stem).path();
        const QString name = QFileInfo(stem).fileName();
        auto setOf = [&](int segments) {
            QStringList set;
            for (int i = 1; i <= segments; ++i) set << QStringLiteral("%1.z%2").arg(name).arg(i, 2, 10, QLatin1Char('0'));
            set << name + ".zip";
            return set;
        };
        QStringList first = QDir(dir).entryList(QDir::Files | QDir::Hidden);
        first.removeAll(QStringLiteral("$TimeStamp.qxu"));
        ASSERT_GE(first.size(), 5);
        EXPECT_EQ(first, setOf(static_cast<int>(first.size()) - 1));

        Write("src/sub/big.bin", Pattern(150000, 3));
        ASSERT_EQ(Force(t).ExitCode, 0) << Log().toStdString();
        QStringList second = QDir(dir).entryList(QDir::Files | QDir::Hidden);
        second.removeAll(QStringLiteral("$TimeStamp.qxu"));
        EXPECT_EQ(second, setOf(static_cast<int>(second.size()) - 1));
        EXPECT_LT(second.size(), first.size());
        EXPECT_GE(second.size(), 2);
        // Fetched whole by a plain copy, joined, and read by both tools.
        const auto sevenZip = RunTool(QStringLiteral("7zz"), {"t", name + ".zip"}, dir);
        EXPECT_EQ(sevenZip.first, 0) << sevenZip.second.toStdString();
        const QString joined = Path("joined-" + name + ".zip");
        const auto join = RunTool(QStringLiteral("zip"), {"-s", "0", name + ".zip", "--out", joined}, dir);
        ASSERT_EQ(join.first, 0) << join.second.toStdString();
        ExpectArchiveHolds(joined, layout.mode == dmZipRoot ? "sub/big.bin" : "big.bin", Pattern(150000, 3));
    }
}

// A new split set that fails to go up after its first segment: the old
// set stays byte for byte and readable, and the next sound run leaves
// exactly the new set, nothing of the broken upload.
TEST_F(FtpZipDirsE2E, ASplitSetThatFailsToGoUpKeepsTheOldSetWhole)
{
    TTaskSettings t = FtpTask(0);
    t.DestMode = dmZipRoot;
    t.ZipName = QStringLiteral("-split");
    t.ZipSize = 100000;
    const auto files = [](const QString& dir) {
        QHash<QString, QByteArray> contents;
        for (const QString& name : QDir(dir).entryList(QDir::Files | QDir::Hidden))
            contents.insert(name, ReadAll(dir + "/" + name));
        return contents;
    };
    const auto put = [](const QHash<QString, QByteArray>& contents, const QString& dir) {
        QDir().mkpath(dir);
        for (auto it = contents.constBegin(); it != contents.constEnd(); ++it) WriteAll(dir + "/" + it.key(), it.value());
    };
    const auto sevenZipTest = [](const QString& dir) {
        const auto r = RunTool(QStringLiteral("7zz"), {"t", "src-split.zip"}, dir);
        EXPECT_EQ(r.first, 0) << r.second.toStdString();
    };
    const struct {
        const char* fault;  // at the second segment
        int exitCode;
        int leftover;  // files beside the old set after the failure
    } cases[] = {
        // The server goes away: the first segment stays under its part
        // name, for the next run to remove.
        {"die-stor:2", 5, 1},
        // The server refuses the upload and stays: the part goes at once.
        {"425-stor:2", 4, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        QHash<QString, QByteArray> old;
        {
            PyFtpServer server({});
            ASSERT_GT(server.Port(), 0);
            t.FtpPar.Port = server.Port();
            Write("src/sub/big.bin", Pattern(450000, 2));
            ASSERT_EQ(Force(t).ExitCode, 0) << Log().toStdString();
            old = files(server.Root() + "/backup");
        }
        ASSERT_TRUE(old.contains("src-split.z04")) << QStringList(old.keys()).join(' ').toStdString();

        Write("src/sub/big.bin", Pattern(350000, 3));
        QHash<QString, QByteArray> left;
        {
            PyFtpServer server({"--fault", c.fault});
            ASSERT_GT(server.Port(), 0);
            put(old, server.Root() + "/backup");
            t.FtpPar.Port = server.Port();
            EXPECT_EQ(Force(t).ExitCode, c.exitCode) << Log().toStdString();
            left = files(server.Root() + "/backup");
            for (auto it = old.constBegin(); it != old.constEnd(); ++it)
                EXPECT_EQ(left.value(it.key()), it.value()) << it.key().toStdString();
            sevenZipTest(server.Root() + "/backup");
            EXPECT_EQ(left.size(), old.size() + c.leftover) << QStringList(left.keys()).join(' ').toStdString();
        }

        PyFtpServer server({});
        ASSERT_GT(server.Port(), 0);
        const QString dir = server.Root() + "/backup";
        put(left, dir);
        t.FtpPar.Port = server.Port();
        ASSERT_EQ(Force(t).ExitCode, 0) << Log().toStdString();
        QStringList after = QDir(dir).entryList(QDir::Files | QDir::Hidden);
        after.removeAll(QStringLiteral("$TimeStamp.qxu"));
        QStringList expected;
        for (int i = 1; i < after.size(); ++i) expected << QStringLiteral("src-split.z%1").arg(i, 2, 10, QLatin1Char('0'));
        expected << QStringLiteral("src-split.zip");
        EXPECT_EQ(after, expected);
        EXPECT_LT(after.size(), old.size() - 1);
        sevenZipTest(dir);
        const QString joined = Path("joined.zip");
        QFile::remove(joined);
        const auto join = RunTool(QStringLiteral("zip"), {"-s", "0", "src-split.zip", "--out", joined}, dir);
        ASSERT_EQ(join.first, 0) << join.second.toStdString();
        ExpectArchiveHolds(joined, "sub/big.bin", Pattern(350000, 3));
    }
}

// Server times are UTC (MDTM, MFMT, and vsftpd's listings); a program far
// from UTC must neither take its copies for changed nor give them a time
// shifted by its zone.
TEST_F(FtpZipDirsE2E, FarFromUtcAnUnchangedTreeUploadsNothing)
{
    QProcessEnvironment env = Environment();
    env.insert(QStringLiteral("TZ"), QStringLiteral("Asia/Kolkata"));
    // One a few hours old, one from years ago late in a UTC day (its
    // listing shows the date only, a day apart from the local one).
    const QDateTime recent = QDateTime::currentDateTimeUtc().addSecs(-3 * 3600 - 17);
    const QDateTime old(QDate(2020, 6, 3), QTime(22, 45, 31), Qt::UTC);
    auto stampSources = [&] {
        for (const char* rel : {"src/notes.txt", "src/sub/deeper/small.dat"})
            SetModified(Path(QString::fromLatin1(rel)), recent);
        SetModified(Path("src/sub/big.bin"), old);
    };
    stampSources();

    ASSERT_TRUE(TestCertificates::Get().ok);
    for (const char* kind : {"pyftpdlib", "vsftpd"}) {
        SCOPED_TRACE(kind);
        std::unique_ptr<ScriptFtpServer> server;
        TTaskSettings t = FtpTask(0);
        if (QLatin1String(kind) == QLatin1String("vsftpd")) {
            server = std::make_unique<TlsVsFtpServer>();
            if (!server->SkipReason().isEmpty()) GTEST_SKIP() << server->SkipReason().toStdString();
            const QString pin = TlsVsFtpServer::Pin();
            ASSERT_FALSE(pin.isEmpty());
            UseTls(t, *server, 2, pin);
        } else {
            server = std::make_unique<PyFtpServer>(QStringList{});
        }
        ASSERT_GT(server->Port(), 0);
        t.FtpPar.Port = server->Port();
        const QStringList args{QStringLiteral("/force"), Save(t)};
        ASSERT_EQ(RunProgramAs(ProgramFile(), env, args).ExitCode, 0) << Log().toStdString();
        const QString copies = server->Root() + "/backup/src";
        QHash<QString, uint64_t> inodes;
        for (const char* rel : {"notes.txt", "sub/big.bin", "sub/deeper/small.dat"}) {
            SCOPED_TRACE(rel);
            const QString copy = copies + "/" + rel;
            EXPECT_EQ(ReadAll(copy), Read(QStringLiteral("src/") + rel));
            const QDateTime source = QFileInfo(Path(QStringLiteral("src/") + rel)).lastModified();
            EXPECT_LE(std::abs(QFileInfo(copy).lastModified().secsTo(source)), 1);
            inodes.insert(QString::fromLatin1(rel), Inode(copy));
        }
        ASSERT_EQ(RunProgramAs(ProgramFile(), env, args).ExitCode, 0) << Log().toStdString();
        const QString second = Log().mid(Log().lastIndexOf(QStringLiteral("==> Start:")));
        EXPECT_TRUE(second.contains(QStringLiteral("0 of 3 files copied"))) << second.toStdString();
        for (auto it = inodes.constBegin(); it != inodes.constEnd(); ++it)
            EXPECT_EQ(Inode(copies + "/" + it.key()), it.value()) << it.key().toStdString();
    }
}

}  // namespace
