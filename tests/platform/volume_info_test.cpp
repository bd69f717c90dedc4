/*
 * Checks how paths are mapped to volumes, against the made-up machine that VolumeFixture supplies
 * and, in the last test, against the live system. Tables of paths go through one VolumeResolver
 * per test, and each row is compared with the mount root, file-system kind, label, share or mount
 * state expected of it. The free functions that classify type names and magic numbers and that
 * read sysfs and udev data are called directly, the latter two on folders below the fixture's
 * root.
 */
#include "platform/volume_info.h"

#include "platform/volume_fixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace corvasta;
using corvasta::testing::VolumeFixture;

// The deepest mount point above a path decides: "/export/bind/x" must report "/export/bind" and
// not "/", while "/home/u/docs" has nothing deeper and falls to "/". Both carry the label "ROOT",
// as a bind mount shows a folder of the same file system.
TEST(VolumeResolver, DescribesEveryKindOfVolume)
{
    VolumeFixture fx;
    const VolumeResolver volumes = fx.Resolver();
    const struct {
        const char* path;
        int driveType;
        FsKind kind;
        const char* fsName;
        // Expected without a trailing slash except for "/" itself, unlike the result of
        // FindMountPointByLabel below.
        const char* root;
        const char* label;
        // Independent of driveType: the SD card and the encrypted disk are both DRIVE_REMOVABLE,
        // but only the latter is on USB.
        bool usb;
    } cases[] = {
        {"/home/u/docs", DRIVE_FIXED, FsKind::Ext, "ext4", "/", "ROOT", false},
        {"/export/bind/x", DRIVE_FIXED, FsKind::Ext, "ext4", "/export/bind", "ROOT", false},
        {"/data/projects", DRIVE_FIXED, FsKind::NativePosix, "xfs", "/data", "", false},
        {"/mnt/ram/scratch", DRIVE_RAMDISK, FsKind::NativePosix, "tmpfs", "/mnt/ram", "", false},
        {"/media/u/Backup disk/daily", DRIVE_REMOVABLE, FsKind::ExFat, "exfat", "/media/u/Backup disk", "Backup disk", true},
        {"/media/u/CDROM/setup", DRIVE_CDROM, FsKind::Other, "iso9660", "/media/u/CDROM", "CDROM", false},
        // No label link: the desktop's mount folder carries the name.
        {"/media/u/SD/DCIM", DRIVE_REMOVABLE, FsKind::Fat, "vfat", "/media/u/SD", "SD", false},
        // LUKS on a USB disk: the facts come from the device below.
        {"/srv/crypt/x", DRIVE_REMOVABLE, FsKind::Ext, "ext4", "/srv/crypt", "Crypt", true},
        // ntfs-3g is "fuseblk" in the table; udev knows the real type.
        {"/media/u/WinDisk/Users", DRIVE_REMOVABLE, FsKind::Ntfs, "ntfs", "/media/u/WinDisk", "WinDisk", false},
        {"/mnt/nas/daily", DRIVE_REMOTE, FsKind::Remote, "cifs", "/mnt/nas", "", false},
        {"/run/user/1000/gvfs/smb-share:server=nas,share=data/x", DRIVE_REMOTE, FsKind::Remote, "fuse.gvfsd-fuse",
         "/run/user/1000/gvfs/smb-share:server=nas,share=data", "", false},
    };
    for (const auto& c : cases) {
        const VolumeInfo v = volumes.VolumeOf(QString::fromUtf8(c.path));
        SCOPED_TRACE(c.path);
        EXPECT_TRUE(v.mounted);
        EXPECT_EQ(v.driveType, c.driveType);
        EXPECT_EQ(v.fsKind, c.kind);
        EXPECT_EQ(v.fsName, QString::fromUtf8(c.fsName));
        EXPECT_EQ(v.root, QString::fromUtf8(c.root));
        EXPECT_EQ(v.label, QString::fromUtf8(c.label));
        EXPECT_EQ(v.usb, c.usb);
    }
}

