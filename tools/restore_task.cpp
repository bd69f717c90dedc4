/*
 * Stores a restore task in the [Restore] section of a task file, reads it back, and derives a new
 * task from a backup task. Reading and writing each give a lambda to the shared tool-file
 * functions, which return the result; a key renamed in one lambda has to be renamed in the other.
 * The security-copy keys have functions of their own that need no more than an ini object. The
 * prefill translates the backup's layout into a source, a destination, a zip kind and the unpack
 * flags.
 */
#include "tools/restore_task.h"

#include "foundation/destinations.h"
#include "foundation/log_names.h"
#include "foundation/path_names.h"
#include "foundation/placeholders.h"
#include "foundation/unicode_ini_file.h"
#include "task/sec_copy_settings.h"
#include "task/task_file.h"
#include "tools/restore_rules.h"

#include <QFileInfo>


namespace corvasta {

namespace {

const QString RestoreSection = QStringLiteral("Restore");

}  // namespace

// StartNewToolTask gets just the date, the drive identifier and the two security-copy settings;
// the other fields keep the initializers of the struct.
TRestoreTask NewRestoreTask(const TQxSettings& settings)
{
    TRestoreTask t;
    StartNewToolTask(t.Date, t.DriveIdent, t.BakSec, t.SyncSec, settings);
    return t;
}

void ReadRestoreSecCopies(const TMemIniFile& ini, TSecSettings& bak, TSecSettings& sync,
                          const TQxSecCopySettings& defaults)
{
    // One lambda serves both kinds; kind is the start of the key, so "Bak" gives BakDirs,
    // BakFiles, BakPrefix and BakSuffix.
    const auto read = [&](TSecSettings& s, const QString& kind, const QString& prefix, const QString& suffix) {
        s.DirMode = sdNone;
        s.Selection = {};
        // A missing key reads as true and leaves the kind unselected. BakDirs=0 with no BakFiles
        // key therefore selects ssDirs alone.
        if (!ini.ReadBool(RestoreSection, kind + QStringLiteral("Dirs"), true)) s.Selection.Include(ssDirs);
        if (!ini.ReadBool(RestoreSection, kind + QStringLiteral("Files"), true)) s.Selection.Include(ssFiles);
        s.DirPrefix = ini.ReadString(RestoreSection, kind + QStringLiteral("Prefix"), prefix);
        s.FileSuffix = ini.ReadString(RestoreSection, kind + QStringLiteral("Suffix"), suffix);
    };
    read(bak, QStringLiteral("Bak"), defaults.BakPrefix, defaults.BakSuffix);
    read(sync, QStringLiteral("Sync"), defaults.SyncPrefix, defaults.SyncSuffix);
}

void WriteRestoreSecCopies(TMemIniFile& ini, const TSecSettings& bak, const TSecSettings& sync)
{
    const auto write = [&](const TSecSettings& s, const QString& kind) {
        // Negated to match the reader: a selection of ssDirs alone writes Dirs as false and Files
        // as true. DirMode has no key; reading sets it to sdNone.
        ini.WriteBool(RestoreSection, kind + QStringLiteral("Dirs"), !s.Selection.Contains(ssDirs));
        ini.WriteBool(RestoreSection, kind + QStringLiteral("Files"), !s.Selection.Contains(ssFiles));
        ini.WriteString(RestoreSection, kind + QStringLiteral("Prefix"), s.DirPrefix);
        ini.WriteString(RestoreSection, kind + QStringLiteral("Suffix"), s.FileSuffix);
    };
    write(bak, QStringLiteral("Bak"));
    write(sync, QStringLiteral("Sync"));
}

// Fills the caller's task in place, so some incoming values count: DriveIdent and the low three
// bits of ProtMode are the defaults for missing keys, and BuJobName is not touched.
TRestoreFileResult ReadRestoreTaskFile(const QString& fileName, TRestoreTask& task)
{
    return ReadToolTaskFile(fileName, [&task](const TUnicodeIniFile& ini) {
        const QString& r = RestoreSection;
        TRestoreTask& t = task;
        t.RsFtp = false;
        t.Source = ini.ReadString(r, QStringLiteral("Source"), QString());
        // SourceDir is looked at when Source is missing or empty. If neither names a source and
        // FtpBackup is not set, DestDir is not read and Dest keeps its incoming value.
        if (t.Source.isEmpty()) t.Source = ini.ReadString(r, QStringLiteral("SourceDir"), QString());
        // A server backup has no local source, but its destination all the same.
        if (!t.Source.isEmpty() || ini.ReadBool(r, QStringLiteral("FtpBackup"), false))
            t.Dest = ini.ReadString(r, QStringLiteral("DestDir"), QString());
        t.Origin = ini.ReadBool(r, QStringLiteral("Origin"), false);
        // Without the key, no existing file is replaced.
        t.Overwrite = ini.ReadInteger(r, QStringLiteral("Overwrite"), roNone);
        t.AgeMode = ini.ReadInteger(r, QStringLiteral("Mode"), 0);
        t.TimeCount = ini.ReadInteger(r, QStringLiteral("TimeCount"), 0);
        t.Date = ReadToolDate(ini, r);
        t.RestMode = ini.ReadInteger(r, QStringLiteral("RestoreMode"), rmSeparated);
        // The zip layouts need an archive as their source: a stored rmOneZip with a plain folder
        // falls back to rmSeparated.
        if (!IsZipName(t.Source)) t.RestMode = rmSeparated;
        t.ProtMode = ini.ReadInteger(r, QStringLiteral("LogFile"), t.ProtMode & 7);
        t.TaskLogName = ini.ReadString(r, QStringLiteral("LogName"), QString());
        t.CreationTime = ini.ReadBool(r, QStringLiteral("CreationTime"), true);
        t.CopyPermissions = ini.ReadBool(r, QStringLiteral("CopyPermissions"), false);
        t.AllowJunctions = ini.ReadBool(r, QStringLiteral("AllowJunctions"), false);
        t.CopySummary = ini.ReadBool(r, QStringLiteral("CopySummary"), false);
        t.CopyAltStreams = ini.ReadBool(r, QStringLiteral("CopyAltStreams"), false);
        t.EmptyDirs = ini.ReadBool(r, QStringLiteral("EmptyDirs"), false);
        t.ArchBit = ini.ReadBool(r, QStringLiteral("ArchBit"), false);
        t.SyncMode = ini.ReadBool(r, QStringLiteral("SyncMode"), false);
        // The number is a set of two bits: 0 unpacks nothing, 1 gz, 2 zip, 3 both. A missing key
        // gives 1, the same as the initializers of the struct.
        const int unpack = ini.ReadInteger(r, QStringLiteral("UnCompress"), 1);
        t.GzUnpack = (unpack & 1) != 0;
        t.ZipUnpack = (unpack & 2) != 0;
        t.NoDecrypt = ini.ReadBool(r, QStringLiteral("NoDecrypt"), false);
        // Reveals the password through the task's own Secrets, the object WriteRestoreTaskFile
        // uses to protect it again.
        t.DefPwd = t.Secrets.RevealPassword(ini.ReadString(r, QStringLiteral("Password"), QString()));
        t.SecurityCopies = ini.ReadBool(r, QStringLiteral("SecurityCopies"), false);
        ReadRestoreSecCopies(ini, t.BakSec, t.SyncSec);
        ReadToolFilter(ini, r, t.FilterRegular, t.FilterMode, t.Filter);
        t.DriveIdent = WithDriveMark(ini.ReadString(r, QStringLiteral("DriveId"), t.DriveIdent));
        t.DeltaTime = ini.ReadInteger(r, QStringLiteral("Timespan"), 2);
        // The tolerance is at least one second: Timespan=0 or a negative number becomes 2.
        if (t.DeltaTime < 1) t.DeltaTime = 2;
        t.DstIgnore = ini.ReadBool(r, QStringLiteral("IgnoreDst"), false);
        ReadToolConnections(ini, r, t.RsFtp, t.FtpPar, t.MailMode, t.MailData, t.Secrets);
        t.ClearDest = ini.ReadBool(r, QStringLiteral("ClearDest"), false);
        ReadToolUser(ini, t.UserAccount, t.Secrets);
    });
}

TRestoreFileResult WriteRestoreTaskFile(const QString& fileName, const TRestoreTask& t)
{
    return WriteToolTaskFile(fileName, [&t](TUnicodeIniFile& ini) {
        const QString& r = RestoreSection;
        // Only this section is emptied, and that before anything is written. An empty password
        // writes no key below, so without the erase a password stored earlier would stay in the
        // file.
        ini.EraseSection(r);
        ini.WriteString(r, QStringLiteral("Source"), t.Source);
        ini.WriteString(r, QStringLiteral("DestDir"), t.Dest);
        ini.WriteBool(r, QStringLiteral("Origin"), t.Origin);
        ini.WriteInteger(r, QStringLiteral("Overwrite"), t.Overwrite);
        ini.WriteInteger(r, QStringLiteral("Mode"), t.AgeMode);
        ini.WriteInteger(r, QStringLiteral("TimeCount"), t.TimeCount);
        ini.WriteString(r, QStringLiteral("Date"), StoredDate(t.Date));
        ini.WriteInteger(r, QStringLiteral("RestoreMode"), t.RestMode);
        ini.WriteInteger(r, QStringLiteral("LogFile"), t.ProtMode);
        ini.WriteString(r, QStringLiteral("LogName"), t.TaskLogName);
        ini.WriteBool(r, QStringLiteral("CreationTime"), t.CreationTime);
        ini.WriteBool(r, QStringLiteral("CopyPermissions"), t.CopyPermissions);
        ini.WriteBool(r, QStringLiteral("AllowJunctions"), t.AllowJunctions);
        ini.WriteBool(r, QStringLiteral("CopySummary"), t.CopySummary);
        ini.WriteBool(r, QStringLiteral("CopyAltStreams"), t.CopyAltStreams);
        ini.WriteBool(r, QStringLiteral("EmptyDirs"), t.EmptyDirs);
        ini.WriteBool(r, QStringLiteral("ArchBit"), t.ArchBit);
        ini.WriteBool(r, QStringLiteral("SyncMode"), t.SyncMode);
        // Packs the two flags into the bits the reader takes apart: both set give 3.
        ini.WriteInteger(r, QStringLiteral("UnCompress"), (t.GzUnpack ? 1 : 0) + (t.ZipUnpack ? 2 : 0));
        ini.WriteBool(r, QStringLiteral("NoDecrypt"), t.NoDecrypt);
        if (!t.DefPwd.isEmpty()) ini.WriteString(r, QStringLiteral("Password"), t.Secrets.ProtectPassword(t.DefPwd));
        ini.WriteBool(r, QStringLiteral("SecurityCopies"), t.SecurityCopies);
        WriteRestoreSecCopies(ini, t.BakSec, t.SyncSec);
        WriteToolFilter(ini, r, t.FilterRegular, t.FilterMode, t.Filter);
        ini.WriteString(r, QStringLiteral("DriveId"), t.DriveIdent);
        ini.WriteInteger(r, QStringLiteral("Timespan"), t.DeltaTime);
        ini.WriteBool(r, QStringLiteral("IgnoreDst"), t.DstIgnore);
        WriteToolConnections(ini, r, t.RsFtp, t.FtpPar, t.MailMode, t.MailData, t.Secrets);
        WriteToolUser(ini, t.UserAccount, t.Secrets);
    });
}

// Starts from base and replaces what the backup decides. The locals hold the result while the
// layout is translated: location is where the backup lies, firstSource where its files go. Their
// first values are what remains when the file is missing or unreadable: the source of base, the
// documents folder as the destination, and zip unpacking.
TRestoreTask RestoreTaskFromBackupTask(const QString& backupTaskFile, const TRestoreTask& base)
{
    TRestoreTask t = base;
    t.BuJobName.clear();
    TTaskSettings bu = NewTaskSettings();
    QString location;
    QString firstSource = DocumentsDir;
    int unpack = 2;
    int method = dmDrives;
    QString driveId = DefaultDriveId();
    if (QFileInfo(backupTaskFile).isFile() && ReadTaskFile(backupTaskFile, bu).Ok) {
        t.BuJobName = backupTaskFile;
        t.RsFtp = bu.FtpBackup;
        if (t.RsFtp) t.FtpPar = bu.FtpPar;
        else location = bu.Destination;
        firstSource = bu.Sources.empty() ? firstSource : bu.Sources.front().SPath;
        // Uses the values tested at the end: 0 clears both unpack flags, 1 sets gz, 2 sets zip.
        unpack = !bu.Compress ? 0 : (bu.CompressAsZip ? 2 : 1);
        method = bu.DestMode;
        if (!bu.DriveId.isEmpty()) driveId = bu.DriveId;
        const QString zip = WithZipExt(bu.ZipName.isEmpty() ? QStringLiteral("QX-Zip") : bu.ZipName);
        const TPathDrive drive = GetPathDrive(firstSource);
        // The folder part below the drive, ending in a delimiter so that a zip name can follow
        // directly; empty when the source is the drive's root.
        const QString below = drive.Rel.isEmpty() ? QString() : AddPathDelimiter(drive.Rel);
        // Each layout adjusts location, firstSource or both. An emptied firstSource later turns
        // into Origin, so the files go back to where they came from. For a server backup location
        // is not used afterwards, but firstSource still decides the destination.
        switch (method) {
        case dmDrives: firstSource.clear(); break;
        case dmOrigin: location = GetDestDir(dmOrigin, driveId, location, firstSource); break;
        // The destination is the parent folder: a source of /data/docs is restored below /data.
        case dmRoot: firstSource = GetParentDir(firstSource); break;
        case dmOneZip:
            location = JoinPath(location, zip);
            firstSource = drive.Root;
            break;
        // The archive is named after the last folder of the source, not after the backup's
        // ZipName.
        case dmZipRoot: location = JoinPath(location, WithZipExt(GetLastDirName(firstSource))); break;
        case dmZipDir:
            location = JoinPath(JoinPath(location, DriveFolderName(driveId, drive.Drive)) + below, zip);
            // May be emptied here because drive and below were taken from it before the switch.
            firstSource.clear();
            break;
        case dmZipOrg: location = JoinPath(location, below + zip); break;
        default: break;
        }
        ReadTaskSecSettings(backupTaskFile, t.BakSec, t.SyncSec);
        t.UserAccount = bu.UserAccount;
        // A password is not kept without its user name.
        if (t.UserAccount.Username.isEmpty()) t.UserAccount.Password.clear();
    } else {
        // With no backup to read, the account and the server of base are not carried over either.
        t.UserAccount = {};
        t.RsFtp = false;
        t.FtpPar = TFtpParams();
    }
    t.DriveIdent = WithDriveMark(driveId);
    t.ProtMode = GetLogModeFor(16);
    t.TaskLogName.clear();
    t.ClearDest = false;
    t.GzUnpack = unpack == 1;
    t.ZipUnpack = unpack == 2;
    if (t.RsFtp) {
        t.RestMode = rmSeparated;
        t.FtpPar.Directory = CutAtPlaceholder(t.FtpPar.Directory);
    } else {
        // Without a location, as after a failed read, the source of base stays.
        if (!location.isEmpty()) t.Source = CutAtPlaceholder(location);
        // Relies on the order of the layout constants: those up to dmRoot count as separated
        // files, the next up to dmZipRoot as a single archive, and those above as one zip per
        // folder. A new layout has to be placed in the range it belongs to.
        t.RestMode = method <= dmRoot ? rmSeparated : (method <= dmZipRoot ? rmOneZip : rmZipPerDir);
    }
    // With Origin set, Dest keeps the value from base.
    if (firstSource.isEmpty()) {
        t.Origin = true;
    } else {
        t.Dest = firstSource;
        t.Origin = false;
    }
    return t;
}

}  // namespace corvasta
