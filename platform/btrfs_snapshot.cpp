#include "platform/btrfs_snapshot.h"

#include "platform/mount_table.h"
#include "platform/process.h"
#include "platform/volume_info.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSysInfo>
#include <QTimeZone>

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

struct ToolOutcome {
    int code = 0;  // the exit code; the start's error, or -1 for a wait that ended early
    QString text;  // the tool's output, or why it did not run to its end
};

// Runs the btrfs tool to its end (or until it is cancelled or times out).
ToolOutcome RunToolFor(const QStringList& arguments, const std::atomic<bool>* cancel)
{
    SpawnRequest request;
    request.arguments = QStringList{QStringLiteral("btrfs")} + arguments;
    request.standardOutput = ChildOutput::Capture;
    request.standardError = ChildOutput::Capture;
    SysError error = 0;
    std::unique_ptr<ChildProcess> child = ChildProcess::Start(request, error);
    if (!child) return {static_cast<int>(error), QStringLiteral("the btrfs tool could not be started")};
    const ChildProcess::WaitResult result = child->Wait(ToolTimeoutMs, cancel);
    if (result != ChildProcess::WaitResult::Exited) {
        child->Kill();
        child->Wait(-1);
        return {-1, result == ChildProcess::WaitResult::Cancelled ? QStringLiteral("cancelled") : QStringLiteral("timed out")};
    }
    QString output = QString::fromLocal8Bit(child->TakeOutput()).trimmed();
    if (child->ExitCode() != 0 && output.isEmpty()) output = QStringLiteral("failed");
    return {child->ExitCode(), output};
}

