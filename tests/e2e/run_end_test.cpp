// The built program at the end of a run and around it: a failure after the
// sources were processed, the archive name the programs after the backup
// see, and task files whose filters cannot be read.
#include "e2e_support.h"

#include "run/time_stamp_file.h"
#include "support/build_paths.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QProcess>
#include <QStringDecoder>

#include <unistd.h>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class RunEndE2E : public ::testing::Test, public ProgramFixture {
protected:
    void SetUp() override
    {
        Write(QStringLiteral("src/a.txt"), "alpha");
        Write(QStringLiteral("src/sub/b.txt"), "bravo");
        src = Path(QStringLiteral("src"));
        dst = Path(QStringLiteral("dst"));
    }

    TDateTime LastBackup(const QString& task) const
    {
        TTaskSettings t;
        ReadTaskFile(task, t);
        return t.LastBackup;
    }

    QString src, dst;
};

// Something in the way of what the run writes last: the run is not a
// backup, and the task keeps its last backup time.
TEST_F(RunEndE2E, AFailureAtTheEndIsNoFinishedBackup)
{
    const struct {
        const char* what;
        TDestMode mode;
        QString inTheWay;  // a folder that holds a file, below dst
    } cases[] = {
        {"time-stamp file", dmOneDir, QLatin1String(TimeStampFileName)},
        {"archive", dmOneZip, QStringLiteral("Backup.zip")},
    };
    for (const auto& c : cases) {
        QDir(dst).removeRecursively();
        TTaskSettings t = Task(dst, {src});
        t.DestMode = c.mode;
        t.ZipName = QStringLiteral("Backup");
        t.TimestampFile = true;
        const QString task = Save(t);
        ASSERT_EQ(RunProgram({QStringLiteral("/force"), task}).ExitCode, 0) << c.what << Log().toStdString();
        const TDateTime first = LastBackup(task);
        ASSERT_GT(first, 0.0) << c.what;
        const QByteArray stamp = Read(QStringLiteral("dst/") + QLatin1String(TimeStampFileName));

        QFile::remove(dst + QLatin1Char('/') + c.inTheWay);
        Write(QStringLiteral("dst/") + c.inTheWay + QStringLiteral("/keep.txt"), "in the way");
        Write(QStringLiteral("src/a.txt"), "alpha, changed");
        QFile::remove(Path(QStringLiteral("task.log")));
        const ProgramRun run = RunProgram({QStringLiteral("/force"), task});
        EXPECT_EQ(run.ExitCode, 4) << c.what << ": " << run.Output.toStdString() << Log().toStdString();
        EXPECT_EQ(LastBackup(task), first) << c.what;
        EXPECT_FALSE(Log().contains(QStringLiteral("Status: OK"))) << c.what << ": " << Log().toStdString();
        if (c.mode == dmOneZip) {
            EXPECT_EQ(Read(QStringLiteral("dst/") + QLatin1String(TimeStampFileName)), stamp) << c.what;
        }
        EXPECT_EQ(Read(QStringLiteral("dst/") + c.inTheWay + QStringLiteral("/keep.txt")), QByteArray("in the way"));
    }
}

// The program after the backup is told the archive's real name: with its
// ".zip", the default name's date expanded, and in the layout with an
// archive per source the source's own.
TEST_F(RunEndE2E, TheProgramAfterTheBackupSeesTheArchiveName)
{
    Write(QStringLiteral("post.sh"), "#!/bin/sh\nprintf '%s' \"$1\" > \"$2\"\n");
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const struct {
        TDestMode mode;
        QString pattern;
        QString expected;
    } cases[] = {
        {dmOneZip, QStringLiteral("Backup"), QStringLiteral("Backup.zip")},
        {dmOneZip, QString(), QStringLiteral("QX-Zip-") + today + QStringLiteral(".zip")},
        {dmOneZip, QStringLiteral("Set-%date%"), QStringLiteral("Set-") + today + QStringLiteral(".zip")},
        {dmZipRoot, QStringLiteral("Backup-%date%"), QStringLiteral("src-") + today + QStringLiteral(".zip")},
    };
    for (const auto& c : cases) {
        QDir(dst).removeRecursively();
        QFile::remove(Path(QStringLiteral("zipname.txt")));
        TTaskSettings t = Task(dst, {src});
        t.DestMode = c.mode;
        t.ZipName = c.pattern;
        t.PostCmd.Command = QLatin1Char('"') + Path(QStringLiteral("post.sh")) + QLatin1String("\" %zipname% ") +
                            Path(QStringLiteral("zipname.txt"));
        t.PostCmd.Wait = epEnabled;
        const ProgramRun run = RunProgram({QStringLiteral("/force"), Save(t)});
        EXPECT_EQ(run.ExitCode, 0) << c.expected.toStdString() << run.Output.toStdString() << Log().toStdString();
        EXPECT_TRUE(QFileInfo::exists(dst + QLatin1Char('/') + c.expected)) << c.expected.toStdString();
        EXPECT_EQ(QString::fromUtf8(Read(QStringLiteral("zipname.txt"))), c.expected);
    }
}

