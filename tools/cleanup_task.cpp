/*
 * Moves a clean-up task between its record and the ini keys that store it, and fills new records
 * from the program settings or a backup task. The caller's list of keys drives both directions,
 * through one switch for writing and one for reading, so the two must agree on key names and
 * formats. A task file uses the complete list, then adds the connection and user data. Integers
 * and sizes that cannot be used are collected while reading and end up in Invalid, with a default
 * in the field meanwhile.
 */
#include "tools/cleanup_task.h"

#include "foundation/destinations.h"
#include "foundation/log_names.h"
#include "foundation/unicode_ini_file.h"
#include "task/sec_copy_settings.h"
#include "task/task_file.h"
#include "tools/restore_rules.h"
#include "tools/tool_sections.h"

#include <QFileInfo>

#include <algorithm>

namespace corvasta {

namespace {

// A 64-bit size as stored: decimal, or hexadecimal after "0x" or "$".
bool ParseStoredSize(const QString& text, int64_t& value)
{
    // The prefix is cut off before the digits are parsed in base 16: "$6400000" gives 104857600.
    // On failure value is 0 and the result false, so callers must test it. Negative decimals
    // parse; refusing them is left to the caller.
    QString t = text.trimmed();
    bool ok = false;
    if (t.startsWith(QLatin1Char('$'))) value = t.mid(1).toLongLong(&ok, 16);
    else if (t.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive)) value = t.mid(2).toLongLong(&ok, 16);
    else value = t.toLongLong(&ok, 10);
    return ok;
}

// An integer key that is present must be a number within its range; a
// missing one takes its default.
int ReadRanged(const TMemIniFile& ini, const QString& key, int def, int lo, int hi, QStringList& invalid)
{
    // Read as text so that a missing or blank key can be told from a malformed one. With the range
    // 0 to 6 and the default 2, "Mode=9" is added to invalid and 2 returned, while an absent Mode
    // returns 2 and adds nothing.
    const QString text = ini.ReadString(kCleanupSection, key, QString()).trimmed();
    if (text.isEmpty()) return def;
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < lo || v > hi) {
        invalid << key + QLatin1Char('=') + text;
        return def;
    }
    return v;
}


// kind starts all four key names: "Bak" reads BakDirs, BakFiles, BakPrefix and BakSuffix. With
// "Sync" this gives SyncDirs, a different key from SyncDir.
void ReadCopyKeys(const TMemIniFile& ini, TSecSettings& s, const QString& kind, const QString& prefix,
                 const QString& suffix)
{
    const QString& c = kCleanupSection;
    // Include only adds to a set, so the record's earlier selection must be emptied first, or a
    // switch stored as off would stay on.
    s.DirMode = sdNone;
    s.Selection = {};
    if (ini.ReadBool(c, kind + QStringLiteral("Dirs"), false)) s.Selection.Include(ssDirs);
    if (ini.ReadBool(c, kind + QStringLiteral("Files"), false)) s.Selection.Include(ssFiles);
    s.DirPrefix = ini.ReadString(c, kind + QStringLiteral("Prefix"), prefix);
    s.FileSuffix = ini.ReadString(c, kind + QStringLiteral("Suffix"), suffix);
}

void WriteCopyKeys(TMemIniFile& ini, const TSecSettings& s, const QString& kind)
{
    const QString& c = kCleanupSection;
    ini.WriteBool(c, kind + QStringLiteral("Dirs"), s.Selection.Contains(ssDirs));
    ini.WriteBool(c, kind + QStringLiteral("Files"), s.Selection.Contains(ssFiles));
    ini.WriteString(c, kind + QStringLiteral("Prefix"), s.DirPrefix);
    ini.WriteString(c, kind + QStringLiteral("Suffix"), s.FileSuffix);
}

}  // namespace

// Masking gives 0 to 4095, so the clamp is what guarantees 1 to 999. DefaultSecOptions, 4102, is
// 4096 + 6: six months.
int SecCount(int secOptions)
{
    return std::clamp(secOptions & 0xFFF, 1, 999);
}

// Years win when both unit bits are set, since they are tested first.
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

// The clamp also keeps the count out of the unit bits, as 999 is below 4096. A unit other than
// months or years packs as weeks. Six months with the age switch on is 6 + 4096 + 65536 = 69638.
int PackSecOptions(int count, int unit, bool on)
{
    return std::clamp(count, 1, 999) | (unit == suMonths ? 4096 : 0) | (unit == suYears ? 8192 : 0) |
           (on ? 65536 : 0);
}

