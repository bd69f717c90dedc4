#pragma once
// Questions about the drive a path lies on: its kind, label, file system,
// space, whether a medium is there, whether it hangs on a USB bus.
//
// On Linux the "drive" of a path is the volume mounted where the path lies
// (platform/volume_info.h): the local tree counts as one fixed drive,
// removable volumes are found by their label, network mounts by server and
// share. A path whose volume is expected but not mounted has "no root
// directory", so a bare mount-point folder is never taken for an empty
// medium. None of these routines raises.
//
// Every routine reads the running system; the resolver argument lets a
// caller reuse one snapshot for several questions, and tests give fixtures.
#include "platform/volume_info.h"

#include <QString>

#include <cstdint>

namespace corvasta {

// DRIVE_UNKNOWN ... DRIVE_RAMDISK of the volume holding the path. Fixed
// disks on a USB bus, removable media and desktop (udisks) mounts are
// DRIVE_REMOVABLE; "//server/share" texts and network mounts DRIVE_REMOTE;
// a path whose expected mount is missing DRIVE_NO_ROOT_DIR. A relative
// path is taken against the current folder.
int DriveTypeOfPath(const QString& path, const VolumeResolver& volumes = VolumeResolver::Live());

// 0 unknown or not mounted, 1 local disk (fixed or RAM), 2 no drive part (a
// relative or empty path), 3 removable or CD, 4 network.
int ClassifyPathDrive(const QString& path, const VolumeResolver& volumes = VolumeResolver::Live());

// Classes 1 and 3.
bool IsLocalPath(const QString& path, const VolumeResolver& volumes = VolumeResolver::Live());

// True when the volume of the path is mounted and readable; label is its
// label, trimmed (possibly empty). Otherwise false and the label is the
// translated "not available".
bool GetVolumeLabel(const QString& path, QString& label, const VolumeResolver& volumes = VolumeResolver::Live());

// A medium is present and readable.
bool IsDriveReady(const QString& path, const VolumeResolver& volumes = VolumeResolver::Live());

// The root of the first mounted volume whose label equals the given one
// without regard to case, with a trailing "/"; empty when none.
QString FindDriveByLabel(const QString& label, const VolumeResolver& volumes = VolumeResolver::Live());

// The volume's block device (or a device below it, for LUKS and LVM) hangs
// on a USB bus.
bool IsUsbDrive(const QString& path, const VolumeResolver& volumes = VolumeResolver::Live());

// Bytes available to the calling user, and the size, of the volume that
// holds the path. 0 when they cannot be read (nothing mounted there, a
// vanished network mount): callers that compare it with the space they need
// then refuse rather than write blindly.
int64_t GetDiskFreeBytes(const QString& path, const VolumeResolver& volumes = VolumeResolver::Live());
int64_t GetDiskTotalBytes(const QString& path, const VolumeResolver& volumes = VolumeResolver::Live());

// The label, and the file-system name ("ext4", "xfs", "vfat", "ntfs" ...),
// of the volume at or holding a mount point; empty on failure.
QString GetVolumeName(const QString& drive, const VolumeResolver& volumes = VolumeResolver::Live());
QString GetFileSystemName(const QString& drive, const VolumeResolver& volumes = VolumeResolver::Live());

// The kind of file system holding the path: what decides its limits.
// FsKind::Remote for network paths, FsKind::Unknown when nothing is mounted.
FsKind GetFileSystemKind(const QString& path, const VolumeResolver& volumes = VolumeResolver::Live());

// Volumes have no GUID path names here; always empty.
QString GetVolumeGuidPath(const QString& mountPoint);

// Whether the volume the path expects is really mounted, so that clearing,
// synchronising or deleting there cannot act on an empty mount-point folder
// (see VolumeResolver::CheckMountPresence). expectedMountPoint is the mount
// point recorded when the path was chosen, if any. A network text
// ("//server/share") is not a mounted path: callers mount it first.
bool IsPathVolumeMounted(const QString& path, const QString& expectedMountPoint = QString(),
                         QString* missingMountPoint = nullptr, const VolumeResolver& volumes = VolumeResolver::Live());

// Why a run must not write into folder, which it makes first where it is
// missing: the volume it belongs on is not there, so it would be made and
// filled on the disk above (an empty mount point of /etc/fstab, a folder
// where removable disks are mounted; see IsPathVolumeMounted and
// VolumeResolver::MissingOnAbsentVolume). Empty when it may.
QString AbsentVolumeReason(const QString& folder, const VolumeResolver& volumes = VolumeResolver::Live());

// Whether what a folder lists can be taken as what exists there, by a run
// that deletes what the folder lacks (a clean-up synchronised with its
// source, the synchronisation of a backup or of a restore). Empty when it
// can: the folder is there and can be listed, or it is missing from a
// volume that is mounted (then its files are gone). Otherwise the reason,
// to be reported with nothing deleted: the volume the folder expects is not
// mounted (an empty mount point, or a folder below one), or the folder
// cannot be listed.
QString FolderDoubt(const QString& folder, const VolumeResolver& volumes = VolumeResolver::Live());

}  // namespace corvasta
