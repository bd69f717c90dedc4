#pragma once
// The summary of a backup task file that the backup tasks page shows beside
// its list: read from the file (read-only) into plain values, so that the
// page only fills its labels. A network destination's free space comes
// later from a query of its own (TFreeSpaceQuery).
#include "app/program_settings.h"
#include "foundation/destinations.h"
#include "task/log_settings_rules.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace corvasta {

struct TTaskSummary {
    bool Shown = false;      // the task file was there and could be read
    bool ReadError = false;  // it was there but could not be read
    bool Missing = false;    // the entry names a file that is not there
    QString TaskFile;        // the full name; empty for an empty entry
    QString Name;            // the file name without extension
    QStringList Note;        // one line per comma item
    int ModeIcon = -1;       // -1 none, 0 encrypt, 1 compress, 2 both
    QString ModeHint;
    bool ExecIcon = false;
    bool MailIcon = false;
    bool SecurityIcon = false;
    QString Destination;
    int DestTag = 0;         // 0 folder, 1 zip archive, 2 FTP server
    QString DestLabel;       // "Destination:" or "Destination (Update):"
    QString StatusText;
    int Status = 2;          // 0 local, 1 network or FTP, 2 not available
    bool QueryFreeSpace = false;  // a network destination: ask its space
    QString FoldersHint;
    QString Method;
    QString Sync;
    int LogMode = -1;
    QString LogText;
    QString LogHint;
    QString LastBackup;
    // The last run when it failed after the last backup: its time and why;
    // empty otherwise.
    QString LastRunFailure;
    QStringList Schedule;    // "n: <start text> (<slot>)"
    std::vector<int> ScheduleSlots;  // the 1-based slot of each line

    // The page's buttons that act on the task.
    bool CanStart() const { return Shown; }
    bool CanEdit() const { return !ReadError; }
};

// Which of the backup tasks page's buttons act on the shown summary: a
// task that could be read starts, shows its log, gets a desktop shortcut
// and an automatic time schedule; a scheduled task only where the task
// service could be reached; the editor opens unless the file could not
// be read.
struct TTaskButtons {
    bool Start = false;
    bool ViewLog = false;
    bool Shortcut = false;
    bool AddSchedule = false;
    // A slot runs the task: its schedule list leads to it.
    bool EditSchedule = false;
    bool Scheduler = false;
    bool Edit = false;
};
TTaskButtons TaskButtonsOf(const TTaskSummary& summary, bool schedulerAvailable);

// Entry: a list entry as the list holds it (empty: no task). AutoTasks: the
// automatic-backup autoTasks that may name the task.
TTaskSummary ReadTaskSummary(const QString& entry, const std::vector<TAutoTask>& autoTasks,
                             const TDestinationEnv& env = DefaultDestinationEnv());

// "Last backed up:" with the time the task file keeps of its last backup,
// to the minute as the automatic page shows the slots' last runs (the file
// keeps seconds and milliseconds); a stored text that is no time is shown
// as it stands, and nothing stored shows nothing.
QString LastBackupText(const QString& stored);

// The line for a task file's record of its last run (LastRun, LastResult,
// LastRunText) when that run failed and was not followed by a backup
// (LastBackup): "Last run time: <time> - <reason>"; empty otherwise.
QString LastRunFailureText(const QString& lastRun, int lastResult, const QString& lastBackup,
                           const QString& reason = QString());

// The last run the automatic page shows for a slot: the slot's own record,
// or its task file's record of a later run of the task (from the command
// line, a scheduled task or the control panel).
struct TShownRun {
    TDateTime Time = 0;  // 0: not yet run
    int Status = 0;      // the exit status; 0 went well
    QString Text;        // why it failed, in the run's own words; may be empty
};
// What a failed run is said to have ended with: its own words, else what
// its exit status means.
QString ShownRunReason(int status, const QString& text);
TShownRun SlotLastRun(const TAutoTask& slot);

// What the automatic page says of a slot: the last backup of its task as
// the backup page says it (the task file's LastBackup; "Not yet run" when
// the slot never ran), and, when the last run failed after it, that run
// as the backup page says it ("Last run time: <time> - <reason>"; the
// reason alone for a run with no time).
struct TSlotRunLines {
    QString LastBackup;
    QString Failure;
};
TSlotRunLines SlotRunLines(const TAutoTask& slot);

// The destination line once a network destination's space is known.
QString NetworkSpaceText(bool ok, int64_t freeBytes, int64_t totalBytes);

// The free space of a network destination, asked on a worker of its own.
// A query on an unreachable server may block for minutes: it is never
// waited for and never killed; a newer query (or Abandon) makes its answer
// stale, and a stale answer is dropped. Answers arrive on the thread of
// the application object, which outlives every query's owner.
class TFreeSpaceQuery {
public:
    using TAnswer = std::function<void(bool ok, int64_t freeBytes, int64_t totalBytes)>;
    // Measure: what asks the volume (statvfs by default; tests give their own).
    using TMeasure = std::function<bool(const QString& path, int64_t& freeBytes, int64_t& totalBytes)>;

    explicit TFreeSpaceQuery(TMeasure measure = {});
    ~TFreeSpaceQuery();

    // Starts a query of Path; the previous one's answer will be dropped.
    void Start(const QString& path, TAnswer answer);
    // Drops the answer of the running query.
    void Abandon();
    uint64_t Generation() const { return generation_->load(); }

private:
    TMeasure measure_;
    std::shared_ptr<std::atomic<uint64_t>> generation_;
};

// What a click on the summary's log line edits: the log settings of the
// shown task, with the kind of log of its destination (an FTP server's own),
// the mode the summary shows and the log name its file holds now. Ok is
// false while no task is shown, and with Error when the file cannot be
// read.
struct TTaskLogEdit {
    bool Ok = false;
    TLogKind Kind = lkBackup;
    int Mode = 1;
    QString Name;
    QString Error;
};
TTaskLogEdit TaskLogEditOf(const TTaskSummary& summary);
// Writes chosen log settings into the task file at once, leaving its other
// keys as they are; the error text (naming the file) or empty.
QString WriteTaskLogSettings(const QString& taskFile, int mode, const QString& name);

// The page of the task editor a click on an option icon of the summary
// opens: the task's settings (1) for the compression and encryption icon,
// the other options (2) for those of security copies, mail and programs;
// -1 for any other control.
int EditorPageOfIcon(const QString& iconName);

// Writes a task's note (one item per line) into its file as [Global]
// Note, double quotes stored as "#" as the file keeps them. The error text
// when the file could not be written, else empty.
QString WriteTaskNote(const QString& taskFile, const QStringList& lines);

}  // namespace corvasta
