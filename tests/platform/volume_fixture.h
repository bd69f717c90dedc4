#pragma once
// A small machine in a temporary folder: a mount table, an fstab, a udev
// label folder, sysfs block devices and udev data, enough to tell every kind
// of volume apart without root.
#include "platform/volume_info.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace corvasta::testing {

class VolumeFixture {
public:
    VolumeFixture()
    {
        EXPECT_TRUE(dir_.isValid());
        root_ = QDir(dir_.path()).canonicalPath();

        // Device nodes stand in as plain files; the mapper name links to dm-0
        // as udev makes it.
        for (const char* dev : {"vda1", "vdb", "sdb1", "sr0", "mmcblk0p1", "dm-0", "sdd1"}) Touch("dev/" + QString::fromLatin1(dev));
        Link("dev/mapper/crypt", "../dm-0");

        Link("labels/ROOT", "../dev/vda1");
        Link("labels/Backup\\x20disk", "../dev/sdb1");
        Link("labels/Crypt", "../dev/dm-0");

        // Internal virtio disk, a USB stick, a SATA CD drive, an SD card in a
        // built-in reader, a LUKS volume on a USB disk, a removable disk
        // in a card reader with an NTFS volume.
        BlockDevice("254:1", "devices/pci0000:00/0000:00:02.0/virtio1/block/vda", "vda1", "0");
        BlockDevice("254:3", "devices/pci0000:00/0000:00:03.0/virtio2/block/vdb", "", "0");
        BlockDevice("8:17", "devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb", "sdb1", "0");
        BlockDevice("11:0", "devices/pci0000:00/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0/block/sr0", "", "1");
        BlockDevice("179:1", "devices/platform/mmc_host/mmc0/mmc0:0001/block/mmcblk0", "mmcblk0p1", "0");
        Write("sys/devices/platform/mmc_host/mmc0/mmc0:0001/block/mmcblk0/device/type", "SD\n");
        BlockDevice("8:33", "devices/pci0000:00/0000:00:14.0/usb3/3-1/3-1:1.0/host7/target7:0:0/7:0:0:0/block/sdc", "sdc1", "0");
        BlockDevice("254:2", "devices/virtual/block/dm-0", "", "0");
        Link("sys/devices/virtual/block/dm-0/slaves/sdc1",
             root_ + "/sys/devices/pci0000:00/0000:00:14.0/usb3/3-1/3-1:1.0/host7/target7:0:0/7:0:0:0/block/sdc/sdc1");
        BlockDevice("8:49", "devices/pci0000:00/0000:00:1f.2/ata2/host1/target1:0:0/1:0:0:0/block/sdd", "sdd1", "1");
        Write("udev/b8:49", "S:disk/by-uuid/0A1B\nE:ID_FS_TYPE=ntfs\nE:ID_FS_USAGE=filesystem\n");

        const QString t = root_;
        mountinfo_ = QStringLiteral(
                         "21 1 254:1 / / rw,relatime shared:1 - ext4 %1/dev/vda1 rw\n"
                         "22 21 0:5 / /proc rw,nosuid shared:2 - proc proc rw\n"
                         "23 21 0:25 / /run rw,nosuid shared:5 - tmpfs tmpfs rw,mode=755\n"
                         "24 21 0:30 / /mnt/ram rw - tmpfs tmpfs rw\n"
                         "this line is not a mount\n"
                         "30 21 254:3 / /data rw,relatime shared:7 - xfs %1/dev/vdb rw\n"
                         "31 21 8:17 / /media/u/Backup\\040disk rw,nosuid,nodev shared:9 - exfat %1/dev/sdb1 rw\n"
                         "32 21 11:0 / /media/u/CDROM ro shared:10 - iso9660 %1/dev/sr0 ro\n"
                         "33 21 179:1 / /media/u/SD rw - vfat %1/dev/mmcblk0p1 rw\n"
                         "34 21 254:2 / /srv/crypt rw - ext4 %1/dev/mapper/crypt rw\n"
                         "40 21 0:50 / /mnt/nas rw - cifs //nas/backup rw,vers=3.1.1\n"
                         "41 21 0:51 / /mnt/nfs rw - nfs4 srv:/export/home rw\n"
                         "42 23 0:52 / /run/user/1000/gvfs rw,nosuid - fuse.gvfsd-fuse gvfsd-fuse rw\n"
                         "43 21 8:49 / /media/u/WinDisk rw - fuseblk %1/dev/sdd1 rw\n"
                         "44 21 0:60 / /home/u/auto rw - autofs systemd-1 rw,fd=40\n"
                         "45 21 254:1 /srv/share /export/bind rw - ext4 %1/dev/vda1 rw\n")
                         .arg(t)
                         .toUtf8();
        fstab_ =
            "# /etc/fstab: static file system information.\n"
            "UUID=1111 / ext4 errors=remount-ro 0 1\n"
            "/dev/vdb /data xfs defaults 0 0\n"
            "UUID=2222 /backup ext4 defaults,nofail 0 2\n"
            "/dev/sde1 /mnt/usb\\040disk vfat noauto,user 0 0\n"
            "proc /proc proc defaults 0 0\n"
            "/swapfile none swap sw 0 0\n";
    }

    VolumeEnvironment Environment() const
    {
        VolumeEnvironment env;
        env.mountinfo = mountinfo_;
        env.fstab = fstab_;
        env.labelFolder = root_ + "/labels";
        env.sysRoot = root_ + "/sys";
        env.udevDataDir = root_ + "/udev";
        env.probe = false;
        return env;
    }
    VolumeResolver Resolver() const { return VolumeResolver(Environment()); }
    const QString& Root() const { return root_; }

private:
    void Touch(const QString& rel) { Write(rel, QByteArray()); }
    void Write(const QString& rel, const QByteArray& data)
    {
        const QString path = root_ + "/" + rel;
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    void Link(const QString& rel, const QString& target)
    {
        const QString path = root_ + "/" + rel;
        QDir().mkpath(QFileInfo(path).path());
        ASSERT_TRUE(QFile::link(target, path)) << path.toStdString();
    }
    // A disk folder with its removable flag, optionally one partition, and
    // the /sys/dev/block link to the partition (or the disk).
    void BlockDevice(const QString& majMin, const QString& diskDir, const QString& partition, const QByteArray& removable)
    {
        Write("sys/" + diskDir + "/removable", removable + "\n");
        QString devDir = "sys/" + diskDir;
        if (!partition.isEmpty()) {
            devDir += "/" + partition;
            Write(devDir + "/partition", "1\n");
        }
        Link("sys/dev/block/" + majMin, root_ + "/" + devDir);
    }

    QTemporaryDir dir_;
    QString root_;
    QByteArray mountinfo_;
    QByteArray fstab_;
};

}  // namespace corvasta::testing
