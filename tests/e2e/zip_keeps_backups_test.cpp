// The built program writing zip archives where a run goes wrong part of the
// way: files that cannot be read, two runs on one destination, links to
// files. Whatever happens, the backup a file had must survive.
#include "e2e_support.h"

#include "support/external_tool.h"
#include "support/file_fixtures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStandardPaths>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include "support/build_paths.h"

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class ZipKeepsBackupsE2E : public ::testing::Test, public ProgramFixture {
protected:
    void SetUp() override
    {
        Write(QStringLiteral("src/a.txt"), "alpha");
        Write(QStringLiteral("src/sub/b.txt"), QByteArray(20000, 'b'));
        src = Path(QStringLiteral("src"));
        dst = Path(QStringLiteral("dst"));
        QDir().mkpath(dst);
    }

    TTaskSettings ZipTask(int mode) const
    {
        TTaskSettings t = Task(dst, {src});
        t.DestMode = static_cast<TDestMode>(mode);
        t.ZipName = mode == dmZipRoot ? QStringLiteral("-b") : QStringLiteral("Backup");
        t.Compress = true;
        return t;
    }

    // Entry names as Info-ZIP lists them.
    static QStringList ZipEntries(const QString& zip)
    {
        const ToolResult list = RunTool(QStringLiteral("unzip"), {QStringLiteral("-Z1"), zip});
        QStringList names = list.Output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        names.sort();
        return names;
    }

    static QByteArray Extract(const QString& zip, const QString& entry)
    {
        return RunTool(QStringLiteral("unzip"), {QStringLiteral("-p"), zip, entry}).Output.toLatin1();
    }

    QString src, dst;
};

TEST_F(ZipKeepsBackupsE2E, LinkToFileIsBackedUpAsItsTargetInEveryZipLayout)
{
    Write(QStringLiteral("target.txt"), "the target");
    ASSERT_EQ(symlink(QFile::encodeName(Path(QStringLiteral("target.txt"))).constData(),
                      QFile::encodeName(src + QStringLiteral("/link.txt")).constData()),
              0);
    struct Case {
        int Mode;
        QString Zip;    // the archive holding the link
        QString Entry;  // the link's entry in it
    };
    const QString s = src.mid(1);
    const std::vector<Case> cases{
        {dmOneZip, QStringLiteral("/Backup.zip"), s + QStringLiteral("/link.txt")},
        {dmZipRoot, QStringLiteral("/src-b.zip"), QStringLiteral("link.txt")},
        {dmZipOrg, src + QStringLiteral("/Backup.zip"), QStringLiteral("link.txt")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Mode);
        QDir(dst).removeRecursively();
        QDir().mkpath(dst);
        const ProgramRun run = RunProgram({QStringLiteral("/force"), Save(ZipTask(c.Mode))});
        EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString() << Log().toStdString();
        const QString zip = dst + c.Zip;
        EXPECT_EQ(RunTool(QStringLiteral("unzip"), {QStringLiteral("-t"), zip}).ExitCode, 0);
        EXPECT_EQ(Extract(zip, c.Entry), QByteArray("the target")) << ZipEntries(zip).join(' ').toStdString();
    }
}

