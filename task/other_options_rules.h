#pragma once
// What the task editor's "Other options" page shows and stores: which of
// its controls are offered for the task's destination and layout, the
// ranges of its option pages, and how a page's controls become task keys.
// The page only shows the results of these functions.
#include "task/task_settings.h"

#include <QString>

namespace corvasta {

// The option pages, in the order of the list that chooses them.
enum TOptionPage : uint8_t {
    opDescription,
    opSecurity,
    opLogFile,
    opLogSettings,
    opFilenames,
    opJunctions,
    opBuffer,
    opTimeout,
    opPriority,
    opSpeed,
    opTimestamp,
    opSkipDirs,
    opScanDirs,
    opPower,
    opMedia,
};
inline constexpr int OptionPageCount = opMedia + 1;

// A local destination: files are written by this computer's file system.
inline bool LocalDestination(const TTaskSettings& task)
{
    return !task.FtpBackup && !IsZipDestMode(task.DestMode);
}

// The synchronisation and security-copy groups.
struct TSyncGroupState {
    // The destination mirrors the sources file by file and the backup mode
    // updates it: only then can the destination follow the sources.
    bool Syncable = false;
    bool KeepBakEnabled = false;
    bool KeepSyncEnabled = false;
    bool BakSettingsEnabled = false;
    bool SyncSettingsEnabled = false;
    bool WhenEnabled = false;  // "Before backup" / "After backup"
    bool RecycleEnabled = false;
};
TSyncGroupState SyncGroupFor(const TTaskSettings& task);

// The "Use junction paths" box: only where the destination keeps the
// sources' folders and the paths are this computer's.
bool FollowJunctionsOffered(const TTaskSettings& task, bool includeJunctions);

// Copy buffer in KiB: an FTP transfer's buffer is kept small.
inline constexpr int MinBufferKiB = 64;
int MaxBufferKiB(bool ftp);
// The stored size (bytes) in KiB, within the range of the field.
int BufferKiBShown(int bytes, bool ftp);
// "Reset to default value": the program setting for the kind of destination.
int DefaultBufferKiB(bool ftp);

inline constexpr int MaxCopyTimeout = 3600;
inline constexpr int MinTimeoutCount = 1;
inline constexpr int MaxTimeoutCount = 1000;
inline constexpr int MaxTransferSpeed = 500000;

// The priority choices in their order: "Normal", "Very low", "Low", "High",
// "Very high". A stored priority outside them shows "Normal".
int PriorityIndex(int stored);
int PriorityOfIndex(int index);

// The log settings page: the level and its options; the other bits of the
// word (the deletion of old entries) are kept.
int ApplyLogSettings(int logMode, int level, bool warnings, bool print, bool errorSummary);
// The log file page: the task's own log (name with the extension "log",
// relative to logDir when it lies there) or the default log; only the bit
// that deletes previous entries changes in the word.
void ApplyLogFile(bool taskLog, const QString& name, bool deleteOld, const QString& logDir, int& logMode,
                  QString& logName);

// The task password page.
enum TTaskPwdChange : uint8_t {
    tpcMismatch,    // the two fields differ: nothing is stored
    tpcStore,       // store the entered password
    tpcAskCurrent,  // a different password is stored: ask for it first
};
TTaskPwdChange TaskPwdChange(const QString& entered, const QString& confirmed, const QString& stored);

// The description as the memo's lines and back (comma text in the file).
QString NoteToText(const QString& note);
QString NoteFromText(const QString& text);

// The file-name case change: the FTP parameters hold it for an FTP
// destination, the task otherwise.
TTextChange NameCaseOf(const TTaskSettings& task);
void SetNameCase(TTaskSettings& task, TTextChange mode);

// A program before or after the backup switched on or off by its box: on
// sets the enabled bit; off keeps only the wait time and the console flag.
int ExternalProgWait(int wait, bool enabled);

// The replacement of characters a file name cannot hold must itself be one
// a name can hold: a "/" would turn one name into folders.
bool ValidReplChar(QChar c);

// Copies the keys this page edits from one task to another, nothing else.
void TakeOtherOptions(const TTaskSettings& from, TTaskSettings& to);

// Synchronisation and the deletion of source files exclude each other:
// switching to mode newMode while deleteFile asks first.
inline bool SyncAsksAboutSourceDeletion(bool deleteFile, int newMode)
{
    return deleteFile && newMode != syOff;
}
// Switching synchronisation on from off warns that files will be deleted.
inline bool SyncAsksWarning(int oldMode, int newMode)
{
    return oldMode == syOff && newMode != syOff;
}

}  // namespace corvasta
