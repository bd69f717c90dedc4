/*
 * Moves a verify task between its record, its ini section and the settings of a backup task.
 * WriteVerifyKeys and ReadVerifyKeys work from a list of keys, so a whole task file and a window's
 * smaller selection share the same code for each key. The task file functions add the connections
 * and the user account to those keys. VerifyTaskFromBackupTask gathers location, reference and
 * method in locals first and turns them into Source, Dest, Origin and VerifyMode only at its end.
 */
#include "tools/verify_task.h"

#include "foundation/destinations.h"
#include "foundation/log_names.h"
#include "foundation/path_names.h"
#include "foundation/unicode_ini_file.h"
#include "task/sec_copy_settings.h"
#include "task/task_file.h"
#include "tools/restore_rules.h"
#include "tools/tool_sections.h"

#include <QFileInfo>


namespace corvasta {

namespace {

// Archive names made with placeholders differ from backup to backup: the
// fixed text before the first one stands for all of them.
QString ZipMask(const QString& zipName)
{
    // "Week-%D.zip" becomes "Week-*": the extension goes with the rest, so callers pass the result
    // through WithZipExt.
    const int pct = zipName.indexOf(QLatin1Char('%'));
    return pct < 0 ? zipName : zipName.left(pct) + QLatin1Char('*');
}

}  // namespace

// Fields not handed to StartNewToolTask keep the initialisers of the record, such as separate
// copies, Origin true and the filter "*".
TVerifyTask NewVerifyTask(const TQxSettings& settings)
{
    TVerifyTask t;
    StartNewToolTask(t.Date, t.DriveIdent, t.BakSec, t.SyncSec, settings);
    return t;
}

// Writes the listed keys and removes none, so a caller that wants old values gone erases the
// section first. The switch has no default, which lets a compiler warn when a new key is not
// handled here.
void WriteVerifyKeys(TMemIniFile& ini, const TVerifyTask& t, std::span<const TVerifyKey> keys)
{
    const QString& v = kVerifySection;
    for (const TVerifyKey key : keys) {
        switch (key) {
        case TVerifyKey::VerifyMode: ini.WriteInteger(v, QStringLiteral("VerifyMode"), t.VerifyMode); break;
        case TVerifyKey::Source: ini.WriteString(v, QStringLiteral("Source"), t.Source); break;
        case TVerifyKey::Directory:
            // The archive root has a meaning only with one archive per folder; the other layouts
            // store it empty, even when the record still holds one.
            ini.WriteString(v, QStringLiteral("Directory"), t.VerifyMode == vmZipPerDir ? t.ZipBase : QString());
            break;
        case TVerifyKey::DestDir: ini.WriteString(v, QStringLiteral("DestDir"), t.Dest); break;
        case TVerifyKey::Origin: ini.WriteBool(v, QStringLiteral("Origin"), t.Origin); break;
        case TVerifyKey::Age:
            ini.WriteInteger(v, QStringLiteral("Mode"), t.AgeMode);
            ini.WriteInteger(v, QStringLiteral("TimeCount"), t.TimeCount);
            break;
        case TVerifyKey::Date: ini.WriteString(v, QStringLiteral("Date"), StoredDate(t.Date)); break;
        case TVerifyKey::LogFile: ini.WriteInteger(v, QStringLiteral("LogFile"), t.ProtMode); break;
        case TVerifyKey::LogName: ini.WriteString(v, QStringLiteral("LogName"), t.TaskLogName); break;
        case TVerifyKey::UnCompress: ini.WriteBool(v, QStringLiteral("UnCompress"), t.UnCompress); break;
        case TVerifyKey::NoDecrypt: ini.WriteBool(v, QStringLiteral("NoDecrypt"), t.NoDecrypt); break;
        case TVerifyKey::Password:
            // Without a fixed password the key is not touched at all. WriteVerifyTaskFile relies
            // on its erased section to drop a password stored earlier.
            if (!t.DefPwd.isEmpty())
                ini.WriteString(v, QStringLiteral("Password"), t.Secrets.ProtectPassword(t.DefPwd));
            break;
        case TVerifyKey::SecCopies:
            ini.WriteString(v, QStringLiteral("BakPrefix"), t.BakSec.DirPrefix);
            ini.WriteString(v, QStringLiteral("BakSuffix"), t.BakSec.FileSuffix);
            ini.WriteString(v, QStringLiteral("SyncPrefix"), t.SyncSec.DirPrefix);
            ini.WriteString(v, QStringLiteral("SyncSuffix"), t.SyncSec.FileSuffix);
            break;
        case TVerifyKey::Filter: WriteToolFilter(ini, v, t.FilterRegular, t.FilterMode, t.Filter); break;
        case TVerifyKey::DriveId: ini.WriteString(v, QStringLiteral("DriveId"), t.DriveIdent); break;
        }
    }
}

// Fields whose keys are not listed keep what the task already held, so the caller starts from a
// filled task, as the settings window does with NewVerifyTask.
void ReadVerifyKeys(const TMemIniFile& ini, TVerifyTask& t, std::span<const TVerifyKey> keys)
{
    const QString& v = kVerifySection;
    for (const TVerifyKey key : keys) {
        switch (key) {
        case TVerifyKey::VerifyMode: t.VerifyMode = ini.ReadInteger(v, QStringLiteral("VerifyMode"), vmSeparated); break;
        case TVerifyKey::Source: t.Source = ini.ReadString(v, QStringLiteral("Source"), QString()); break;
        case TVerifyKey::Directory: t.ZipBase = ini.ReadString(v, QStringLiteral("Directory"), QString()); break;
        case TVerifyKey::DestDir: {
            const QString dest = ini.ReadString(v, QStringLiteral("DestDir"), QString());
            // An empty or missing folder keeps the one the task already has, unlike Source, which
            // is replaced by an empty text.
            if (!dest.isEmpty()) t.Dest = dest;
            break;
        }
        case TVerifyKey::Origin: t.Origin = ini.ReadBool(v, QStringLiteral("Origin"), true); break;
        case TVerifyKey::Age:
            t.AgeMode = ini.ReadInteger(v, QStringLiteral("Mode"), 0);
            t.TimeCount = ini.ReadInteger(v, QStringLiteral("TimeCount"), 0);
            break;
        case TVerifyKey::Date: t.Date = ReadToolDate(ini, v); break;
        // A missing key keeps only the low three bits of the present mode: 11 becomes 3.
        case TVerifyKey::LogFile: t.ProtMode = ini.ReadInteger(v, QStringLiteral("LogFile"), t.ProtMode & 7); break;
        case TVerifyKey::LogName: t.TaskLogName = ini.ReadString(v, QStringLiteral("LogName"), QString()); break;
        case TVerifyKey::UnCompress: t.UnCompress = ini.ReadBool(v, QStringLiteral("UnCompress"), true); break;
        case TVerifyKey::NoDecrypt: t.NoDecrypt = ini.ReadBool(v, QStringLiteral("NoDecrypt"), false); break;
        case TVerifyKey::Password:
            t.DefPwd = t.Secrets.RevealPassword(ini.ReadString(v, QStringLiteral("Password"), QString()));
            break;
        case TVerifyKey::SecCopies: {
            // Missing names come from the global program settings, not from the task's present
            // values or from settings given to NewVerifyTask.
            const TQxSecCopySettings& d = ProgramSettings.SecCopySettings;
            t.BakSec.DirPrefix = ini.ReadString(v, QStringLiteral("BakPrefix"), d.BakPrefix);
            t.BakSec.FileSuffix = ini.ReadString(v, QStringLiteral("BakSuffix"), d.BakSuffix);
            t.SyncSec.DirPrefix = ini.ReadString(v, QStringLiteral("SyncPrefix"), d.SyncPrefix);
            t.SyncSec.FileSuffix = ini.ReadString(v, QStringLiteral("SyncSuffix"), d.SyncSuffix);
            t.BakSec.Selection = {ssDirs, ssFiles};
            t.SyncSec.Selection = {ssDirs, ssFiles};
            break;
        }
        case TVerifyKey::Filter: ReadToolFilter(ini, v, t.FilterRegular, t.FilterMode, t.Filter); break;
        case TVerifyKey::DriveId:
            // The default is the task's own identifier, so it must be set before reading;
            // WithDriveMark is applied to that default too.
            t.DriveIdent = WithDriveMark(ini.ReadString(v, QStringLiteral("DriveId"), t.DriveIdent));
            break;
        }
    }
}

void CheckVerifyMode(TVerifyTask& t)
{
    // Needs both the mode and Source, so it runs after all keys are read; their order in a key
    // list then does not matter. Mode 2 with a plain folder as source falls back to 0, as does a
    // mode of 5.
    if (t.VerifyMode < vmSeparated || t.VerifyMode > vmOneZip || !IsZipName(t.Source)) t.VerifyMode = vmSeparated;
}

namespace {

// Every key of a task file, in the order it is written.
constexpr TVerifyKey VerifyTaskFileKeys[] = {
    TVerifyKey::VerifyMode, TVerifyKey::Source,     TVerifyKey::Directory, TVerifyKey::DestDir,
    TVerifyKey::Origin,     TVerifyKey::Age,        TVerifyKey::Date,      TVerifyKey::LogFile,
    TVerifyKey::LogName,    TVerifyKey::UnCompress, TVerifyKey::NoDecrypt, TVerifyKey::Password,
    TVerifyKey::SecCopies,  TVerifyKey::Filter,     TVerifyKey::DriveId};

}  // namespace

TVerifyFileResult ReadVerifyTaskFile(const QString& fileName, TVerifyTask& task)
{
    return ReadToolTaskFile(fileName, [&task](const TUnicodeIniFile& ini) {
        TVerifyTask& t = task;
        // No key in the list sets this flag, so it is cleared here: a reused task must not carry a
        // server choice into ReadToolConnections.
        t.VfFtp = false;
        ReadVerifyKeys(ini, t, VerifyTaskFileKeys);
        CheckVerifyMode(t);
        ReadToolConnections(ini, kVerifySection, t.VfFtp, t.FtpPar, t.MailMode, t.MailData, t.Secrets);
        ReadToolUser(ini, t.UserAccount, t.Secrets);
    });
}

TVerifyFileResult WriteVerifyTaskFile(const QString& fileName, const TVerifyTask& t)
{
    return WriteToolTaskFile(fileName, [&t](TUnicodeIniFile& ini) {
        // Must come before both writers below, since the keys and the connections go into this
        // same section. Erasing later would lose them.
        ini.EraseSection(kVerifySection);
        WriteVerifyKeys(ini, t, VerifyTaskFileKeys);
        WriteToolConnections(ini, kVerifySection, t.VfFtp, t.FtpPar, t.MailMode, t.MailData, t.Secrets);
        WriteToolUser(ini, t.UserAccount, t.Secrets);
    });
}

// Starts from a copy of base, so whatever is not set below, the filter and mail settings for
// example, stays as base had it. The result is built even when the backup task cannot be read, and
// the caller gets no error; an empty BuJobName shows that case.
TVerifyTask VerifyTaskFromBackupTask(const QString& backupTaskFile, const TVerifyTask& base)
{
    TVerifyTask t = base;
    t.BuJobName.clear();
    TTaskSettings bu = NewTaskSettings();
    QString location;
    // These locals are also the outcome of a failed read: with dmDrives and the Documents folder
    // left in place, the end of the function gives separate copies compared with that folder.
    QString reference = DocumentsDir;
    QString zipBase;
    int method = dmDrives;
    bool unpack = false;
    QString driveId = DefaultDriveId();
    if (QFileInfo(backupTaskFile).isFile() && ReadTaskFile(backupTaskFile, bu).Ok) {
        t.BuJobName = backupTaskFile;
        t.VfFtp = bu.FtpBackup;
        // For a server the local location stays empty; the folder is held in FtpPar.Directory and
        // is cut separately at the end.
        if (t.VfFtp) t.FtpPar = bu.FtpPar;
        else location = bu.Destination;
        // Only the first source shapes the reference and the archive path, however many the backup
        // has.
        const QString src = bu.Sources.empty() ? DocumentsDir : bu.Sources.front().SPath;
        unpack = bu.Compress;
        method = bu.DestMode;
        if (!bu.DriveId.isEmpty()) driveId = bu.DriveId;
        const QString zip = WithZipExt(ZipMask(bu.ZipName.isEmpty() ? QStringLiteral("QX-Zip") : bu.ZipName));
        const TPathDrive drive = GetPathDrive(src);
        // The delimiter is added only to a path that is there, so a source at the volume root puts
        // no stray separator before the archive name.
        const QString below = drive.Rel.isEmpty() ? QString() : AddPathDelimiter(drive.Rel);
        reference = src;
        // Clearing the reference means comparing with the origin. Methods that do not touch it
        // keep the source folder itself.
        switch (method) {
        case dmDrives: reference.clear(); break;
        // Every source lies below the destination by its path on its volume:
        // the destination as a whole against the volume root takes them all.
        case dmOrigin: reference = drive.Root; break;
        case dmRoot: reference = GetParentDir(src); break;
        case dmOneZip:
            location = JoinPath(location, zip);
            reference = drive.Root;
            break;
        case dmZipRoot: {
            const QString z = bu.ZipName.isEmpty() ? QStringLiteral("QX-Zip") : bu.ZipName;
            const int dash = z.indexOf(QLatin1Char('-'));
            // The archive takes the source folder's name plus the part of the archive name from
            // its first dash: source "Docs" with "Week-%D" gives "Docs-*" and the zip extension.
            // Without a dash the folder name stands alone.
            location = JoinPath(location, WithZipExt(GetLastDirName(src) + (dash < 0 ? QString() : ZipMask(z.mid(dash)))));
            break;
        }
        case dmZipDir:
            // The root is kept before location grows by drive folder, path and archive name;
            // ZipBase has to be the folder above all archives.
            zipBase = location;
            location = JoinPath(JoinPath(location, DriveFolderName(driveId, drive.Drive)) + below, zip);
            reference.clear();
            break;
        case dmZipOrg:
            zipBase = location;
            location = JoinPath(location, below + zip);
            break;
        default: break;
        }
        ReadTaskSecSettings(backupTaskFile, t.BakSec, t.SyncSec);
        t.UserAccount = bu.UserAccount;
        // A password without a user name is dropped rather than carried into the new task.
        if (t.UserAccount.Username.isEmpty()) t.UserAccount.Password.clear();
    } else {
        // The account and connection of base are cleared as well, so a failed read leaves no
        // earlier server or login in the task.
        t.UserAccount = {};
        t.VfFtp = false;
        t.FtpPar = TFtpParams();
        location.clear();
    }
    // Set after ReadTaskSecSettings and for both branches, so both kinds are selected whatever was
    // read or inherited.
    t.BakSec.Selection = {ssDirs, ssFiles};
    t.SyncSec.Selection = {ssDirs, ssFiles};
    t.DriveIdent = WithDriveMark(driveId);
    t.ProtMode = GetLogModeFor(8);
    t.TaskLogName.clear();
    t.UnCompress = unpack;
    t.AgeMode = 0;
    t.ZipBase = zipBase;
    // ZipMask has already turned placeholders of the archive name into "*", so a placeholder cut
    // here comes from another part of the location.
    t.Source = CutAtPlaceholder(location);
    if (t.VfFtp) {
        // A server holds separate copies only, so the backup's archive method is not carried over.
        t.VerifyMode = vmSeparated;
        t.FtpPar.Directory = CutAtPlaceholder(t.FtpPar.Directory);
    } else {
        // Relies on the numeric order of the dm constants: up to dmRoot separate copies, then up
        // to dmZipRoot one archive, above that one per folder. A constant inserted among them
        // changes the layout chosen here.
        t.VerifyMode = method <= dmRoot ? vmSeparated : (method <= dmZipRoot ? vmOneZip : vmZipPerDir);
    }
    // Dest is left as base had it when the origin is used; Origin alone then decides what the
    // files are compared with.
    if (reference.isEmpty()) {
        t.Origin = true;
    } else {
        t.Dest = reference;
        t.Origin = false;
    }
    return t;
}

}  // namespace corvasta
