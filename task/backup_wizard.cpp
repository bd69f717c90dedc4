/*
 * Holds the rules behind a wizard for new backup tasks, apart from its window. The dialog's state
 * lives in one TWizardChoices: OpeningChoices fills it, the checks read it, and choosing a method
 * or start mode changes it. Checks only report an error or a question and leave moving on to the
 * caller. At the end BuildBackupTask packs the choices into a TBackupTask, which ApplyBackupTask
 * unpacks into the editor's settings, so both must agree on the option bits and on what an empty
 * field means.
 */
#include "task/backup_wizard.h"

#include "foundation/path_names.h"
#include "foundation/placeholders.h"
#include "foundation/string_utils.h"
#include "platform/translation.h"
#include "task/auto_start_modes.h"
#include "task/task_checks.h"

#include <cmath>

namespace corvasta {

namespace {

// Indexed by TWizardZipMethod, so the order must follow that enum: wzRoot is 2 and gives
// dmZipRoot.
constexpr int ZipModes[] = {dmOneZip, dmZipDir, dmZipRoot, dmZipOrg};

int MinuteOfDay(TDateTime now)
{
    // The small addend keeps a time stored a hair below its minute from falling into the one
    // before: 369.9999999 gives 370, not 369. The remainder turns a result of 1440 back into 0.
    return static_cast<int>(std::floor((now - std::floor(now)) * 1440 + 1e-6)) % 1440;
}

// The destination as a folder to compare, a volume label resolved. A
// placeholder stays as written: it names a folder of its own below what
// precedes it.
QString ComparableDestination(const QString& dest, const TDriveQuery& drives)
{
    return drives.ResolveVolumePath(dest);
}

}  // namespace

TWizardChoices OpeningChoices(const TBackupTask& given, int compMode, TDateTime now)
{
    TWizardChoices c;
    c.Ftp = given.FtpTarget;
    c.TargetDir = given.TargetDir;
    c.FtpPar = given.FtpSettings;
    // Has to follow the copy of FtpSettings, which would bring the caller's folder back.
    c.FtpPar.Directory = QStringLiteral("Backup");
    c.FileProc = compMode == 0 ? wpCopy : compMode == 2 ? wpGz : wpZip;
    c.MinuteOfDay = MinuteOfDay(now);
    return c;
}

int PreviousWizardStep(int step)
{
    return step >= 2 ? step - 1 : step;
}

TZipNameField ZipNameFieldFor(int zipMethod, const QString& text)
{
    if (zipMethod == wzRoot) return {false, Tr("<root directory>")};
    // A text starting with "<" is taken for the placeholder shown for wzRoot; if kept, it would
    // become the archive's name.
    return {true, text.startsWith(QLatin1Char('<')) ? QString() : text};
}

int WizardTargetMode(const TWizardChoices& c)
{
    // Separate-file methods serve as the mode number directly, while zip methods go through the
    // table. Clamping keeps the index inside its four entries: a ZipMethod of 9 counts as
    // wzOrigin.
    if (!c.Zip) return std::clamp(c.SingleMethod, int(wmDrives), int(wmRoot));
    return ZipModes[std::clamp(c.ZipMethod, int(wzOneZip), int(wzOrigin))];
}

void SwitchToDriveMethod(TWizardChoices& c)
{
    if (c.Zip) c.ZipMethod = wzDrives;
    else c.SingleMethod = wmDrives;
}

QString DestinationAfterBrowse(const QString& chosen, const TDriveQuery& drives)
{
    if (chosen.isEmpty()) return chosen;
    const QString root = drives.DriveRoot(chosen);
    // Only the volume's root itself is extended: with a volume mounted at /mnt/usb, that path
    // becomes /mnt/usb/Backup, while /mnt/usb/data stays.
    if (!root.isEmpty() && SameDir(root, chosen)) return AddPathDelimiter(chosen) + QStringLiteral("Backup");
    return chosen;
}

TWizardCheck CheckDestinationStep(const TWizardChoices& c, const TDriveQuery& drives)
{
    const QString text = c.Ftp ? GetFtpUrl(c.FtpPar) : c.TargetDir;
    if (text.trimmed().isEmpty() || (c.Ftp && c.FtpPar.Host.isEmpty()))
        return {Tr("Please select a destination directory for your backup!"), {}};
    bool root = false;
    if (c.Ftp) {
        root = c.FtpPar.Directory.isEmpty() || IsRootDir(c.FtpPar.Directory);
    } else {
        const QString dest = ComparableDestination(c.TargetDir, drives);
        const QString driveRoot = drives.DriveRoot(dest);
        // A volume's mount point counts as a root too; an unknown drive root is left out of the
        // comparison.
        root = !dest.isEmpty() && (IsRootDir(dest) || (!driveRoot.isEmpty() && SameDir(driveRoot, dest)));
    }
    if (!root) return {};
    return {{},
            Tr("Root folder selected as backup destination!\r\nThis can result in loss of data in certain "
               "circumstances.\r\nA new, empty folder is recommended for the backup.\r\nContinue anyway?")};
}

bool AddWizardSource(QStringList& dirs, const QString& path)
{
    if (path.isEmpty()) return false;
    for (const QString& d : dirs)
        if (SameDir(d, path)) return false;
    dirs.append(path);
    return true;
}

TWizardCheck CheckSourcesStep(const TWizardChoices& c, const TDriveQuery& drives)
{
    if (c.Dirs.isEmpty()) return {Tr("You must select at least one directory for backup!"), {}};
    if (c.Ftp) return {};
    // Either way round the backup would copy itself, or a later clean-up
    // of the destination would delete sources.
    const QString dest = ComparableDestination(c.TargetDir, drives);
    for (const QString& d : c.Dirs) {
        // Resolved like the destination, so that a source given by volume label and a destination
        // given by mount path still compare.
        const QString source = drives.ResolveVolumePath(d);
        if (IsInDir(source, dest) || IsInDir(dest, source))
            return {OverlapText(d, c.TargetDir), {}};
    }
    return {};
}

TTaskSettings WizardTaskSketch(const TWizardChoices& c)
{
    TTaskSettings task;
    task.FtpBackup = c.Ftp;
    task.Destination = c.TargetDir;
    task.FtpPar = c.FtpPar;
    task.DestMode = static_cast<TDestMode>(WizardTargetMode(c));
    for (const QString& d : c.Dirs) {
        TExtensionList s;
        s.VPath = d;
        s.SPath = ExpandPathPlaceholders(d);
        task.Sources.push_back(std::move(s));
    }
    return task;
}

TWizardCheck CheckMethodStep(const TWizardChoices& c, const TDriveQuery& drives)
{
    const TTaskSettings task = WizardTaskSketch(c);
    if (c.Dirs.size() > 1) {
        const TCheckResult sources = CheckSourceDrives(task, drives);
        // The last member, SwitchMethod, sends the caller to the drive method; the errors below
        // leave the method alone.
        if (!sources.Ok) return {sources.Message, {}, true};
    }
    if (IsDestOnSourceRoot(task, drives)) return {DestOnSourceRootMessage(), {}};
    if (c.Zip && c.ZipMethod != wzRoot && c.ZipName.trimmed().isEmpty())
        return {Tr("No name specified for zip archive!"), {}};
    return {};
}

TWizardCheck ChooseAutomaticStart(TWizardChoices& c, bool scheduled, int freeSlot, TDateTime now)
{
    // Reset first, so that both declining and finding no free slot end without a start mode and
    // with AutoNr at -1.
    SetWizardStartMode(c, asNone, now);
    c.AutoNr = -1;
    if (!scheduled) return {};
    if (freeSlot < 0) return {Tr("The maximum number of 16 backup schedules is exceeded!"), {}};
    c.AutoNr = freeSlot;
    SetWizardStartMode(c, asDailyAt, now);
    return {};
}

void SetWizardStartMode(TWizardChoices& c, TAutoStart mode, TDateTime now)
{
    const TSlotModeDefaults d = SlotModeDefaults(mode, now);
    c.AutoMode = mode;
    if (d.ShowsTime) c.MinuteOfDay = d.MinuteOfDay;
    // Any proposal other than all seven days becomes Monday alone, bit 0.
    c.Days = d.WeekDay == 127 ? 127 : 1;
    c.Resume = d.RunIfMissed;
}

TBackupTask BuildBackupTask(const TWizardChoices& c, const QString& fileName)
{
    TBackupTask t;
    t.NewTaskName = fileName;
    t.TargetDir = c.TargetDir;
    t.FtpTarget = c.Ftp;
    if (c.Ftp) t.FtpSettings = c.FtpPar;
    t.DirList = ListToCommaText(c.Dirs);
    t.TargetMode = WizardTargetMode(c);
    if (!c.Zip && c.FileProc == wpZip) t.Options |= boZipComp;
    if (!c.Zip && c.FileProc == wpGz) t.Options |= boGzComp;
    if (c.Verify) t.Options |= boVerify;
    if (c.Encrypt) t.Options |= boEncrypt;
    // ApplyBackupTask takes any password here as a fixed one, so one typed before encryption was
    // switched off must not pass.
    t.EncPwd = c.Encrypt ? c.Pwd : QString();
    t.ZipName = c.Zip && c.ZipMethod != wzRoot ? c.ZipName : QString();
    t.AutoNr = c.AutoNr;
    t.AutoMode = c.AutoNr >= 0 ? c.AutoMode : asNone;
    // A fraction of a day: 90 minutes give 0.0625. The limit of 1439 keeps it below 1.
    t.AutoTime = std::clamp(c.MinuteOfDay, 0, 1439) / 1440.0;
    t.AutoDays = c.Days;
    t.Resume = c.Resume;
    return t;
}

void ApplyBackupTask(const TBackupTask& record, TTaskSettings& task, const TQxSettings& settings)
{
    task.FtpBackup = record.FtpTarget;
    if (record.FtpTarget) {
        task.FtpPar = record.FtpSettings;
        task.BufferSize = settings.CopySettings.FTPBufferSize;
    } else {
        task.Destination = record.TargetDir;
        task.BufferSize = settings.CopySettings.BufferSize;
    }
    task.DestMode = static_cast<TDestMode>(std::clamp(record.TargetMode, int(dmDrives), int(dmZipOrg)));
    task.ZipName = task.DestMode == dmZipRoot ? QString() : ZipNameFromEdit(task.DestMode, record.ZipName, task.ZipDefault);
    // Either bit switches compression on, and CompressAsZip tells them apart: boGzComp alone gives
    // true here and false there.
    task.Compress = (record.Options & (boGzComp | boZipComp)) != 0;
    task.CompressAsZip = (record.Options & boZipComp) != 0;
    task.Verify = (record.Options & boVerify) != 0;
    task.Encrypt = (record.Options & boEncrypt) != 0 ? 1 : 0;
    // Without a password both fields keep what the task had, which is why it must come in cleared.
    if (!record.EncPwd.isEmpty()) {
        task.FixPassword = true;
        task.Password = record.EncPwd;
    }
}

QStringList WizardSourceFolders(const TBackupTask& record)
{
    return CommaTextToList(record.DirList);
}

}  // namespace corvasta
