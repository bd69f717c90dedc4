#pragma once
// Snapshots of btrfs subvolumes through the btrfs tool: a read-only
// snapshot of the subvolume holding the path, put beside the file system's
// mount point in ".corvasta-snapshots", named after the program, the
// process and the time, and recorded in the settings folder until deleted.
#include "platform/snapshot_job.h"

namespace corvasta {

class BtrfsSnapshotProvider : public ISnapshotProvider {
public:
    explicit BtrfsSnapshotProvider(QString settingsDir);
    ~BtrfsSnapshotProvider() override;

    // path lies on a btrfs subvolume and the btrfs tool is installed.
    static bool Fits(const QString& path);
    // The root folder of the subvolume holding path; empty when not on btrfs.
    static QString SubvolumeOf(const QString& path);
    // Deletes one of our snapshots (a subvolume named "corvasta-...");
    // false when it is none of ours or cannot be deleted.
    static bool DeleteSnapshot(const QString& snapshot, const TSnapshotLogLine& log);
    // The folder that holds the snapshots of the file system holding path.
    static QString SnapshotFolder(const QString& path);

    QString Name() const override { return QStringLiteral("btrfs"); }
    void Create(const QString& path, const std::atomic<bool>& cancel, const TSnapshotLogLine& log,
                const std::function<void(int, const QString&)>& status, QString& volumeRoot,
                QString& snapshotRoot) override;
    void Release(const TSnapshotLogLine& log) override;

private:
    QString settingsDir_;
    QString snapshot_;
};

}  // namespace corvasta
