/*
 * Checks how a path is assigned to a volume and what is then reported for it: drive type, path
 * class, label, file system, mount state and space. The earlier tests pass an explicit resolver to
 * nearly all their queries, so the expected values come from that resolver rather than from the
 * machine. The last test leaves the resolver out and asks about a real temporary folder, which is
 * why it checks ranges and relations instead of fixed values.
 */
#include "foundation/drive_info.h"

#include "platform/volume_fixture.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace corvasta;
using corvasta::testing::VolumeFixture;

TEST(DriveInfo, ClassifiesPathsByTheirVolume)
{
    VolumeFixture fx;
    const VolumeResolver volumes = fx.Resolver();
    const struct {
        const char* path;
        int driveType;
        // 1 stands for a fixed or RAM disk, 3 for a removable or optical one, 4 for a remote one
        // and 0 for a volume that is absent. Class 2, a relative path, has its own loop below.
        int pathClass;
    } cases[] = {
        {"/home/u/docs", DRIVE_FIXED, 1},
        {"/", DRIVE_FIXED, 1},
        {"/mnt/ram/x", DRIVE_RAMDISK, 1},
        // A disk on a USB bus that calls itself fixed is removable.
        {"/media/u/Backup disk/daily", DRIVE_REMOVABLE, 3},
        {"/media/u/CDROM/setup", DRIVE_CDROM, 3},
        {"/srv/crypt", DRIVE_REMOVABLE, 3},
        {"/mnt/nas/daily", DRIVE_REMOTE, 4},
        {"//nas/backup/daily", DRIVE_REMOTE, 4},
        {"smb://nas/backup", DRIVE_REMOTE, 4},
        // Expected volumes that are not there.
        {"/media/u/Stick/daily", DRIVE_NO_ROOT_DIR, 0},
        {"/backup/daily", DRIVE_NO_ROOT_DIR, 0},
    };
    for (const auto& c : cases) {
        const QString path = QString::fromUtf8(c.path);
        EXPECT_EQ(DriveTypeOfPath(path, volumes), c.driveType) << c.path;
        EXPECT_EQ(ClassifyPathDrive(path, volumes), c.pathClass) << c.path;
        // Local follows from the class: "/media/u/CDROM/setup" has class 3 and is local, while
        // "/mnt/nas/daily" with 4 and "/backup/daily" with 0 are not.
        EXPECT_EQ(IsLocalPath(path, volumes), c.pathClass == 1 || c.pathClass == 3) << c.path;
    }
    // The empty string and "~/docs" count as relative too; the tilde is not taken for a home
    // folder.
    for (const char* relative : {"", "docs", "./docs", "../up", "~/docs"})
        EXPECT_EQ(ClassifyPathDrive(QString::fromUtf8(relative), volumes), 2) << relative;
    // With a default environment not even "/" is known. The type is then DRIVE_UNKNOWN, not
    // DRIVE_NO_ROOT_DIR, though both give class 0.
    EXPECT_EQ(DriveTypeOfPath(QStringLiteral("/x"), VolumeResolver(VolumeEnvironment{})), DRIVE_UNKNOWN);
    EXPECT_EQ(ClassifyPathDrive(QStringLiteral("/x"), VolumeResolver(VolumeEnvironment{})), 0);
}

TEST(DriveInfo, LabelsAndReadiness)
{
    VolumeFixture fx;
    const VolumeResolver volumes = fx.Resolver();
    QString label;
    EXPECT_TRUE(GetVolumeLabel(QStringLiteral("/media/u/Backup disk/daily"), label, volumes));
    EXPECT_EQ(label, QStringLiteral("Backup disk"));
    // The label variable is reused, so an empty result here also shows that the call overwrote
    // "Backup disk".
    EXPECT_TRUE(GetVolumeLabel(QStringLiteral("/data"), label, volumes));
    EXPECT_EQ(label, QString());  // readable, without a label
    EXPECT_FALSE(GetVolumeLabel(QStringLiteral("/media/u/Stick"), label, volumes));
    EXPECT_EQ(label, QStringLiteral("not available"));
    EXPECT_FALSE(GetVolumeLabel(QStringLiteral("//nas/backup"), label, volumes));

    EXPECT_TRUE(IsDriveReady(QStringLiteral("/media/u/CDROM"), volumes));
    EXPECT_FALSE(IsDriveReady(QStringLiteral("/backup"), volumes));

    // The volume's root in any spelling, or a path on it, names the same volume.
    for (const char* drive : {"/media/u/Backup disk", "/media/u/Backup disk/", "/media/u/Backup disk/x/.."})
        EXPECT_EQ(GetVolumeName(QString::fromUtf8(drive), volumes), QStringLiteral("Backup disk")) << drive;
    // An absent volume has an empty name, unlike GetVolumeLabel, which fills in "not available".
    EXPECT_EQ(GetVolumeName(QStringLiteral("/media/u/Stick/"), volumes), QString());

    // The search ignores case and returns the volume's root with a trailing slash.
    EXPECT_EQ(FindDriveByLabel(QStringLiteral("backup disk"), volumes), QStringLiteral("/media/u/Backup disk/"));
    EXPECT_EQ(FindDriveByLabel(QStringLiteral("Stick"), volumes), QString());

    EXPECT_TRUE(IsUsbDrive(QStringLiteral("/media/u/Backup disk"), volumes));
    EXPECT_TRUE(IsUsbDrive(QStringLiteral("/srv/crypt/x"), volumes));
    EXPECT_FALSE(IsUsbDrive(QStringLiteral("/home/u"), volumes));
    EXPECT_FALSE(IsUsbDrive(QStringLiteral("/media/u/Stick"), volumes));
}

