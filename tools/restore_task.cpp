#include "tools/restore_task.h"

#include "corvasta_version.h"
#include "foundation/date_format.h"
#include "foundation/destinations.h"
#include "foundation/log_names.h"
#include "foundation/path_names.h"
#include "foundation/placeholders.h"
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

const QString RestoreSection = QStringLiteral("Restore");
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

// A path cut before its first folder level that holds a placeholder: the
// levels below it are only known when a run expands them.
QString CutAtPlaceholder(const QString& path)
{
    const int pct = path.indexOf(QLatin1Char('%'));
    if (pct < 0) return path;
    const int slash = path.lastIndexOf(QLatin1Char('/'), pct);
    return slash < 0 ? QString() : path.left(slash + 1);
}

QString WithZipExt(const QString& name)
{
    return IsZipName(name) ? name : name + QStringLiteral(".zip");
}

// The user's short date, unless that form (a month name, say) cannot be
// read back: then the ISO form, which every reader of the program takes.
QString StoredDate(TDateTime day)
{
    const QString shortForm = DateToStr(day);
    TDateTime back = 0;
    if (TryStrToDate(shortForm, back) && std::floor(back) == std::floor(day)) return shortForm;
    return FormatDateTime(QStringLiteral("yyyy-mm-dd"), day);
}

}  // namespace

TRestoreTask NewRestoreTask(const TQxSettings& settings)
{
    TRestoreTask t;
    t.Date = Today();
    t.DriveIdent = DefaultDriveId();
    t.BakSec.Selection = {ssDirs, ssFiles};
    t.SyncSec.Selection = {ssDirs, ssFiles};
    SetDefaultBakSec(t.BakSec, settings.SecCopySettings);
    SetDefaultSyncSec(t.SyncSec, settings.SecCopySettings);
    return t;
}

void ReadRestoreSecCopies(const TMemIniFile& ini, TSecSettings& bak, TSecSettings& sync,
                          const TQxSecCopySettings& defaults)
{
    const auto read = [&](TSecSettings& s, const QString& kind, const QString& prefix, const QString& suffix) {
        s.DirMode = sdNone;
        s.Selection = {};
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
        ini.WriteBool(RestoreSection, kind + QStringLiteral("Dirs"), !s.Selection.Contains(ssDirs));
        ini.WriteBool(RestoreSection, kind + QStringLiteral("Files"), !s.Selection.Contains(ssFiles));
        ini.WriteString(RestoreSection, kind + QStringLiteral("Prefix"), s.DirPrefix);
        ini.WriteString(RestoreSection, kind + QStringLiteral("Suffix"), s.FileSuffix);
    };
    write(bak, QStringLiteral("Bak"));
    write(sync, QStringLiteral("Sync"));
}