// Another run (here: the test) holds the destination: the run must neither
// write nor replace its archives, and say why with a failing exit code.
TEST_F(ZipKeepsBackupsE2E, SecondRunOfADestinationEndsWithoutTouchingIt)
{
    const QString s = src.mid(1);
    for (const int mode : {int(dmOneZip), int(dmZipOrg)}) {
        SCOPED_TRACE(mode);
        QDir(dst).removeRecursively();
        QDir().mkpath(dst);
        const QString task = Save(ZipTask(mode));
        ASSERT_EQ(RunProgram({QStringLiteral("/force"), task}).ExitCode, 0) << Log().toStdString();
        const QString zip = mode == dmOneZip ? dst + QStringLiteral("/Backup.zip") : dst + src + QStringLiteral("/Backup.zip");
        const QByteArray before = ReadFile(zip);
        // What dead runs left under temporary names, to be cleared by the next
        // run that holds the destination.
        const QString zipDir = QFileInfo(zip).path();
        WriteBytes(zipDir + QStringLiteral("/Backup.tmp.zip"), "left over");
        WriteBytes(zipDir + QStringLiteral("/Backup.tmp-99999.z01"), "left over");

        const QString lock = dst + QStringLiteral("/.corvasta-run.lock");
        const int fd = open(QFile::encodeName(lock).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &fl), 0);
        Write(QStringLiteral("src/a.txt"), "changed");
        const ProgramRun refused = RunProgram({QStringLiteral("/force"), task});
        EXPECT_NE(refused.ExitCode, 0);
        EXPECT_TRUE(Log().contains(QStringLiteral("The destination is in use by another backup run: ") + dst))
            << Log().toStdString();
        EXPECT_EQ(ReadFile(zip), before);
        EXPECT_TRUE(QFile::exists(zipDir + QStringLiteral("/Backup.tmp.zip")));
        close(fd);
        QFile::remove(lock);

        const ProgramRun next = RunProgram({QStringLiteral("/force"), task});
        EXPECT_EQ(next.ExitCode, 0) << Log().toStdString();
        EXPECT_EQ(Extract(zip, mode == dmOneZip ? s + QStringLiteral("/a.txt") : QStringLiteral("a.txt")),
                  QByteArray("changed"));
        EXPECT_EQ(FilesIn(zipDir).filter(QStringLiteral(".tmp")), QStringList());
        EXPECT_FALSE(QFile::exists(lock));
    }
}

// The order in which the data reach the medium, seen in the program's own
// system calls: each archive file is flushed before it takes the previous
// one's name, and the file system is flushed before the time stamp and the
// task's LastBackup mark the backup as done.
TEST_F(ZipKeepsBackupsE2E, ArchivesReachTheMediumBeforeTheirNamesAndTheMarkers)
{
    if (QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty()) GTEST_SKIP() << "no strace here";
    Write(QStringLiteral("src/big.bin"), RandomBytes(300000));
    TTaskSettings t = ZipTask(dmZipRoot);
    t.ZipSize = 100000;
    t.TimestampFile = true;
    const QString task = Save(t);
    const QString trace = Path(QStringLiteral("trace.txt"));
    const ProgramRun run = RunProgramAs(
        QStringLiteral("strace"), TracedEnvironment(),
        {QStringLiteral("-f"), QStringLiteral("-y"), QStringLiteral("-o"), trace, QStringLiteral("-e"),
         QStringLiteral("trace=openat,fsync,fdatasync,syncfs,rename,renameat,renameat2"),
         ProgramFile(), QStringLiteral("/force"), task});
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << Log().toStdString();
    const QStringList lines = QString::fromUtf8(ReadFile(trace)).split(QLatin1Char('\n'));
    const auto first = [&](const std::function<bool(const QString&)>& match) {
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (match(lines[i]) && !lines[i].contains(QStringLiteral("= -1"))) return i;
        return qsizetype(-1);
    };
    const auto synced = [&](const QString& file) {
        return first([&](const QString& l) {
            return (l.contains(QStringLiteral("fdatasync(")) || l.contains(QStringLiteral("fsync("))) &&
                   l.contains(file + QLatin1Char('>'));
        });
    };
    const auto renamedTo = [&](const QString& file) {
        return first([&](const QString& l) {
            return l.contains(QStringLiteral("rename")) && l.contains(QLatin1Char('"') + file + QLatin1Char('"'));
        });
    };
    for (const QString& part : {QStringLiteral("z01"), QStringLiteral("z02"), QStringLiteral("zip")}) {
        SCOPED_TRACE(part.toStdString());
        const QString temp = dst + QStringLiteral("/src-b.tmp-");
        const qsizetype sync = first([&](const QString& l) {
            return l.contains(QStringLiteral("fdatasync(")) && l.contains(temp) && l.contains(QLatin1Char('.') + part + QLatin1Char('>'));
        });
        const qsizetype placed = renamedTo(dst + QStringLiteral("/src-b.") + part);
        ASSERT_GE(sync, 0);
        ASSERT_GE(placed, 0);
        EXPECT_LT(sync, placed);
    }
    const qsizetype flushAll = first([](const QString& l) { return l.contains(QStringLiteral("syncfs(")); });
    const qsizetype stamp = first([&](const QString& l) {
        return l.contains(QStringLiteral("openat(")) && l.contains(QStringLiteral("$TimeStamp.qxu")) &&
               l.contains(QStringLiteral("O_CREAT"));
    });
    const qsizetype taskSaved = renamedTo(task);
    ASSERT_GE(flushAll, 0);
    ASSERT_GE(stamp, 0);
    ASSERT_GE(taskSaved, 0);
    EXPECT_LT(flushAll, stamp);
    EXPECT_LT(flushAll, taskSaved);
    EXPECT_LT(synced(dst + QStringLiteral("/src-b.zip")), 0) << "the archive is flushed under its temporary name only";
}

