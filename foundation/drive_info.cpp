/*
 * Answers questions about the volume beneath a path, such as its type, label, space, file system
 * and whether it is mounted. Nearly all answers come from the VolumeResolver handed in and are
 * reduced to a plain value; FolderDoubt also tries to open the folder itself. Nothing is cached
 * here, so two calls in a row may see different states. Failures come back as neutral values (0,
 * false, an empty text), while AbsentVolumeReason and FolderDoubt work the other way round: an
 * empty text means there is nothing to report.
 */
#include "foundation/drive_info.h"

#include "foundation/safe_format.h"
#include "foundation/system_errors.h"
#include "platform/sys_errors.h"
#include "platform/translation.h"

#include <QFile>

#include <cerrno>
#include <dirent.h>

namespace corvasta {

int DriveTypeOfPath(const QString& path, const VolumeResolver& volumes)
{
    return volumes.VolumeOf(path).driveType;
}

// Returns 1 for fixed and RAM disks, 2 for a path not starting with "/", 3 for removable media and
// CDs, 4 for network and 0 for other types. The two tests on the spelling come first and spare the
// resolver a query.
int ClassifyPathDrive(const QString& path, const VolumeResolver& volumes)
{
    if (IsNetworkPathText(path)) return 4;
    if (!path.startsWith(QLatin1Char('/'))) return 2;
    switch (DriveTypeOfPath(path, volumes)) {
    case DRIVE_REMOVABLE:
    case DRIVE_CDROM: return 3;
    case DRIVE_REMOTE: return 4;
    case DRIVE_FIXED:
    case DRIVE_RAMDISK: return 1;
    default: return 0;
    }
}

bool IsLocalPath(const QString& path, const VolumeResolver& volumes)
{
    const int kind = ClassifyPathDrive(path, volumes);
    return kind == 1 || kind == 3;
}

bool GetVolumeLabel(const QString& path, QString& label, const VolumeResolver& volumes)
{
    const VolumeInfo v = volumes.VolumeOf(path);
    if (!v.mounted || !v.readable) {
        // label is filled on failure too, with a text meant for display, so callers must look at
        // the result before using it as a name. A readable volume without a label gives true and
        // an empty label.
        label = Tr("not available");
        return false;
    }
    label = v.label.trimmed();
    return true;
}

bool IsDriveReady(const QString& path, const VolumeResolver& volumes)
{
    QString label;
    return GetVolumeLabel(path, label, volumes);
}

QString FindDriveByLabel(const QString& label, const VolumeResolver& volumes)
{
    return volumes.FindMountPointByLabel(label);
}

bool IsUsbDrive(const QString& path, const VolumeResolver& volumes)
{
    const VolumeInfo v = volumes.VolumeOf(path);
    return v.mounted && v.usb;
}

int64_t GetDiskFreeBytes(const QString& path, const VolumeResolver& volumes)
{
    const SpaceInfo space = volumes.SpaceOf(path);
    // 0 stands for a failed query as well as for a full volume.
    return space.ok ? space.freeBytes : 0;
}

int64_t GetDiskTotalBytes(const QString& path, const VolumeResolver& volumes)
{
    const SpaceInfo space = volumes.SpaceOf(path);
    return space.ok ? space.totalBytes : 0;
}

QString GetVolumeName(const QString& drive, const VolumeResolver& volumes)
{
    QString label;
    return GetVolumeLabel(drive, label, volumes) ? label : QString();
}

QString GetFileSystemName(const QString& drive, const VolumeResolver& volumes)
{
    const VolumeInfo v = volumes.VolumeOf(drive);
    return v.mounted ? v.fsName : QString();
}

FsKind GetFileSystemKind(const QString& path, const VolumeResolver& volumes)
{
    const VolumeInfo v = volumes.VolumeOf(path);
    // Tested before mounted, so a remote file system is still reported as Remote when it is not
    // mounted.
    if (v.fsKind == FsKind::Remote) return FsKind::Remote;
    return v.mounted ? v.fsKind : FsKind::Unknown;
}

QString GetVolumeGuidPath(const QString&)
{
    return QString();
}

bool IsPathVolumeMounted(const QString& path, const QString& expectedMountPoint, QString* missingMountPoint,
                         const VolumeResolver& volumes)
{
    const MountPresence presence = volumes.CheckMountPresence(path, expectedMountPoint);
    if (missingMountPoint) *missingMountPoint = presence.missingMountPoint;
    return presence.mounted;
}

namespace {

QString NotMountedText(const QString& folder, const QString& missing)
{
    // The mount point is named only when it adds something: for "/mnt/a/b" with "/mnt/a" missing,
    // both appear.
    if (missing.isEmpty() || missing == folder)
        return SafeFormat(Tr("\"%s\" is on a volume that is not mounted"), folder);
    return SafeFormat(Tr("\"%s\" is on a volume that is not mounted (\"%s\")"), folder, missing);
}

}  // namespace

QString AbsentVolumeReason(const QString& folder, const VolumeResolver& volumes)
{
    QString missing;
    if (!IsPathVolumeMounted(folder, QString(), &missing, volumes)) return NotMountedText(folder, missing);
    // Second test for folders that pass the mount check; it yields no mount point, so the text
    // names the folder alone.
    if (volumes.MissingOnAbsentVolume(folder)) return NotMountedText(folder, QString());
    return QString();
}

QString FolderDoubt(const QString& folder, const VolumeResolver& volumes)
{
    QString missing;
    // Has to come before opendir: a folder on an unmounted volume may fail with ENOENT and would
    // then pass as simply gone.
    if (!IsPathVolumeMounted(folder, QString(), &missing, volumes)) return NotMountedText(folder, missing);
    DIR* d = ::opendir(QFile::encodeName(folder).constData());
    if (d) {
        ::closedir(d);
        return QString();
    }
    // Saved at once, because the calls that build the message may overwrite errno.
    const int err = errno;
    // Gone, or a file in its place: nothing below it exists any more.
    if (err == ENOENT || err == ENOTDIR) return QString();
    return SafeFormat(Tr("Could not read directory: \"%s\""), folder) + QStringLiteral(" (") +
           SystemErrorMessage(ErrnoToSysError(err)) + QLatin1Char(')');
}

}  // namespace corvasta
