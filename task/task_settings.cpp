/*
 * Builds the settings of a new task from the program's settings, compares two tasks, and turns
 * stored mode numbers into the words shown to the user. The naming functions build on each other:
 * BackupModeIndex folds three flags into the index that BackupModeName translates, and
 * DestModeHint wraps DestModeCaption in a prefix and a size limit. The zip name functions convert
 * between the stored name and its edit text. The last two functions keep a second set of counters
 * inside each source, so SaveDirCounts has to run before RestoreDirCounts.
 */
#include "task/task_settings.h"

#include "foundation/number_texts.h"
#include "platform/translation.h"
#include "task/log_settings_rules.h"
#include "task/sec_copy_settings.h"

namespace corvasta {

namespace {

// The program's log mode only: new tasks get a log file of their own.
constexpr int TaskLogBit = 0x200;

}  // namespace

// Adds the zip choice to NewTaskSettings. A CompMode of 1 gives Compress and CompressAsZip, 2
// gives Compress alone, and 0 gives neither.
TTaskSettings NewTaskForEditor(const TQxSettings& settings)
{
    TTaskSettings t = NewTaskSettings(settings);
    // Only a task made new takes zip archives as the default method: a task
    // file read without the key keeps the per-file gzip it always had.
    t.CompressAsZip = settings.CopySettings.CompMode == 1;
    return t;
}

TTaskSettings NewTaskSettings(const TQxSettings& settings)
{
    // Whatever is not set below keeps the initial value that TTaskSettings gives it, CompressAsZip
    // among them.
    TTaskSettings t;
    t.DriveId = settings.OtherSettings.DefDriveId;
    // The settings' default method: 0 none, 1 zip, 2 gzip per file.
    t.Compress = settings.CopySettings.CompMode != 0;
    t.NoCompTypes = settings.CopySettings.NoCompress;
    t.BufferSize = settings.CopySettings.BufferSize;
    // Only the bits in 0x47 pass into the task, so TaskLogBit never does; it is tested separately
    // below. A LogMode of 0x241 gives a LogFile of 0x41 and a log name of the task's own.
    t.LogFile = settings.LogSettings.LogMode & 0x47;
    // "Task specific log file" in the settings: each new task writes its own.
    if (settings.LogSettings.LogMode & TaskLogBit) t.LogName = DefaultTaskLogName(lkBackup);
    SetDefaultBakSec(t.BakSec, settings.SecCopySettings);
    SetDefaultSyncSec(t.SyncSec, settings.SecCopySettings);
    InitExternalProg(t.PreCmd, 1);
    InitExternalProg(t.PostCmd, epSkipAlwaysSet | epSkipCanceled);
    t.FtpPar.SetDefaults();
    t.MailData.SetDefaults();
    return t;
}

// Compares field by field, so a field added to TTaskSettings must be added here too, or a change
// to it goes unnoticed. The run record and the backup count take part, so two tasks that differ
// only in their last run are not the same. Secrets is not compared.
bool SameTaskSettings(const TTaskSettings& a, const TTaskSettings& b)
{
    auto sameSec = [](const TSecSettings& x, const TSecSettings& y) {
        return x.DirMode == y.DirMode && x.DirPrefix == y.DirPrefix && x.DirSuffix == y.DirSuffix &&
               x.FileSuffix == y.FileSuffix && x.MaxHist == y.MaxHist && x.MinHist == y.MinHist &&
               x.AgeInWeeks == y.AgeInWeeks && x.Selection == y.Selection;
    };
    // The sizes must match before the loop, which uses one index for both lists. Sources are
    // compared by position: the same ones in another order count as a difference.
    if (a.Sources.size() != b.Sources.size()) return false;
    for (size_t i = 0; i < a.Sources.size(); ++i)
        if (!SameSourceSettings(a.Sources[i], b.Sources[i])) return false;
    return a.FtpBackup == b.FtpBackup && a.Destination == b.Destination && a.Note == b.Note &&
           a.TaskPwd == b.TaskPwd && a.DriveId == b.DriveId && a.Speed == b.Speed && a.MaxLoad == b.MaxLoad &&
           a.Priority == b.Priority && a.SendMail == b.SendMail && a.DeleteFile == b.DeleteFile &&
           a.DeleteDirs == b.DeleteDirs && a.Verify == b.Verify && a.UseVss == b.UseVss &&
           a.Compress == b.Compress && a.CompressAsZip == b.CompressAsZip && a.NoCompTypes == b.NoCompTypes &&
           a.Encrypt == b.Encrypt && a.LastCrypt == b.LastCrypt && a.EncryptFilenames == b.EncryptFilenames &&
           a.ChangedEnc == b.ChangedEnc && a.FixPassword == b.FixPassword && a.Password == b.Password &&
           a.ChangeNames == b.ChangeNames && a.BufferSize == b.BufferSize && a.Timeout == b.Timeout &&
           a.TimeoutMax == b.TimeoutMax && a.LogFile == b.LogFile && a.LogName == b.LogName &&
           a.Timespan == b.Timespan && a.IgnoreDst == b.IgnoreDst && a.CompareMode == b.CompareMode &&
           a.IgnoreJunctions == b.IgnoreJunctions && a.AllowJunctions == b.AllowJunctions &&
           a.FollowJunctions == b.FollowJunctions && a.ScanDirectories == b.ScanDirectories &&
           a.NoWriteCache == b.NoWriteCache && a.TimestampFile == b.TimestampFile &&
           a.SkipUnavailDir == b.SkipUnavailDir && a.AllowDisplayOff == b.AllowDisplayOff &&
           a.NoVolumeCheck == b.NoVolumeCheck && a.ReplMode == b.ReplMode && a.ReplChar == b.ReplChar &&
           a.DestMode == b.DestMode && a.ZipDefault == b.ZipDefault && a.ZipName == b.ZipName &&
           a.ZipSize == b.ZipSize && a.SyncMode == b.SyncMode && a.SyncBefore == b.SyncBefore &&
           a.UseRecycler == b.UseRecycler && a.BakFiles == b.BakFiles && sameSec(a.BakSec, b.BakSec) &&
           a.SyncFiles == b.SyncFiles && sameSec(a.SyncSec, b.SyncSec) && a.CopySummary == b.CopySummary &&
           a.CopyAltStreams == b.CopyAltStreams && a.CopyPermissions == b.CopyPermissions &&
           a.CreationTime == b.CreationTime && a.CopyNoAttributes == b.CopyNoAttributes &&
           a.EmptyDirs == b.EmptyDirs && a.EncryptCommands == b.EncryptCommands && a.PreCmd == b.PreCmd &&
           a.PostCmd == b.PostCmd && a.ClearDest == b.ClearDest && a.ArchBit == b.ArchBit &&
           a.UseArch == b.UseArch && a.OnlyArch == b.OnlyArch && a.BackupCount == b.BackupCount &&
           a.LastBackup == b.LastBackup && a.LastRun == b.LastRun && a.LastResult == b.LastResult && a.LastRunText == b.LastRunText && a.LastRunCode == b.LastRunCode && a.FtpPar == b.FtpPar && a.MailData == b.MailData &&
           a.UserAccount == b.UserAccount && a.MaskExprs == b.MaskExprs;
}

// Gives 0 to 3: archBit adds 1 and useArch adds 2, but only with clearDest. Both flags give 3,
// incremental; useArch alone gives 2, differential. Without clearDest the flags are ignored and
// the result is 0, update.
int BackupModeIndex(bool clearDest, bool archBit, bool useArch)
{
    return clearDest ? (archBit ? 1 : 0) + (useArch ? 2 : 0) : 0;
}

QString BackupModeName(int index)
{
    switch (index) {
    case 1: return Tr("Full (new)");
    case 2: return Tr("Differential");
    case 3: return Tr("Incremental");
    default: return Tr("Update");
    }
}

// Any value outside the three named modes reads as "Off". GetSyncModeHint sorts those out
// beforehand and shows no hint for them.
QString SyncModeName(int syncMode)
{
    switch (syncMode) {
    case syAll: return Tr("All files");
    case sySelectedRetain: return Tr("Selected files, retain other");
    case sySelectedDelete: return Tr("Selected files, delete other");
    default: return Tr("Off");
    }
}

// dmRoot and dmZipRoot share one text, so the caption alone does not tell them apart; DestModeHint
// does so by its prefix. An unknown mode gives an empty text.
QString DestModeCaption(int destMode)
{
    switch (destMode) {
    case dmDrives: return Tr("Separate folders per volume");
    case dmOrigin: return Tr("Original full directory structure");
    case dmOneDir: return Tr("One directory without full path");
    case dmRoot: return Tr("Separated by root directory");
    case dmOneZip: return Tr("All files into one zip archive");
    case dmZipRoot: return Tr("Separated by root directory");
    case dmZipDir: return Tr("Separated by volume and subfolder");
    case dmZipOrg: return Tr("Separated by subdirectory");
    default: return QString();
    }
}

QString DestModeHint(int destMode, int64_t zipSize)
{
    QString s = (IsZipDestMode(destMode) ? Tr("Zip archive(s)") : Tr("Separate files")) + QStringLiteral(" - ") +
                DestModeCaption(destMode);
    // The limit is shown only for zip modes with a size above zero; a zipSize left over in a mode
    // with separate files is ignored.
    if (IsZipDestMode(destMode) && zipSize > 0)
        s += QStringLiteral(" (<= ") + ByteSizeText(zipSize, ProgramSettings.LogSettings.DecimalSizes, false) +
             QLatin1Char(')');
    return s;
}

// In dmZipRoot the stored name is only the part after the root directory's name, so a placeholder
// is put in front for display: -full.zip is shown as <root directory>-full.zip.
QString ZipNameToEdit(int destMode, const QString& zipName)
{
    return destMode == dmZipRoot ? Tr("<root directory>") + zipName : zipName;
}

QString ZipNameFromEdit(int destMode, const QString& editText, const QString& zipDefault)
{
    if (destMode == dmZipRoot) {
        // Everything before the first hyphen is taken as the placeholder and dropped, while the
        // hyphen stays part of the name: <root directory>-full.zip gives -full.zip. Without a
        // hyphen the result is empty, and zipDefault is not used in this mode.
        const qsizetype p = editText.indexOf(QLatin1Char('-'));
        return p < 0 ? QString() : editText.mid(p);
    }
    return editText.isEmpty() ? zipDefault : editText;
}

// There is one saved set per source, so a second call overwrites the first.
void SaveDirCounts(TTaskSettings& task)
{
    for (TExtensionList& s : task.Sources) {
        s.SCount = s.ICount;
        s.SBytes = s.IBytes;
        s.SSyncCount = s.SyncCount;
    }
}

// Copies back by source, not by position, so sources may be reordered in between. The saved set
// stays and can be restored again.
void RestoreDirCounts(TTaskSettings& task)
{
    for (TExtensionList& s : task.Sources) {
        s.ICount = s.SCount;
        s.IBytes = s.SBytes;
        s.SyncCount = s.SSyncCount;
    }
}

}  // namespace corvasta
