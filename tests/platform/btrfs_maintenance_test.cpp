// Maintenance of the program's snapshots on a btrfs image of the test's
// own: listed oldest first, the oldest or all deleted, while one a running
// backup still reads and every subvolume that is not the program's stay.
#include "platform/btrfs_snapshot.h"
#include "support/btrfs_volume.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <memory>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

bool Logged(const QStringList& lines, const QString& part)
{
    for (const QString& line : lines)
        if (line.contains(part)) return true;
    return false;
}

// A btrfs image of the test's own mounted at "mnt" of a temporary folder,
// and the program's settings folder beside it; without one the test fails,
// saying why (support/not_applicable.h).
class BtrfsSnapshotMaintenance : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root_.isValid());
        mount_ = root_.filePath(QStringLiteral("mnt"));
        settings_ = root_.filePath(QStringLiteral("settings"));
        volume_ = std::make_unique<BtrfsVolume>(root_.filePath(QStringLiteral("btrfs.img")), mount_);
        if (!volume_->Ready()) {
            GTEST_SKIP() << volume_->Reason().toStdString();
        }
    }
    // A snapshot of folder as a run makes it, left behind; its path.
    QString LeftSnapshot(const QString& folder) const
    {
        const std::atomic<bool> cancel{false};
        BtrfsSnapshotProvider provider(settings_);
        QString live;
        QString snapshot;
        provider.Create(folder, cancel, [](const QString&) {}, [](int, const QString&) {}, live, snapshot);
        return snapshot;
    }

    QTemporaryDir root_;
    QString mount_;
    QString settings_;
    std::unique_ptr<BtrfsVolume> volume_;
};

TEST_F(BtrfsSnapshotMaintenance, ListsAndDeletesTheOldestThenAllOfItsOwnButThoseInUse)
{
    const QString data = mount_ + QStringLiteral("/data");
    ASSERT_TRUE(QDir().mkpath(data));
    QStringList log;
    const TSnapshotLogLine toLog = [&log](const QString& line) { log << line; };

    EXPECT_EQ(BtrfsSnapshotProvider::DeleteAllSnapshots(data, settings_, toLog), 0);
    EXPECT_TRUE(Logged(log, QStringLiteral("There are no snapshots on the system")));

    // Three snapshots made as a run makes them and left behind, and two
    // subvolumes of the person's own, one among the snapshots.
    QStringList made;
    for (int i = 0; i < 3; ++i) made << LeftSnapshot(data);
    const QString folder = BtrfsSnapshotProvider::SnapshotFolder(data);
    for (const QString& own : {folder + QStringLiteral("/mine"), mount_ + QStringLiteral("/other")})
        ASSERT_EQ(RunTool(QStringLiteral("btrfs"), {QStringLiteral("subvolume"), QStringLiteral("create"), own}).ExitCode, 0);
    // The newest is still read by a running backup (this process's record);
    // the others' runs have ended.
    TSnapshotRecords records(settings_);
    records.Remove(made[0]);
    records.Remove(made[1]);

    log.clear();
    QStringList listed;
    for (const TOwnSnapshot& s : BtrfsSnapshotProvider::ListSnapshots(data, toLog)) listed << s.path;
    EXPECT_EQ(listed, made);
    EXPECT_TRUE(Logged(log, QStringLiteral("- Number of snapshots: 3")));

    log.clear();
    EXPECT_TRUE(BtrfsSnapshotProvider::DeleteOldestSnapshot(data, settings_, toLog));
    EXPECT_FALSE(QFileInfo::exists(made[0]));
    EXPECT_TRUE(QFileInfo::exists(made[1]));
    EXPECT_TRUE(Logged(log, QStringLiteral("- Deleting snapshot \"%1\"").arg(made[0])));

    log.clear();
    EXPECT_EQ(BtrfsSnapshotProvider::DeleteAllSnapshots(data, settings_, toLog), 1);
    EXPECT_FALSE(QFileInfo::exists(made[1]));
    EXPECT_TRUE(QFileInfo::exists(made[2]));
    EXPECT_TRUE(Logged(log, QStringLiteral("\"%1\" is in use by a running backup").arg(made[2])));

    records.Remove(made[2]);
    EXPECT_EQ(BtrfsSnapshotProvider::DeleteAllSnapshots(data, settings_, toLog), 1);
    EXPECT_FALSE(QFileInfo::exists(made[2]));
    log.clear();
    EXPECT_FALSE(BtrfsSnapshotProvider::DeleteOldestSnapshot(data, settings_, toLog));
    EXPECT_TRUE(Logged(log, QStringLiteral("There are no snapshots on the system")));
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/mine")).isDir());
    EXPECT_TRUE(QFileInfo(mount_ + QStringLiteral("/other")).isDir());
}

