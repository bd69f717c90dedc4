#pragma once
// Snapshots of btrfs subvolumes through the btrfs tool: a read-only
// snapshot of the subvolume holding the path, put beside the file system's
// mount point in ".corvasta-snapshots", named after the program, the
// process and the time, and recorded in the settings folder until deleted.
#include "platform/snapshot_job.h"

#include <QDateTime>
#include <QList>

namespace corvasta {

// One of the program's own snapshots.
struct TOwnSnapshot {
    QString path;
    QDateTime created;
};

// What is known of one of the program's snapshots.
struct TSnapshotProperties {
    QString id;        // the snapshot subvolume's UUID
    QString path;      // where it is reached, read-only
    QString volume;    // the live folder it was taken of; empty when not reachable here
    QString source;    // that subvolume within its file system ("/" the top), for one not reachable
    QString device;    // the device of the file system
    QDateTime created;
    bool readOnly = false;
};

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

    // Maintenance of the snapshots the program made on the file system
    // holding path (none but its own are ever touched); each writes its
    // lines to log. A snapshot a running backup of the program still reads
    // (recorded under settingsDir, or named after a live process of this
    // program) is left alone and named in the log.
    //
    // The program's snapshots there, oldest first.
    static QList<TOwnSnapshot> ListSnapshots(const QString& path, const TSnapshotLogLine& log);
    // Deletes them all; the number deleted. Raises ESnapshotError at the
    // first that cannot be deleted, naming it.
    static int DeleteAllSnapshots(const QString& path, const QString& settingsDir, const TSnapshotLogLine& log);
    // Deletes the oldest; false when there is none to delete. Raises as
    // DeleteAllSnapshots.
    static bool DeleteOldestSnapshot(const QString& path, const QString& settingsDir, const TSnapshotLogLine& log);

    // The properties of one of the program's snapshots (its path), also
    // written to log. Raises ESnapshotError, after its lines, for a path
    // that is none of the program's snapshots or that btrfs cannot tell of.
    static TSnapshotProperties GetSnapshotProperties(const QString& snapshot, const TSnapshotLogLine& log);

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
