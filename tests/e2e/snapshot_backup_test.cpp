// Backups that read their first source's volume through a snapshot: on a
// btrfs image of the test's own, with a writer rewriting a source file all
// the while, and without btrfs.
#include "e2e_support.h"

#include "support/btrfs_volume.h"
#include "support/external_tool.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include "support/build_paths.h"

using namespace corvasta;
using namespace corvasta::testing;

namespace {

// The program setting that turns the snapshot log on.
void SwitchSnapshotLogOn(const ProgramFixture& f)
{
    f.Write(QStringLiteral("home/.config/corvasta/corvasta.ini"), "[Config]\nLogFiles=1\n");
}

QString SnapshotLog(const ProgramFixture& f)
{
    return QString::fromUtf8(f.Read(QStringLiteral("home/.local/state/corvasta/QxVss.log")));
}

class SnapshotBackupE2E : public ::testing::Test, public ProgramFixture {
protected:
    void SetUp() override
    {
        volume_ = std::make_unique<BtrfsVolume>(Path(QStringLiteral("btrfs.img")), Mount());
        if (!volume_->Ready()) GTEST_SKIP() << volume_->Reason().toStdString();
        realBtrfs_ = QStandardPaths::findExecutable(QStringLiteral("btrfs"));
        QDir().mkpath(Mount() + QStringLiteral("/data"));
        QDir().mkpath(Path(QStringLiteral("bin")));
    }
    void TearDown() override
    {
        StopWriter();
        volume_.reset();
    }

    QString Mount() const { return Path(QStringLiteral("mnt")); }
    QString Data(const QString& name) const { return Mount() + QStringLiteral("/data/") + name; }

    // The btrfs tool as the program finds it on PATH: the real one, and
    // after a snapshot it made, `after` (a shell snippet) with $SNAP set.
    QProcessEnvironment WithBtrfsHook(const QString& after) const
    {
        const QString script = Path(QStringLiteral("bin/btrfs"));
        QFile f(script);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("#!/bin/sh\n"
                               "\"%1\" \"$@\"; rc=$?\n"
                               "if [ $rc -eq 0 ] && [ \"$1\" = subvolume ] && [ \"$2\" = snapshot ]; then\n"
                               "  eval SNAP=\\${$#}\n"
                               "%2\n"
                               "fi\n"
                               "exit $rc\n")
                    .arg(realBtrfs_, after)
                    .toUtf8());
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment env = Environment();
        env.insert(QStringLiteral("PATH"), Path(QStringLiteral("bin")) + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
        return env;
    }

    // Rewrites state.txt with a new version, whole (by renaming), as fast as
    // it can, until the file "stop" appears; then writes "stopped".
    void StartWriter()
    {
        writer_.setWorkingDirectory(Mount() + QStringLiteral("/data"));
        writer_.start(QStringLiteral("/bin/sh"),
                      {QStringLiteral("-c"),
                       QStringLiteral("i=0; while [ ! -e \"%1/stop\" ]; do i=$((i+1)); echo version $i > .state.tmp; "
                                      "mv .state.tmp state.txt; done; touch \"%1/stopped\"")
                           .arg(Path(QString()))});
        ASSERT_TRUE(writer_.waitForStarted());
        QElapsedTimer t;
        t.start();
        while (!QFile::exists(Data(QStringLiteral("state.txt"))) && t.elapsed() < 10000) QThread::msleep(5);
    }
    void StopWriter()
    {
        if (writer_.state() == QProcess::NotRunning) return;
        Write(QStringLiteral("stop"), "");
        if (!writer_.waitForFinished(10000)) writer_.kill();
        writer_.waitForFinished();
    }