// With a count of 0, mode 1 changes as well and becomes one week; mode 2 gives four weeks, mode 3
// six months and mode 4 one year. The modes without a count get 1, which keeps the range. A file
// with neither key arrives as mode 2, count 0 and leaves as four weeks, the same as a fresh
// record. The mode is not checked here, so callers must do that first.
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
    t.Date = TodayDate();
    t.DriveIdent = WithDriveMark(settings.OtherSettings.DefDriveId.isEmpty() ? DefaultDriveId()
                                                                              : settings.OtherSettings.DefDriveId);
    SetDefaultBakSec(t.BakSec, settings.SecCopySettings);
    SetDefaultSyncSec(t.SyncSec, settings.SecCopySettings);
    // Cleared after the defaults are set, so that a new task starts with no security copies
    // selected, whatever those defaults chose.
    t.BakSec.Selection = {};
    t.SyncSec.Selection = {};
    t.Filter = QStringLiteral("*");
    t.ProtMode = GetLogModeFor(32);
    return t;
}

// The switch has no default branch: a key added to TCleanupKey without a case here is silently not
// written.
void WriteCleanupKeys(TMemIniFile& ini, const TCleanupTask& t, std::span<const TCleanupKey> keys)
{
    const QString& c = kCleanupSection;
    for (const TCleanupKey key : keys) {
        switch (key) {
        case TCleanupKey::Directory: ini.WriteString(c, QStringLiteral("Directory"), t.Directory); break;
        case TCleanupKey::Age:
            ini.WriteInteger(c, QStringLiteral("Mode"), t.AgeMode);
            ini.WriteInteger(c, QStringLiteral("TimeCount"), t.TimeCount);
            break;
        case TCleanupKey::Date: ini.WriteString(c, QStringLiteral("Date"), StoredDate(t.Date)); break;
        case TCleanupKey::Types: ini.WriteInteger(c, QStringLiteral("Types"), t.Types); break;
        case TCleanupKey::Subject: ini.WriteInteger(c, QStringLiteral("Subject"), t.Subject); break;
        case TCleanupKey::Compressed: ini.WriteBool(c, QStringLiteral("Compressed"), t.Compressed); break;
        case TCleanupKey::FreeSpace: ini.WriteBool(c, QStringLiteral("FreeSpace"), t.FreeSpace); break;
        case TCleanupKey::SpaceSize: ini.WriteInt64(c, QStringLiteral("SpaceSize"), t.SpaceSize); break;
        case TCleanupKey::TypeList: ini.WriteString(c, QStringLiteral("TypeList"), t.TypeList); break;
        case TCleanupKey::DriveId: ini.WriteString(c, QStringLiteral("DriveId"), t.DriveIdent); break;
        case TCleanupKey::Sync: ini.WriteInteger(c, QStringLiteral("Sync"), t.Sync); break;
        case TCleanupKey::SyncDir: ini.WriteString(c, QStringLiteral("SyncDir"), t.SyncDir); break;
        case TCleanupKey::UseRecycler: ini.WriteBool(c, QStringLiteral("UseRecycler"), t.UseRecycler); break;
        case TCleanupKey::EmptyDirs: ini.WriteBool(c, QStringLiteral("EmptyDirs"), t.EmptyDirs); break;
        case TCleanupKey::EmptyRoot: ini.WriteBool(c, QStringLiteral("EmptyRoot"), t.EmptyRoot); break;
        case TCleanupKey::BakCopies: WriteCopyKeys(ini, t.BakSec, QStringLiteral("Bak")); break;
        case TCleanupKey::SyncCopies: WriteCopyKeys(ini, t.SyncSec, QStringLiteral("Sync")); break;
        case TCleanupKey::SecOptions: ini.WriteInteger(c, QStringLiteral("SecOptions"), t.SecOptions); break;
        case TCleanupKey::Filter: WriteToolFilter(ini, c, t.FilterRegular, t.FilterMode, t.Filter); break;
        case TCleanupKey::LogFile: ini.WriteInteger(c, QStringLiteral("LogFile"), t.ProtMode); break;
        case TCleanupKey::LogName: ini.WriteString(c, QStringLiteral("LogName"), t.TaskLogName); break;
        }
    }
}