TRestoreFileResult ReadRestoreTaskFile(const QString& fileName, TRestoreTask& task)
{
    TRestoreFileResult result;
    if (!QFileInfo(fileName).isFile()) {
        result.Error = SafeFormat(Tr("File\r\n\"%s\"\r\nnot found!"), fileName);
        return result;
    }
    try {
        const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(fileName);
        const QString& r = RestoreSection;
        TRestoreTask& t = task;
        t.RsFtp = false;
        t.Source = ini.ReadString(r, QStringLiteral("Source"), QString());
        if (t.Source.isEmpty()) t.Source = ini.ReadString(r, QStringLiteral("SourceDir"), QString());
        // A server backup has no local source, but its destination all the same.
        if (!t.Source.isEmpty() || ini.ReadBool(r, QStringLiteral("FtpBackup"), false))
            t.Dest = ini.ReadString(r, QStringLiteral("DestDir"), QString());
        t.Origin = ini.ReadBool(r, QStringLiteral("Origin"), false);
        t.Overwrite = ini.ReadInteger(r, QStringLiteral("Overwrite"), roNone);
        t.AgeMode = ini.ReadInteger(r, QStringLiteral("Mode"), 0);
        t.TimeCount = ini.ReadInteger(r, QStringLiteral("TimeCount"), 0);
        // The user's short date form first, as it is written; then the
        // forms other files of the program store.
        TDateTime date = 0;
        const QString dateText = ini.ReadString(r, QStringLiteral("Date"), QString());
        if (TryStrToDate(dateText, date) || TryReadStoredDate(dateText, date)) t.Date = std::floor(date);
        else t.Date = Today();
        t.RestMode = ini.ReadInteger(r, QStringLiteral("RestoreMode"), rmSeparated);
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
        const int unpack = ini.ReadInteger(r, QStringLiteral("UnCompress"), 1);
        t.GzUnpack = (unpack & 1) != 0;
        t.ZipUnpack = (unpack & 2) != 0;
        t.NoDecrypt = ini.ReadBool(r, QStringLiteral("NoDecrypt"), false);
        t.DefPwd = t.Secrets.RevealPassword(ini.ReadString(r, QStringLiteral("Password"), QString()));
        t.SecurityCopies = ini.ReadBool(r, QStringLiteral("SecurityCopies"), false);
        ReadRestoreSecCopies(ini, t.BakSec, t.SyncSec);
        t.FilterRegular = ini.ReadBool(r, QStringLiteral("Regular"), false);
        const int mode = ini.ReadInteger(r, QStringLiteral("FilterMode"), fmOff);
        t.FilterMode = mode >= fmOff && mode <= fmExclude ? static_cast<TFilterMode>(mode) : fmOff;
        t.Filter = ini.ReadString(r, QStringLiteral("Filter"),
                                  t.FilterRegular ? QStringLiteral(".") : QStringLiteral("*"));
        t.DriveIdent = WithDriveMark(ini.ReadString(r, QStringLiteral("DriveId"), t.DriveIdent));
        t.DeltaTime = ini.ReadInteger(r, QStringLiteral("Timespan"), 2);
        if (t.DeltaTime < 1) t.DeltaTime = 2;
        t.DstIgnore = ini.ReadBool(r, QStringLiteral("IgnoreDst"), false);
        t.RsFtp = ini.ReadBool(r, QStringLiteral("FtpBackup"), false);
        ReadFtpParams(ini, QStringLiteral("Ftp"), t.FtpPar, &t.Secrets);
        ReadMailData(ini, QStringLiteral("Mail"), t.MailData, &t.Secrets);
        const int mail = ini.ReadInteger(r, QStringLiteral("SendMail"), mmNone);
        t.MailMode = !t.MailData.SMTP.isEmpty() && !t.MailData.Recipients.isEmpty() && mail >= mmNone &&
                             mail <= mmError
                         ? static_cast<TMailMode>(mail)
                         : mmNone;
        t.ClearDest = ini.ReadBool(r, QStringLiteral("ClearDest"), false);
        t.UserAccount.Username = ini.ReadString(UserSection, QStringLiteral("Username"), QString());
        const QString stored = ini.ReadString(UserSection, QStringLiteral("Password"), QString());
        t.UserAccount.Password = t.UserAccount.Username.isEmpty() ? QString() : t.Secrets.RevealPassword(stored);
        result.Ok = true;
    } catch (const Exception& e) {
        result.Error = e.Message();
    }
    return result;
}

