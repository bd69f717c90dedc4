#pragma once
// The backup task file (".buj"): a UTF-16LE ini file read and written whole.
// Sections in file order: [Unicode], [Global], [Ftp], [Proxy], [Mail],
// [User], [DirFilter], then one section per source, Dir000, Dir001 ...
//
// Reading never fails on bad content: a value that cannot be converted, an
// enumeration value the program does not know, an absurd number or a
// missing source section gives the key's default and a warning in the
// result, so the caller can show or log what was repaired. Only a file that
// cannot be read at all fails, with an error text. Saving replaces the file
// atomically, so a failed save keeps the old file.
//
// Dates are written in one fixed form, "yyyy-mm-dd hh:nn:ss" (a date
// alone "yyyy-mm-dd", a time "hh:nn:ss"), and read in that form, in the
// form of the user's locale and in the common forms of other locales, so a
// file written under another locale keeps its dates.
#include "foundation/run_reason.h"
#include "foundation/unicode_ini_file.h"
#include "task/task_settings.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace corvasta {

// Codes a source check gives when the user chose Skip or Cancel at a
// volume prompt: reading stops.
inline constexpr int SourceCheckSkipped = 1246;
inline constexpr int SourceCheckCancelled = 1223;

// What reading and writing take from outside the file. Default() uses the
// running system; tests replace the parts they need.
struct TTaskFileEnv {
    // Defaults of keys that depend on the program settings.
    TQxSettings Settings = ProgramSettings;
    // The default period of new sources (its time of day and dates).
    TTimePeriod NewPeriod;
    // The source path with its placeholders expanded.
    std::function<QString(const QString&)> ExpandPath;
    // The folder exists (tagged subfolders are written only then).
    std::function<bool(const QString&)> DirExists;
    // Makes a source available: 0 available, SourceCheckSkipped or
    // SourceCheckCancelled stop reading, any other code leaves it
    // unavailable. It may prompt for a volume or connect a share.
    std::function<int(TExtensionList&)> CheckSource;
    // Tags the subfolders a source's directory filters pick; it walks the
    // source's folder. Empty: the filters are left unapplied.
    std::function<void(TExtensionList&)> ApplyFilters;
    // Told the folder of each source whose filters are applied next, and
    // once when the last is done (not at all when no source has filters):
    // the walks take a while on a large folder.
    std::function<void(const QString& folder)> FiltersFolder;
    std::function<void()> FiltersDone;

    static TTaskFileEnv Default();
};

struct TTaskReadOptions {
    // True: the whole task (the value is first reset to a new task); false:
    // only the sources, appended to the value's list (import).
    bool Full = true;
    // A source folder given on the command line: only one section is read
    // and its source is replaced by this folder.
    QString ReplSourceDir;
    // An account was given on the command line: [User] is neither read nor
    // written.
    bool SkipUser = false;
};

struct TTaskFileResult {
    bool Ok = false;
    // Reading stopped at the user's Skip or Cancel for a source volume; the
    // sources read so far stay.
    bool Stopped = false;
    QString Error;
    QStringList Warnings;
    // Values out of range of keys that decide how the backup is made (the
    // layout, the split size, the synchronisation), each text naming its
    // key; the task keeps the defaults, but a run must not go ahead on them.
    QStringList Invalid;
};

// Reads the file into task (see TTaskReadOptions). Fails for a missing or
// unreadable file.
TTaskFileResult ReadTaskFile(const QString& fileName, TTaskSettings& task, const TTaskReadOptions& options = {},
                             const TTaskFileEnv& env = TTaskFileEnv::Default());
// The same on an ini already in memory.
TTaskFileResult ReadTaskIni(const TMemIniFile& ini, const QString& taskName, TTaskSettings& task,
                            const TTaskReadOptions& options = {}, const TTaskFileEnv& env = TTaskFileEnv::Default());

// Writes the whole task anew; with indexes only those sources (an export),
// numbered from Dir000. A task without sources is written in the reduced
// form. On failure the old file stays and Error says why.
TTaskFileResult WriteTaskFile(const QString& fileName, const TTaskSettings& task,
                              const std::vector<int>* indexes = nullptr, bool skipUser = false,
                              const TTaskFileEnv& env = TTaskFileEnv::Default());
// The content WriteTaskFile writes, into an ini (emptied first).
void WriteTaskIni(TMemIniFile& ini, const TTaskSettings& task, const std::vector<int>* indexes = nullptr,
                  bool skipUser = false, const TTaskFileEnv& env = TTaskFileEnv::Default());

// After a run: the next backup number, the start time as last backup, the
// encryption state of this run, and each source's counters, written into
// the existing file (a read-only file too; its permissions are restored).
// task receives the same changes. On failure Error holds the text for the
// log ("Could not update task file: "..."", or the error of the file).
TTaskFileResult UpdateTaskFile(const QString& fileName, TTaskSettings& task, TDateTime startTime);

// After every run of the task, whatever its end: its start time and exit
// status ([Global] LastRun, LastResult) and, for a failed run, the reason
// it gave (LastRunText, on one line), so that whoever looks at the task
// later sees a run that failed, which moves no last backup on, and why.
// Where the reason has a code (LastRunCode, LastRunValues), it is said
// again in the language of whoever reads it. Written into the existing
// file as UpdateTaskFile writes.
TTaskFileResult RecordTaskRun(const QString& fileName, TDateTime startTime, int exitCode,
                              const QString& reason = QString(), const TRunReason& code = TRunReason());
// The log settings of the task ([Global] LogFile and LogName) written into
// the existing file as UpdateTaskFile writes: every other key, and the
// file's order and comments, stay as they are.
TTaskFileResult UpdateTaskLogSettings(const QString& fileName, int logMode, const QString& logName);
// After a run of a copy of the task (what the editor shows, unsaved): what
// the run left in the copy of the task's run (backup number, last backup,
// encryption state, run record), written into the task's own file as
// UpdateTaskFile writes. The sources' counters stay with the editor: the
// copy's sources need not be the file's.
TTaskFileResult CarryRunRecord(const QString& copy, const QString& fileName);
// What RecordTaskRun wrote last; Time 0 when the file holds no readable
// record (or cannot be read).
struct TTaskRunRecord {
    TDateTime Time = 0;
    int Result = 0;
    QString Text;  // the failed run's reason; empty when it gave none
};
TTaskRunRecord ReadTaskRunRecord(const QString& fileName);
// The failed last run's reason a task file keeps, in the language chosen
// now where it keeps a code this program knows, else in the words it was
// stored with (older files keep only those).
QString StoredRunReasonText(const TMemIniFile& ini);

// One line for the main window: with ClearDest "Backup mode: <mode>" and
// isUpdate false; otherwise "Synchronize - <mode>" (empty without
// synchronisation) and isUpdate true. Empty for a file that cannot be read.
QString GetSyncModeHint(const QString& fileName, bool& isUpdate);

// A date-time value of a task file in any of the forms it may have been
// written in (see above); false for anything else.
bool TryReadStoredDateTime(const QString& text, TDateTime& value);
bool TryReadStoredDate(const QString& text, TDateTime& value);
bool TryReadStoredTime(const QString& text, TDateTime& value);

}  // namespace corvasta