// Runs the program on the task so that files of mode 000 cannot be read:
// as an unprivileged user when the tests run as root, who reads them all.
ProgramRun RunUnprivileged(const ProgramFixture& f, const QString& task)
{
    if (geteuid() != 0) return f.RunProgram({QStringLiteral("/force"), task});
    const QString root = f.Path(QString());
    if (RunTool(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("65534:65534"), root}).ExitCode != 0)
        return {};
    const ProgramRun run = f.RunProgramAs(QStringLiteral("setpriv"), f.Environment(),
                                          {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                           QStringLiteral("--clear-groups"), ProgramFile(),
                                           QStringLiteral("/force"), task});
    // The home folder goes back to its owner: the program trusts no cache
    // folder of another user with its run locks.
    if (RunTool(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("0:0"), root}).ExitCode != 0) return {};
    return run;
}

void Unreadable(const QString& file)
{
    ASSERT_EQ(chmod(QFile::encodeName(file).constData(), 0), 0);
}

// A file that cannot be read keeps the backup it had: its entry is carried
// over from the previous archive unchanged, the rest is new, and the run
// says so with a failing exit code. Also when no file could be read.
TEST_F(ZipKeepsBackupsE2E, FileThatCannotBeReadKeepsItsPreviousBackup)
{
    const QByteArray big = RandomBytes(150000);
    struct Case {
        const char* name;
        int Mode;
        int64_t ZipSize;
        bool Aes;
    };
    const std::vector<Case> cases{
        {"one archive", dmOneZip, 0, false},
        {"per source, split", dmZipRoot, 65536, false},
        {"per folder", dmZipOrg, 0, false},
        {"one archive, AES", dmOneZip, 0, true},
    };
    const QString s = src.mid(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(dst).removeRecursively();
        QDir(src).removeRecursively();
        QDir().mkpath(dst);
        Write(QStringLiteral("src/a.txt"), "alpha");
        Write(QStringLiteral("src/sub/b.bin"), big);
        TTaskSettings t = ZipTask(c.Mode);
        t.ZipSize = c.ZipSize;
        if (c.Aes) {
            t.Encrypt = 3;
            t.FixPassword = true;
            t.Password = QStringLiteral("secret words");
        }
        const QString task = Save(t);
        ASSERT_EQ(RunProgram({QStringLiteral("/force"), task}).ExitCode, 0) << Log().toStdString();
        // Where each file's entry lies.
        QString zipA, zipB, entryA, entryB;
        if (c.Mode == dmOneZip) {
            zipA = zipB = dst + QStringLiteral("/Backup.zip");
            entryA = s + QStringLiteral("/a.txt");
            entryB = s + QStringLiteral("/sub/b.bin");
        } else if (c.Mode == dmZipRoot) {
            zipA = zipB = dst + QStringLiteral("/src-b.zip");
            entryA = QStringLiteral("a.txt");
            entryB = QStringLiteral("sub/b.bin");
        } else {
            zipA = dst + src + QStringLiteral("/Backup.zip");
            zipB = dst + src + QStringLiteral("/sub/Backup.zip");
            entryA = QStringLiteral("a.txt");
            entryB = QStringLiteral("b.bin");
        }
        // 7-Zip reads the segments of a split archive itself.
        const auto content = [&](const QString& zip, const QString& entry) -> QByteArray {
            const QString out = Path(QStringLiteral("out"));
            QDir(out).removeRecursively();
            RunTool(QStringLiteral("7zz"), {QStringLiteral("x"), QStringLiteral("-psecret words"), QStringLiteral("-o") + out, zip, entry});
            return ReadFile(out + QLatin1Char('/') + entry);
        };
        const auto archivesPass = [&] {
            for (const QString& zip : {zipA, zipB}) {
                const ToolResult seven = RunTool(QStringLiteral("7zz"), {QStringLiteral("t"), QStringLiteral("-psecret words"), zip});
                EXPECT_EQ(seven.ExitCode, 0) << seven.Output.toStdString();
                if (c.ZipSize > 0 || c.Aes) continue;
                const ToolResult test = RunTool(QStringLiteral("unzip"), {QStringLiteral("-t"), zip});
                EXPECT_EQ(test.ExitCode, 0) << test.Output.toStdString();
            }
        };

        // One file cannot be read, the other has changed.
        Write(QStringLiteral("src/a.txt"), "alpha, changed");
        Unreadable(src + QStringLiteral("/sub/b.bin"));
        ProgramRun run = RunUnprivileged(*this, task);
        EXPECT_NE(run.ExitCode, 0) << Log().toStdString();
        EXPECT_NE(run.ExitCode, -1) << run.Output.toStdString();
        // An archive of its own whose only file failed is not replaced at all.
        if (zipA == zipB) {
            EXPECT_TRUE(Log().contains(QStringLiteral("The previous backup was kept: \"") + entryB)) << Log().toStdString();
        }
        EXPECT_EQ(content(zipA, entryA), QByteArray("alpha, changed"));
        EXPECT_EQ(content(zipB, entryB), big);
        archivesPass();

        // No file can be read.
        Unreadable(src + QStringLiteral("/a.txt"));
        run = RunUnprivileged(*this, task);
        EXPECT_NE(run.ExitCode, 0) << Log().toStdString();
        EXPECT_EQ(content(zipA, entryA), QByteArray("alpha, changed")) << Log().toStdString();
        EXPECT_EQ(content(zipB, entryB), big);
        archivesPass();

        // A folder whose files cannot even be listed.
        ASSERT_EQ(chmod(QFile::encodeName(src + QStringLiteral("/a.txt")).constData(), 0644), 0);
        Unreadable(src + QStringLiteral("/sub"));
        Write(QStringLiteral("src/a.txt"), "alpha, third");
        run = RunUnprivileged(*this, task);
        EXPECT_NE(run.ExitCode, 0) << Log().toStdString();
        EXPECT_EQ(content(zipA, entryA), QByteArray("alpha, third")) << Log().toStdString();
        EXPECT_EQ(content(zipB, entryB), big);
        archivesPass();
        chmod(QFile::encodeName(src + QStringLiteral("/sub")).constData(), 0755);
    }
}

