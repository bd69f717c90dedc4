// The built program backing up into zip archives: archives other zip
// programs accept (plain, split, AES), and archive writes that fail on a
// full file system or at a file-size limit, which must leave the previous
// archive and the sources as they were.
#include "e2e_support.h"

#include "platform/archive_bit.h"
#include "support/tiny_fs.h"
#include "support/external_tool.h"
#include "support/file_fixtures.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QStandardPaths>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>
#include "support/build_paths.h"

using namespace corvasta;
using namespace corvasta::testing;

namespace {

bool ArchiveBit(const QString& path)
{
    TPosixStat st;
    PosixStat(path, true, st);
    return ArchiveBitSet(path, st, true);
}

// Runs argv with env in dir and waits; for a child process that must not
// start threads of its own (no QProcess).
int SpawnAndWait(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& dir)
{
    std::vector<char*> a, e;
    for (const std::string& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    for (const std::string& s : env) e.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    e.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        execve(a[0], a.data(), e.data());
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

class ZipBackupE2E : public ::testing::Test, public ProgramFixture {
protected:
    void SetUp() override
    {
        Write(QStringLiteral("src/a.txt"), "alpha");
        Write(QStringLiteral("src/sub/b.txt"), QByteArray(20000, 'b'));
        Write(QStringLiteral("src/sub/deeper/c.txt"), "charlie");
        QDir().mkpath(Path(QStringLiteral("src/empty")));
        src = Path(QStringLiteral("src"));
        dst = Path(QStringLiteral("dst"));
        QDir().mkpath(dst);
    }

    TTaskSettings ZipTask(int mode = dmOneZip) const
    {
        TTaskSettings t = Task(dst, {src});
        t.DestMode = static_cast<TDestMode>(mode);
        t.ZipName = QStringLiteral("Backup");
        t.Compress = true;
        t.Verify = true;
        return t;
    }

    // Entry names as Info-ZIP lists them.
    QStringList ZipEntries(const QString& zip) const
    {
        const ToolResult list = RunTool(QStringLiteral("unzip"), {QStringLiteral("-Z1"), zip});
        QStringList names = list.Output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        names.sort();
        return names;
    }

    QString src, dst;
};

TEST_F(ZipBackupE2E, ArchivesOtherZipProgramsAccept)
{
    const QString task = Save(ZipTask());
    const ProgramRun run = RunProgram({QStringLiteral("/force"), task});
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << Log().toStdString();
    const QString zip = dst + QStringLiteral("/Backup.zip");
    EXPECT_EQ(FilesIn(dst), QStringList{QStringLiteral("Backup.zip")});
    const ToolResult test = RunTool(QStringLiteral("unzip"), {QStringLiteral("-t"), zip});
    EXPECT_EQ(test.ExitCode, 0) << test.Output.toStdString();
    // Names below the drive root, "/" between folders.
    const QString s = src.mid(1);
    QStringList expected{s + "/",           s + "/a.txt",      s + "/empty/",
                         s + "/sub/",       s + "/sub/b.txt",  s + "/sub/deeper/",
                         s + "/sub/deeper/c.txt"};
    expected.sort();
    EXPECT_EQ(ZipEntries(zip), expected);
    const ToolResult extract = RunTool(QStringLiteral("unzip"), {QStringLiteral("-p"), zip, s + "/sub/b.txt"});
    EXPECT_EQ(extract.Output.toLatin1(), QByteArray(20000, 'b'));

    // One archive per folder of the origin layout.
    QDir(dst).removeRecursively();
    ASSERT_EQ(RunProgram({QStringLiteral("/force"), Save(ZipTask(dmZipOrg))}).ExitCode, 0) << Log().toStdString();
    EXPECT_EQ(ZipEntries(dst + src + QStringLiteral("/sub/Backup.zip")), QStringList{QStringLiteral("b.txt")});
    EXPECT_EQ(RunTool(QStringLiteral("unzip"), {QStringLiteral("-t"), dst + src + QStringLiteral("/sub/deeper/Backup.zip")})
                  .ExitCode,
              0);
}

// "Reduce CPU usage" (MaxLoad off) keeps the run's compression to one
// worker; at full load it spreads over the cores. Seen in the number of the
// program's threads (its compression workers stay once started) and in an
// archive that is the same either way.
TEST_F(ZipBackupE2E, AReducedLoadCompressesOnOneCore)
{
    const int cores = QThread::idealThreadCount();
    ASSERT_GE(cores, 2) << "the difference needs two cores to show";
    QByteArray text;
    for (int i = 0; text.size() < 24 * 1024 * 1024; ++i) text += "line " + QByteArray::number(static_cast<qint64>(i) * 7919 % 100003) + '\n';
    Write(QStringLiteral("src/big.txt"), text);
    int threads[2] = {0, 0};
    for (const bool maxLoad : {true, false}) {
        SCOPED_TRACE(maxLoad ? "full load" : "reduced load");
        QDir(dst).removeRecursively();
        TTaskSettings t = ZipTask();
        t.Verify = false;
        t.MaxLoad = maxLoad;
        // Counted beside the run until its process is gone.
        std::atomic<int> most{0};
        std::thread watch;
        const SplitRun run = RunSplit({QStringLiteral("/force"), Save(t)}, Environment(), [&](QProcess& p) {
            const QString tasks = QStringLiteral("/proc/%1/task").arg(p.processId());
            watch = std::thread([tasks, &most] {
                while (QFileInfo::exists(tasks)) {
                    most = std::max(most.load(),
                                    static_cast<int>(QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()));
                    QThread::msleep(20);
                }
            });
        });
        if (watch.joinable()) watch.join();
        threads[maxLoad ? 0 : 1] = most;
        ASSERT_EQ(run.ExitCode, 0) << Show(run) << Log().toStdString();
        QByteArray extracted;
        EXPECT_EQ(RunToolForData(QStringLiteral("unzip"),
                                 {QStringLiteral("-p"), dst + QStringLiteral("/Backup.zip"), src.mid(1) + QStringLiteral("/big.txt")},
                                 &extracted),
                  0);
        EXPECT_TRUE(extracted == text) << "the archive holds the file";
    }
    // The full load's compression has a worker per core, the reduced one one.
    EXPECT_GE(threads[0] - threads[1], cores - 1) << threads[0] << " " << threads[1];
}

TEST_F(ZipBackupE2E, SplitArchiveHasItsSegments)
{
    Write(QStringLiteral("src/big.bin"), RandomBytes(400000));
    TTaskSettings t = ZipTask(dmZipRoot);
    t.ZipName = QStringLiteral("-split");
    t.ZipSize = 100000;
    const ProgramRun run = RunProgram({QStringLiteral("/force"), Save(t)});
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << Log().toStdString();
    const QStringList files = FilesIn(dst);
    EXPECT_EQ(files, (QStringList{"src-split.z01", "src-split.z02", "src-split.z03", "src-split.z04", "src-split.zip"}))
        << Log().toStdString();
    for (const QString& f : files) EXPECT_LE(QFileInfo(dst + QLatin1Char('/') + f).size(), 100000) << f.toStdString();
    // Info-ZIP joins the segments into one archive, which it then tests.
    const ToolResult join = RunTool(QStringLiteral("zip"), {QStringLiteral("-s"), QStringLiteral("0"), QStringLiteral("src-split.zip"),
                                                      QStringLiteral("--out"), Path(QStringLiteral("joined.zip"))},
                              dst);
    ASSERT_EQ(join.ExitCode, 0) << join.Output.toStdString();
    const ToolResult test = RunTool(QStringLiteral("unzip"), {QStringLiteral("-t"), Path(QStringLiteral("joined.zip"))});
    EXPECT_EQ(test.ExitCode, 0) << test.Output.toStdString();
    const ToolResult extract = RunTool(QStringLiteral("unzip"), {QStringLiteral("-q"), Path(QStringLiteral("joined.zip")),
                                                           QStringLiteral("big.bin"), QStringLiteral("-d"),
                                                           Path(QStringLiteral("out"))});
    ASSERT_EQ(extract.ExitCode, 0) << extract.Output.toStdString();
    EXPECT_EQ(Read(QStringLiteral("out/big.bin")), Read(QStringLiteral("src/big.bin")));
}

TEST_F(ZipBackupE2E, AesArchivePassesSevenZip)
{
    TTaskSettings t = ZipTask();
    t.Encrypt = 3;
    t.FixPassword = true;
    t.Password = QStringLiteral("correct horse battery");
    const ProgramRun run = RunProgram({QStringLiteral("/force"), Save(t)});
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << Log().toStdString();
    const QString zip = dst + QStringLiteral("/Backup.zip");
    const ToolResult good = RunTool(QStringLiteral("7zz"), {QStringLiteral("t"), QStringLiteral("-pcorrect horse battery"), zip});
    EXPECT_EQ(good.ExitCode, 0) << good.Output.toStdString();
    const ToolResult list =
        RunTool(QStringLiteral("7zz"), {QStringLiteral("l"), QStringLiteral("-slt"), QStringLiteral("-pcorrect horse battery"), zip});
    EXPECT_TRUE(list.Output.contains(QStringLiteral("AES-256"))) << list.Output.toStdString();
    const ToolResult wrong = RunTool(QStringLiteral("7zz"), {QStringLiteral("t"), QStringLiteral("-pwrong"), zip});
    EXPECT_NE(wrong.ExitCode, 0) << wrong.Output.toStdString();
}

// A first run makes the archive; then a file too large for what the
// destination takes is added, and the second run's archive write fails.
class FailedZipWriteE2E : public ZipBackupE2E {
protected:
    void FirstRun()
    {
        TTaskSettings t = ZipTask();
        t.ArchBit = true;
        ASSERT_EQ(RunProgram({QStringLiteral("/force"), Save(t)}).ExitCode, 0) << Log().toStdString();
        previous = Read(QStringLiteral("dst/Backup.zip"));
        ASSERT_GT(previous.size(), 100);
        Write(QStringLiteral("src/big.bin"), RandomBytes(2 << 20));
        task = Path(QStringLiteral("daily.buj"));
        ReadTaskFile(task, t);
        lastBackup = t.LastBackup;
        t.DeleteFile = true;  // nothing may go before the archive is in place
        WriteTaskFile(task, t);
    }

    void ExpectSourcesUntouched(bool checkTask = true)
    {
        for (const char* name : {"src/a.txt", "src/sub/b.txt", "src/big.bin"})
            EXPECT_TRUE(QFileInfo::exists(Path(QLatin1String(name)))) << name;
        EXPECT_TRUE(ArchiveBit(Path(QStringLiteral("src/big.bin")))) << "its archive bit is still set";
        EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("home/.local/share/Trash/files/a.txt"))));
        if (!checkTask) return;
        // The failed run did not count as a backup.
        TTaskSettings after;
        ReadTaskFile(task, after);
        EXPECT_EQ(after.LastBackup, lastBackup);
    }

