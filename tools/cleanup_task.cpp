#include "tools/cleanup_task.h"

#include "corvasta_version.h"
#include "foundation/date_format.h"
#include "foundation/destinations.h"
#include "foundation/log_names.h"
#include "foundation/safe_format.h"
#include "foundation/unicode_ini_file.h"
#include "platform/translation.h"
#include "task/sec_copy_settings.h"
#include "task/task_file.h"
#include "tools/restore_rules.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace corvasta {

namespace {

const QString CleanupSection = QStringLiteral("Cleanup");
const QString UserSection = QStringLiteral("User");

TDateTime Today()
{
    return std::floor(Now());
}

QString WithDriveMark(const QString& id)
{
    return id.contains(QLatin1Char('?')) ? id : id + QLatin1Char('?');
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

// A 64-bit size as stored: decimal, or hexadecimal after "0x" or "$".
bool ParseStoredSize(const QString& text, int64_t& value)
{
    QString t = text.trimmed();
    bool ok = false;
    if (t.startsWith(QLatin1Char('$'))) value = t.mid(1).toLongLong(&ok, 16);
    else if (t.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive)) value = t.mid(2).toLongLong(&ok, 16);
    else value = t.toLongLong(&ok, 10);
    return ok;
}

void ReadSecKeys(const TMemIniFile& ini, TSecSettings& s, const QString& kind, const QString& prefix,
                 const QString& suffix)
{
    const QString& c = CleanupSection;
    s.DirMode = sdNone;
    s.Selection = {};
    if (ini.ReadBool(c, kind + QStringLiteral("Dirs"), false)) s.Selection.Include(ssDirs);
    if (ini.ReadBool(c, kind + QStringLiteral("Files"), false)) s.Selection.Include(ssFiles);
    s.DirPrefix = ini.ReadString(c, kind + QStringLiteral("Prefix"), prefix);
    s.FileSuffix = ini.ReadString(c, kind + QStringLiteral("Suffix"), suffix);
}

void WriteSecKeys(TMemIniFile& ini, const TSecSettings& s, const QString& kind)
{
    const QString& c = CleanupSection;
    ini.WriteBool(c, kind + QStringLiteral("Dirs"), s.Selection.Contains(ssDirs));
    ini.WriteBool(c, kind + QStringLiteral("Files"), s.Selection.Contains(ssFiles));
    ini.WriteString(c, kind + QStringLiteral("Prefix"), s.DirPrefix);
    ini.WriteString(c, kind + QStringLiteral("Suffix"), s.FileSuffix);
}

// An integer key that is present must be a number within its range; a
// missing one takes its default.
int ReadRanged(const TMemIniFile& ini, const QString& key, int def, int lo, int hi, QStringList& invalid)
{
    const QString text = ini.ReadString(CleanupSection, key, QString()).trimmed();
    if (text.isEmpty()) return def;
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < lo || v > hi) {
        invalid << key + QLatin1Char('=') + text;
        return def;
    }
    return v;
}

}  // namespace

int SecCount(int secOptions)
{
    return std::clamp(secOptions & 0xFFF, 1, 999);
}

int SecUnit(int secOptions)
{
    if (secOptions & 8192) return suYears;
    if (secOptions & 4096) return suMonths;
    return suWeeks;
}

bool SecAgeOn(int secOptions)
{
    return (secOptions & 65536) != 0;
}

int PackSecOptions(int count, int unit, bool on)
{
    return std::clamp(count, 1, 999) | (unit == suMonths ? 4096 : 0) | (unit == suYears ? 8192 : 0) |
           (on ? 65536 : 0);
}

void MapStoredAge(int storedMode, int storedCount, int& ageMode, int& count)
{
    ageMode = storedMode;
    count = storedCount;
    if (storedCount == 0) {
        switch (storedMode) {
        case 1: ageMode = 2; count = 1; break;
        case 2: count = 4; break;
        case 3: count = 6; break;
        case 4: count = 1; break;
        default: count = 1; break;
        }
    }
    count = std::clamp(count, 1, 999);
}

TCleanupTask NewCleanupTask(const TQxSettings& settings)
{
    TCleanupTask t;
    t.Date = Today();
    t.DriveIdent = WithDriveMark(settings.OtherSettings.DefDriveId.isEmpty() ? DefaultDriveId()
                                                                              : settings.OtherSettings.DefDriveId);
    SetDefaultBakSec(t.BakSec, settings.SecCopySettings);
    SetDefaultSyncSec(t.SyncSec, settings.SecCopySettings);
    t.BakSec.Selection = {};
    t.SyncSec.Selection = {};
    t.Filter = QStringLiteral("*");
    t.ProtMode = GetLogModeFor(32);
    return t;
}