// One archive for several sources: a source that is not there at all keeps
// what the archive held of it.
TEST_F(ZipKeepsBackupsE2E, SourceNotAvailableKeepsItsPartOfTheArchive)
{
    Write(QStringLiteral("other/c.txt"), "charlie");
    const QString other = Path(QStringLiteral("other"));
    TTaskSettings t = ZipTask(dmOneZip);
    TExtensionList second = t.Sources.front();
    second.SPath = second.VPath = other;
    t.Sources.push_back(second);
    t.SkipUnavailDir = true;
    const QString task = Save(t);
    ASSERT_EQ(RunProgram({QStringLiteral("/force"), task}).ExitCode, 0) << Log().toStdString();
    ASSERT_TRUE(QDir().rename(other, Path(QStringLiteral("away"))));
    Write(QStringLiteral("src/a.txt"), "alpha, changed");
    const ProgramRun run = RunProgram({QStringLiteral("/force"), task});
    EXPECT_NE(run.ExitCode, 0) << Log().toStdString();
    const QString zip = dst + QStringLiteral("/Backup.zip");
    EXPECT_EQ(Extract(zip, other.mid(1) + QStringLiteral("/c.txt")), QByteArray("charlie")) << Log().toStdString();
    EXPECT_EQ(Extract(zip, src.mid(1) + QStringLiteral("/a.txt")), QByteArray("alpha, changed"));
    EXPECT_EQ(RunTool(QStringLiteral("unzip"), {QStringLiteral("-t"), zip}).ExitCode, 0);
}

}  // namespace