    // The snapshots left on the volume, and the records of them left in
    // the settings folder.
    QStringList SnapshotsLeft() const
    {
        return QDir(Mount() + QStringLiteral("/.corvasta-snapshots")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }
    QStringList RecordsLeft() const
    {
        QStringList found;
        QDirIterator it(Path(QStringLiteral("home")), {QStringLiteral("*.snapshot")}, QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) found << it.next();
        return found;
    }

    TTaskSettings SnapshotTask() const
    {
        TTaskSettings t = Task(Path(QStringLiteral("dst")), {Mount() + QStringLiteral("/data")});
        t.DestMode = dmOneDir;
        t.UseVss = true;
        return t;
    }

    std::unique_ptr<BtrfsVolume> volume_;
    QString realBtrfs_;
    QProcess writer_;
};

TEST_F(SnapshotBackupE2E, CopiesTheFilesAsTheSnapshotHoldsThemAndRemovesIt)
{
    Write(QStringLiteral("mnt/data/steady.txt"), "steady");
    StartWriter();
    // Right after the snapshot: the writer is stopped, the version the
    // snapshot holds is kept aside, and the live files change once more, so
    // that a file read live can never pass for one read through the
    // snapshot.
    const QString after = QStringLiteral(
                              "  touch \"%1/stop\"; while [ ! -e \"%1/stopped\" ]; do sleep 0.01; done\n"
                              "  cp \"$SNAP/data/state.txt\" \"%1/at-snapshot.txt\"\n"
                              "  echo changed after the snapshot > \"%2/.state.tmp\"; mv \"%2/.state.tmp\" \"%2/state.txt\"\n"
                              "  echo made after the snapshot > \"%2/late.txt\"")
                              .arg(Path(QString()), Mount() + QStringLiteral("/data"));
    const ProgramRun run = RunProgramAs(ProgramFile(), WithBtrfsHook(after),
                                        {QStringLiteral("/force"), Save(SnapshotTask())});
    const QString log = Log();
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString() << log.toStdString();

    const QByteArray atSnapshot = Read(QStringLiteral("at-snapshot.txt"));
    ASSERT_TRUE(atSnapshot.startsWith("version ")) << atSnapshot.toStdString() << log.toStdString();
    EXPECT_EQ(Read(QStringLiteral("dst/state.txt")), atSnapshot);
    EXPECT_EQ(Read(QStringLiteral("mnt/data/state.txt")), "changed after the snapshot\n");
    EXPECT_EQ(Read(QStringLiteral("dst/steady.txt")), "steady");
    // Made after the snapshot: not in this backup.
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("dst/late.txt"))));
    EXPECT_TRUE(QFile::exists(Path(QStringLiteral("dst/VssBackupDoc.xml"))));
    EXPECT_TRUE(log.contains(QStringLiteral("Snapshot was created: ") + Mount() + QStringLiteral("/.corvasta-snapshots/corvasta-")))
        << log.toStdString();
    // The source line says where its files were read.
    EXPECT_TRUE(log.contains(QRegularExpression(QStringLiteral("\\n {12}\\(") +
                                                QRegularExpression::escape(Mount()) +
                                                QStringLiteral("/\\.corvasta-snapshots/corvasta-\\d+-[-0-9]+/data/?\\)"))))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Deleting the snapshot of "))) << log.toStdString();

    EXPECT_EQ(SnapshotsLeft(), QStringList());
    EXPECT_EQ(RecordsLeft(), QStringList());
}

TEST_F(SnapshotBackupE2E, OneArchiveHoldsTheSnapshotsFilesAndItsDescriptor)
{
    Write(QStringLiteral("mnt/data/state.txt"), "as the snapshot holds it");
    // Changed right after the snapshot, to another length: the entry must
    // be the snapshot's file whole, not a mix of the two.
    const QString after = QStringLiteral("  echo changed > \"%1/state.txt\"").arg(Mount() + QStringLiteral("/data"));
    TTaskSettings t = SnapshotTask();
    t.DestMode = dmOneZip;
    t.ZipName = QStringLiteral("Backup");
    t.Compress = true;
    t.Verify = true;
    const ProgramRun run = RunProgramAs(ProgramFile(), WithBtrfsHook(after),
                                        {QStringLiteral("/force"), Save(t)});
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString() << Log().toStdString();

    const QString zip = Path(QStringLiteral("dst/Backup.zip"));
    EXPECT_EQ(RunTool(QStringLiteral("unzip"), {QStringLiteral("-t"), zip}).ExitCode, 0);
    const QString entry = Mount().mid(1) + QStringLiteral("/data/state.txt");
    EXPECT_EQ(RunTool(QStringLiteral("unzip"), {QStringLiteral("-p"), zip, entry}).Output,
              QStringLiteral("as the snapshot holds it"));
    const ToolResult doc = RunTool(QStringLiteral("unzip"), {QStringLiteral("-p"), zip, QStringLiteral("VssBackupDoc.xml")});
    EXPECT_TRUE(doc.Output.contains(QStringLiteral("<SnapshotRoot>"))) << doc.Output.toStdString();
    EXPECT_EQ(SnapshotsLeft(), QStringList());
}