TCleanupFileResult ReadCleanupTaskFile(const QString& fileName, TCleanupTask& task)
{
    TCleanupFileResult result;
    if (!QFileInfo(fileName).isFile()) {
        result.Error = SafeFormat(Tr("File\r\n\"%s\"\r\nnot found!"), fileName);
        return result;
    }
    try {
        const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(fileName);
        const QString& c = CleanupSection;
        TCleanupTask& t = task;
        QStringList invalid;
        t.CuFtp = false;
        t.Directory = ini.ReadString(c, QStringLiteral("Directory"), QString());
        const int mode = ReadRanged(ini, QStringLiteral("Mode"), 2, 0, 6, invalid);
        const int count = ReadRanged(ini, QStringLiteral("TimeCount"), 0, 0, 999, invalid);
        MapStoredAge(mode, count, t.AgeMode, t.TimeCount);
        TDateTime date = 0;
        const QString dateText = ini.ReadString(c, QStringLiteral("Date"), QString());
        if (TryStrToDate(dateText, date) || TryReadStoredDate(dateText, date)) t.Date = std::floor(date);
        else t.Date = Today();
        // No date after today can be picked.
        t.Date = std::min(t.Date, Today());
        t.Types = ReadRanged(ini, QStringLiteral("Types"), 0, 0, 2, invalid);
        t.Subject = ReadRanged(ini, QStringLiteral("Subject"), csFiles, 0, 2, invalid);
        t.Compressed = ini.ReadBool(c, QStringLiteral("Compressed"), true);
        t.FreeSpace = ini.ReadBool(c, QStringLiteral("FreeSpace"), false);
        const QString size = ini.ReadString(c, QStringLiteral("SpaceSize"), QString());
        t.SpaceSize = DefaultSpaceSize;
        if (!size.trimmed().isEmpty()) {
            int64_t v = 0;
            if (ParseStoredSize(size, v) && v >= 0) t.SpaceSize = v;
            else invalid << QStringLiteral("SpaceSize=") + size;
        }
        t.TypeList = ini.ReadString(c, QStringLiteral("TypeList"), QString());
        t.DriveIdent = WithDriveMark(ini.ReadString(c, QStringLiteral("DriveId"), t.DriveIdent));
        t.Sync = ReadRanged(ini, QStringLiteral("Sync"), cySyncOff, 0, 2, invalid);
        t.SyncDir = ini.ReadString(c, QStringLiteral("SyncDir"), QString());
        t.UseRecycler = ini.ReadBool(c, QStringLiteral("UseRecycler"), false);
        t.EmptyDirs = ini.ReadBool(c, QStringLiteral("EmptyDirs"), true);
        t.EmptyRoot = ini.ReadBool(c, QStringLiteral("EmptyRoot"), true);
        const TQxSecCopySettings& defs = ProgramSettings.SecCopySettings;
        TSecSettings defBak, defSync;
        SetDefaultBakSec(defBak, defs);
        SetDefaultSyncSec(defSync, defs);
        ReadSecKeys(ini, t.BakSec, QStringLiteral("Bak"), defBak.DirPrefix, defBak.FileSuffix);
        ReadSecKeys(ini, t.SyncSec, QStringLiteral("Sync"), defSync.DirPrefix, defSync.FileSuffix);
        t.SecOptions = ReadRanged(ini, QStringLiteral("SecOptions"), DefaultSecOptions, 0, 0x1FFFF, invalid);
        t.FilterRegular = ini.ReadBool(c, QStringLiteral("Regular"), false);
        t.FilterMode = static_cast<TFilterMode>(ReadRanged(ini, QStringLiteral("FilterMode"), fmOff, fmOff,
                                                           fmExclude, invalid));
        t.Filter = ini.ReadString(c, QStringLiteral("Filter"),
                                  t.FilterRegular ? QStringLiteral(".") : QStringLiteral("*"));
        t.ProtMode = ini.ReadInteger(c, QStringLiteral("LogFile"), t.ProtMode & 7);
        t.TaskLogName = ini.ReadString(c, QStringLiteral("LogName"), QString());
        t.CuFtp = ini.ReadBool(c, QStringLiteral("FtpBackup"), false);
        ReadFtpParams(ini, QStringLiteral("Ftp"), t.FtpPar, &t.Secrets);
        ReadMailData(ini, QStringLiteral("Mail"), t.MailData, &t.Secrets);
        const int mail = ini.ReadInteger(c, QStringLiteral("SendMail"), mmNone);
        t.MailMode = !t.MailData.SMTP.isEmpty() && !t.MailData.Recipients.isEmpty() && mail >= mmNone &&
                             mail <= mmError
                         ? static_cast<TMailMode>(mail)
                         : mmNone;
        t.UserAccount.Username = ini.ReadString(UserSection, QStringLiteral("Username"), QString());
        const QString stored = ini.ReadString(UserSection, QStringLiteral("Password"), QString());
        t.UserAccount.Password = t.UserAccount.Username.isEmpty() ? QString() : t.Secrets.RevealPassword(stored);
        t.Invalid = invalid.join(QStringLiteral(", "));
        result.Ok = true;
    } catch (const Exception& e) {
        result.Error = e.Message();
    }
    return result;
}