void ReadCleanupKeys(const TMemIniFile& ini, TCleanupTask& t, std::span<const TCleanupKey> keys,
                     QStringList& invalid)
{
    const QString& c = kCleanupSection;
    for (const TCleanupKey key : keys) {
        switch (key) {
        case TCleanupKey::Directory: t.Directory = ini.ReadString(c, QStringLiteral("Directory"), QString()); break;
        case TCleanupKey::Age: {
            // TimeCount allows 0 and defaults to it, so that a missing count reaches MapStoredAge
            // as 0. One out of range goes the same way after being reported: Mode=3 with
            // TimeCount=1200 yields six months and an entry in invalid.
            const int mode = ReadRanged(ini, QStringLiteral("Mode"), 2, 0, 6, invalid);
            const int count = ReadRanged(ini, QStringLiteral("TimeCount"), 0, 0, 999, invalid);
            MapStoredAge(mode, count, t.AgeMode, t.TimeCount);
            break;
        }
        case TCleanupKey::Date: t.Date = ReadToolDate(ini, c); break;
        case TCleanupKey::Types: t.Types = ReadRanged(ini, QStringLiteral("Types"), 0, 0, 2, invalid); break;
        case TCleanupKey::Subject: t.Subject = ReadRanged(ini, QStringLiteral("Subject"), csFiles, 0, 2, invalid); break;
        case TCleanupKey::Compressed: t.Compressed = ini.ReadBool(c, QStringLiteral("Compressed"), true); break;
        case TCleanupKey::FreeSpace: t.FreeSpace = ini.ReadBool(c, QStringLiteral("FreeSpace"), false); break;
        case TCleanupKey::SpaceSize: {
            const QString size = ini.ReadString(c, QStringLiteral("SpaceSize"), QString());
            // The default goes in first, so a negative or unreadable text leaves it in place and
            // is reported. A stored 0 is accepted.
            t.SpaceSize = DefaultSpaceSize;
            if (!size.trimmed().isEmpty()) {
                int64_t v = 0;
                if (ParseStoredSize(size, v) && v >= 0) t.SpaceSize = v;
                else invalid << QStringLiteral("SpaceSize=") + size;
            }
            break;
        }
        case TCleanupKey::TypeList: t.TypeList = ini.ReadString(c, QStringLiteral("TypeList"), QString()); break;
        case TCleanupKey::DriveId:
            // The fallback is the identifier already in the record, so what NewCleanupTask set
            // survives a file without this key.
            t.DriveIdent = WithDriveMark(ini.ReadString(c, QStringLiteral("DriveId"), t.DriveIdent));
            break;
        case TCleanupKey::Sync: t.Sync = ReadRanged(ini, QStringLiteral("Sync"), cySyncOff, 0, 2, invalid); break;
        case TCleanupKey::SyncDir: t.SyncDir = ini.ReadString(c, QStringLiteral("SyncDir"), QString()); break;
        case TCleanupKey::UseRecycler: t.UseRecycler = ini.ReadBool(c, QStringLiteral("UseRecycler"), false); break;
        case TCleanupKey::EmptyDirs: t.EmptyDirs = ini.ReadBool(c, QStringLiteral("EmptyDirs"), true); break;
        case TCleanupKey::EmptyRoot: t.EmptyRoot = ini.ReadBool(c, QStringLiteral("EmptyRoot"), true); break;
        case TCleanupKey::BakCopies: {
            TSecSettings def;
            SetDefaultBakSec(def, ProgramSettings.SecCopySettings);
            ReadCopyKeys(ini, t.BakSec, QStringLiteral("Bak"), def.DirPrefix, def.FileSuffix);
            break;
        }
        case TCleanupKey::SyncCopies: {
            TSecSettings def;
            SetDefaultSyncSec(def, ProgramSettings.SecCopySettings);
            ReadCopyKeys(ini, t.SyncSec, QStringLiteral("Sync"), def.DirPrefix, def.FileSuffix);
            break;
        }
        case TCleanupKey::SecOptions:
            t.SecOptions = ReadRanged(ini, QStringLiteral("SecOptions"), DefaultSecOptions, 0, 0x1FFFF, invalid);
            break;
        case TCleanupKey::Filter:
            // Regular has to be read before Filter, because the fallback pattern depends on it:
            // "." for a regular expression, "*" otherwise.
            t.FilterRegular = ini.ReadBool(c, QStringLiteral("Regular"), false);
            t.FilterMode = static_cast<TFilterMode>(
                ReadRanged(ini, QStringLiteral("FilterMode"), fmOff, fmOff, fmExclude, invalid));
            t.Filter = ini.ReadString(c, QStringLiteral("Filter"),
                                      t.FilterRegular ? QStringLiteral(".") : QStringLiteral("*"));
            break;
        case TCleanupKey::LogFile: t.ProtMode = ini.ReadInteger(c, QStringLiteral("LogFile"), t.ProtMode & 7); break;
        case TCleanupKey::LogName: t.TaskLogName = ini.ReadString(c, QStringLiteral("LogName"), QString()); break;
        }
    }
}

