// Runs against volumes that are not there, each in a mount namespace of its
// own (as root): an empty /media, an /etc/fstab whose mount point holds
// nothing. An unmounted mount point is just an empty folder on the disk
// above it; the program must neither write a backup onto that disk nor take
// the empty folder for a source whose files are gone.
#include "e2e_support.h"
#include "support/file_fixtures.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <map>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class AbsentVolumeE2E : public ::testing::Test, public ProgramFixture {
protected:
    void SetUp() override
    {
        if (!OwnMountsPossible()) GTEST_SKIP() << "needs root and unshare for a private mount namespace";
    }

    QString Fstab(const QString& mountPoint)
    {
        Write(QStringLiteral("fstab"), QStringLiteral("LABEL=Disk %1 ext4 defaults,nofail 0 2\n").arg(mountPoint).toUtf8());
        return QStringLiteral("mount --bind '%1' /etc/fstab\n").arg(Path(QStringLiteral("fstab")));
    }
};

// Seen: as root, "/media/backup/daily" with no disk plugged in was created on
// the system disk and backed up into, exit 0.
TEST_F(AbsentVolumeE2E, ADestinationOnARemovableDiskThatIsNotThereIsNotReadyAndNothingIsCreated)
{
    Write(QStringLiteral("src/a.txt"), "a");
    const QString disk = Path(QStringLiteral("disk"));
    QDir().mkpath(disk);
    const struct {
        const char* what;
        QString setup;
        QString dest;
        QString watched;  // the folder nothing may appear in
    } cases[] = {
        {"an empty /media", QStringLiteral("mount -t tmpfs tmpfs /media"), QStringLiteral("/media/backup/daily"),
         QStringLiteral("/media")},
        {"the user's folder in /media", QStringLiteral("mount -t tmpfs tmpfs /media\nmkdir /media/alice"),
         QStringLiteral("/media/alice/Backup/daily"), QStringLiteral("/media")},
        {"the user's folder in /run/media",
         QStringLiteral("mount -t tmpfs tmpfs /run\nmkdir -p /run/media/alice"),
         QStringLiteral("/run/media/alice/Backup/daily"), QStringLiteral("/run/media")},
        {"an empty /mnt", QStringLiteral("mount -t tmpfs tmpfs /mnt"), QStringLiteral("/mnt/backup/daily"),
         QStringLiteral("/mnt")},
        {"a mount point of /etc/fstab", Fstab(disk), disk + QStringLiteral("/backup/daily"), disk},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TTaskSettings t = Task(c.dest, {Path(QStringLiteral("src"))});
        QFile::remove(Path(QStringLiteral("after")));
        const ProgramRun run =
            RunInOwnMounts(c.setup, {QStringLiteral("/force"), Save(t)},
                           QStringLiteral("find '%1' -mindepth 1 | sort > '%2'").arg(c.watched, Path(QStringLiteral("after"))));
        EXPECT_EQ(run.ExitCode, 2) << run.Output.toStdString() << Log().toStdString();
        const QByteArray after = Read(QStringLiteral("after"));
        EXPECT_FALSE(after.contains("backup") || after.contains("Backup")) << after.toStdString();
        EXPECT_TRUE(Log().contains(QStringLiteral("not ready"))) << Log().toStdString();
        EXPECT_TRUE(run.Output.contains(QStringLiteral("not ready"))) << run.Output.toStdString();
    }
    EXPECT_TRUE(TreeBelow(disk).empty());
}

