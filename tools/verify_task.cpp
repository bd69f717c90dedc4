#include "tools/verify_task.h"

#include "corvasta_version.h"
#include "foundation/date_format.h"
#include "foundation/destinations.h"
#include "foundation/log_names.h"
#include "foundation/path_names.h"
#include "foundation/safe_format.h"
#include "foundation/unicode_ini_file.h"
#include "platform/translation.h"
#include "task/sec_copy_settings.h"
#include "task/task_file.h"
#include "tools/restore_rules.h"

#include <QFileInfo>

#include <cmath>

namespace corvasta {

namespace {

const QString VerifySection = QStringLiteral("Verify");
const QString UserSection = QStringLiteral("User");

TDateTime Today()
{
    return std::floor(Now());
}

QString WithDriveMark(const QString& id)
{
    return id.contains(QLatin1Char('?')) ? id : id + QLatin1Char('?');
}

bool IsZipName(const QString& source)
{
    return source.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive);
}

QString WithZipExt(const QString& name)
{
    return IsZipName(name) ? name : name + QStringLiteral(".zip");
}

// Archive names made with placeholders differ from backup to backup: the
// fixed text before the first one stands for all of them.
QString ZipMask(const QString& zipName)
{
    const int pct = zipName.indexOf(QLatin1Char('%'));
    return pct < 0 ? zipName : zipName.left(pct) + QLatin1Char('*');
}

// A path cut before its first folder level that holds a placeholder: the
// levels below it are only known when a backup expands them.
QString CutAtPlaceholder(const QString& path)
{
    const int pct = path.indexOf(QLatin1Char('%'));
    if (pct < 0) return path;
    const int slash = path.lastIndexOf(QLatin1Char('/'), pct);
    return slash < 0 ? QString() : path.left(slash + 1);
}

// The user's short date, unless that form cannot be read back: then the
// ISO form, which every reader of the program takes.
QString StoredDate(TDateTime day)
{
    const QString shortForm = DateToStr(day);
    TDateTime back = 0;
    if (TryStrToDate(shortForm, back) && std::floor(back) == std::floor(day)) return shortForm;
    return FormatDateTime(QStringLiteral("yyyy-mm-dd"), day);
}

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

}  // namespace

TVerifyTask NewVerifyTask(const TQxSettings& settings)
{
    TVerifyTask t;
    t.Date = Today();
    t.DriveIdent = DefaultDriveId();
    t.BakSec.Selection = {ssDirs, ssFiles};
    t.SyncSec.Selection = {ssDirs, ssFiles};
    SetDefaultBakSec(t.BakSec, settings.SecCopySettings);
    SetDefaultSyncSec(t.SyncSec, settings.SecCopySettings);
    return t;
}