TEST(VolumeResolver, NetworkVolumesAreNamedByServerAndShare)
{
    VolumeFixture fx;
    const VolumeResolver volumes = fx.Resolver();
    const struct {
        const char* path;
        const char* server;
        // May have more than one part, as "export/home" has, and starts without a slash. Folders
        // below the share are dropped: "//files/public/docs" gives "public".
        const char* share;
    } cases[] = {
        {"/mnt/nas/daily", "nas", "backup"},
        {"/mnt/nfs/u/docs", "srv", "export/home"},
        {"/run/user/1000/gvfs/smb-share:server=nas,share=data/x", "nas", "data"},
        {"//files/public/docs", "files", "public"},
        {"smb://files/public", "files", "public"},
    };
    for (const auto& c : cases) {
        const VolumeInfo v = volumes.VolumeOf(QString::fromUtf8(c.path));
        SCOPED_TRACE(c.path);
        EXPECT_EQ(v.driveType, DRIVE_REMOTE);
        // The next lines dereference the optional, so an absent share has to end the test here.
        ASSERT_TRUE(v.share.has_value());
        EXPECT_EQ(v.share->server, QString::fromUtf8(c.server));
        EXPECT_EQ(v.share->share, QString::fromUtf8(c.share));
    }
    // The gvfs mount itself is no share.
    EXPECT_FALSE(volumes.VolumeOf(QStringLiteral("/run/user/1000/gvfs")).share.has_value());
}

// When a volume is not attached, its mount folder may remain as a plain folder of the file system
// above. Taking that for the volume would describe the wrong disk, so the folder where the volume
// should be is named instead.
TEST(VolumeResolver, AnEmptyMountPointFolderIsNotItsVolume)
{
    VolumeFixture fx;
    const VolumeResolver volumes = fx.Resolver();
    // Paths match by whole components, so "/backupx" is not below "/backup". Under /media two
    // levels make a mount point: "/media/Stick/daily/deep" yields "/media/Stick/daily". A recorded
    // mount point counts only if the path lies at or below it, and a mount found deeper than the
    // record satisfies it.
    const struct {
        const char* path;
        const char* expected;  // recorded mount point, "" for none
        bool mounted;
        // Also empty for a share text, which is not mounted either, so an empty value alone does
        // not mean that the volume is there.
        const char* missing;
    } cases[] = {
        {"/home/u/docs", "", true, ""},
        {"/data/x", "", true, ""},                            // fstab entry, mounted
        {"/backup/daily", "", false, "/backup"},              // fstab entry, not mounted
        {"/backup", "", false, "/backup"},
        {"/backupx/daily", "", true, ""},                     // not below /backup
        {"/mnt/usb disk/daily", "", false, "/mnt/usb disk"},  // noauto entry, not attached
        {"/media/u/Stick/daily", "", false, "/media/u/Stick"},
        {"/media/Stick/daily/deep", "", false, "/media/Stick/daily"},
        {"/run/media/u/Stick", "", false, "/run/media/u/Stick"},
        {"/media", "", true, ""},
        {"/media/u/Backup disk/daily", "", true, ""},
        {"/home/u/auto/docs", "", false, "/home/u/auto"},  // automount that did not come up
        // A mount point recorded when the path was chosen.
        {"/srv/old/x", "/srv/old", false, "/srv/old"},
        {"/srv/crypt/x", "/srv/crypt", true, ""},
        {"/srv/crypt/x", "/srv", true, ""},       // the mount lies below the expected folder
        {"/home/u/docs", "/media/u/Stick", true, ""},  // record of another place: ignored
        {"//nas/backup/x", "", false, ""},         // a share text is no mounted path
    };
    for (const auto& c : cases) {
        // Some paths occur twice and differ only in the recorded mount point, so the trace needs
        // both.
        SCOPED_TRACE(std::string(c.path) + " expecting " + c.expected);
        const MountPresence p = volumes.CheckMountPresence(QString::fromUtf8(c.path), QString::fromUtf8(c.expected));
        EXPECT_EQ(p.mounted, c.mounted);
        EXPECT_EQ(p.missingMountPoint, QString::fromUtf8(c.missing));
    }

    // What lies there now belongs to the file system above: none of it is
    // reported as the volume's.
    const VolumeInfo v = volumes.VolumeOf(QStringLiteral("/media/u/Stick/daily"));
    EXPECT_FALSE(v.mounted);
    // A known but absent mount gives DRIVE_NO_ROOT_DIR, which keeps it apart from the
    // DRIVE_UNKNOWN of a resolver without a mount table.
    EXPECT_EQ(v.driveType, DRIVE_NO_ROOT_DIR);
    EXPECT_EQ(v.fsKind, FsKind::Unknown);
    EXPECT_TRUE(v.fsName.isEmpty());
    EXPECT_TRUE(v.label.isEmpty());
    EXPECT_FALSE(v.readable);
    EXPECT_FALSE(volumes.SpaceOf(QStringLiteral("/backup/daily")).ok);
}

