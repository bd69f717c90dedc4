#pragma once
// The volume a path lies on: which mount holds it, what kind of device and
// file system that is, its label, its space, and whether the volume the
// path expects is really mounted.
//
// Linux has no drive letters. The local tree is one drive ("/"); a
// removable volume is named by its label; a network mount by its server
// and share. An unmounted mount point is only an empty folder on the file
// system above it, so every answer first checks mount presence: a path
// whose volume is missing reads as "no root directory", never as an empty
// folder on the parent file system.
#include "platform/mount_table.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <utility>
#include <optional>

namespace corvasta {

// Drive types of a path, numbered as the system's drive types the rest of
// the program compares.
enum : int {
    DRIVE_UNKNOWN = 0,
    DRIVE_NO_ROOT_DIR = 1,  // the volume the path expects is not mounted
    DRIVE_REMOVABLE = 2,    // removable medium, a disk on a USB bus, a udisks mount
    DRIVE_FIXED = 3,
    DRIVE_REMOTE = 4,
    DRIVE_CDROM = 5,
    DRIVE_RAMDISK = 6,
};

// What the program needs to know of a file system: which limits and
// features it has. xfs, zfs, f2fs, tmpfs and the like are NativePosix: they
// keep permissions and large files like ext4, and must never be treated
// like FAT.
enum class FsKind {
    Unknown,      // nothing mounted or unreadable
    Ext,          // ext2, ext3, ext4
    Btrfs,
    NativePosix,  // xfs, zfs, f2fs, tmpfs, overlay, jfs, ...
    Ntfs,         // ntfs3, ntfs-3g
    ExFat,
    Fat,          // vfat, msdos
    Remote,       // cifs, nfs, sshfs, gvfs, ...
    Cryptomator,
    Other,        // iso9660, udf, hfsplus, squashfs, unfamiliar names
};

// By the name in the mount table; for "fuseblk" pass the type udev found
// on the device ("ntfs", "exfat") when known.
FsKind FsKindFromTypeName(const QString& fsType);
// By the statfs magic number (for paths whose mount entry has an
// unfamiliar name).
FsKind FsKindFromMagic(uint64_t magic);
// Whether a file system of this statfs type keeps a file's modification
// time finer than the 100 ns of the program's file times, so that a copy
// given the source's time holds it unchanged. Only the types known to do
// so; FAT, exFAT, network and unknown ones say no. (ext2, ext3 and ext4
// with small inodes share ext4's type and keep whole seconds.)
bool KeepsFineFileTimes(uint64_t magic);

// Texts that name a network share rather than a local path:
// "//server/share/..." and "smb://server/share/...".
bool IsNetworkPathText(const QString& path);
std::optional<NetworkShare> ShareOfNetworkPathText(const QString& path);

// What sysfs tells of a block device (/sys/dev/block/MAJ:MIN). Device
// mapper and md devices (LUKS, LVM, RAID) inherit the facts of the devices
// below them, so an encrypted USB stick still counts as USB.
struct BlockDeviceFacts {
    bool found = false;
    QString name;  // the whole disk: "sdb", "sr0", "mmcblk0"
    bool usb = false;
    bool removable = false;
    bool cdrom = false;
};
BlockDeviceFacts ReadBlockDeviceFacts(unsigned major, unsigned minor, const QString& sysRoot = QStringLiteral("/sys"));

// The file-system type udev recorded for a block device ("E:ID_FS_TYPE=");
// the mount table says only "fuseblk" for FUSE drivers such as ntfs-3g.
QString ReadUdevFsType(unsigned major, unsigned minor, const QString& udevDataDir = QStringLiteral("/run/udev/data"));

// statvfs: bytes available to the caller and the size of the volume.
struct SpaceInfo {
    bool ok = false;
    int64_t freeBytes = 0;
    int64_t totalBytes = 0;
};
SpaceInfo QuerySpace(const QString& path);

// statfs f_type of an existing path.
std::optional<uint64_t> QueryFsMagic(const QString& path);

// The label the file system itself reports (ext4, btrfs, xfs, f2fs); none
// where the driver cannot tell.
std::optional<QString> ReadKernelLabel(const QString& mountPoint);

// Where the resolver reads its facts. The default is the running system;
// tests give fixture texts and folders.
struct VolumeEnvironment {
    QByteArray mountinfo;
    QByteArray fstab;
    QString labelFolder = QStringLiteral("/dev/disk/by-label");
    QString sysRoot = QStringLiteral("/sys");
    QString udevDataDir = QStringLiteral("/run/udev/data");
    // Folders in which desktop mounts appear (udisks). A path below them
    // must lie on a mount made below them.
    QStringList automountRoots = {QStringLiteral("/media"), QStringLiteral("/run/media")};
    // Folders in which the administrator mounts disks by hand: a missing
    // path whose nearest existing folder is one of them belongs on a disk
    // that is not there.
    QStringList manualMountRoots = {QStringLiteral("/mnt")};
    // Ask the file system itself: canonical paths (this also triggers
    // automounts), st_dev, statvfs, statfs and kernel labels. Off for
    // fixtures, whose mount points do not exist.
    bool probe = false;
};

struct MountPresence {
    bool mounted = false;
    QString missingMountPoint;  // the folder that should hold a mount, when known
};

struct VolumeInfo {
    QString path;            // the path, absolute and clean (canonical when probed)
    bool mounted = false;    // mount presence (see CheckMountPresence)
    QString missingMountPoint;
    bool hasMount = false;   // a mount entry holds the path
    MountEntry mount;
    QString root;            // the volume root: the mount point, for gvfs the share folder
    int driveType = DRIVE_UNKNOWN;
    FsKind fsKind = FsKind::Unknown;
    QString fsName;          // "ext4", "vfat", "ntfs"; empty when not mounted
    QString label;           // volume label; empty when it has none or for network mounts
    std::optional<NetworkShare> share;  // network volumes
    bool usb = false;
    bool readable = false;   // mounted and its space could be read
};

class VolumeResolver {
public:
    explicit VolumeResolver(VolumeEnvironment env);
    // The running system: /proc/self/mountinfo, /etc/fstab, /dev/disk/by-label, /sys.
    static VolumeResolver Live();

