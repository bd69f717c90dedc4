#pragma once
// Consistent copies through a snapshot of the volume that holds the first
// source. Open files can be read anyway; what a snapshot buys is one point
// in time for every file of that volume. A provider does the volume's own
// work (btrfs, a fake in tests); the job runs it on a worker, keeps the
// log "QxVss.log", reports status texts and bounds the wait, so that a
// stuck provider never holds an unattended run.
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace corvasta {

// A failed step, reported as "<label> (<text>)" after its three log lines.
class ESnapshotError : public std::runtime_error {
public:
    explicit ESnapshotError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString Message() const { return QString::fromStdString(what()); }
};

// Where the provider writes its log lines (thread-safe; whole lines).
using TSnapshotLogLine = std::function<void(const QString&)>;

// The status texts of the steps, by number. Log and status texts are the
// same except 8, whose log text has always read "writes".
QString SnapshotStatusText(int number);
QString SnapshotStatusLogText(int number);

// The three log lines and the exception of a failed call: label, the exit
// code or errno of what failed, and its text.
[[noreturn]] void RaiseSnapshotError(const TSnapshotLogLine& log, const QString& label, int code,
                                     const QString& text);

// Runs command with its parameters (each passed as it is) and waits for it,
// between two dash lines in log. A command that cannot be started, or that
// ends with a code other than 0 (a signal counts as 128 + its number),
// raises ESnapshotError naming the command and the cause, after its log
// lines.
void ExecuteSnapshotCommand(const QString& command, const QStringList& parameters, const TSnapshotLogLine& log);

class ISnapshotProvider {
public:
    virtual ~ISnapshotProvider() = default;
    // The provider's name for the log ("btrfs").
    virtual QString Name() const = 0;
    // Takes a read-only snapshot of the volume holding path. Gives the live
    // folder the snapshot mirrors and the snapshot's own root; raises
    // ESnapshotError (after logging) on failure. cancel becomes true when
    // the run stops waiting: the provider gives up as soon as it can.
    virtual void Create(const QString& path, const std::atomic<bool>& cancel, const TSnapshotLogLine& log,
                        const std::function<void(int, const QString&)>& status, QString& volumeRoot,
                        QString& snapshotRoot) = 0;
    // Removes the snapshot made by Create; nothing when there is none.
    virtual void Release(const TSnapshotLogLine& log) = 0;
};

// The provider that fits path: btrfs for a path on a btrfs subvolume
// (when the btrfs tool is there), otherwise none (nullptr).
std::unique_ptr<ISnapshotProvider> SnapshotProviderFor(const QString& path, const QString& settingsDir);

class TSnapshotJob {
public:
    explicit TSnapshotJob(std::unique_ptr<ISnapshotProvider> provider);
    // Releases the snapshot. A worker still busy is abandoned: it releases
    // what it made once its provider returns.
    ~TSnapshotJob();
    TSnapshotJob(const TSnapshotJob&) = delete;
    TSnapshotJob& operator=(const TSnapshotJob&) = delete;

    void SetLogFileName(const QString& name);
    QString LogFileName() const;
    // Opens (appending after one empty line) or closes the log.
    void SetWriteLog(bool on);
    bool WriteLog() const;
    // Called on the worker's thread; the handler passes the text on.
    void SetOnStatusMessage(std::function<void(const QString&)> handler);

    // Starts the snapshot of the volume holding path on a worker.
    void Start(const QString& path);
    bool Done() const;
    // Waits until Done, the time-out (ms) passes or cancel says so; a wait
    // that ends early tells the provider to give up and leaves Success false.
    bool Wait(int timeoutMs, const std::function<bool()>& cancelled);
    bool Success() const;
    // The snapshot's root, standing for the live folder VolumeRoot.
    QString SnapshotRoot() const;
    QString VolumeRoot() const;
    // path as read through the snapshot: unchanged when not on its volume.
    QString MapPath(const QString& path) const;

    void WriteLineToLog(const QString& line);
    // Writes the descriptor of the snapshot (XML) to fileName. False when
    // there is no snapshot or the file cannot be written.
    bool SaveDescriptor(const QString& fileName);
    // Removes the snapshot (also after a failed or cancelled run).
    void Release();

private:
    struct TState;
    std::shared_ptr<TState> s_;
};

// Records snapshots a process is using in a folder of the settings tree,
// so that those of a process that died are removed at the next start.
class TSnapshotRecords {
public:
    explicit TSnapshotRecords(QString settingsDir);
    // The record file of one snapshot; false when it cannot be written.
    bool Add(const QString& snapshotPath);
    void Remove(const QString& snapshotPath);
    // Whether a process that is still running recorded the snapshot.
    bool InUse(const QString& snapshotPath) const;
    // Removes the snapshots recorded by processes that are gone, with
    // remove (true: gone). Returns the snapshots removed.
    QStringList RemoveStale(const std::function<bool(const QString&)>& remove);

private:
    QString RecordName(const QString& snapshotPath) const;
    QString dir_;
};

// The start of the program: the stale snapshots of a crashed run go.
void RemoveStaleSnapshots(const QString& settingsDir);

}  // namespace corvasta
