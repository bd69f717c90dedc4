/*
 * Finds the mounted volume a path lies on and describes it: file system kind, drive type, label,
 * share and free space. VolumeResolver parses the mount table, fstab and label links once, in its
 * constructor. A query then runs Resolve, which makes the path canonical, and Presence, which
 * decides whether the volume expected there is really mounted; only after that are details read.
 * The free functions supply those details from type names, magic numbers, sysfs, udev's records
 * and system calls. With env_.probe off, Resolve only cleans the path's text.
 */
#include "platform/volume_info.h"

#include "platform/posix_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace corvasta {

namespace {

bool IsOneOf(const QString& text, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (text == QLatin1String(n)) return true;
    return false;
}

// Reads at most 64 KiB. A file that cannot be opened gives empty bytes, so a caller's comparison
// with "1" or "SD" just fails and needs no error path.
QByteArray ReadSmallFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.read(64 * 1024);
}

QString DevName(unsigned major, unsigned minor)
{
    return QStringLiteral("%1:%2").arg(major).arg(minor);
}

}  // namespace

// The order matters: a type IsNetworkFsType accepts is Remote whatever the lists below hold. A
// name on no list is Other, which makes VolumeOf ask for the magic number; an empty name is
// Unknown and does not.
FsKind FsKindFromTypeName(const QString& fsTypeIn)
{
    const QString fsType = fsTypeIn.toLower();
    if (fsType.isEmpty()) return FsKind::Unknown;
    if (IsNetworkFsType(fsType)) return FsKind::Remote;
    if (IsOneOf(fsType, {"ext2", "ext3", "ext4", "ext4dev"})) return FsKind::Ext;
    if (fsType == QLatin1String("btrfs")) return FsKind::Btrfs;
    if (IsOneOf(fsType, {"ntfs", "ntfs3", "fuseblk.ntfs-3g", "fuseblk.ntfs", "fuse.ntfs-3g", "ntfs-3g"})) return FsKind::Ntfs;
    if (IsOneOf(fsType, {"exfat", "fuseblk.exfat", "fuse.exfat"})) return FsKind::ExFat;
    if (IsOneOf(fsType, {"vfat", "msdos", "fat", "umsdos"})) return FsKind::Fat;
    // Looked for anywhere in the name, unlike the exact matches above, so a prefix or suffix
    // around it does not matter.
    if (fsType.contains(QLatin1String("cryptomator"))) return FsKind::Cryptomator;
    if (IsOneOf(fsType, {"xfs", "zfs", "f2fs", "tmpfs", "ramfs", "overlay", "jfs", "reiserfs", "reiser4", "nilfs2", "bcachefs",
                         "ecryptfs", "virtiofs", "fuse.mergerfs", "fuse.gocryptfs", "fuse.encfs", "fuse.bindfs", "erofs"}))
        return FsKind::NativePosix;
    return FsKind::Other;
}

FsKind FsKindFromMagic(uint64_t magic)
{
    switch (magic) {
    // ext2, ext3 and ext4 share this number, so one case covers them, as FsKind::Ext does for
    // their names.
    case EXT4_SUPER_MAGIC: return FsKind::Ext;
    case BTRFS_SUPER_MAGIC: return FsKind::Btrfs;
    case XFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case RAMFS_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
    case REISERFS_SUPER_MAGIC:
    case NILFS_SUPER_MAGIC:
    case ECRYPTFS_SUPER_MAGIC:
    case 0x2FC12FC1:  // zfs
    case 0x3153464a:  // jfs
    case 0xca451a4e:  // bcachefs
        return FsKind::NativePosix;
    case 0x5346544e:  // ntfs, ntfs3
        return FsKind::Ntfs;
    case EXFAT_SUPER_MAGIC: return FsKind::ExFat;
    case MSDOS_SUPER_MAGIC: return FsKind::Fat;
    case NFS_SUPER_MAGIC:
    case SMB_SUPER_MAGIC:
    case CIFS_SUPER_MAGIC:
    case SMB2_SUPER_MAGIC:
    case CEPH_SUPER_MAGIC:
    case AFS_SUPER_MAGIC:
    case AFS_FS_MAGIC:
    case CODA_SUPER_MAGIC:
    case NCP_SUPER_MAGIC:
        return FsKind::Remote;
    default: return FsKind::Other;
    }
}