// A stop (SIGTERM) that comes once the run's archive stands in its place
// finds the backup complete: the run ends as one that was not stopped, with
// its exit code, status and last backup time. A gate on the destination
// holds the run at the time-stamp file, written after the archive took its
// place, and sends the signal from there.
TEST_F(RunEndE2E, AStopAfterTheArchiveTookItsPlaceLeavesACompleteBackup)
{
    ASSERT_EQ(::geteuid(), 0u) << "the gate on the destination's opens needs root";
    ASSERT_TRUE(QDir().mkpath(dst));
    TTaskSettings t = Task(dst, {src});
    t.DestMode = dmOneZip;
    t.ZipName = QStringLiteral("Backup");
    t.TimestampFile = true;
    const QString task = Save(t);
    const QString pidFile = Path(QStringLiteral("pid")), ready = Path(QStringLiteral("gate-ready")),
                  done = Path(QStringLiteral("gate-done"));
    // The signal is sent, and the gate opens once the program has taken it.
    const QString then = QStringLiteral("pid=$(cat '%1'); kill -TERM $pid; "
                                        "while grep -Eq '^ShdPnd:[[:space:]]*0*[1-9a-f]' /proc/$pid/status; "
                                        "do sleep 0.01; done")
                             .arg(pidFile);
    // Four opens in the destination before the time stamp: the probe of
    // the destination, the run's lock there, the archive and its read-back.
    QProcess gate;
    gate.start(QStringLiteral("python3"), {SourceDir() + QStringLiteral("/tests/e2e/open_gate.py"),
                                           QStringLiteral("--after"), QStringLiteral("4"),
                                           QStringLiteral("--then"), then, QStringLiteral("--ready"), ready,
                                           QStringLiteral("--done"), done, dst});
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(ready) || gate.state() == QProcess::NotRunning; }));
    ASSERT_TRUE(QFileInfo::exists(ready)) << gate.readAllStandardError().toStdString();
    const ProgramRun run = RunProgramAs(QStringLiteral("/bin/sh"), Environment(),
                                        {QStringLiteral("-c"), QStringLiteral("echo $$ > \"$0\"; exec \"$@\""),
                                         pidFile, ProgramFile(), QStringLiteral("/force"), task});
    gate.terminate();
    gate.waitForFinished();
    ASSERT_TRUE(QFileInfo::exists(done)) << "the run never reached its time stamp: " << run.Output.toStdString()
                                         << Log().toStdString();
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString() << Log().toStdString();
    EXPECT_TRUE(Log().contains(QStringLiteral("Status: OK"))) << Log().toStdString();
    EXPECT_FALSE(Log().contains(QStringLiteral("Canceled"))) << Log().toStdString();
    EXPECT_GT(LastBackup(task), 0.0);
    EXPECT_TRUE(QFileInfo::exists(dst + QStringLiteral("/Backup.zip")));
    EXPECT_TRUE(QFileInfo::exists(dst + QLatin1Char('/') + QLatin1String(TimeStampFileName)));
}

// An exclude filter that cannot be read excludes nothing, and the short log
// says why the run backed up more than asked.
TEST_F(RunEndE2E, AnInvalidFilterIsIgnoredAndReportedAtEveryLogLevel)
{
    Write(QStringLiteral("src/c.tmp"), "charlie");
    TTaskSettings t = Task(dst, {src});
    t.DestMode = dmOneDir;
    t.LogFile = 0x01;  // the short log
    t.Sources.front().FFilter.SetRegular(true);
    t.Sources.front().FFilter.SetFilter(QStringLiteral("\\.tmp$"));
    t.Sources.front().FFilter.SetMode(fmExclude);
    const QString task = Save(t);
    // What the task editor would never write.
    const QString text = QStringDecoder(QStringDecoder::Utf16LE).decode(Read(QStringLiteral("daily.buj")));
    QString broken = text;
    broken.replace(QStringLiteral("Filter=\\.tmp$"), QStringLiteral("Filter=(unclosed"));
    ASSERT_NE(broken, text) << text.toStdString();
    QFile f(task);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char*>(broken.utf16()), broken.size() * 2));
    f.close();

    const ProgramRun run = RunProgram({QStringLiteral("/force"), task});
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString() << Log().toStdString();
    EXPECT_EQ(Read(QStringLiteral("dst/a.txt")), QByteArray("alpha"));
    EXPECT_EQ(Read(QStringLiteral("dst/sub/b.txt")), QByteArray("bravo"));
    EXPECT_EQ(Read(QStringLiteral("dst/c.tmp")), QByteArray("charlie"));
    EXPECT_TRUE(Log().contains(QStringLiteral("(unclosed"))) << Log().toStdString();
}

}  // namespace
