#include "tools/verify_task.h"

#include "foundation/destinations.h"
#include "foundation/log_names.h"
#include "foundation/path_names.h"
#include "foundation/unicode_ini_file.h"
#include "task/sec_copy_settings.h"
#include "task/task_file.h"
#include "tools/restore_rules.h"

#include <QFileInfo>


namespace corvasta {

namespace {

const QString VerifySection = QStringLiteral("Verify");

// Archive names made with placeholders differ from backup to backup: the
// fixed text before the first one stands for all of them.
QString ZipMask(const QString& zipName)
{
    const int pct = zipName.indexOf(QLatin1Char('%'));
    return pct < 0 ? zipName : zipName.left(pct) + QLatin1Char('*');
}

}  // namespace

void ReadSecCopies(const TMemIniFile& ini, TSecSettings& bak, TSecSettings& sync, const TQxSecCopySettings& d)
{
    bak.DirPrefix = ini.ReadString(VerifySection, QStringLiteral("BakPrefix"), d.BakPrefix);
    bak.FileSuffix = ini.ReadString(VerifySection, QStringLiteral("BakSuffix"), d.BakSuffix);
    sync.DirPrefix = ini.ReadString(VerifySection, QStringLiteral("SyncPrefix"), d.SyncPrefix);
    sync.FileSuffix = ini.ReadString(VerifySection, QStringLiteral("SyncSuffix"), d.SyncSuffix);
    bak.Selection = {ssDirs, ssFiles};
    sync.Selection = {ssDirs, ssFiles};
}

void WriteSecCopies(TMemIniFile& ini, const TSecSettings& bak, const TSecSettings& sync)
{
    ini.WriteString(VerifySection, QStringLiteral("BakPrefix"), bak.DirPrefix);
    ini.WriteString(VerifySection, QStringLiteral("BakSuffix"), bak.FileSuffix);
    ini.WriteString(VerifySection, QStringLiteral("SyncPrefix"), sync.DirPrefix);
    ini.WriteString(VerifySection, QStringLiteral("SyncSuffix"), sync.FileSuffix);
}

TVerifyTask NewVerifyTask(const TQxSettings& settings)
{
    TVerifyTask t;
    t.Date = TodayDate();
    t.DriveIdent = DefaultDriveId();
    t.BakSec.Selection = {ssDirs, ssFiles};
    t.SyncSec.Selection = {ssDirs, ssFiles};
    SetDefaultBakSec(t.BakSec, settings.SecCopySettings);
    SetDefaultSyncSec(t.SyncSec, settings.SecCopySettings);
    return t;
}

TVerifyFileResult ReadVerifyTaskFile(const QString& fileName, TVerifyTask& task)
{
    return ReadToolTaskFile(fileName, [&task](const TUnicodeIniFile& ini) {
        const QString& v = VerifySection;
        TVerifyTask& t = task;
        t.VfFtp = false;
        t.Source = ini.ReadString(v, QStringLiteral("Source"), QString());
        t.ZipBase = ini.ReadString(v, QStringLiteral("Directory"), QString());
        const QString dest = ini.ReadString(v, QStringLiteral("DestDir"), QString());
        if (!dest.isEmpty()) t.Dest = dest;
        t.Origin = ini.ReadBool(v, QStringLiteral("Origin"), true);
        t.AgeMode = ini.ReadInteger(v, QStringLiteral("Mode"), 0);
        t.TimeCount = ini.ReadInteger(v, QStringLiteral("TimeCount"), 0);
        t.Date = ReadToolDate(ini, v);
        t.VerifyMode = ini.ReadInteger(v, QStringLiteral("VerifyMode"), vmSeparated);
        if (t.VerifyMode < vmSeparated || t.VerifyMode > vmOneZip || !IsZipName(t.Source)) t.VerifyMode = vmSeparated;
        t.ProtMode = ini.ReadInteger(v, QStringLiteral("LogFile"), t.ProtMode & 7);
        t.TaskLogName = ini.ReadString(v, QStringLiteral("LogName"), QString());
        t.UnCompress = ini.ReadBool(v, QStringLiteral("UnCompress"), true);
        t.NoDecrypt = ini.ReadBool(v, QStringLiteral("NoDecrypt"), false);
        t.DefPwd = t.Secrets.RevealPassword(ini.ReadString(v, QStringLiteral("Password"), QString()));
        ReadSecCopies(ini, t.BakSec, t.SyncSec, ProgramSettings.SecCopySettings);
        ReadToolFilter(ini, v, t.FilterRegular, t.FilterMode, t.Filter);
        t.DriveIdent = WithDriveMark(ini.ReadString(v, QStringLiteral("DriveId"), t.DriveIdent));
        ReadToolConnections(ini, v, t.VfFtp, t.FtpPar, t.MailMode, t.MailData, t.Secrets);
        ReadToolUser(ini, t.UserAccount, t.Secrets);
    });
}

TVerifyFileResult WriteVerifyTaskFile(const QString& fileName, const TVerifyTask& t)
{
    return WriteToolTaskFile(fileName, [&t](TUnicodeIniFile& ini) {
        const QString& v = VerifySection;
        ini.EraseSection(v);
        ini.WriteInteger(v, QStringLiteral("VerifyMode"), t.VerifyMode);
        ini.WriteString(v, QStringLiteral("Source"), t.Source);
        ini.WriteString(v, QStringLiteral("Directory"), t.VerifyMode == vmZipPerDir ? t.ZipBase : QString());
        ini.WriteString(v, QStringLiteral("DestDir"), t.Dest);
        ini.WriteBool(v, QStringLiteral("Origin"), t.Origin);
        ini.WriteInteger(v, QStringLiteral("Mode"), t.AgeMode);
        ini.WriteInteger(v, QStringLiteral("TimeCount"), t.TimeCount);
        ini.WriteString(v, QStringLiteral("Date"), StoredDate(t.Date));
        ini.WriteInteger(v, QStringLiteral("LogFile"), t.ProtMode);
        ini.WriteString(v, QStringLiteral("LogName"), t.TaskLogName);
        ini.WriteBool(v, QStringLiteral("UnCompress"), t.UnCompress);
        ini.WriteBool(v, QStringLiteral("NoDecrypt"), t.NoDecrypt);
        if (!t.DefPwd.isEmpty()) ini.WriteString(v, QStringLiteral("Password"), t.Secrets.ProtectPassword(t.DefPwd));
        WriteSecCopies(ini, t.BakSec, t.SyncSec);
        WriteToolFilter(ini, v, t.FilterRegular, t.FilterMode, t.Filter);
        ini.WriteString(v, QStringLiteral("DriveId"), t.DriveIdent);
        WriteToolConnections(ini, v, t.VfFtp, t.FtpPar, t.MailMode, t.MailData, t.Secrets);
        WriteToolUser(ini, t.UserAccount, t.Secrets);
    });
}

TVerifyTask VerifyTaskFromBackupTask(const QString& backupTaskFile, const TVerifyTask& base)
{
    TVerifyTask t = base;
    t.BuJobName.clear();
    TTaskSettings bu = NewTaskSettings();
    QString location;
    QString reference = DocumentsDir;
    QString zipBase;
    int method = dmDrives;
    bool unpack = false;
    QString driveId = DefaultDriveId();
    if (QFileInfo(backupTaskFile).isFile() && ReadTaskFile(backupTaskFile, bu).Ok) {
        t.BuJobName = backupTaskFile;
        t.VfFtp = bu.FtpBackup;
        if (t.VfFtp) t.FtpPar = bu.FtpPar;
        else location = bu.Destination;
        const QString src = bu.Sources.empty() ? DocumentsDir : bu.Sources.front().SPath;
        unpack = bu.Compress;
        method = bu.DestMode;
        if (!bu.DriveId.isEmpty()) driveId = bu.DriveId;
        const QString zip = WithZipExt(ZipMask(bu.ZipName.isEmpty() ? QStringLiteral("QX-Zip") : bu.ZipName));
        const TPathDrive drive = GetPathDrive(src);
        const QString below = drive.Rel.isEmpty() ? QString() : AddPathDelimiter(drive.Rel);
        reference = src;
        switch (method) {
        case dmDrives: reference.clear(); break;
        case dmOrigin: location = GetDestDir(dmOrigin, driveId, location, src); break;
        case dmRoot: reference = GetParentDir(src); break;
        case dmOneZip:
            location = JoinPath(location, zip);
            reference = drive.Root;
            break;
        case dmZipRoot: {
            const QString z = bu.ZipName.isEmpty() ? QStringLiteral("QX-Zip") : bu.ZipName;
            const int dash = z.indexOf(QLatin1Char('-'));
            location = JoinPath(location, WithZipExt(GetLastDirName(src) + (dash < 0 ? QString() : ZipMask(z.mid(dash)))));
            break;
        }
        case dmZipDir:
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
        if (t.UserAccount.Username.isEmpty()) t.UserAccount.Password.clear();
    } else {
        t.UserAccount = {};
        t.VfFtp = false;
        t.FtpPar = TFtpParams();
        location.clear();
    }
    t.BakSec.Selection = {ssDirs, ssFiles};
    t.SyncSec.Selection = {ssDirs, ssFiles};
    t.DriveIdent = WithDriveMark(driveId);
    t.ProtMode = GetLogModeFor(8);
    t.TaskLogName.clear();
    t.UnCompress = unpack;
    t.AgeMode = 0;
    t.ZipBase = zipBase;
    t.Source = CutAtPlaceholder(location);
    if (t.VfFtp) {
        t.VerifyMode = vmSeparated;
        t.FtpPar.Directory = CutAtPlaceholder(t.FtpPar.Directory);
    } else {
        t.VerifyMode = method <= dmRoot ? vmSeparated : (method <= dmZipRoot ? vmOneZip : vmZipPerDir);
    }
    if (reference.isEmpty()) {
        t.Origin = true;
    } else {
        t.Dest = reference;
        t.Origin = false;
    }
    return t;
}

}  // namespace corvasta
