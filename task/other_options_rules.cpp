/*
 * Decides which synchronisation and junction options suit a task, converts between control values
 * and stored ones, and copies a page's keys between tasks. SyncGroupFor derives its flags in
 * steps, from backup mode and layout down to the settings of each group. ApplyLogFile goes through
 * StoreLogChoice, so the naming rules of a task log stay in one place. Only the default buffer
 * size reads the shared ProgramSettings.
 */
#include "task/other_options_rules.h"

#include "foundation/log_names.h"
#include "foundation/path_names.h"
#include "foundation/string_utils.h"
#include "task/log_settings_rules.h"

#include <algorithm>

namespace corvasta {

// Later flags build on earlier ones, so the order matters. An unsplit local dmOneZip task is not
// Syncable, so only KeepBakEnabled and, with BakFiles, BakSettingsEnabled come out true.
TSyncGroupState SyncGroupFor(const TTaskSettings& task)
{
    TSyncGroupState s;
    const bool update = BackupModeIndex(task.ClearDest, task.ArchBit, task.UseArch) == 0;
    s.Syncable = update && (task.DestMode == dmDrives || task.DestMode == dmOrigin || task.DestMode == dmRoot ||
                            (task.DestMode == dmOneDir && task.Sources.size() <= 1));
    const bool syncing = task.SyncMode != syOff;
    // One unsplit zip archive on a local disk can keep its old version too.
    s.KeepBakEnabled = s.Syncable || (task.DestMode == dmOneZip && task.ZipSize == 0 && !task.FtpBackup);
    s.KeepSyncEnabled = s.Syncable && syncing;
    s.BakSettingsEnabled = s.KeepBakEnabled && task.BakFiles;
    s.SyncSettingsEnabled = s.KeepSyncEnabled && task.SyncFiles;
    s.WhenEnabled = s.Syncable && syncing;
    // A file renamed as security copy is kept already; the trash would
    // only hold a second copy. An FTP server has no trash.
    s.RecycleEnabled = s.Syncable && syncing && !task.FtpBackup && !(s.KeepSyncEnabled && task.SyncFiles);
    return s;
}

bool FollowJunctionsOffered(const TTaskSettings& task, bool includeJunctions)
{
    return includeJunctions && (task.DestMode == dmDrives || task.DestMode == dmZipDir) && !task.FtpBackup;
}

int MaxBufferKiB(bool ftp)
{
    return ftp ? 16384 : 524288;
}

// Whole KiB by integer division, then clamped: 33554432 bytes are 32768 KiB, shown as 16384 for
// FTP and as 32768 otherwise; 0 bytes show 64.
int BufferKiBShown(int bytes, bool ftp)
{
    return std::clamp(bytes / 1024, MinBufferKiB, MaxBufferKiB(ftp));
}

int DefaultBufferKiB(bool ftp)
{
    const TQxCopySettings& c = ProgramSettings.CopySettings;
    return BufferKiBShown(ftp ? c.FTPBufferSize : c.BufferSize, ftp);
}

namespace {

constexpr int PriorityChoices[] = {tpNormal, tpLowest, tpLower, tpHigher, tpHighest};

}  // namespace

int PriorityIndex(int stored)
{
    for (int i = 0; i < static_cast<int>(std::size(PriorityChoices)); ++i)
        if (PriorityChoices[i] == stored) return i;
    return 0;
}

// An index outside the table, such as -1, gives tpNormal, the same entry that PriorityIndex falls
// back to.
int PriorityOfIndex(int index)
{
    return index >= 0 && index < static_cast<int>(std::size(PriorityChoices)) ? PriorityChoices[index] : tpNormal;
}

int ApplyLogSettings(int logMode, int level, bool warnings, bool print, bool errorSummary)
{
    // These parts are cleared first because OR alone could not switch an option off or lower the
    // level.
    int mode = logMode & ~(lmLevelMask | lmWarnings | lmPrint | lmErrorSummary);
    mode |= level & lmLevelMask;
    if (warnings) mode |= lmWarnings;
    if (print) mode |= lmPrint;
    if (errorSummary) mode |= lmErrorSummary;
    return mode;
}

void ApplyLogFile(bool taskLog, const QString& name, bool deleteOld, const QString& logDir, int& logMode,
                  QString& logName)
{
    TLogChoice choice;
    choice.TaskLog = taskLog;
    choice.Name = name;
    choice.DeleteOld = deleteOld;
    // A scratch word: choice.Level and the option flags stay at their defaults, so the caller's
    // level must not be replaced by it. Only lmOverwrite is taken over, and it goes off when there
    // is no task log.
    int mode = 0;
    StoreLogChoice(choice, logDir, mode, logName);
    logMode = (logMode & ~lmOverwrite) | (mode & lmOverwrite);
}

// Removing a stored password also ends in tpcAskCurrent, since the empty entry differs from it;
// entering the stored one again gives tpcStore.
TTaskPwdChange TaskPwdChange(const QString& entered, const QString& confirmed, const QString& stored)
{
    if (entered != confirmed) return tpcMismatch;
    if (!stored.isEmpty() && entered != stored) return tpcAskCurrent;
    return tpcStore;
}

QString NoteToText(const QString& note)
{
    return CommaTextToList(note).join(QLatin1Char('\n'));
}

QString NoteFromText(const QString& text)
{
    // Empty lines at the end all go, inner ones stay: "a", "", "b", "", "" is stored as three
    // lines.
    QStringList lines = text.split(QLatin1Char('\n'));
    // The memo's last line break adds no line of its own.
    while (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return ListToCommaText(lines);
}

TTextChange NameCaseOf(const TTaskSettings& task)
{
    return task.FtpBackup ? task.FtpPar.CaseMode : task.ChangeNames;
}

// Picks the field by FtpBackup just as NameCaseOf does, so FtpBackup must be set before the call;
// the other field keeps its value.
void SetNameCase(TTaskSettings& task, TTextChange mode)
{
    if (task.FtpBackup) task.FtpPar.CaseMode = mode;
    else task.ChangeNames = mode;
}

int ExternalProgWait(int wait, bool enabled)
{
    return enabled ? wait | epEnabled : wait & (epWaitSeconds | epConsole);
}

bool ValidReplChar(QChar c)
{
    return IsValidFileName(QString(c));
}

// FtpBackup and DestMode are not copied, so the target keeps its own kind of destination. A key
// added to the page must be added here too, or the target keeps its old value.
void TakeOtherOptions(const TTaskSettings& from, TTaskSettings& to)
{
    to.SyncMode = from.SyncMode;
    to.SyncBefore = from.SyncBefore;
    to.UseRecycler = from.UseRecycler;
    to.BakFiles = from.BakFiles;
    to.BakSec = from.BakSec;
    to.SyncFiles = from.SyncFiles;
    to.SyncSec = from.SyncSec;
    to.SendMail = from.SendMail;
    to.MailData = from.MailData;
    to.PreCmd = from.PreCmd;
    to.PostCmd = from.PostCmd;
    to.EncryptCommands = from.EncryptCommands;
    to.Note = from.Note;
    to.TaskPwd = from.TaskPwd;
    to.LogName = from.LogName;
    to.LogFile = from.LogFile;
    // The case change of an FTP destination lives in its parameters; only
    // that one field is this page's.
    to.ChangeNames = from.ChangeNames;
    to.FtpPar.CaseMode = from.FtpPar.CaseMode;
    to.ReplMode = from.ReplMode;
    to.ReplChar = from.ReplChar;
    to.IgnoreJunctions = from.IgnoreJunctions;
    to.AllowJunctions = from.AllowJunctions;
    to.FollowJunctions = from.FollowJunctions;
    to.BufferSize = from.BufferSize;
    to.NoWriteCache = from.NoWriteCache;
    to.CopyNoAttributes = from.CopyNoAttributes;
    to.Timeout = from.Timeout;
    to.TimeoutMax = from.TimeoutMax;
    to.Priority = from.Priority;
    to.MaxLoad = from.MaxLoad;
    to.Speed = from.Speed;
    to.TimestampFile = from.TimestampFile;
    to.SkipUnavailDir = from.SkipUnavailDir;
    to.ScanDirectories = from.ScanDirectories;
    to.AllowDisplayOff = from.AllowDisplayOff;
    to.NoVolumeCheck = from.NoVolumeCheck;
}

}  // namespace corvasta