    const MountTable& Mounts() const { return mounts_; }

    // Absolute (relative paths against the current folder) and clean; when
    // probing, the nearest existing folder is made canonical.
    QString ResolvePath(const QString& path) const;

    // Whether the volume a path expects is mounted, so that the path is not
    // just an empty mount-point folder on the file system above. A mount is
    // expected at expectedMountPoint (recorded by the caller when the path
    // was chosen), at every mount point of /etc/fstab above the path, and
    // below the automount roots. The mount holding the path must be at or
    // below each of them. A mount table that cannot be read, an automount
    // that did not come up and a network text ("//srv/share") all count as
    // not mounted: the callers use this before deleting anything.
    MountPresence CheckMountPresence(const QString& path, const QString& expectedMountPoint = QString()) const;

    VolumeInfo VolumeOf(const QString& path) const;

    // For a path that does not exist (yet): whether creating it would put
    // it on the wrong disk, because the disk it belongs on is not there.
    // True when the volume the path expects is not mounted (see
    // CheckMountPresence), or when the nearest existing folder is one where
    // removable disks appear: an automount root or /mnt itself, or a folder
    // directly inside an automount root that holds no mount (/media/USER,
    // /run/media/USER). False for a path that exists and for a missing
    // folder below a mounted volume.
    bool MissingOnAbsentVolume(const QString& path) const;

    // The root of the first mounted local volume whose label equals the
    // given one without regard to case, with a trailing "/"; empty when
    // none. Of several mounts of one volume the one that shows the whole
    // file system wins over bind mounts of a folder.
    QString FindMountPointByLabel(const QString& label) const;

    // The label of a mount: udev's label folder, else the file system's own
    // label, else the name of a desktop mount folder (udisks names them
    // after the label). Empty for network mounts.
    QString LabelOfMount(const MountEntry& mount) const;

    // Space of the volume holding the path; not ok when it is not mounted.
    SpaceInfo SpaceOf(const QString& path) const;

private:
    struct Resolved {
        QString path;
        QString existing;  // nearest existing folder (probe only)
        std::optional<std::pair<unsigned, unsigned>> device;
        // Reread when resolving woke an automount the table did not show yet.
        std::shared_ptr<const MountTable> fresh;
    };
    Resolved Resolve(const QString& path) const;
    const MountTable& TableFor(const Resolved& r) const { return r.fresh ? *r.fresh : mounts_; }
    const MountEntry* MountFor(const Resolved& r) const { return TableFor(r).MountOf(r.path, r.device); }
    MountPresence Presence(const Resolved& r) const;
    bool IsBelowAutomountRoot(const QString& path) const;

    // Read once at construction: a resolver can be shared between threads.
    VolumeEnvironment env_;
    MountTable mounts_;
    QStringList fstabMountPoints_;
    QList<LabelLink> labels_;
};

}  // namespace corvasta