// A list of file systems that qualify: a number not on it answers false, which covers FAT,
// overlayfs and the network file systems.
bool KeepsFineFileTimes(uint64_t magic)
{
    switch (magic) {
    case EXT4_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case XFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case RAMFS_MAGIC:
    case 0x2FC12FC1:  // zfs
    case 0xca451a4e:  // bcachefs
        return true;
    default: return false;
    }
}

// The length is tested before path[2] is read, so "//" alone is no network path while "//nas" is
// one.
bool IsNetworkPathText(const QString& path)
{
    if (path.startsWith(QLatin1String("smb://"), Qt::CaseInsensitive)) return true;
    // "///x" is a local path with redundant slashes, not a server.
    return path.size() > 2 && path.startsWith(QLatin1String("//")) && path[2] != QLatin1Char('/');
}

std::optional<NetworkShare> ShareOfNetworkPathText(const QString& path)
{
    if (!IsNetworkPathText(path)) return std::nullopt;
    const QString rest = path.startsWith(QLatin1String("//")) ? path : path.mid(4);  // "smb:" + "//..."
    const QStringList parts = rest.mid(2).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty()) return std::nullopt;
    return NetworkShare{parts[0], parts.size() > 1 ? parts[1] : QString()};
}

namespace {

// Gathers facts for one device and, through its slaves folder, for the devices it is built on.
// Flags are only ever set, never cleared, so an encrypted volume on a USB disk counts as usb
// although its own node says nothing of it.
void CollectDeviceFacts(const QString& devDir, const QString& sysRoot, BlockDeviceFacts& facts, int depth)
{
    // The root's own path is cut off first, so a "/usb" in the location of sysRoot is not taken
    // for a USB bus.
    const QString below = devDir.startsWith(sysRoot) ? devDir.mid(sysRoot.size()) : devDir;
    if (below.contains(QLatin1String("/usb"))) facts.usb = true;
    // A partition's facts are those of its disk, one folder up.
    const QString disk = QFileInfo::exists(devDir + QLatin1String("/partition")) ? QFileInfo(devDir).path() : devDir;
    const QString name = QFileInfo(disk).fileName();
    // Only the device asked about gives the name, not those below it. For the partition sda1 it is
    // the disk's name, "sda".
    if (depth == 0) facts.name = name;
    if (ReadSmallFile(disk + QLatin1String("/removable")).trimmed() == "1") facts.removable = true;
    if (name.startsWith(QLatin1String("sr"))) facts.cdrom = true;
    // SD cards in a built-in reader report removable 0; the card type tells.
    if (name.startsWith(QLatin1String("mmcblk")) && ReadSmallFile(disk + QLatin1String("/device/type")).trimmed() == "SD")
        facts.removable = true;
    // The device itself is depth 0, so at most four levels of underlying devices are visited and
    // the recursion has a fixed end.
    if (depth >= 4) return;
    // Listed with the system's own calls, as the label folder is: Qt's
    // folder listing would be loaded for the run's first volume alone.
    const QByteArray slaves = EncodeFileName(devDir + QLatin1String("/slaves"));
    // The targets are gathered first and the folder is closed, so the recursion keeps no folder
    // open at any level.
    std::vector<QString> targets;
    if (DIR* dir = opendir(slaves.constData())) {
        while (const dirent* e = readdir(dir)) {
            if (e->d_name[0] == '.') continue;
            char target[PATH_MAX];
            // Each entry is a link to another device's folder. The resolved absolute path is what
            // the next level needs for its sysRoot prefix test; an entry that does not resolve is
            // skipped.
            if (realpath((slaves + '/' + e->d_name).constData(), target)) targets.push_back(QFile::decodeName(target));
        }
        closedir(dir);
    }
    for (const QString& target : targets) CollectDeviceFacts(target, sysRoot, facts, depth + 1);
}

}  // namespace