TRestoreFileResult WriteRestoreTaskFile(const QString& fileName, const TRestoreTask& t)
{
    TRestoreFileResult result;
    try {
        TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(fileName, false);
        ini.EraseSection(QStringLiteral("Global"));
        ini.WriteProgramInfo(QStringLiteral("Program"), QString::fromLatin1(ProgramName));
        ini.WriteProgramInfo(QStringLiteral("Version"), QString::fromLatin1(VersionText));
        const QString& r = RestoreSection;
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
        ini.WriteInteger(r, QStringLiteral("UnCompress"), (t.GzUnpack ? 1 : 0) + (t.ZipUnpack ? 2 : 0));
        ini.WriteBool(r, QStringLiteral("NoDecrypt"), t.NoDecrypt);
        if (!t.DefPwd.isEmpty()) ini.WriteString(r, QStringLiteral("Password"), t.Secrets.ProtectPassword(t.DefPwd));
        ini.WriteBool(r, QStringLiteral("SecurityCopies"), t.SecurityCopies);
        WriteRestoreSecCopies(ini, t.BakSec, t.SyncSec);
        ini.WriteBool(r, QStringLiteral("Regular"), t.FilterRegular);
        ini.WriteInteger(r, QStringLiteral("FilterMode"), t.FilterMode);
        ini.WriteString(r, QStringLiteral("Filter"), t.Filter);
        ini.WriteString(r, QStringLiteral("DriveId"), t.DriveIdent);
        ini.WriteInteger(r, QStringLiteral("Timespan"), t.DeltaTime);
        ini.WriteBool(r, QStringLiteral("IgnoreDst"), t.DstIgnore);
        ini.WriteBool(r, QStringLiteral("FtpBackup"), t.RsFtp);
        WriteFtpParams(ini, QStringLiteral("Ftp"), t.FtpPar, &t.Secrets);
        ini.WriteInteger(r, QStringLiteral("SendMail"), t.MailMode);
        WriteMailData(ini, QStringLiteral("Mail"), t.MailData, &t.Secrets);
        ini.WriteString(UserSection, QStringLiteral("Username"), t.UserAccount.Username);
        ini.WriteString(UserSection, QStringLiteral("Password"), t.Secrets.ProtectPassword(t.UserAccount.Password));
        ini.UpdateFile();
        result.Ok = true;
    } catch (const Exception& e) {
        result.Error = SafeFormat(Tr("Error saving task \"%s\"!"), fileName) + QStringLiteral("\n") + e.Message();
    }
    return result;
}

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
        unpack = !bu.Compress ? 0 : (bu.CompressAsZip ? 2 : 1);
        method = bu.DestMode;
        if (!bu.DriveId.isEmpty()) driveId = bu.DriveId;
        const QString zip = WithZipExt(bu.ZipName.isEmpty() ? QStringLiteral("QX-Zip") : bu.ZipName);
        const TPathDrive drive = GetPathDrive(firstSource);
        const QString below = drive.Rel.isEmpty() ? QString() : AddPathDelimiter(drive.Rel);
        switch (method) {
        case dmDrives: firstSource.clear(); break;
        case dmOrigin: location = GetDestDir(dmOrigin, driveId, location, firstSource); break;
        case dmRoot: firstSource = GetParentDir(firstSource); break;
        case dmOneZip:
            location = JoinPath(location, zip);
            firstSource = drive.Root;
            break;
        case dmZipRoot: location = JoinPath(location, WithZipExt(GetLastDirName(firstSource))); break;
        case dmZipDir:
            location = JoinPath(JoinPath(location, DriveFolderName(driveId, drive.Drive)) + below, zip);
            firstSource.clear();
            break;
        case dmZipOrg: location = JoinPath(location, below + zip); break;
        default: break;
        }
        ReadTaskSecSettings(backupTaskFile, t.BakSec, t.SyncSec);
        t.UserAccount = bu.UserAccount;
        if (t.UserAccount.Username.isEmpty()) t.UserAccount.Password.clear();
    } else {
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
        if (!location.isEmpty()) t.Source = CutAtPlaceholder(location);
        t.RestMode = method <= dmRoot ? rmSeparated : (method <= dmZipRoot ? rmOneZip : rmZipPerDir);
    }
    if (firstSource.isEmpty()) {
        t.Origin = true;
    } else {
        t.Dest = firstSource;
        t.Origin = false;
    }
    return t;
}

}  // namespace corvasta