// Seen: a restore into a folder below an empty mount point of /etc/fstab,
// or below /media with no disk plugged in, made the folder on the system
// disk and filled it, exit 0; so did a restore to the places of origin, and
// one of the whole backup there, whose root is "/" while the volume its
// files belong on is mounted below it.
TEST_F(AbsentVolumeE2E, ARestoreOntoAVolumeThatIsNotThereIsRefusedAndNothingIsCreated)
{
    const QString disk = Path(QStringLiteral("disk"));
    const QString data = disk + QStringLiteral("/data");
    Write(QStringLiteral("disk/data/a.txt"), "a");
    Write(QStringLiteral("disk/data/sub/b.txt"), "b");
    const QString bk = Path(QStringLiteral("bk"));
    TTaskSettings backup = Task(bk, {data});
    backup.DestMode = dmDrives;
    ASSERT_EQ(RunProgram({QStringLiteral("/force"), Save(backup, QStringLiteral("first.buj"))}).ExitCode, 0)
        << Log().toStdString();
    const QString drvData = QStringLiteral("/DrvRoot") + data;
    // The volume the files came from is not mounted now.
    QDir(disk).removeRecursively();
    QDir().mkpath(disk);
    const struct {
        const char* what;
        QString setup;
        QString target;  // DestDir, or empty for the places of origin
        QString named;   // the folder the refusal names
        QString watched; // the folder nothing may appear in
        QString part;    // what of the backup is restored, below it
    } cases[] = {
        {"a mount point of /etc/fstab", Fstab(disk), disk + QStringLiteral("/restored"),
         disk + QStringLiteral("/restored"), disk, drvData},
        {"a disk's folder in /media", QStringLiteral("mount -t tmpfs tmpfs /media"),
         QStringLiteral("/media/Backup/restored"), QStringLiteral("/media/Backup/restored"), QStringLiteral("/media"),
         drvData},
        {"a disk's folder in the user's /run/media", QStringLiteral("mount -t tmpfs tmpfs /run\nmkdir -p /run/media/alice"),
         QStringLiteral("/run/media/alice/Backup/restored"), QStringLiteral("/run/media/alice/Backup/restored"),
         QStringLiteral("/run/media/alice"), drvData},
        {"the places of origin below a mount point of /etc/fstab", Fstab(disk), QString(), data, disk, drvData},
        {"the whole backup to the places of origin", Fstab(disk), QString(), data, disk, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString where = c.target.isEmpty() ? QStringLiteral("Origin=1\nDriveId=Drv?\n")
                                                 : QStringLiteral("DestDir=%1\n").arg(c.target);
        Write(QStringLiteral("r.rsj"), (QStringLiteral("[Restore]\nLogFile=131\nLogName=%1\nSource=%2%3\n")
                                            .arg(Path(QStringLiteral("task.log")), bk, c.part) +
                                        where)
                                           .toUtf8());
        QFile::remove(Path(QStringLiteral("task.log")));
        QFile::remove(Path(QStringLiteral("after")));
        const ProgramRun run = RunInOwnMounts(
            c.setup, {QStringLiteral("/restore"), Path(QStringLiteral("r.rsj"))},
            QStringLiteral("find '%1' -mindepth 1 | sort > '%2'").arg(c.watched, Path(QStringLiteral("after"))));
        EXPECT_EQ(run.ExitCode, 2) << run.Output.toStdString() << Log().toStdString();
        const QByteArray after = Read(QStringLiteral("after"));
        EXPECT_TRUE(after.isEmpty()) << "written below the mount point:\n" << after.left(2000).toStdString();
        for (const QString& text : {run.Output, Log()}) {
            EXPECT_TRUE(text.contains(QStringLiteral("The volume of \"%1\" is not available!").arg(c.named))) << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("is on a volume that is not mounted"))) << text.toStdString();
            if (c.target.isEmpty()) {
                EXPECT_TRUE(text.contains(QStringLiteral("(\"%1\")").arg(disk))) << "the mount point is not named:\n"
                                                                                 << text.toStdString();
            }
            EXPECT_FALSE(text.contains(QStringLiteral("OK ("))) << text.toStdString();
        }
    }
    EXPECT_TRUE(TreeBelow(disk).empty());
}

TEST_F(AbsentVolumeE2E, AMissingFolderBelowAMountedDiskIsStillCreated)
{
    Write(QStringLiteral("src/a.txt"), "a");
    TTaskSettings t = Task(QStringLiteral("/media/usb/backup/daily"), {Path(QStringLiteral("src"))});
    const QString copy = QStringLiteral("/media/usb/backup/daily") + Path(QStringLiteral("src/a.txt"));
    const ProgramRun run = RunInOwnMounts(
        QStringLiteral("mount -t tmpfs tmpfs /media\nmkdir /media/usb\nmount -t tmpfs usb /media/usb"),
        {QStringLiteral("/force"), Save(t)}, QStringLiteral("cat '%1' > '%2'").arg(copy, Path(QStringLiteral("copy"))));
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString() << Log().toStdString();
    EXPECT_EQ(Read(QStringLiteral("copy")), "a");
}