// <sysRoot>/dev/block/8:1 is a link into the device tree, and its canonical path names the buses
// on the way, which is where "/usb" shows up. The root is made canonical too, or the prefix test
// in CollectDeviceFacts would fail for a root reached through a link. Without a device folder,
// found is not set.
BlockDeviceFacts ReadBlockDeviceFacts(unsigned major, unsigned minor, const QString& sysRoot)
{
    BlockDeviceFacts facts;
    const QString canonicalRoot = QFileInfo(sysRoot).canonicalFilePath();
    const QString devDir = QFileInfo(sysRoot + QLatin1String("/dev/block/") + DevName(major, minor)).canonicalFilePath();
    if (devDir.isEmpty() || canonicalRoot.isEmpty()) return facts;
    facts.found = true;
    CollectDeviceFacts(devDir, canonicalRoot, facts, 0);
    return facts;
}

// udev keeps its record of block device 8:1 in a file named "b8:1". The prefix is 13 characters
// long, so "E:ID_FS_TYPE=ntfs" gives "ntfs"; no file or no such line gives an empty text.
QString ReadUdevFsType(unsigned major, unsigned minor, const QString& udevDataDir)
{
    const QByteArray data = ReadSmallFile(udevDataDir + QLatin1String("/b") + DevName(major, minor));
    for (const QByteArray& line : data.split('\n'))
        if (line.startsWith("E:ID_FS_TYPE=")) return QString::fromUtf8(line.mid(13)).trimmed();
    return QString();
}

SpaceInfo QuerySpace(const QString& path)
{
    SpaceInfo info;
    struct statvfs st {};
    if (path.isEmpty() || ::statvfs(EncodeFileName(path).constData(), &st) != 0) return info;
    info.ok = true;
    // f_bavail leaves out the blocks reserved for root, so this is what an ordinary user can still
    // write. Counts are in units of f_frsize: 1000 blocks of 4096 bytes are 4096000. Both factors
    // are widened before multiplying, so the product is formed in 64 bits.
    info.freeBytes = static_cast<int64_t>(st.f_bavail) * static_cast<int64_t>(st.f_frsize);
    info.totalBytes = static_cast<int64_t>(st.f_blocks) * static_cast<int64_t>(st.f_frsize);
    return info;
}

std::optional<uint64_t> QueryFsMagic(const QString& path)
{
    struct statfs st {};
    if (path.isEmpty() || ::statfs(EncodeFileName(path).constData(), &st) != 0) return std::nullopt;
    return static_cast<uint64_t>(st.f_type);
}