// A snapshot that cannot be deleted ends the operation with the error's
// three lines and names the snapshot.
TEST_F(BtrfsSnapshotMaintenance, ASnapshotThatCannotBeDeletedIsNamed)
{
    const QString snapshot = LeftSnapshot(mount_);
    TSnapshotRecords(settings_).Remove(snapshot);
    // A subvolume inside it: btrfs refuses to delete a subvolume that holds another.
    ASSERT_EQ(RunTool(QStringLiteral("btrfs"), {QStringLiteral("property"), QStringLiteral("set"), snapshot,
                                               QStringLiteral("ro"), QStringLiteral("false")}).ExitCode, 0);
    ASSERT_EQ(RunTool(QStringLiteral("btrfs"), {QStringLiteral("subvolume"), QStringLiteral("create"),
                                               snapshot + QStringLiteral("/nested")}).ExitCode, 0);
    QStringList log;
    try {
        BtrfsSnapshotProvider::DeleteAllSnapshots(mount_, settings_, [&log](const QString& line) { log << line; });
        ADD_FAILURE() << "no error";
    } catch (const ESnapshotError& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("DeleteAllSnapshots:btrfs subvolume delete ("))) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(snapshot));
    }
    EXPECT_TRUE(Logged(log, QStringLiteral("- Last snapshot that could not be deleted: \"%1\"").arg(snapshot)));
    EXPECT_TRUE(Logged(log, QStringLiteral("ERROR : Call \"DeleteAllSnapshots:btrfs subvolume delete\" failed.")));
    EXPECT_TRUE(QFileInfo(snapshot).isDir());
    RunTool(QStringLiteral("btrfs"), {QStringLiteral("subvolume"), QStringLiteral("delete"), snapshot + QStringLiteral("/nested")});
}

// The properties of a snapshot the program made: its id as btrfs knows it,
// the live folder it was taken of and the device, when it was made and
// where it is reached, read-only. What is none of the program's snapshots
// (a folder, a subvolume of the person's, a path that is not there) is
// refused with the error's lines, naming it.
TEST_F(BtrfsSnapshotMaintenance, TellsThePropertiesOfItsOwnSnapshots)
{
    const QString data = mount_ + QStringLiteral("/data");
    ASSERT_EQ(RunTool(QStringLiteral("btrfs"), {QStringLiteral("subvolume"), QStringLiteral("create"), data}).ExitCode, 0);
    ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/deeper")));
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const QString snapshot = LeftSnapshot(data + QStringLiteral("/deeper"));
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);
    const ToolResult shown = RunTool(QStringLiteral("btrfs"), {QStringLiteral("subvolume"), QStringLiteral("show"), snapshot});
    ASSERT_EQ(shown.ExitCode, 0);

    QStringList log;
    const TSnapshotProperties p =
        BtrfsSnapshotProvider::GetSnapshotProperties(snapshot, [&log](const QString& line) { log << line; });
    EXPECT_EQ(p.path, snapshot);
    EXPECT_EQ(p.volume, data);
    EXPECT_EQ(p.source, QStringLiteral("/data"));
    EXPECT_TRUE(p.device.startsWith(QStringLiteral("/dev/loop"))) << p.device.toStdString();
    EXPECT_TRUE(p.readOnly);
    EXPECT_TRUE(p.created >= before && p.created <= after) << p.created.toString().toStdString();
    ASSERT_FALSE(p.id.isEmpty());
    EXPECT_TRUE(shown.Output.contains(QStringLiteral("UUID: \t\t\t") + p.id)) << shown.Output.toStdString();
    EXPECT_EQ(log.value(0), QStringLiteral("- Properties of snapshot \"%1\" ...").arg(snapshot));
    EXPECT_EQ(log.value(1), QStringLiteral("* SNAPSHOT ID = {%1} ...").arg(p.id));
    EXPECT_EQ(log.value(2), QStringLiteral("   - Original volume name: %1 [%2]").arg(data, p.device));
    EXPECT_TRUE(Logged(log, QStringLiteral("   - Reached at: ") + snapshot));
    EXPECT_TRUE(Logged(log, QStringLiteral("   - Attributes: Read_only")));

    // A snapshot of the file system's top folder names it as the volume.
    const TSnapshotProperties top = BtrfsSnapshotProvider::GetSnapshotProperties(LeftSnapshot(mount_), {});
    EXPECT_EQ(top.volume, mount_);
    EXPECT_NE(top.id, p.id);

    const QString mine = mount_ + QStringLiteral("/corvasta-mine");
    ASSERT_EQ(RunTool(QStringLiteral("btrfs"), {QStringLiteral("subvolume"), QStringLiteral("create"), mine}).ExitCode, 0);
    for (const QString& refused : {mine, data, mount_ + QStringLiteral("/data/corvasta-none"),
                                   BtrfsSnapshotProvider::SnapshotFolder(data)}) {
        SCOPED_TRACE(refused.toStdString());
        log.clear();
        try {
            BtrfsSnapshotProvider::GetSnapshotProperties(refused, [&log](const QString& line) { log << line; });
            ADD_FAILURE() << "no error";
        } catch (const ESnapshotError& e) {
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("GetSnapshotProperties:btrfs subvolume show (")))
                << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(refused)) << e.Message().toStdString();
        }
        EXPECT_TRUE(Logged(log, QStringLiteral("Error while retrieving properties of snapshot ...")));
    }
    // Nor is the person's subvolume that bears the program's prefix deleted as one.
    EXPECT_FALSE(BtrfsSnapshotProvider::DeleteSnapshot(mine, {}));
    EXPECT_TRUE(QFileInfo(mine).isDir());
}

}  // namespace
