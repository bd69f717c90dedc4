#pragma once
// A btrfs file system of its own, made in an image file and loop-mounted
// on a folder for the life of the object, in the test program's own mount
// namespace only (support/own_mounts.h). Ready() is false, with a reason,
// where the machine cannot make or mount one (no btrfs tools, no loop
// devices, no privileges): the test skips then.
#include "support/external_tool.h"
#include "support/own_mounts.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QString>

namespace corvasta::testing {

class BtrfsVolume {
public:
    // image and mountPoint are paths the caller owns; the image is 256 MiB
    // sparse.
    BtrfsVolume(const QString& image, const QString& mountPoint) : mountPoint_(mountPoint)
    {
        reason_ = WhyNoOwnMounts();
        if (!reason_.isEmpty()) return;
        const QString mkfs = QStandardPaths::findExecutable(QStringLiteral("mkfs.btrfs"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
        if (mkfs.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("btrfs")).isEmpty()) {
            reason_ = QStringLiteral("btrfs-progs is not installed");
            return;
        }
        QDir().mkpath(mountPoint);
        QFile f(image);
        if (!f.open(QIODevice::WriteOnly) || !f.resize(256LL << 20)) {
            reason_ = QStringLiteral("no room for the image");
            return;
        }
        f.close();
        const ToolResult made = RunTool(mkfs, {QStringLiteral("-q"), image});
        if (made.ExitCode != 0) {
            reason_ = QStringLiteral("mkfs.btrfs failed: ") + made.Output;
            return;
        }
        const ToolResult mounted = RunTool(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("loop"), image, mountPoint});
        if (mounted.ExitCode != 0) {
            reason_ = QStringLiteral("cannot loop-mount a btrfs image here: ") + mounted.Output;
            return;
        }
        mounted_ = true;
    }
    ~BtrfsVolume()
    {
        if (!mounted_) return;
        if (RunTool(QStringLiteral("umount"), {mountPoint_}).ExitCode != 0)
            RunTool(QStringLiteral("umount"), {QStringLiteral("-l"), mountPoint_});
    }
    BtrfsVolume(const BtrfsVolume&) = delete;
    BtrfsVolume& operator=(const BtrfsVolume&) = delete;

    bool Ready() const { return mounted_; }
    QString Reason() const { return reason_; }

private:
    QString mountPoint_;
    QString reason_;
    bool mounted_ = false;
};

}  // namespace corvasta::testing
