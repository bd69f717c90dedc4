/*
 * Turns a restore's settings into plain decisions: whether a file's age fits, whether an existing
 * file may be replaced, which security copies are left out, and what the destination's file system
 * cannot keep. An age choice becomes a limit in seconds through GetAgeSelection, which
 * MatchesAgeWindow then compares with a file's time. For security copies, ReadTaskSecSettings
 * fills two settings records from the task file, and BuildRestoreSecRules makes masks of them that
 * SkipsDir and the file filter apply. The functions share no state beyond what is passed in.
 */
#include "tools/restore_rules.h"

#include "foundation/date_format.h"
#include "foundation/file_times.h"
#include "foundation/path_names.h"
#include "foundation/safe_format.h"
#include "foundation/string_utils.h"
#include "foundation/unicode_ini_file.h"
#include "platform/translation.h"
#include "task/sec_copy_settings.h"
#include "tools/restore_task.h"

#include <cmath>

namespace corvasta {

namespace {

// The local date-time value as seconds, without any zone conversion: the
// stored dates of a backup are compared the same way.
int64_t LocalValueSeconds(TDateTime value)
{
    // 25569 is the day number of 1 January 1970, so 25570.5 gives 1.5 * 86400 = 129600. Rounding
    // is needed because a fraction of a day is seldom exact in a double.
    return std::llround((value - 25569.0) * 86400.0);
}

// Counts in whole months since year 0, so a step across a year needs no special case. One month
// before 31 March 2024 is 24289, which splits into 2024 and February.
TDateTime MinusMonths(TDateTime day, int months)
{
    int y = 0, m = 0, d = 0;
    DecodeDate(day, y, m, d);
    int total = y * 12 + (m - 1) - months;
    if (total < 12) total = 12;  // year 1 is as far back as a date goes
    y = total / 12;
    m = total % 12 + 1;
    // The day is cut to the length of the new month: 31 becomes 29 in February 2024.
    d = std::min(d, DaysInAMonth(y, m));
    return EncodeDate(y, m, d);
}

}  // namespace

// Modes 1, 2 and 11 take their limit from Date, modes 3 to 10 count back from Today. Today is not
// cut to a whole day here, so the caller must pass one for the day and week limits to fall on
// midnight.
TAgeSelection GetAgeSelection(int AgeMode, int Count, TDateTime Date, TDateTime Today)
{
    const int n = std::clamp(Count, 1, 999);
    const TDateTime d = std::floor(Date);
    TAgeSelection s;
    QString phrase;
    TDateTime limit = Today + 1;
    const auto older = [&](const QString& what) { return SafeFormat(Tr("older than %s"), what); };
    const auto newer = [&](const QString& what) { return SafeFormat(Tr("not older than %s"), what); };
    const QString days = FormatCountUnit(Tr("day"), Tr("days"), n, false);
    const QString weeks = FormatCountUnit(Tr("week"), Tr("weeks"), n, false);
    const QString months = FormatCountUnit(Tr("month"), Tr("months"), n, false);
    const QString years = FormatCountUnit(Tr("year"), Tr("years"), n, false);
    switch (AgeMode) {
    case 1: phrase = older(DateToStr(d)); limit = d; s.Compare = acOlder; break;
    case 2: phrase = SafeFormat(Tr("since %s"), DateToStr(d)); limit = d; s.Compare = acSince; break;
    case 3: phrase = older(days); limit = Today - n; s.Compare = acOlder; break;
    case 4: phrase = newer(days); limit = Today - n; s.Compare = acSince; break;
    case 5: phrase = older(weeks); limit = Today - 7.0 * n; s.Compare = acOlder; break;
    case 6: phrase = newer(weeks); limit = Today - 7.0 * n; s.Compare = acSince; break;
    case 7: phrase = older(months); limit = MinusMonths(Today, n); s.Compare = acOlder; break;
    case 8: phrase = newer(months); limit = MinusMonths(Today, n); s.Compare = acSince; break;
    case 9: phrase = older(years); limit = MinusMonths(Today, 12 * n); s.Compare = acOlder; break;
    case 10: phrase = newer(years); limit = MinusMonths(Today, 12 * n); s.Compare = acSince; break;
    case 11: phrase = SafeFormat(Tr("only this date %s"), DateToStr(d)); limit = d; s.Compare = acOnDay; break;
    default: break;
    }
    s.Text = s.Compare == acAll ? Tr("All files") : Tr("Only files ") + phrase;
    s.Limit = LocalValueSeconds(limit);
    return s;
}

// ALimit itself belongs to acSince and not to acOlder, so the two split all files without overlap.
// An unknown comparison matches nothing.
bool MatchesAgeWindow(int ACompare, int64_t AUnixTime, int64_t ALimit)
{
    switch (ACompare) {
    case acAll: return true;
    case acOlder: return AUnixTime < ALimit;
    case acSince: return AUnixTime >= ALimit;
    case acOnDay: return AUnixTime >= ALimit && AUnixTime < ALimit + 86400;
    default: return false;
    }
}

// Mode 0 replaces everything, mode 1 needs a newer copy, and other modes keep the existing file. A
// missing destination is always written.
bool OverwriteAllows(int Overwrite, int DeltaTime, bool DstIgnore, int64_t AUnixTime, bool DestExists,
                     int64_t DestUnixTime)
{
    if (!DestExists || Overwrite == 0) return true;
    if (Overwrite != 1) return false;
    const int64_t diff = AUnixTime - DestUnixTime;
    // With DeltaTime 2, a copy newer by 2 seconds still counts as the same age, one newer by 3
    // does not.
    if (diff <= DeltaTime) return false;
    // With DstIgnore, a lead of one hour within the tolerance (3598 to 3602 seconds for DeltaTime
    // 2) is taken for a clock change, not a newer file.
    return !DstIgnore || std::llabs(diff - 3600) > DeltaTime;
}

bool TRestoreSecRules::SkipsDir(const QString& name) const
{
    return (!BakDirMask.isEmpty() && MatchesFileMask(BakDirMask, name)) ||
           (!SyncDirMask.isEmpty() && MatchesFileMask(SyncDirMask, name));
}

QStringList BakSuffixMasks(const QString& Suffix)
{
    // Text from # on is dropped, so "bak#" gives "*.bak*". Empty parts yield no mask.
    QStringList masks;
    for (const QString& part : Suffix.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const int hash = part.indexOf(QLatin1Char('#'));
        masks << (hash >= 0 ? QStringLiteral("*.") + part.left(hash) + QStringLiteral("*")
                            : QStringLiteral("*.") + BakSuffixToMask(part) + QStringLiteral("*"));
    }
    return masks;
}

TRestoreSecRules BuildRestoreSecRules(bool SecurityCopies, const TSecSettings& BakSec, const TSecSettings& SyncSec)
{
    TRestoreSecRules rules;
    rules.FFilter.SetMode(fmOff);
    if (!SecurityCopies) return rules;
    rules.Active = true;
    QStringList masks;
    // A kind present in Selection is wanted and gets no mask; masks exclude just the kinds missing
    // there.
    if (!BakSec.Selection.Contains(ssFiles) && !BakSec.FileSuffix.isEmpty()) masks << BakSuffixMasks(BakSec.FileSuffix);
    if (!SyncSec.Selection.Contains(ssFiles) && !SyncSec.FileSuffix.isEmpty()) {
        QString suffix = SyncSec.FileSuffix;
        if (suffix.startsWith(QLatin1Char('+'))) suffix.remove(0, 1);
        if (!suffix.isEmpty()) masks << QStringLiteral("*.") + SyncSuffixToMask(suffix) + QStringLiteral("*");
    }
    if (!BakSec.Selection.Contains(ssDirs) && !BakSec.DirPrefix.isEmpty())
        rules.BakDirMask = BakSuffixToMask(BakSec.DirPrefix) + QStringLiteral("*");
    if (!SyncSec.Selection.Contains(ssDirs) && !SyncSec.DirPrefix.isEmpty())
        rules.SyncDirMask = SyncSec.DirPrefix + QStringLiteral("*");
    if (!masks.isEmpty()) {
        rules.FFilter.SetSeparator(QLatin1Char('|'));
        try {
            rules.FFilter.SetFilter(masks.join(QLatin1Char('|')));
            rules.FFilter.SetMode(fmExclude);
        } catch (const Exception&) {
            // A filter that cannot be set excludes no files, while the folder masks stay in force.
            rules.FFilter.SetMode(fmOff);
        }
    }
    return rules;
}

void ReadTaskSecSettings(const QString& TaskFile, TSecSettings& BakSec, TSecSettings& SyncSec,
                         const TQxSecCopySettings& Defaults)
{
    const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(TaskFile);
    const QString g = QStringLiteral("Global");
    QString bakSuffix = ini.ReadString(g, QStringLiteral("BakSuffix"), Defaults.BakSuffix);
    const int slash = bakSuffix.indexOf(QLatin1Char('/'));
    const int hash = bakSuffix.indexOf(QLatin1Char('#'));
    // A slash takes precedence: "bak#3/5" becomes "bak#3", whereas "bak#3" alone becomes "bak#".
    // BakSuffixMasks makes "*.bak*" of both.
    if (slash >= 0) bakSuffix = bakSuffix.left(slash);
    else if (hash >= 0) bakSuffix = bakSuffix.left(hash + 1);
    BakSec.DirMode = sdNone;
    // The empty selections make BuildRestoreSecRules exclude both files and folders of either
    // kind, wherever a suffix or prefix is set.
    BakSec.Selection = {};
    BakSec.DirPrefix = ini.ReadString(g, QStringLiteral("BakPrefix"), Defaults.BakPrefix) + Defaults.BakSuffix;
    BakSec.FileSuffix = bakSuffix;
    SyncSec.DirMode = sdNone;
    SyncSec.Selection = {};
    SyncSec.DirPrefix = ini.ReadString(g, QStringLiteral("SyncPrefix"), Defaults.SyncPrefix) + Defaults.SyncSuffix;
    SyncSec.FileSuffix = ini.ReadString(g, QStringLiteral("SyncSuffix"), Defaults.SyncSuffix);
}

QStringList RestoreFileSystemWarnings(const TRestoreTask& Task, TFileSystem DestFs)
{
    // Native Linux file systems keep modes, user attributes and links; FAT,
    // exFAT and FUSE vaults keep none, a network mount its server's modes at
    // most.
    const bool native = DestFs == fsExt4 || DestFs == fsBTRFS || DestFs == fsNtfs;
    // Permissions are accepted on more systems than attributes and links: with all four options
    // on, fsRemote gives three warnings, but none about permissions.
    const bool modes = native || DestFs == fsRemote || DestFs == fsLtfs || DestFs == fsReFS;
    const QString where = Tr("destination");
    QStringList warnings;
    if (Task.CopyPermissions && !modes)
        warnings << SafeFormat(Tr("The file system at the %s does not support file permissions!"), where);
    // Document summaries have no counterpart on Linux at all.
    if (Task.CopySummary)
        warnings << SafeFormat(Tr("The file system at the %s does not support document summaries!"), where);
    if (Task.CopyAltStreams && !native)
        warnings << SafeFormat(Tr("The file system at the %s does not support extended attributes!"), where);
    if (Task.AllowJunctions && !native)
        warnings << SafeFormat(Tr("The file system at the %s does not support creating of symbolic links!"), where);
    return warnings;
}

}  // namespace corvasta
