#include "platform/btrfs_snapshot.h"

#include "platform/mount_table.h"
#include "platform/process.h"
#include "platform/volume_info.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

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
    log(QStringLiteral("- Adding volume %1 [%2] to the shadow set...").arg(subvolume, folder));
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
    if (log) log(QStringLiteral("- Deleting shadow copy \"%1\" ...").arg(snapshot));
    if (DeleteSnapshot(snapshot, log)) TSnapshotRecords(settingsDir_).Remove(snapshot);
    else if (log) log(QStringLiteral("Error while deleting shadow copies ..."));
}

}  // namespace corvasta