    QByteArray previous;
    QString task;
    TDateTime lastBackup = 0;
};

TEST_F(FailedZipWriteE2E, AtAFileSizeLimit)
{
    if (QStandardPaths::findExecutable(QStringLiteral("prlimit")).isEmpty()) GTEST_SKIP() << "prlimit is missing";
    FirstRun();
    ASSERT_GT(lastBackup, 0.0);

    // Writes beyond 1 MiB fail (the signal the limit raises is ignored, so
    // the write reports the error).
    QProcess p;
    p.setProcessEnvironment(Environment());
    p.setWorkingDirectory(Path(QStringLiteral(".")));
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("trap '' XFSZ; exec prlimit --fsize=1048576 \"$@\""),
                                   QStringLiteral("sh"), ProgramFile(), QStringLiteral("/force"), task});
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString output = QString::fromUtf8(p.readAll());
    EXPECT_EQ(p.exitCode(), 4) << output.toStdString() << Log().toStdString();
    const QString log = Log();
    EXPECT_TRUE(log.contains(QStringLiteral("Error writing to zip archive"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("was not created!"))) << log.toStdString();

    EXPECT_EQ(Read(QStringLiteral("dst/Backup.zip")), previous);
    EXPECT_EQ(FilesIn(dst), QStringList{QStringLiteral("Backup.zip")});
    ExpectSourcesUntouched();
}

