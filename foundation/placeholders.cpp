/*
 * Replaces placeholders in percent signs by dates, names, folders and environment values. Most of
 * it runs through ReplaceTable: an expander copies its text, walks a table in order and asks a
 * callback for the value at that index, so the case numbers of a switch are tied to the order of
 * its table. ExpandNamePlaceholders fills in volume and variables, then hands the text to
 * ExpandDateTimePlaceholders. Date and time come from one replaceable clock function, shared
 * behind a mutex.
 */
#include "foundation/placeholders.h"

#include "foundation/date_format.h"
#include "foundation/destinations.h"
#include "foundation/drive_info.h"
#include "foundation/program_identity.h"
#include "foundation/program_vocabulary.h"
#include "foundation/shell_utils.h"
#include "foundation/string_utils.h"
#include "foundation/system_services.h"

#include <QDate>

#include <mutex>

namespace corvasta {

namespace {

// Guards placeholderClock. ClockNow holds it while the clock function runs, and std::mutex is not
// recursive, so a clock function must not call SetPlaceholderClock or an expander that reads the
// clock.
std::mutex clockLock;
TPlaceholderClock placeholderClock;

TDateTime ClockNow()
{
    std::lock_guard guard(clockLock);
    return placeholderClock ? placeholderClock() : Now();
}

QString Latin(const char* text)
{
    return QString::fromLatin1(text);
}

QString Padded(int value, int digits)
{
    return QStringLiteral("%1").arg(value, digits, 10, QLatin1Char('0'));
}

// Users write "%name%/x", so a value must not bring its own slash. The root "/" becomes the empty
// text, which gives "/x" instead of "//x".
QString NoTrailingSlash(QString folder)
{
    while (folder.endsWith(QLatin1Char('/'))) folder.chop(1);
    return folder;
}

QString EnvValue(const QString& name)
{
    if (name.isEmpty()) return QString();
    return qEnvironmentVariable(name.toLocal8Bit().constData());
}

// A folder the user's texts build on: a missing one must not turn
// "%desktop%/x" into "/x" at the root.
QString FolderOrHome(const QString& folder)
{
    return folder.isEmpty() ? GetUserProfileDir() : folder;
}

// Replaces every occurrence of each table entry found in s, computing the
// value only for entries that occur.
template <size_t N>
void ReplaceTable(QString& s, const std::array<const char*, N>& table, const std::function<QString(size_t)>& value)
{
    // Later entries also see what earlier ones put in: a value holding a later entry's placeholder
    // has it expanded, one holding an earlier entry's keeps it.
    for (size_t i = 0; i < N; ++i) {
        const QString placeholder = Latin(table[i]);
        if (!s.contains(placeholder, Qt::CaseInsensitive)) continue;
        s.replace(placeholder, value(i), Qt::CaseInsensitive);
    }
}

struct DateParts {
    QDate date;
    int isoYear = 0;
    int week = 0;
};

DateParts PartsOf(TDateTime now)
{
    DateParts p;
    int y = 0, m = 0, d = 0;
    DecodeDate(now, y, m, d);
    p.date = QDate(y, m, d);
    p.week = p.date.weekNumber(&p.isoYear);
    return p;
}

QString YearAndWeek(const DateParts& p)
{
    return Padded(p.isoYear, 4) + QLatin1Char('-') + Padded(p.week, 2);
}

// The week of the month: weeks belong to the month holding their Thursday.
int WeekOfMonth(const QDate& date)
{
    // dayOfWeek() runs from 1 (Monday) to 7 (Sunday), so this lands on the Thursday of the same
    // week. Sunday 2024-09-01 moves by 4 - 7 = -3 days to August 29, and (29 - 1) / 7 + 1 = 5
    // makes it the fifth week of August.
    const QDate thursday = date.addDays(4 - date.dayOfWeek());
    return (thursday.day() - 1) / 7 + 1;
}

QString WithoutDots(QString s)
{
    s.remove(QLatin1Char('.'));
    return s;
}

// Handles one cyclic text of each kind: once "%w#4%" is found, a later "%w#5%" stays as written.
// count must be positive, or the remainder below could be negative. The prefixes must all be three
// characters long, as the cycle length is read from start + 3.
void ExpandCyclic(QString& s, int count, const DateParts& p)
{
    const struct {
        const char* prefix;
        int value;
    } kinds[] = {
        {"%d#", p.date.dayOfYear()},
        {"%w#", p.week},
        {"%m#", p.date.month()},
        {"%v#", count},
    };
    for (const auto& kind : kinds) {
        const qsizetype start = s.indexOf(Latin(kind.prefix), 0, Qt::CaseInsensitive);
        if (start < 0) continue;
        const qsizetype close = s.indexOf(QLatin1Char('%'), start + 3);
        // "%w#%" has no cycle length and stays as written, and no later text of that kind is
        // tried.
        if (close < 0 || close - (start + 3) < 1) continue;
        int cycle = 0;
        QString value;
        // A cycle of length 0 (or less) has no value: it is dropped like a
        // cycle that is no number, never divided by.
        if (TryStrToInt(s.mid(start + 3, close - start - 3), cycle) && cycle > 0) {
            // The width follows the cycle length, not the value, so names sort evenly. Day 365 in
            // a cycle of 100 is 364 % 100 + 1 = 65, written "065"; week 10 in a cycle of 4 is 9 %
            // 4 + 1 = 2, written "2".
            const int digits = cycle >= 100 ? 3 : (cycle < 10 ? 1 : 2);
            value = Padded((kind.value - 1) % cycle + 1, digits);
        }
        s.replace(s.mid(start, close - start + 1), value, Qt::CaseInsensitive);
    }
}

}  // namespace

TPlaceholderClock SetPlaceholderClock(TPlaceholderClock Clock)
{
    std::lock_guard guard(clockLock);
    TPlaceholderClock previous = std::move(placeholderClock);
    placeholderClock = std::move(Clock);
    return previous;
}

int IsoWeekOf(TDateTime Date, int& IsoYear)
{
    const DateParts p = PartsOf(Date);
    IsoYear = p.isoYear;
    return p.week;
}

QString ExpandDateTimePlaceholders(const QString& S, int Count)
{
    if (!S.contains(QLatin1Char('%'))) return S;
    // Read once, so that date, week and time in one text belong to the same instant even across
    // midnight.
    const TDateTime now = ClockNow();
    const DateParts p = PartsOf(now);
    QString s = S;
    ReplaceTable(s, DatePlaceholders, [&](size_t i) -> QString {
        switch (i) {
        case 0: return FormatDateTime(QStringLiteral("yyyy-mm-dd"), now);
        case 1: return YearAndWeek(p);
        case 2: return WithoutDots(FormatDateTime(QStringLiteral("ddd"), now));
        case 3: return WithoutDots(FormatDateTime(QStringLiteral("dddd"), now));
        case 4: return QString::number(p.date.dayOfWeek());
        case 5: return Padded(p.date.dayOfYear(), 3);
        case 6: return Padded(p.week, 2);
        case 7: return FormatDateTime(QStringLiteral("dd"), now);
        case 8: return QString::number(WeekOfMonth(p.date));
        case 9: return FormatDateTime(QStringLiteral("mm"), now);
        case 10: return WithoutDots(FormatDateTime(QStringLiteral("mmmm"), now));
        // The calendar year, not the ISO year of case 1: 2024-12-30 gives "2024" here but
        // "2025-01" there.
        case 11: return Padded(p.date.year(), 4);
        case 12: return GetCurrentUserName();
        default: return GetLocalComputerName();
        }
    });
    if (Count > 0) ExpandCyclic(s, Count, p);
    ReplaceTable(s, TimePlaceholders, [&](size_t i) -> QString {
        switch (i) {
        case 0: return FormatDateTime(QStringLiteral("hhnnss"), now);
        case 1: return FormatDateTime(QStringLiteral("hh"), now);
        case 2: return FormatDateTime(QStringLiteral("nn"), now);
        case 7: return GetCurrentUserName();
        case 8: return GetLocalComputerName();
        default: return QString();  // the literal cyclic entries, %volume%, %mode%
        }
    });
    return s;
}

QString ExpandPathPlaceholders(const QString& S)
{
    if (!S.contains(QLatin1Char('%'))) return S;
    QString s = S;
    ReplaceTable(s, PathPlaceholders, [](size_t i) -> QString {
        switch (i) {
        case 0: return NoTrailingSlash(FolderOrHome(GetDocumentsDir()));
        case 1: return NoTrailingSlash(GetAppDataDir());
        case 2: return NoTrailingSlash(GetUserProfileDir());
        case 3: return NoTrailingSlash(FolderOrHome(GetSpecialFolder(CSIDL_DESKTOP)));
        case 4: return NoTrailingSlash(FolderOrHome(GetSpecialFolder(CSIDL_FAVORITES)));
        case 5: return NoTrailingSlash(GetProgramFilesDir());
        case 6: return NoTrailingSlash(ProgramFolder());
        case 7: return GetCurrentUserName();
        case 8: return GetLocalComputerName();
        default: return QString();  // %user% and %computer% are no folder names
        }
    });
    const auto allUsers = [] {
        const QString value = EnvValue(QStringLiteral("ALLUSERSPROFILE"));
        return NoTrailingSlash(value.isEmpty() ? GetAllUsersProfileDir() : value);
    };
    ReplaceTable(s, SystemPathPlaceholders, [&](size_t i) -> QString {
        switch (i) {
        case 0: return NoTrailingSlash(GetAppDataDir());
        case 1: return NoTrailingSlash(GetSpecialFolder(CSIDL_LOCAL_APPDATA));
        case 2: return allUsers();
        case 3: {
            const QString value = EnvValue(QStringLiteral("PUBLIC"));
            return NoTrailingSlash(value.isEmpty() ? GetPublicDir() : value);
        }
        // The argument is the kind GetProgramFilesByKind takes, not the table index: cases 4 to 7
        // pass 4, 5, 2 and 3.
        case 4: return NoTrailingSlash(GetProgramFilesByKind(4));
        case 5: return NoTrailingSlash(GetProgramFilesByKind(5));
        case 6: return NoTrailingSlash(GetProgramFilesByKind(2));
        case 7: return NoTrailingSlash(GetProgramFilesByKind(3));
        case 8: return allUsers();
        default: return NoTrailingSlash(GetUserProfileDir());
        }
    });
    return s;
}

QString ExpandNamePlaceholders(const QString& S, const QString& Volume, int Count)
{
    QString s = S;
    // Must come first, because ExpandDateTimePlaceholders below replaces "%volume%" by nothing.
    s.replace(QStringLiteral("%volume%"), Volume, Qt::CaseInsensitive);
    const QString evar = QStringLiteral("%evar(");
    qsizetype pos = 0;
    while ((pos = s.indexOf(evar, pos, Qt::CaseInsensitive)) >= 0) {
        const qsizetype close = s.indexOf(QLatin1Char(')'), pos + evar.size());
        if (close < 0) break;
        // The first ")" must be followed directly by "%". "%evar(ProgramFiles(x86))%" fails this
        // and stays as written, while the search goes on behind its prefix.
        if (close + 1 >= s.size() || s[close + 1] != QLatin1Char('%')) {
            pos += evar.size();
            continue;
        }
        // In "%evar(HOME)%" at position 0 the name starts at 6 and close is 10, so the name has 4
        // characters and 12 are replaced.
        const QString value = EnvValue(s.mid(pos + evar.size(), close - pos - evar.size()));
        if (value.isEmpty()) {
            pos = close + 2;
            continue;
        }
        s.replace(pos, close + 2 - pos, value);
        // Going on behind the value keeps a variable that contains "%evar(" from being expanded
        // again, possibly without end. Date placeholders inside a value are still expanded by the
        // call below.
        pos += value.size();
    }
    return ExpandDateTimePlaceholders(s, Count);
}

QString GetEvarValue(const QString& S)
{
    const qsizetype open = S.indexOf(QLatin1Char('('));
    if (open < 0) return QString();
    const qsizetype close = S.indexOf(QLatin1Char(')'), open + 1);
    if (close < 0) return QString();
    return EnvValue(S.mid(open + 1, close - open - 1));
}

// Percent signs are paired strictly from left to right. In "50% of %HOME%" the first pair encloses
// " of ", which is kept as an unset variable; the last sign is then left without a partner, so
// HOME is not expanded.
QString ExpandEnvVarsInParam(const QString& S)
{
    QString result;
    qsizetype i = 0;
    while (i < S.size()) {
        const qsizetype open = S.indexOf(QLatin1Char('%'), i);
        if (open < 0) {
            result += S.mid(i);
            break;
        }
        result += S.mid(i, open - i);
        const qsizetype close = S.indexOf(QLatin1Char('%'), open + 1);
        if (close < 0) {
            result += S.mid(open);
            break;
        }
        const QString value = EnvValue(S.mid(open + 1, close - open - 1));
        result += value.isEmpty() ? S.mid(open, close - open + 1) : value;
        i = close + 1;
    }
    return result;
}

namespace {

// The drive part of a destination: the mount point of a removable or
// network volume, "//server/share" of a share text, nothing for the local
// tree (so that "%drive%/logs" stays on the destination's drive).
QString DriveOfDest(const QString& dest, const VolumeResolver& volumes)
{
    QString path = dest;
    QString label, rest;
    // A destination written with a volume label is first turned into the path where that volume is
    // found now.
    if (SplitVolumePath(dest, label, rest)) {
        path = label.isEmpty() ? QString() : FindDriveByLabel(label, volumes);
        if (path.isEmpty()) return QString();
    }
    if (!path.startsWith(QLatin1Char('/')) && !IsNetworkPathText(path)) return QString();
    // A root of "/" comes out empty here, so "%drive%/logs" becomes "/logs".
    return NoTrailingSlash(GetPathRoot(path, volumes));
}

// A label written in the destination is returned as long as a drive with it is found. For a plain
// path the label is read from its volume, which must be mounted, readable and of a listed type.
QString VolumeOfDest(const QString& dest, const VolumeResolver& volumes)
{
    QString label, rest;
    if (SplitVolumePath(dest, label, rest))
        return !label.isEmpty() && !FindDriveByLabel(label, volumes).isEmpty() ? label : QString();
    if (dest.isEmpty() || IsNetworkPathText(dest)) return QString();
    const VolumeInfo v = volumes.VolumeOf(dest);
    if (!v.mounted || !v.readable) return QString();
    switch (v.driveType) {
    case DRIVE_FIXED:
    case DRIVE_RAMDISK:
    case DRIVE_REMOVABLE:
    case DRIVE_CDROM: return v.label.trimmed();
    default: return QString();
    }
}

}  // namespace

QString ExpandLogPlaceholders(const QString& Pattern, const QString& Dest, const VolumeResolver& Volumes)
{
    if (!Pattern.contains(QLatin1Char('%'))) return Pattern;
    const TDateTime now = ClockNow();
    QString s = Pattern;
    // "%dest%" is replaced before "%drive%" and "%volume%", so those two are expanded inside an
    // inserted Dest as well.
    ReplaceTable(s, LogNamePlaceholders, [&](size_t i) -> QString {
        switch (i) {
        case 0: return FormatDateTime(QStringLiteral("yyyy-mm-dd"), now);
        case 1: return FormatDateTime(QStringLiteral("hhnnss"), now);
        case 2: return YearAndWeek(PartsOf(now));
        case 3: return FormatDateTime(QStringLiteral("yyyy-mm"), now);
        case 4: return FormatDateTime(QStringLiteral("yyyy"), now);
        case 5: return GetCurrentUserName();
        case 6: return GetLocalComputerName();
        case 7: return Dest;
        case 8: return DriveOfDest(Dest, Volumes);
        default: return VolumeOfDest(Dest, Volumes);
        }
    });
    return s;
}

QString StripPlaceholderDirs(const QString& Path)
{
    if (!Path.contains(QLatin1Char('%'))) return Path;
    QString result;
    // "/Backup/%date%/x" splits into "", "Backup", "%date%" and "x"; the empty first level
    // supplies the leading "/". A path whose first level holds "%" gives the empty text.
    for (const QString& level : Path.split(QLatin1Char('/'))) {
        if (level.contains(QLatin1Char('%'))) break;
        result += level + QLatin1Char('/');
    }
    return result;
}

bool HasNamePlaceholders(const QString& S)
{
    const auto has = [&S](const char* entry) {
        QString text = Latin(entry);
        // Cuts "%w#?%" to "%w#", so that any cycle length the user wrote is found. An unfinished
        // "%w#" counts too.
        if (text.contains(QLatin1String("#?"))) text.truncate(3);
        return S.contains(text, Qt::CaseInsensitive);
    };
    for (const char* entry : DatePlaceholders)
        if (has(entry)) return true;
    for (const char* entry : TimePlaceholders)
        if (has(entry)) return true;
    return false;
}

}  // namespace corvasta