// Without a table nothing tells a volume from an empty folder, so the answer falls on the side of
// "not mounted", even for "/home".
TEST(VolumeResolver, WithoutAMountTableNothingCountsAsMounted)
{
    const VolumeResolver volumes{VolumeEnvironment{}};
    EXPECT_FALSE(volumes.CheckMountPresence(QStringLiteral("/home")).mounted);
    EXPECT_EQ(volumes.VolumeOf(QStringLiteral("/home")).driveType, DRIVE_UNKNOWN);
}

// Labels are compared trimmed and without regard to case, so "  BACKUP DISK " finds "Backup disk".
// An empty label must find nothing, although volumes such as /data have an empty label themselves.
TEST(VolumeResolver, FindsMountsByLabel)
{
    VolumeFixture fx;
    const VolumeResolver volumes = fx.Resolver();
    const struct {
        const char* label;
        const char* root;
    } cases[] = {
        {"Backup disk", "/media/u/Backup disk/"},
        {"  BACKUP DISK ", "/media/u/Backup disk/"},
        {"root", "/"},  // the whole file system, not the bind mount of a folder of it
        {"crypt", "/srv/crypt/"},
        {"SD", "/media/u/SD/"},
        {"Stick", ""},
        {"nas", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(volumes.FindMountPointByLabel(QString::fromUtf8(c.label)), QString::fromUtf8(c.root)) << c.label;
}

TEST(VolumeResolver, RelativePathsAreTakenAgainstTheCurrentFolder)
{
    VolumeFixture fx;
    const VolumeResolver volumes = fx.Resolver();
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(fx.Root()));
    // "a/.." cancels out and "." is dropped, which leaves "b/c" below the current folder.
    EXPECT_EQ(volumes.ResolvePath(QStringLiteral("a/../b/./c")), fx.Root() + "/b/c");
    EXPECT_EQ(volumes.ResolvePath(QStringLiteral("/x//y/../z/")), QStringLiteral("/x/z"));
    // The current folder belongs to the whole process; left changed, it would affect the tests
    // that run later.
    QDir::setCurrent(saved);
}

// "fuseblk" is Other because the name does not tell which file system is behind it, while
// "fuse.sshfs" does. Unknown is kept for an empty name.
TEST(FileSystemKinds, NativePosixFileSystemsAreNeverFat)
{
    const struct {
        const char* type;
        FsKind kind;
    } names[] = {
        {"ext2", FsKind::Ext},          {"ext4", FsKind::Ext},
        {"btrfs", FsKind::Btrfs},       {"xfs", FsKind::NativePosix},
        {"zfs", FsKind::NativePosix},   {"f2fs", FsKind::NativePosix},
        {"tmpfs", FsKind::NativePosix}, {"overlay", FsKind::NativePosix},
        {"ntfs3", FsKind::Ntfs},        {"ntfs", FsKind::Ntfs},
        {"exfat", FsKind::ExFat},       {"vfat", FsKind::Fat},
        {"msdos", FsKind::Fat},         {"cifs", FsKind::Remote},
        {"nfs4", FsKind::Remote},       {"fuse.sshfs", FsKind::Remote},
        {"iso9660", FsKind::Other},     {"fuseblk", FsKind::Other},
        {"", FsKind::Unknown},
    };
    for (const auto& n : names) EXPECT_EQ(FsKindFromTypeName(QString::fromUtf8(n.type)), n.kind) << n.type;

    EXPECT_EQ(FsKindFromMagic(0xEF53), FsKind::Ext);
    EXPECT_EQ(FsKindFromMagic(0x58465342), FsKind::NativePosix);  // xfs
    EXPECT_EQ(FsKindFromMagic(0x2FC12FC1), FsKind::NativePosix);  // zfs
    EXPECT_EQ(FsKindFromMagic(0xF2F52010), FsKind::NativePosix);  // f2fs
    EXPECT_EQ(FsKindFromMagic(0x01021994), FsKind::NativePosix);  // tmpfs
    EXPECT_EQ(FsKindFromMagic(0x4d44), FsKind::Fat);
    EXPECT_EQ(FsKindFromMagic(0xFF534D42), FsKind::Remote);  // cifs
    // An unrecognised number is Other, not Unknown.
    EXPECT_EQ(FsKindFromMagic(0x12345678), FsKind::Other);

    // Only the types known to keep times as fine as any source's.
    const struct {
        const char* what;
        uint64_t magic;
        // A separate question from the kind: "overlay" counts as NativePosix above, yet is not
        // expected to keep fine times.
        bool fine;
    } precision[] = {
        {"ext4", 0xEF53, true},          {"btrfs", 0x9123683E, true},  {"xfs", 0x58465342, true},
        {"tmpfs", 0x01021994, true},     {"vfat", 0x4d44, false},      {"exfat", 0x2011BAB0, false},
        {"ntfs", 0x5346544e, false},     {"cifs", 0xFF534D42, false},  {"nfs", 0x6969, false},
        {"fuse", 0x65735546, false},     {"overlay", 0x794c7630, false}, {"unknown", 0x12345678, false},
    };
    for (const auto& p : precision) EXPECT_EQ(KeepsFineFileTimes(p.magic), p.fine) << p.what;
}

// A partition is reported under its whole disk. SCSI disks take 16 minors each, so 8:17 is the
// first partition of the second disk, 16 + 1, and gives "sdb"; 8:49 is 3 * 16 + 1 and gives "sdd".
TEST(BlockDevices, FactsFromSysfs)
{
    VolumeFixture fx;
    const QString sys = fx.Root() + "/sys";
    const struct {
        unsigned major, minor;
        const char* name;
        // The flags do not imply each other: sdb is on USB without being removable, and sdd is the
        // reverse.
        bool usb, removable, cdrom;
    } cases[] = {
        {254, 1, "vda", false, false, false},
        {8, 17, "sdb", true, false, false},
        {11, 0, "sr0", false, true, true},
        {179, 1, "mmcblk0", false, true, false},
        {254, 2, "dm-0", true, false, false},
        {8, 49, "sdd", false, true, false},
    };
    for (const auto& c : cases) {
        const BlockDeviceFacts f = ReadBlockDeviceFacts(c.major, c.minor, sys);
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(f.found);
        EXPECT_EQ(f.name, QString::fromUtf8(c.name));
        EXPECT_EQ(f.usb, c.usb);
        EXPECT_EQ(f.removable, c.removable);
        EXPECT_EQ(f.cdrom, c.cdrom);
    }
    EXPECT_FALSE(ReadBlockDeviceFacts(99, 99, sys).found);
    EXPECT_EQ(ReadUdevFsType(8, 49, fx.Root() + "/udev"), QStringLiteral("ntfs"));
    // A device without a recorded type gives an empty text.
    EXPECT_EQ(ReadUdevFsType(8, 17, fx.Root() + "/udev"), QString());
}

TEST(VolumeResolver, LiveSystemFollowsLinksAndReadsSpace)
{
    const VolumeResolver volumes = VolumeResolver::Live();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The temporary folder may itself be reached through a link, which ResolvePath would follow;
    // the comparison needs the real path on both sides.
    const QString real = QDir(dir.path()).canonicalPath();
    QDir().mkpath(real + "/target");
    ASSERT_TRUE(QFile::link(real + "/target", real + "/link"));
    // A link is followed, and a folder that does not exist yet keeps its name.
    EXPECT_EQ(volumes.ResolvePath(real + "/link/new/file"), real + "/target/new/file");

    // "new" does not exist, so the volume has to be found from the folders above it. The values
    // depend on the machine, hence only their relations are checked.
    const VolumeInfo v = volumes.VolumeOf(real + "/link/new");
    EXPECT_TRUE(v.mounted);
    EXPECT_TRUE(v.readable);
    EXPECT_NE(v.fsKind, FsKind::Unknown);
    const SpaceInfo space = volumes.SpaceOf(real + "/link/new");
    ASSERT_TRUE(space.ok);
    EXPECT_GT(space.totalBytes, 0);
    EXPECT_GE(space.totalBytes, space.freeBytes);
    EXPECT_TRUE(volumes.CheckMountPresence(real).mounted);
}
