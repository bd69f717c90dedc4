#include "platform/btrfs_snapshot.h"

#include "platform/mount_table.h"
#include "platform/process.h"
#include "platform/volume_info.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace corvasta {

namespace {

constexpr uint64_t BtrfsMagic = 0x9123683E;
// Every subvolume's root folder has this inode number.
constexpr ino_t SubvolumeRootInode = 256;
// Creating or deleting a snapshot is a metadata operation; this is long
// enough for a busy disk and short enough that a hung tool is noticed.
constexpr int ToolTimeoutMs = 60000;

bool IsSubvolumeRoot(const QString& path)
{
    struct stat st {};
    if (stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    return st.st_ino == SubvolumeRootInode && QueryFsMagic(path) == BtrfsMagic;
}

// Runs the btrfs tool; raises with its output as the text when it fails.
void RunTool(const QStringList& arguments, const std::atomic<bool>* cancel, const TSnapshotLogLine& log,
             const QString& label)
{
    SpawnRequest request;
    request.arguments = QStringList{QStringLiteral("btrfs")} + arguments;
    request.standardOutput = ChildOutput::Capture;
    request.standardError = ChildOutput::Capture;
    SysError error = 0;
    std::unique_ptr<ChildProcess> child = ChildProcess::Start(request, error);
    if (!child) RaiseSnapshotError(log, label, static_cast<int>(error), QStringLiteral("the btrfs tool could not be started"));
    const ChildProcess::WaitResult result = child->Wait(ToolTimeoutMs, cancel);
    if (result != ChildProcess::WaitResult::Exited) {
        child->Kill();
        child->Wait(-1);
        RaiseSnapshotError(log, label, -1,
                           result == ChildProcess::WaitResult::Cancelled ? QStringLiteral("cancelled")
                                                                         : QStringLiteral("timed out"));
    }
    const QString output = QString::fromLocal8Bit(child->TakeOutput()).trimmed();
    if (child->ExitCode() != 0) RaiseSnapshotError(log, label, child->ExitCode(), output.isEmpty() ? QStringLiteral("failed") : output);
}

constexpr char OwnPrefix[] = "corvasta-";

// Whether the process named in a snapshot's name ("corvasta-<pid>-...")
// is this program still running: another start of it may be reading the
// snapshot, recorded in a settings folder other than ours.
bool NamedProcessRunsThisProgram(const QString& snapshot)
{
    const QString name = QFileInfo(snapshot).fileName();
    bool ok = false;
    const qint64 pid = name.mid(int(std::strlen(OwnPrefix))).section(QLatin1Char('-'), 0, 0).toLongLong(&ok);
    if (!ok || pid <= 0 || pid == getpid()) return false;
    const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    return !exe.isEmpty() && exe == QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

QDateTime CreationTime(const QString& snapshot)
{
    const QDateTime born = QFileInfo(snapshot).birthTime();
    if (born.isValid()) return born;
    // Without a birth time the name tells when it was made.
    const QString name = QFileInfo(snapshot).fileName();
    return QDateTime::fromString(name.section(QLatin1Char('-'), 2), QStringLiteral("yyyyMMdd-HHmmss-zzz"));
}

void NoSnapshotsLine(const TSnapshotLogLine& log)
{
    if (!log) return;
    log(QString());
    log(QStringLiteral("There are no snapshots on the system"));
    log(QString());
}

// Deletes one snapshot for a maintenance operation: left alone when a
// running backup reads it; raises, naming it, when it cannot be deleted.
bool DeleteForMaintenance(const TOwnSnapshot& snapshot, const QString& subvolume, const QString& settingsDir,
                          const QString& label, const TSnapshotLogLine& log)
{
    if (TSnapshotRecords(settingsDir).InUse(snapshot.path) || NamedProcessRunsThisProgram(snapshot.path)) {
        if (log) log(QStringLiteral("- Snapshot \"%1\" is in use by a running backup and is kept").arg(snapshot.path));
        return false;
    }
    if (log)
        log(QStringLiteral("- Deleting snapshot \"%1\" on %2 from provider \"btrfs\" ...").arg(snapshot.path, subvolume));
    if (!BtrfsSnapshotProvider::DeleteSnapshot(snapshot.path, log)) {
        if (log) {
            log(QStringLiteral("Error while deleting snapshots ..."));
            log(QStringLiteral("- Last snapshot that could not be deleted: \"%1\"").arg(snapshot.path));
        }
        RaiseSnapshotError(log, label, 0, QStringLiteral("cannot delete ") + snapshot.path);
    }
    TSnapshotRecords(settingsDir).Remove(snapshot.path);
    return true;
}

}  // namespace

BtrfsSnapshotProvider::BtrfsSnapshotProvider(QString settingsDir) : settingsDir_(std::move(settingsDir)) {}

BtrfsSnapshotProvider::~BtrfsSnapshotProvider() = default;

QString BtrfsSnapshotProvider::SubvolumeOf(const QString& path)
{
    QString dir = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (QueryFsMagic(dir) != BtrfsMagic) return QString();
    while (true) {
        if (IsSubvolumeRoot(dir)) return dir;
        const QString parent = QFileInfo(dir).path();
        if (parent == dir || QueryFsMagic(parent) != BtrfsMagic) return QString();
        dir = parent;
    }
}

bool BtrfsSnapshotProvider::Fits(const QString& path)
{
    return !SubvolumeOf(path).isEmpty() && !FindProgram(QStringLiteral("btrfs")).isEmpty();
}

QString BtrfsSnapshotProvider::SnapshotFolder(const QString& path)
{
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const MountTable table = MountTable::ReadCurrent();
    const MountEntry* mount = table.MountOf(clean);
    const QString top = mount ? mount->mountPoint : SubvolumeOf(clean);
    return QDir(top).filePath(QStringLiteral(".corvasta-snapshots"));
}

QList<TOwnSnapshot> BtrfsSnapshotProvider::ListSnapshots(const QString& path, const TSnapshotLogLine& log)
{
    QList<TOwnSnapshot> found;
    if (log) log(QStringLiteral("Listing snapshots ..."));
    if (SubvolumeOf(path).isEmpty()) {
        if (log) log(QStringLiteral("- Not on a btrfs file system: %1").arg(path));
        return found;
    }
    const QString folder = SnapshotFolder(path);
    // A folder swapped for a link could lead the deletions anywhere.
    if (QFileInfo(folder).isSymLink()) {
        if (log) log(QStringLiteral("- The folder of the snapshots is a link and is not followed: %1").arg(folder));
        return found;
    }
    const QStringList names = QDir(folder).entryList({QString::fromLatin1(OwnPrefix) + QLatin1Char('*')},
                                                     QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
    for (const QString& name : names) {
        const QString snapshot = QDir(folder).filePath(name);
        if (IsSubvolumeRoot(snapshot)) found.append({snapshot, CreationTime(snapshot)});
    }
    // Of equal times the first listed stays first.
    std::stable_sort(found.begin(), found.end(),
                     [](const TOwnSnapshot& a, const TOwnSnapshot& b) { return a.created < b.created; });
    if (log) {
        log(QStringLiteral("- Number of snapshots: %1").arg(found.size()));
        for (const TOwnSnapshot& s : found)
            log(QStringLiteral("* Snapshot \"%1\", created %2")
                    .arg(s.path, s.created.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
    }
    return found;
}

int BtrfsSnapshotProvider::DeleteAllSnapshots(const QString& path, const QString& settingsDir,
                                              const TSnapshotLogLine& log)
{
    const QList<TOwnSnapshot> snapshots = ListSnapshots(path, log);
    if (snapshots.isEmpty()) {
        NoSnapshotsLine(log);
        return 0;
    }
    const QString subvolume = SubvolumeOf(path);
    int deleted = 0;
    for (const TOwnSnapshot& snapshot : snapshots)
        if (DeleteForMaintenance(snapshot, subvolume, settingsDir, QStringLiteral("DeleteAllSnapshots:btrfs subvolume delete"), log))
            ++deleted;
    return deleted;
}

bool BtrfsSnapshotProvider::DeleteOldestSnapshot(const QString& path, const QString& settingsDir,
                                                 const TSnapshotLogLine& log)
{
    const QList<TOwnSnapshot> snapshots = ListSnapshots(path, log);
    if (snapshots.isEmpty()) {
        NoSnapshotsLine(log);
        return false;
    }
    return DeleteForMaintenance(snapshots.first(), SubvolumeOf(path), settingsDir,
                                QStringLiteral("DeleteOldestSnapshot:btrfs subvolume delete"), log);
}

bool BtrfsSnapshotProvider::DeleteSnapshot(const QString& snapshot, const TSnapshotLogLine& log)
{
    if (!QFileInfo(snapshot).fileName().startsWith(QLatin1String("corvasta-")) || !IsSubvolumeRoot(snapshot))
        return false;
    try {
        RunTool({QStringLiteral("subvolume"), QStringLiteral("delete"), snapshot}, nullptr, log,
                QStringLiteral("btrfs subvolume delete"));
    } catch (const ESnapshotError&) {
        return false;
    }
    // The folder of the snapshots goes with the last of them.
    QDir().rmdir(QFileInfo(snapshot).path());
    return true;
}

void BtrfsSnapshotProvider::Create(const QString& path, const std::atomic<bool>& cancel, const TSnapshotLogLine& log,
                                   const std::function<void(int, const QString&)>& status, QString& volumeRoot,
                                   QString& snapshotRoot)
{
    const QString subvolume = SubvolumeOf(path);
    if (subvolume.isEmpty())
        RaiseSnapshotError(log, QStringLiteral("SubvolumeOf"), 0, QStringLiteral("not on a btrfs subvolume: ") + path);
    const QString name = QStringLiteral("corvasta-%1-%2")
                             .arg(getpid())
                             .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")));
    const QString folder = SnapshotFolder(path);
    const QString target = QDir(folder).filePath(name);
    status(18, name);
    status(12, QString());
    log(QStringLiteral("- Adding volume %1 [%2] to the snapshot set...").arg(subvolume, folder));
    if (!QDir().mkpath(folder))
        RaiseSnapshotError(log, QStringLiteral("mkdir"), errno, QString::fromLocal8Bit(strerror(errno)) + QLatin1String(": ") + folder);
    // Recorded before it exists: a crash in between leaves a record of
    // nothing, never a snapshot nobody knows of.
    TSnapshotRecords records(settingsDir_);
    if (!records.Add(target))
        RaiseSnapshotError(log, QStringLiteral("record"), 0, QStringLiteral("cannot record the snapshot in ") + settingsDir_);
    status(14, QString());
    try {
        RunTool({QStringLiteral("subvolume"), QStringLiteral("snapshot"), QStringLiteral("-r"), subvolume, target},
                &cancel, log, QStringLiteral("btrfs subvolume snapshot"));
    } catch (const ESnapshotError&) {
        // A cancelled tool may have made it all the same.
        DeleteSnapshot(target, {});
        if (!QFileInfo::exists(target)) records.Remove(target);
        QDir().rmdir(folder);
        throw;
    }
    snapshot_ = target;
    status(15, QString());
    log(QString());
    volumeRoot = subvolume;
    snapshotRoot = target;
}

void BtrfsSnapshotProvider::Release(const TSnapshotLogLine& log)
{
    if (snapshot_.isEmpty()) return;
    const QString snapshot = snapshot_;
    snapshot_.clear();
    if (log) log(QStringLiteral("- Deleting snapshot \"%1\" ...").arg(snapshot));
    if (DeleteSnapshot(snapshot, log)) TSnapshotRecords(settingsDir_).Remove(snapshot);
    else if (log) log(QStringLiteral("Error while deleting snapshots ..."));
}

}  // namespace corvasta