// The snapshot's own folder lies in the source; a subvolume inside the
// source is not in the snapshot (only an empty folder there) and is read
// live.
TEST_F(SnapshotBackupE2E, ASourceAtTheVolumesRootLeavesTheSnapshotItselfOut)
{
    Write(QStringLiteral("mnt/a.txt"), "a");
    ASSERT_EQ(RunTool(realBtrfs_, {QStringLiteral("subvolume"), QStringLiteral("create"), Mount() + QStringLiteral("/nested")})
                  .ExitCode,
              0);
    Write(QStringLiteral("mnt/nested/n.txt"), "nested");
    SwitchSnapshotLogOn(*this);
    TTaskSettings t = Task(Path(QStringLiteral("dst")), {Mount()});
    t.DestMode = dmOneDir;
    t.UseVss = true;
    const ProgramRun run = RunProgram({QStringLiteral("/force"), Save(t)});
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString() << Log().toStdString();
    EXPECT_EQ(Read(QStringLiteral("dst/a.txt")), "a");
    QStringList copied;
    QDirIterator it(Path(QStringLiteral("dst")), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) copied << it.next().mid(Path(QStringLiteral("dst")).size() + 1);
    copied.sort();
    EXPECT_EQ(copied, (QStringList{QStringLiteral("VssBackupDoc.xml"), QStringLiteral("a.txt"), QStringLiteral("data"),
                                   QStringLiteral("nested"), QStringLiteral("nested/n.txt")}))
        << Log().toStdString();
    EXPECT_EQ(SnapshotsLeft(), QStringList());

    const QString log = SnapshotLog(*this);
    for (const QString& line : {QStringLiteral("Corvasta is creating a snapshot: "),
                                QStringLiteral("Starting snapshot creation for \"") + Mount() + QLatin1Char('"'),
                                QStringLiteral("Creating the snapshot ..."),
                                QStringLiteral("Snapshot successfully created"),
                                QStringLiteral("Completing the backup ..."), QStringLiteral("- Deleting snapshot \"")})
        EXPECT_TRUE(log.contains(line)) << line.toStdString() << "\n" << log.toStdString();
}

TEST_F(SnapshotBackupE2E, ASnapshotOfAKilledRunIsRemovedAtTheNextStart)
{
    Write(QStringLiteral("mnt/data/a.txt"), "a");
    // The run dies right after its snapshot was made.
    const ProgramRun killed = RunProgramAs(ProgramFile(), WithBtrfsHook(QStringLiteral("  kill -9 $PPID")),
                                           {QStringLiteral("/force"), Save(SnapshotTask())});
    EXPECT_EQ(killed.ExitCode, -1) << killed.Output.toStdString();
    ASSERT_EQ(SnapshotsLeft().size(), 1) << Log().toStdString();
    ASSERT_EQ(RecordsLeft().size(), 1);

    // Any next start, here a backup without a snapshot.
    TTaskSettings plain = SnapshotTask();
    plain.UseVss = false;
    const ProgramRun next = RunProgram({QStringLiteral("/force"), Save(plain, QStringLiteral("plain.buj"))});
    EXPECT_EQ(next.ExitCode, 0) << next.Output.toStdString() << Log().toStdString();
    EXPECT_EQ(SnapshotsLeft(), QStringList());
    EXPECT_FALSE(QFileInfo::exists(Mount() + QStringLiteral("/.corvasta-snapshots")));
    EXPECT_EQ(RecordsLeft(), QStringList());
    EXPECT_EQ(Read(QStringLiteral("dst/a.txt")), "a");
}

// No btrfs volume needed: the source lies on whatever holds the test's
// temporary folder (never btrfs where these tests run; skipped if it is).
class SnapshotUnavailableE2E : public ::testing::Test, public ProgramFixture {};

TEST_F(SnapshotUnavailableE2E, WithoutAProviderTheOptionSaysSoAndTheRunReadsLiveFiles)
{
    const ToolResult fs = RunTool(QStringLiteral("stat"), {QStringLiteral("-f"), QStringLiteral("-c"), QStringLiteral("%T"), Path(QString())});
    if (fs.Output.trimmed() == QLatin1String("btrfs")) CORVASTA_SKIP_NOT_APPLICABLE("the temporary folder is on btrfs");
    Write(QStringLiteral("src/a.txt"), "live");
    SwitchSnapshotLogOn(*this);
    TTaskSettings t = Task(Path(QStringLiteral("dst")), {Path(QStringLiteral("src"))});
    t.DestMode = dmOneDir;
    t.UseVss = true;
    const ProgramRun run = RunProgram({QStringLiteral("/force"), Save(t)});
    const QString log = Log();
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString() << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Creating a snapshot of / failed! (not available)")))
        << log.toStdString();
    EXPECT_EQ(Read(QStringLiteral("dst/a.txt")), "live");
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("dst/VssBackupDoc.xml"))));
    const QString vssLog = SnapshotLog(*this);
    EXPECT_TRUE(vssLog.contains(QStringLiteral("ERROR : ")) && vssLog.contains(QStringLiteral("\r\n\r\nSnapshot creation failed")))
        << vssLog.toStdString();
}

}  // namespace