TCleanupFileResult WriteCleanupTaskFile(const QString& fileName, const TCleanupTask& t)
{
    TCleanupFileResult result;
    try {
        TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(fileName, false);
        ini.EraseSection(QStringLiteral("Global"));
        ini.WriteProgramInfo(QStringLiteral("Program"), QString::fromLatin1(ProgramName));
        ini.WriteProgramInfo(QStringLiteral("Version"), QString::fromLatin1(VersionText));
        const QString& c = CleanupSection;
        ini.EraseSection(c);
        ini.WriteString(c, QStringLiteral("Directory"), t.Directory);
        ini.WriteInteger(c, QStringLiteral("Mode"), t.AgeMode);
        ini.WriteInteger(c, QStringLiteral("TimeCount"), t.TimeCount);
        ini.WriteString(c, QStringLiteral("Date"), StoredDate(t.Date));
        ini.WriteInteger(c, QStringLiteral("Types"), t.Types);
        ini.WriteInteger(c, QStringLiteral("Subject"), t.Subject);
        ini.WriteBool(c, QStringLiteral("Compressed"), t.Compressed);
        ini.WriteBool(c, QStringLiteral("FreeSpace"), t.FreeSpace);
        ini.WriteInt64(c, QStringLiteral("SpaceSize"), t.SpaceSize);
        ini.WriteString(c, QStringLiteral("TypeList"), t.TypeList);
        ini.WriteString(c, QStringLiteral("DriveId"), t.DriveIdent);
        ini.WriteInteger(c, QStringLiteral("Sync"), t.Sync);
        ini.WriteString(c, QStringLiteral("SyncDir"), t.SyncDir);
        ini.WriteBool(c, QStringLiteral("UseRecycler"), t.UseRecycler);
        ini.WriteBool(c, QStringLiteral("EmptyDirs"), t.EmptyDirs);
        ini.WriteBool(c, QStringLiteral("EmptyRoot"), t.EmptyRoot);
        WriteSecKeys(ini, t.BakSec, QStringLiteral("Bak"));
        WriteSecKeys(ini, t.SyncSec, QStringLiteral("Sync"));
        ini.WriteInteger(c, QStringLiteral("SecOptions"), t.SecOptions);
        ini.WriteBool(c, QStringLiteral("Regular"), t.FilterRegular);
        ini.WriteInteger(c, QStringLiteral("FilterMode"), t.FilterMode);
        ini.WriteString(c, QStringLiteral("Filter"), t.Filter);
        ini.WriteInteger(c, QStringLiteral("LogFile"), t.ProtMode);
        ini.WriteString(c, QStringLiteral("LogName"), t.TaskLogName);
        ini.WriteBool(c, QStringLiteral("FtpBackup"), t.CuFtp);
        WriteFtpParams(ini, QStringLiteral("Ftp"), t.FtpPar, &t.Secrets);
        ini.WriteInteger(c, QStringLiteral("SendMail"), t.MailMode);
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

TCleanupTask CleanupTaskFromBackupTask(const QString& backupTaskFile, const TCleanupTask& base)
{
    TCleanupTask t = base;
    t.BuJobName = backupTaskFile;
    QString driveId = ProgramSettings.OtherSettings.DefDriveId.isEmpty() ? DefaultDriveId()
                                                                         : ProgramSettings.OtherSettings.DefDriveId;
    TTaskSettings bu = NewTaskSettings();
    if (QFileInfo(backupTaskFile).isFile() && ReadTaskFile(backupTaskFile, bu).Ok) {
        t.CuFtp = bu.FtpBackup;
        if (t.CuFtp) {
            t.FtpPar = bu.FtpPar;
            t.FtpPar.Directory = CutAtPlaceholder(t.FtpPar.Directory);
        } else {
            t.Directory = CutAtPlaceholder(bu.Destination);
        }
        if (!bu.DriveId.isEmpty()) driveId = bu.DriveId;
        ReadTaskSecSettings(backupTaskFile, t.BakSec, t.SyncSec);
        t.UserAccount = bu.UserAccount;
        if (t.UserAccount.Username.isEmpty()) t.UserAccount.Password.clear();
    } else {
        t.CuFtp = false;
        t.Directory = DocumentsDir;
        t.FtpPar = TFtpParams();
    }
    t.DriveIdent = WithDriveMark(driveId);
    t.Subject = csFiles;
    t.ProtMode = GetLogModeFor(32);
    t.TaskLogName.clear();
    return t;
}

}  // namespace corvasta