// Nothing means the folder could not be opened or its file system does not answer this request; an
// empty text means it answered with no label. LabelOfMount goes on to its next source in both
// cases.
std::optional<QString> ReadKernelLabel(const QString& mountPoint)
{
    const int fd = ::open(EncodeFileName(mountPoint).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    // One byte more than the interface's maximum, so a label that fills it completely still ends
    // in a zero.
    char label[FSLABEL_MAX + 1] = {};
    const int rc = ::ioctl(fd, FS_IOC_GETFSLABEL, label);
    ::close(fd);
    if (rc != 0) return std::nullopt;
    label[FSLABEL_MAX] = '\0';
    return QString::fromUtf8(label);
}

// ---------------------------------------------------------------------------

VolumeResolver::VolumeResolver(VolumeEnvironment env)
    : env_(std::move(env)),
      mounts_(MountTable::Parse(env_.mountinfo)),
      fstabMountPoints_(ParseFstabMountPoints(env_.fstab)),
      labels_(ReadLabelFolder(env_.labelFolder))
{
    // The roots are later compared as text with cleaned paths, and their length is used to cut
    // paths, so a trailing slash must go.
    for (QString& root : env_.automountRoots) root = QDir::cleanPath(root);
    // Check the outermost expected mount first, so that the reported
    // missing mount is the one the user has to attach.
    std::sort(fstabMountPoints_.begin(), fstabMountPoints_.end(),
              [](const QString& a, const QString& b) { return a.size() < b.size(); });
    // Each absolute path and each mount point is at or below "/", so this entry could never be
    // found missing.
    fstabMountPoints_.removeAll(QStringLiteral("/"));
    // Parsed: the texts would only take room for the resolver's life, a
    // whole run (the mount table's is read into 32 KiB).
    env_.mountinfo = QByteArray();
    env_.fstab = QByteArray();
}

// A file that cannot be opened leaves its text empty instead of failing; the fields not set here
// keep the defaults of VolumeEnvironment.
VolumeResolver VolumeResolver::Live()
{
    VolumeEnvironment env;
    env.probe = true;
    QFile fstab(QStringLiteral("/etc/fstab"));
    if (fstab.open(QIODevice::ReadOnly)) env.fstab = fstab.readAll();
    QFile mountinfo(QStringLiteral("/proc/self/mountinfo"));
    if (mountinfo.open(QIODevice::ReadOnly)) env.mountinfo = mountinfo.readAll();
    return VolumeResolver(std::move(env));
}

// Gives the path with links followed, its nearest existing folder, that folder's device and, when
// needed, a newer mount table. The path itself need not exist.
VolumeResolver::Resolved VolumeResolver::Resolve(const QString& pathIn) const
{
    Resolved r;
    QString path = pathIn;
    if (!path.startsWith(QLatin1Char('/'))) path = QDir::currentPath() + QLatin1Char('/') + path;
    path = QDir::cleanPath(path);
    r.path = path;
    // Without probing the cleaned text is the whole answer: the other members of the result stay
    // as constructed, and callers must not rely on them.
    if (!env_.probe) return r;
    // Walk up to the nearest folder that exists; making it canonical follows
    // symbolic links and wakes automounts on the way.
    QString head = path;
    QString tail;
    QString canonical;
    // canonicalFilePath is empty for a path that does not exist, so each round moves the last name
    // from head to the front of tail. If /data/disk links to /media/x and holds no folder a,
    // "/data/disk/a/b" stops at head "/data/disk" with tail "a/b" and becomes "/media/x/a/b".
    for (;;) {
        canonical = QFileInfo(head).canonicalFilePath();
        if (!canonical.isEmpty() || head == QLatin1String("/")) break;
        const qsizetype slash = head.lastIndexOf(QLatin1Char('/'));
        const QString name = head.mid(slash + 1);
        tail = tail.isEmpty() ? name : name + QLatin1Char('/') + tail;
        head = slash <= 0 ? QStringLiteral("/") : head.left(slash);
    }
    if (canonical.isEmpty()) canonical = QStringLiteral("/");
    r.existing = canonical;
    r.path = tail.isEmpty() ? canonical : QDir::cleanPath(canonical + QLatin1Char('/') + tail);
    // A folder: overlayfs reports the lower file system's device for files.
    const QString folder = QFileInfo(canonical).isDir() ? canonical : QFileInfo(canonical).path();
    struct stat st {};
    if (::stat(EncodeFileName(folder).constData(), &st) == 0) {
        r.device = std::make_pair(static_cast<unsigned>(major(st.st_dev)), static_cast<unsigned>(minor(st.st_dev)));
        // The table parsed at the start can be out of date: no entry fits, the entry is still the
        // autofs one, or its device differs from the one stat just saw. The current table is then
        // read and travels with the result, since this method is const and leaves mounts_ alone.
        const MountEntry* m = mounts_.MountOf(r.path, r.device);
        if (!m || m->fsType == QLatin1String("autofs") || std::make_pair(m->major, m->minor) != *r.device)
            r.fresh = std::make_shared<const MountTable>(MountTable::ReadCurrent());
    }
    return r;
}

QString VolumeResolver::ResolvePath(const QString& path) const
{
    return Resolve(path).path;
}

// The root itself does not count: with "/media" as a root, "/media/disk" is below it and "/media"
// is not.
bool VolumeResolver::IsBelowAutomountRoot(const QString& path) const
{
    for (const QString& root : env_.automountRoots)
        if (path != root && IsPathAtOrBelow(path, root)) return true;
    return false;
}

// Looks at the mount that serves the path and tests it against autofs, fstab and the automount
// roots in turn; the first test that fails names the missing mount point. mounted is set only
// after all of them have passed.
MountPresence VolumeResolver::Presence(const Resolved& r) const
{
    MountPresence result;
    const MountEntry* m = MountFor(r);
    if (!m) return result;
    // An automount point that is still autofs did not bring its volume up.
    if (m->fsType == QLatin1String("autofs")) {
        result.missingMountPoint = m->mountPoint;
        return result;
    }
    for (const QString& mp : std::as_const(fstabMountPoints_)) {
        // The path belongs under an expected mount point, yet the mount serving it lies higher up.
        // With /mnt/data in fstab but only "/" mounted, /mnt/data/x is served by "/", so /mnt/data
        // is reported.
        if (IsPathAtOrBelow(r.path, mp) && !IsPathAtOrBelow(m->mountPoint, mp)) {
            result.missingMountPoint = mp;
            return result;
        }
    }
    for (const QString& root : env_.automountRoots) {
        if (r.path == root || !IsPathAtOrBelow(r.path, root)) continue;
        // A mount strictly below the root carries the path, so the disk is there. A mount on the
        // root itself is not enough.
        if (m->mountPoint != root && IsPathAtOrBelow(m->mountPoint, root)) continue;
        // The desktop mounts at root/label or root/user/label; name the
        // deeper of the two that the path reaches.
        const QStringList below = r.path.mid(root.size() + 1).split(QLatin1Char('/'));
        // With root "/media", the path "/media/user/disk/x" leaves "user/disk/x" and gives
        // "/media/user/disk"; "/media/disk" has one part only and gives itself.
        result.missingMountPoint = root + QLatin1Char('/') + below.mid(0, 2).join(QLatin1Char('/'));
        return result;
    }
    result.mounted = true;
    return result;
}

// Adds the caller's own expectation to what Presence knows, for volumes that neither fstab nor an
// automount root would reveal as missing.
MountPresence VolumeResolver::CheckMountPresence(const QString& path, const QString& expectedMountPoint) const
{
    if (IsNetworkPathText(path)) return {};
    const Resolved r = Resolve(path);
    MountPresence result = Presence(r);
    if (!result.mounted || expectedMountPoint.isEmpty()) return result;
    // Resolved like the path, so that both are compared with their links followed.
    const QString expected = ResolvePath(expectedMountPoint);
    // Not null here: Presence reports mounted only after MountFor found an entry for the same
    // result.
    const MountEntry* m = MountFor(r);
    if (IsPathAtOrBelow(r.path, expected) && !IsPathAtOrBelow(m->mountPoint, expected)) {
        result.mounted = false;
        result.missingMountPoint = expected;
    }
    return result;
}

// Tells a folder that is missing because its disk is not attached from one that simply has not
// been made yet. The nearest existing folder decides when Presence sees no missing mount.
bool VolumeResolver::MissingOnAbsentVolume(const QString& path) const
{
    if (IsNetworkPathText(path)) return false;
    const Resolved r = Resolve(path);
    if (!Presence(r).mounted) return true;
    // Without probing nothing is known to exist but the path's text.
    const QString existing = env_.probe ? r.existing : QString();
    // Either the whole path exists, or nothing was probed; in both cases no disk can be called
    // absent. Otherwise, with "/mnt" as a manual root, "/mnt/disk/a" whose nearest existing folder
    // is "/mnt" answers true below.
    if (existing.isEmpty() || existing == r.path) return false;
    // The folders disks are mounted in, whatever is mounted on them.
    for (const QString& root : env_.automountRoots + env_.manualMountRoots)
        if (existing == QDir::cleanPath(root)) return true;
    // A volume mounted there: the missing folders are made on it.
    if (TableFor(r).AtMountPoint(existing)) return false;
    // root/USER: the desktop's folder for one user's disks.
    for (const QString& root : env_.automountRoots)
        if (IsPathAtOrBelow(existing, root) && QFileInfo(existing).path() == root) return true;
    return false;
}

// Tries the label links, then the kernel, then the name of the mount folder; the first usable
// source wins. Network mounts have no label here.
QString VolumeResolver::LabelOfMount(const MountEntry& m) const
{
    if (IsNetworkFsType(m.fsType)) return QString();
    if (m.source.startsWith(QLatin1Char('/'))) {
        // Sources such as /dev/mapper/name are links to the node udev's
        // label links point at.
        QString source = QDir::cleanPath(m.source);
        const QString canonical = QFileInfo(source).canonicalFilePath();
        if (!canonical.isEmpty()) source = canonical;
        for (const LabelLink& link : labels_) {
            if (link.device == source) return link.label.trimmed();
            // One device can have several node names, so the device numbers are compared when the
            // names differ. Major 0 marks a file system without a block device of its own, for
            // which no node could match.
            if (env_.probe && m.major != 0) {
                struct stat st {};
                if (::stat(EncodeFileName(link.device).constData(), &st) == 0 && S_ISBLK(st.st_mode) &&
                    major(st.st_rdev) == m.major && minor(st.st_rdev) == m.minor)
                    return link.label.trimmed();
            }
        }
    }
    if (env_.probe && m.major != 0 && m.fsType != QLatin1String("autofs")) {
        if (const auto label = ReadKernelLabel(m.mountPoint); label && !label->trimmed().isEmpty()) return label->trimmed();
    }
    // The desktop names the folder it mounts a disk on after the label, so that name is the last
    // source.
    if (IsBelowAutomountRoot(m.mountPoint)) return QFileInfo(m.mountPoint).fileName().trimmed();
    return QString();
}

// Fills the description step by step and returns early where the rest would have no meaning: for
// an unmounted share, a path without a mount entry, or a missing volume. mounted and
// missingMountPoint are set before the last two returns, so callers can tell why the rest is bare.
VolumeInfo VolumeResolver::VolumeOf(const QString& path) const
{
    VolumeInfo v;
    if (IsNetworkPathText(path)) {
        // A share that is named but not (yet) mounted here: network, but
        // nothing that can be read through the file system.
        v.path = path;
        v.driveType = DRIVE_REMOTE;
        v.fsKind = FsKind::Remote;
        v.share = ShareOfNetworkPathText(path);
        return v;
    }
    const Resolved r = Resolve(path);
    v.path = r.path;
    const MountPresence presence = Presence(r);
    v.mounted = presence.mounted;
    v.missingMountPoint = presence.missingMountPoint;
    const MountEntry* m = MountFor(r);
    if (!m) return v;
    v.hasMount = true;
    v.mount = *m;
    if (!v.mounted) {
        // What lies at the path now is the file system above the missing
        // mount; describing that would be the very mistake to avoid.
        v.driveType = DRIVE_NO_ROOT_DIR;
        return v;
    }
    v.root = m->mountPoint;
    v.fsName = m->fsType;
    // "fuseblk" only says that a FUSE driver serves a block device. udev's record names the format
    // on it, so an NTFS disk becomes "ntfs" and not merely Other.
    if (m->fsType == QLatin1String("fuseblk") && m->major != 0) {
        const QString udevType = ReadUdevFsType(m->major, m->minor, env_.udevDataDir);
        if (!udevType.isEmpty()) v.fsName = udevType;
    }
    v.fsKind = FsKindFromTypeName(v.fsName);
    // The magic number only refines a name that told nothing, and is itself ignored when it tells
    // nothing either. It is read at r.existing because the path may not exist yet.
    if (v.fsKind == FsKind::Other && env_.probe) {
        if (const auto magic = QueryFsMagic(r.existing); magic && FsKindFromMagic(*magic) != FsKind::Other)
            v.fsKind = FsKindFromMagic(*magic);
    }

    if (IsNetworkFsType(m->fsType)) {
        v.driveType = DRIVE_REMOTE;
        if (m->fsType == QLatin1String("fuse.gvfsd-fuse")) {
            // One gvfs mount holds a folder per share.
            const QString below = r.path.mid(m->mountPoint.size() + 1).section(QLatin1Char('/'), 0, 0);
            // For a path ".../gvfs/smb-share:server=nas,share=media/x" the root becomes the folder
            // "smb-share:server=nas,share=media" and the share is read from that name. At the gvfs
            // mount point itself no share is chosen and the root stays the mount point.
            if (r.path != m->mountPoint && !below.isEmpty()) {
                v.root = m->mountPoint + QLatin1Char('/') + below;
                v.share = ParseGvfsFolderName(below);
            }
        } else {
            v.share = ParseNetworkSource(m->fsType, m->source);
        }
    } else {
        v.label = LabelOfMount(*m);
        if (IsOneOf(m->fsType, {"tmpfs", "ramfs"})) {
            v.driveType = DRIVE_RAMDISK;
        } else {
            // Fixed is the starting point, and the device's facts or the mount's place may change
            // it.
            v.driveType = DRIVE_FIXED;
            if (m->major != 0) {
                const BlockDeviceFacts facts = ReadBlockDeviceFacts(m->major, m->minor, env_.sysRoot);
                v.usb = facts.usb;
                // The optical drive is tested first, so one attached by USB is a CD-ROM, with
                // v.usb still set, and not a removable disk.
                if (facts.cdrom)
                    v.driveType = DRIVE_CDROM;
                else if (facts.usb || facts.removable)
                    v.driveType = DRIVE_REMOVABLE;
            }
            // udisks mounts what the user attaches below the automount roots.
            if (v.driveType == DRIVE_FIXED && IsBelowAutomountRoot(m->mountPoint)) v.driveType = DRIVE_REMOVABLE;
        }
    }
    // The space query doubles as a test that the volume answers; without probing it is taken as
    // readable.
    v.readable = env_.probe ? QuerySpace(r.existing).ok : true;
    return v;
}

// Searches the table parsed at the start, ignoring case. The result ends in a slash, which is not
// doubled for "/"; an empty label or no match gives an empty text.
QString VolumeResolver::FindMountPointByLabel(const QString& labelIn) const
{
    const QString label = labelIn.trimmed();
    if (label.isEmpty()) return QString();
    const MountEntry* found = nullptr;
    for (const MountEntry& m : mounts_.Entries()) {
        if (IsNetworkFsType(m.fsType) || m.fsType == QLatin1String("autofs")) continue;
        if (mounts_.AtMountPoint(m.mountPoint) != &m) continue;  // hidden by a later mount
        // A mount whose root is "/" shows its whole file system and ends the search. One that
        // shows only a subfolder, such as a bind mount with root "/home", is kept until a whole
        // one with the same label replaces it.
        if (found && found->root == QLatin1String("/")) break;
        if (QString::compare(LabelOfMount(m), label, Qt::CaseInsensitive) != 0) continue;
        if (!found || m.root == QLatin1String("/")) found = &m;
    }
    if (!found) return QString();
    return found->mountPoint.endsWith(QLatin1Char('/')) ? found->mountPoint : found->mountPoint + QLatin1Char('/');
}

SpaceInfo VolumeResolver::SpaceOf(const QString& path) const
{
    if (IsNetworkPathText(path)) return {};
    const Resolved r = Resolve(path);
    // Without this check the space of the file system above the missing mount would be reported as
    // the volume's.
    if (!Presence(r).mounted) return {};
    // statvfs fails on a folder that is not made yet, so the nearest existing one is asked; it is
    // known only when probing.
    return QuerySpace(env_.probe ? r.existing : r.path);
}

}  // namespace corvasta