// Runs the btrfs tool; raises with its output as the text when it fails.
QString RunTool(const QStringList& arguments, const std::atomic<bool>* cancel, const TSnapshotLogLine& log,
                const QString& label)
{
    const ToolOutcome outcome = RunToolFor(arguments, cancel);
    if (outcome.code != 0) RaiseSnapshotError(log, label, outcome.code, outcome.text);
    return outcome.text;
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

constexpr char SnapshotFolderName[] = ".corvasta-snapshots";

// A subvolume of the person's that happens to bear the program's prefix
// elsewhere is not one of its snapshots.
bool IsOwnSnapshot(const QString& snapshot)
{
    const QFileInfo info(snapshot);
    return info.fileName().startsWith(QLatin1String(OwnPrefix)) &&
           QFileInfo(info.path()).fileName() == QLatin1String(SnapshotFolderName) && IsSubvolumeRoot(snapshot);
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

// The fields of "btrfs subvolume show" ("\tName: \t\ts1" ...) by name;
// its first line, the subvolume's path in the file system, under "".
QHash<QString, QString> ShowFields(const QString& output)
{
    QHash<QString, QString> fields;
    const QStringList lines = output.split(QLatin1Char('\n'));
    if (!lines.isEmpty()) fields.insert(QString(), lines.first().trimmed());
    for (const QString& line : lines.mid(1)) {
        const int colon = line.indexOf(QLatin1Char(':'));
        if (colon > 0) fields.insert(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
    }
    return fields;
}

// "2026-12-16 21:28:16 +0100"; invalid when it is not that.
QDateTime ToolTime(const QString& text)
{
    const QDateTime local = QDateTime::fromString(text.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QString zone = text.mid(20);
    if (!local.isValid() || zone.size() != 5 || (zone[0] != QLatin1Char('+') && zone[0] != QLatin1Char('-')))
        return {};
    bool hoursOk = false, minutesOk = false;
    const int offset = (zone.mid(1, 2).toInt(&hoursOk) * 3600 + zone.mid(3, 2).toInt(&minutesOk) * 60) *
                       (zone[0] == QLatin1Char('-') ? -1 : 1);
    if (!hoursOk || !minutesOk) return {};
    return QDateTime(local.date(), local.time(), QTimeZone(offset));
}

// Where the subvolume at source (its path in the file system) is reached
// under the mount of the snapshot; empty when that mount does not show it.
QString LiveFolderOf(const QString& source, const MountEntry& mount)
{
    const QString inFs = QDir::cleanPath(QLatin1Char('/') + source);
    const QString root = QDir::cleanPath(mount.root.isEmpty() ? QStringLiteral("/") : mount.root);
    if (!IsPathAtOrBelow(inFs, root)) return QString();
    return QDir::cleanPath(mount.mountPoint + QLatin1Char('/') + inFs.mid(root.size()));
}

void PrintSnapshotProperties(const TSnapshotProperties& p, const TSnapshotLogLine& log)
{
    log(QStringLiteral("* SNAPSHOT ID = {%1} ...").arg(p.id));
    log(QStringLiteral("   - Original volume name: %1 [%2]").arg(p.volume.isEmpty() ? p.source : p.volume,
                                                                  p.device.isEmpty() ? QStringLiteral("?") : p.device));
    log(QStringLiteral("   - Creation time: %1").arg(p.created.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
    log(QStringLiteral("   - Reached at: %1").arg(p.path));
    log(QStringLiteral("   - Machine: %1").arg(QSysInfo::machineHostName()));
    log(QStringLiteral("   - Provider: btrfs"));
    log(QStringLiteral("   - Attributes:%1 Persistent").arg(p.readOnly ? QStringLiteral(" Read_only") : QStringLiteral(" Writable")));
    log(QString());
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
    return QDir(top).filePath(QLatin1String(SnapshotFolderName));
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

TSnapshotProperties BtrfsSnapshotProvider::GetSnapshotProperties(const QString& snapshot, const TSnapshotLogLine& log)
{
    TSnapshotProperties p;
    p.path = QDir::cleanPath(QFileInfo(snapshot).absoluteFilePath());
    if (log) log(QStringLiteral("- Properties of snapshot \"%1\" ...").arg(p.path));
    const auto fail = [&](int code, const QString& text) {
        if (log) log(QStringLiteral("Error while retrieving properties of snapshot ..."));
        RaiseSnapshotError(log, QStringLiteral("GetSnapshotProperties:btrfs subvolume show"), code, text);
    };
    // Only the program's own: a subvolume of the person's is none of its business.
    if (!IsOwnSnapshot(p.path)) fail(0, QStringLiteral("not a snapshot of the program: ") + p.path);
    const ToolOutcome shown = RunToolFor({QStringLiteral("subvolume"), QStringLiteral("show"), p.path}, nullptr);
    if (shown.code != 0) fail(shown.code, shown.text);
    const QHash<QString, QString> fields = ShowFields(shown.text);
    p.id = fields.value(QStringLiteral("UUID"));
    if (p.id.isEmpty() || p.id == QLatin1String("-")) fail(0, QStringLiteral("btrfs names no UUID for ") + p.path);
    p.created = ToolTime(fields.value(QStringLiteral("Creation time")));
    if (!p.created.isValid()) p.created = CreationTime(p.path);
    p.readOnly = fields.value(QStringLiteral("Flags")).split(QLatin1Char(' ')).contains(QStringLiteral("readonly"));
    const MountTable table = MountTable::ReadCurrent();
    const MountEntry* mount = table.MountOf(p.path);
    if (mount) p.device = mount->source;
    // The subvolume it was taken of, by its UUID; it may be gone since.
    const QString parent = fields.value(QStringLiteral("Parent UUID"));
    if (!parent.isEmpty() && parent != QLatin1String("-")) {
        const ToolOutcome original =
            RunToolFor({QStringLiteral("subvolume"), QStringLiteral("show"), QStringLiteral("-u"), parent, p.path}, nullptr);
        if (original.code == 0) {
            p.source = QDir::cleanPath(QLatin1Char('/') + ShowFields(original.text).value(QString()));
            if (mount) p.volume = LiveFolderOf(p.source, *mount);
        } else if (mount && QDir::cleanPath(mount->root) == QLatin1String("/")) {
            // The file system's top is found by no UUID; mounted whole, it is the mount itself.
            const ToolOutcome top =
                RunToolFor({QStringLiteral("subvolume"), QStringLiteral("show"), mount->mountPoint}, nullptr);
            if (top.code == 0 && ShowFields(top.text).value(QStringLiteral("UUID")) == parent) {
                p.source = QStringLiteral("/");
                p.volume = mount->mountPoint;
            }
        }
    }
    if (log) PrintSnapshotProperties(p, log);
    return p;
}

bool BtrfsSnapshotProvider::DeleteSnapshot(const QString& snapshot, const TSnapshotLogLine& log)
{
    if (!IsOwnSnapshot(snapshot)) return false;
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