TEST_F(FailedZipWriteE2E, OnAFullFileSystem)
{
    // The destination is a small file system of its own, which only a child
    // process sees; the program runs in that child.
    const QProcessEnvironment environment = Environment();
    std::vector<std::string> env;
    for (const QString& v : environment.toStringList()) env.push_back(v.toStdString());
    const std::string dir = Path(QStringLiteral(".")).toStdString();
    const std::string program = ProgramFile().toStdString();
    const std::string taskFile = Path(QStringLiteral("daily.buj")).toStdString();
    const QString zip = dst + QStringLiteral("/Backup.zip");
    QByteArray firstArchive;
    const int rc = InTinyFileSystem(dst, 512, [&]() -> int {
        // First run: fits.
        TTaskSettings t = ZipTask();
        t.ArchBit = true;
        WriteTaskFile(QString::fromStdString(taskFile), t);
        if (SpawnAndWait({program, "/force", taskFile}, env, dir) != 0) return 10;
        firstArchive = ProgramFixture::ReadFile(zip);
        TTaskSettings first;
        ReadTaskFile(QString::fromStdString(taskFile), first);
        if (first.LastBackup <= 0) return 11;
        // Second run: the new archive does not fit beside the old one.
        Write(QStringLiteral("src/big.bin"), RandomBytes(1 << 20));
        t = first;
        t.DeleteFile = true;
        WriteTaskFile(QString::fromStdString(taskFile), t);
        const int second = SpawnAndWait({program, "/force", taskFile}, env, dir);
        if (second != 5) return 20 + (second & 0x0F);
        if (ProgramFixture::ReadFile(zip) != firstArchive) return 40;
        if (FilesIn(dst) != QStringList{QStringLiteral("Backup.zip")}) return 41;
        // The failed run did not count as a backup.
        TTaskSettings after;
        ReadTaskFile(QString::fromStdString(taskFile), after);
        if (after.LastBackup != first.LastBackup) return 42;
        return 0;
    });
    if (rc == -1) GTEST_SKIP() << "no small file system can be mounted here";
    ASSERT_EQ(rc, 0) << Log().toStdString();
    EXPECT_TRUE(Log().contains(QStringLiteral("Canceled because of full destination volume"))) << Log().toStdString();
    ExpectSourcesUntouched(false);
}

}  // namespace