TVerifyFileResult ReadVerifyTaskFile(const QString& fileName, TVerifyTask& task)
{
    TVerifyFileResult result;
    if (!QFileInfo(fileName).isFile()) {
        result.Error = SafeFormat(Tr("File\r\n\"%s\"\r\nnot found!"), fileName);
        return result;
    }
    try {
        const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(fileName);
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
        // The user's short date form first, as it is written; then the
        // forms other files of the program store.
        TDateTime date = 0;
        const QString dateText = ini.ReadString(v, QStringLiteral("Date"), QString());
        if (TryStrToDate(dateText, date) || TryReadStoredDate(dateText, date)) t.Date = std::floor(date);
        else t.Date = Today();
        t.VerifyMode = ini.ReadInteger(v, QStringLiteral("VerifyMode"), vmSeparated);
        if (t.VerifyMode < vmSeparated || t.VerifyMode > vmOneZip || !IsZipName(t.Source)) t.VerifyMode = vmSeparated;
        t.ProtMode = ini.ReadInteger(v, QStringLiteral("LogFile"), t.ProtMode & 7);
        t.TaskLogName = ini.ReadString(v, QStringLiteral("LogName"), QString());
        t.UnCompress = ini.ReadBool(v, QStringLiteral("UnCompress"), true);
        t.NoDecrypt = ini.ReadBool(v, QStringLiteral("NoDecrypt"), false);
        t.DefPwd = t.Secrets.RevealPassword(ini.ReadString(v, QStringLiteral("Password"), QString()));
        ReadSecCopies(ini, t.BakSec, t.SyncSec, ProgramSettings.SecCopySettings);
        t.FilterRegular = ini.ReadBool(v, QStringLiteral("Regular"), false);
        const int mode = ini.ReadInteger(v, QStringLiteral("FilterMode"), fmOff);
        t.FilterMode = mode >= fmOff && mode <= fmExclude ? static_cast<TFilterMode>(mode) : fmOff;
        t.Filter = ini.ReadString(v, QStringLiteral("Filter"),
                                  t.FilterRegular ? QStringLiteral(".") : QStringLiteral("*"));
        t.DriveIdent = WithDriveMark(ini.ReadString(v, QStringLiteral("DriveId"), t.DriveIdent));
        t.VfFtp = ini.ReadBool(v, QStringLiteral("FtpBackup"), false);
        ReadFtpParams(ini, QStringLiteral("Ftp"), t.FtpPar, &t.Secrets);
        ReadMailData(ini, QStringLiteral("Mail"), t.MailData, &t.Secrets);
        const int mail = ini.ReadInteger(v, QStringLiteral("SendMail"), mmNone);
        t.MailMode = !t.MailData.SMTP.isEmpty() && !t.MailData.Recipients.isEmpty() && mail >= mmNone &&
                             mail <= mmError
                         ? static_cast<TMailMode>(mail)
                         : mmNone;
        t.UserAccount.Username = ini.ReadString(UserSection, QStringLiteral("Username"), QString());
        const QString stored = ini.ReadString(UserSection, QStringLiteral("Password"), QString());
        t.UserAccount.Password = t.UserAccount.Username.isEmpty() ? QString() : t.Secrets.RevealPassword(stored);
        result.Ok = true;
    } catch (const Exception& e) {
        result.Error = e.Message();
    }
    return result;
}

TVerifyFileResult WriteVerifyTaskFile(const QString& fileName, const TVerifyTask& t)
{
    TVerifyFileResult result;
    try {
        TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(fileName, false);
        ini.EraseSection(QStringLiteral("Global"));
        ini.WriteProgramInfo(QStringLiteral("Program"), QString::fromLatin1(ProgramName));
        ini.WriteProgramInfo(QStringLiteral("Version"), QString::fromLatin1(VersionText));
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
        ini.WriteBool(v, QStringLiteral("Regular"), t.FilterRegular);
        ini.WriteInteger(v, QStringLiteral("FilterMode"), t.FilterMode);
        ini.WriteString(v, QStringLiteral("Filter"), t.Filter);
        ini.WriteString(v, QStringLiteral("DriveId"), t.DriveIdent);
        ini.WriteBool(v, QStringLiteral("FtpBackup"), t.VfFtp);
        WriteFtpParams(ini, QStringLiteral("Ftp"), t.FtpPar, &t.Secrets);
        ini.WriteInteger(v, QStringLiteral("SendMail"), t.MailMode);
        WriteMailData(ini, QStringLiteral("Mail"), t.MailData, &t.Secrets);
        ini.WriteString(UserSection, QStringLiteral("Username"), t.UserAccount.Username);
        ini.WriteString(UserSection, QStringLiteral("Password"),
                        t.UserAccount.Password.isEmpty() ? QString() : t.Secrets.ProtectPassword(t.UserAccount.Password));
        ini.UpdateFile();
        result.Ok = true;
    } catch (const Exception& e) {
        result.Error = SafeFormat(Tr("Error saving task \"%s\"!"), fileName) + QStringLiteral("\n") + e.Message();
    }
    return result;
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