namespace {

// Every key of a task file, in the order it is written.
constexpr TCleanupKey CleanupTaskFileKeys[] = {
    TCleanupKey::Directory, TCleanupKey::Age,        TCleanupKey::Date,        TCleanupKey::Types,
    TCleanupKey::Subject,   TCleanupKey::Compressed, TCleanupKey::FreeSpace,   TCleanupKey::SpaceSize,
    TCleanupKey::TypeList,  TCleanupKey::DriveId,    TCleanupKey::Sync,        TCleanupKey::SyncDir,
    TCleanupKey::UseRecycler, TCleanupKey::EmptyDirs, TCleanupKey::EmptyRoot,  TCleanupKey::BakCopies,
    TCleanupKey::SyncCopies, TCleanupKey::SecOptions, TCleanupKey::Filter,     TCleanupKey::LogFile,
    TCleanupKey::LogName};

}  // namespace

// Fills the caller's record in place. DriveIdent and ProtMode fall back on what it holds, so start
// from NewCleanupTask rather than from a task loaded earlier.
TCleanupFileResult ReadCleanupTaskFile(const QString& fileName, TCleanupTask& task)
{
    return ReadToolTaskFile(fileName, [&task](const TUnicodeIniFile& ini) {
        TCleanupTask& t = task;
        QStringList invalid;
        t.CuFtp = false;
        ReadCleanupKeys(ini, t, CleanupTaskFileKeys, invalid);
        // No date after today can be picked.
        t.Date = std::min(t.Date, TodayDate());
        ReadToolConnections(ini, kCleanupSection, t.CuFtp, t.FtpPar, t.MailMode, t.MailData, t.Secrets);
        ReadToolUser(ini, t.UserAccount, t.Secrets);
        t.Invalid = invalid.join(QStringLiteral(", "));
    });
}

TCleanupFileResult WriteCleanupTaskFile(const QString& fileName, const TCleanupTask& t)
{
    return WriteToolTaskFile(fileName, [&t](TUnicodeIniFile& ini) {
        // Emptied first so that keys no longer written do not linger. This has to precede both
        // writers that fill the section, or their keys would be lost.
        ini.EraseSection(kCleanupSection);
        WriteCleanupKeys(ini, t, CleanupTaskFileKeys);
        WriteToolConnections(ini, kCleanupSection, t.CuFtp, t.FtpPar, t.MailMode, t.MailData, t.Secrets);
        WriteToolUser(ini, t.UserAccount, t.Secrets);
    });
}

// Starts as a copy of base and overlays what the backup task supplies, so fields not touched here,
// such as the age rule, stay as base has them. BuJobName is set even when the file cannot be read.
TCleanupTask CleanupTaskFromBackupTask(const QString& backupTaskFile, const TCleanupTask& base)
{
    TCleanupTask t = base;
    t.BuJobName = backupTaskFile;
    // The backup task's own identifier replaces this one if it has any; base.DriveIdent is
    // overwritten in either case.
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
        // A password without a user name is not carried over.
        if (t.UserAccount.Username.isEmpty()) t.UserAccount.Password.clear();
    } else {
        t.CuFtp = false;
        t.Directory = DocumentsDir;
        t.FtpPar = TFtpParams();
    }
    t.DriveIdent = WithDriveMark(driveId);
    // Set after both branches, so neither base nor the backup task decides the subject or the
    // logging.
    t.Subject = csFiles;
    t.ProtMode = GetLogModeFor(32);
    t.TaskLogName.clear();
    return t;
}

}  // namespace corvasta