// Seen: a destination volume unmounted after 300 of 3000 copies; the run
// made its folders again in the empty mount point and wrote 2526 entries to
// the disk below. The volume here is a tmpfs mounted at "disk", unmounted
// lazily (as a pulled disk is) in the middle of the run: the run's 301st
// open of a file it copies waits until the volume is gone (a gate of
// fanotify permission events), so the run can be neither too fast nor too
// slow for it. The same for a backup and for a restore into it.
TEST_F(AbsentVolumeE2E, AVolumeThatGoesAwayDuringTheRunEndsItAndNothingIsWrittenBelow)
{
    // Many folders, so that the run makes new ones after the volume went.
    for (int d = 0; d < 30; ++d)
        for (int f = 0; f < 100; ++f)
            Write(QStringLiteral("src/d%1/f%2.txt").arg(d).arg(f), "data");
    const QString src = Path(QStringLiteral("src"));
    const QString bk = Path(QStringLiteral("bk"));
    const QString disk = Path(QStringLiteral("disk"));
    QDir().mkpath(disk);
    TTaskSettings backup = Task(bk, {src});
    backup.DestMode = dmOneDir;
    ASSERT_EQ(RunProgram({QStringLiteral("/force"), Save(backup, QStringLiteral("first.buj"))}).ExitCode, 0)
        << Log().toStdString();
    Write(QStringLiteral("r.rsj"), QStringLiteral("[Restore]\nLogFile=131\nLogName=%1\nSource=%2\nDestDir=%3\n")
                                        .arg(Path(QStringLiteral("task.log")), bk, disk + QStringLiteral("/out"))
                                        .toUtf8());
    const struct {
        const char* what;
        QString reads;
        QStringList args;
        QString told;  // what the run says of the volume gone
    } cases[] = {
        {"backup", src, {QStringLiteral("/force"), Save(Task(disk + QStringLiteral("/backup"), {src}))},
         QStringLiteral("not ready")},
        {"restore", bk, {QStringLiteral("/restore"), Path(QStringLiteral("r.rsj"))}, QStringLiteral("is not available!")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString ready = Path(QStringLiteral("gate-ready")), gone = Path(QStringLiteral("volume-gone"));
        for (const QString& f : {Path(QStringLiteral("task.log")), Path(QStringLiteral("after")), ready, gone})
            QFile::remove(f);
        const QString script =
            QStringLiteral(
                "set -e\n"
                "mount -t tmpfs vol '%1'\n"
                "set +e\n"
                "python3 '%3' --after 300 --then \"umount -l '%1'\" --ready '%4' --done '%5' '%6' & gate=$!\n"
                "while [ ! -e '%4' ] && kill -0 $gate 2>/dev/null; do sleep 0.02; done\n"
                "[ -e '%4' ] || exit 90\n"
                "\"$0\" \"$@\"; rc=$?\n"
                "kill $gate; wait $gate\n"
                "find '%1' -mindepth 1 | sort > '%2'\n"
                "exit $rc\n")
                .arg(disk, Path(QStringLiteral("after")), SourceDir() + QStringLiteral("/tests/e2e/open_gate.py"), ready,
                     gone, c.reads);
        const ProgramRun run = RunProgramAs(QStringLiteral("/usr/bin/unshare"), Environment(),
                                            QStringList{QStringLiteral("-m"), QStringLiteral("--propagation"),
                                                        QStringLiteral("private"), QStringLiteral("sh"),
                                                        QStringLiteral("-c"), script, ProgramFile()} +
                                                c.args);
        ASSERT_NE(run.ExitCode, 90) << "the gate could not be set: " << run.Output.toStdString();
        ASSERT_TRUE(QFileInfo::exists(gone)) << "the run ended before the volume went away\n"
                                             << run.Output.toStdString() << Log().toStdString();
        EXPECT_EQ(run.ExitCode, 2) << run.Output.toStdString() << Log().toStdString();
        EXPECT_TRUE(run.Output.contains(c.told)) << run.Output.toStdString();
        EXPECT_TRUE(Log().contains(c.told)) << Log().toStdString();
        const QByteArray after = Read(QStringLiteral("after"));
        EXPECT_TRUE(after.isEmpty()) << "written to the disk below the mount point:\n" << after.left(2000).toStdString();
        EXPECT_TRUE(TreeBelow(disk).empty());
    }
}

// The synchronisation of a backup whose source holds the mount point of a
// volume that is not there keeps the copies of that volume's files.
TEST_F(AbsentVolumeE2E, BackupSynchronisationKeepsTheCopiesOfAnUnmountedVolume)
{
    const QString vol = Path(QStringLiteral("vol"));
    const QString data = vol + QStringLiteral("/data");
    Write(QStringLiteral("vol/top.txt"), "top");
    QDir().mkpath(data);
    const QString dest = Path(QStringLiteral("dest"));
    // Copies made while the volume was there.
    Write(QStringLiteral("dest") + data + QStringLiteral("/a.txt"), "a");
    Write(QStringLiteral("dest") + data + QStringLiteral("/sub/b.txt"), "b");
    Write(QStringLiteral("dest") + vol + QStringLiteral("/gone.txt"), "gone");
    TTaskSettings t = Task(dest, {vol});
    t.SyncMode = syAll;
    const ProgramRun run = RunInOwnMounts(Fstab(data), {QStringLiteral("/force"), Save(t)});
    EXPECT_EQ(run.ExitCode, 3) << run.Output.toStdString() << Log().toStdString();
    EXPECT_EQ(ReadFile(dest + data + QStringLiteral("/a.txt")), "a");
    EXPECT_EQ(ReadFile(dest + data + QStringLiteral("/sub/b.txt")), "b");
    EXPECT_EQ(ReadFile(dest + vol + QStringLiteral("/top.txt")), "top");
    EXPECT_TRUE(Log().contains(QStringLiteral("not mounted"))) << Log().toStdString();
    EXPECT_TRUE(run.Output.contains(QStringLiteral("not mounted"))) << run.Output.toStdString();
}

}  // namespace