TEST(DriveInfo, FileSystems)
{
    VolumeFixture fx;
    const VolumeResolver volumes = fx.Resolver();
    EXPECT_EQ(GetFileSystemName(QStringLiteral("/media/u/WinDisk/"), volumes), QStringLiteral("ntfs"));
    EXPECT_EQ(GetFileSystemName(QStringLiteral("/data"), volumes), QStringLiteral("xfs"));
    EXPECT_EQ(GetFileSystemName(QStringLiteral("/backup/"), volumes), QString());
    EXPECT_EQ(GetFileSystemKind(QStringLiteral("/data/x"), volumes), FsKind::NativePosix);
    EXPECT_EQ(GetFileSystemKind(QStringLiteral("/mnt/ram"), volumes), FsKind::NativePosix);
    EXPECT_EQ(GetFileSystemKind(QStringLiteral("/media/u/SD"), volumes), FsKind::Fat);
    EXPECT_EQ(GetFileSystemKind(QStringLiteral("//nas/backup"), volumes), FsKind::Remote);
    EXPECT_EQ(GetFileSystemKind(QStringLiteral("/backup/x"), volumes), FsKind::Unknown);
    // There are no volume GUID paths here, so even the root gives an empty string.
    EXPECT_EQ(GetVolumeGuidPath(QStringLiteral("/")), QString());
    EXPECT_EQ(GetVolumeGuidPath(QString()), QString());
}

TEST(DriveInfo, MountPresenceAndSpace)
{
    VolumeFixture fx;
    const VolumeResolver volumes = fx.Resolver();
    QString missing;
    EXPECT_FALSE(IsPathVolumeMounted(QStringLiteral("/media/u/Stick/daily"), QString(), &missing, volumes));
    // The path reported as missing is the expected mount point, not the longer path that was asked
    // about.
    EXPECT_EQ(missing, QStringLiteral("/media/u/Stick"));
    // The second argument names the mount point to expect, for a path that would otherwise not be
    // known to need one.
    EXPECT_FALSE(IsPathVolumeMounted(QStringLiteral("/srv/old/x"), QStringLiteral("/srv/old"), &missing, volumes));
    EXPECT_EQ(missing, QStringLiteral("/srv/old"));
    EXPECT_TRUE(IsPathVolumeMounted(QStringLiteral("/media/u/Backup disk/daily"), QString(), &missing, volumes));
    // The variable still held "/srv/old", so success has to clear it.
    EXPECT_EQ(missing, QString());
    // Nothing mounted: no space, rather than the space of the folder above.
    EXPECT_EQ(GetDiskFreeBytes(QStringLiteral("/backup/x"), volumes), 0);
    EXPECT_EQ(GetDiskTotalBytes(QStringLiteral("/backup/x"), volumes), 0);
    EXPECT_EQ(GetDiskFreeBytes(QStringLiteral("//nas/backup"), volumes), 0);
}

TEST(DriveInfo, RunningSystem)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.path();
    const int kind = ClassifyPathDrive(path);
    // The temporary folder may lie on a fixed, RAM or removable disk, depending on the machine.
    EXPECT_TRUE(kind == 1 || kind == 3) << kind;
    EXPECT_TRUE(IsLocalPath(path));
    EXPECT_TRUE(IsDriveReady(path));
    EXPECT_TRUE(IsPathVolumeMounted(path));
    EXPECT_FALSE(GetFileSystemName(path).isEmpty());
    EXPECT_NE(GetFileSystemKind(path), FsKind::Unknown);
    const int64_t total = GetDiskTotalBytes(path);
    // This path does not exist yet, but its volume does, so the free space of that volume is
    // expected. "/backup/x" above gives 0 because there the volume itself is absent.
    const int64_t free = GetDiskFreeBytes(path + "/not/yet/created");
    EXPECT_GT(total, 0);
    EXPECT_GT(free, 0);
    EXPECT_LE(free, total);
    EXPECT_EQ(ClassifyPathDrive(QStringLiteral("relative/path")), 2);
}
