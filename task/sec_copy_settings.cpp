/*
 * Works out the names of security copies: it expands date placeholders in suffixes, turns suffixes
 * into search masks, and recognises or removes a suffix in a file name. Expansion and masks share
 * three placeholders, and a mask has one "?" for each character the expansion writes, so that a
 * name built by one fits the other. The history limits travel inside the suffix text behind a "#",
 * which SplitHistSuffix reads and JoinHistSuffix writes. Suffixes and placeholders are compared
 * without regard to case.
 */
#include "task/sec_copy_settings.h"

#include "foundation/date_format.h"
#include "foundation/path_names.h"

#include <cmath>

namespace corvasta {

namespace {

const QString FDate = QStringLiteral("%fdate%");
const QString BDate = QStringLiteral("%bdate%");
const QString BTime = QStringLiteral("%btime%");

QString ReplaceCI(QString s, const QString& what, const QString& with)
{
    // QString::replace changes the string in place; as s is passed by value, the caller's text
    // stays as it was.
    return s.replace(what, with, Qt::CaseInsensitive);
}

// The literal hyphens make these texts the same in every locale.
QString FileDateText(FILETIME ft)
{
    return FormatDateTime(QStringLiteral("yyyy-mm-dd-hh-nn"), FileTimeToDateTime(ft));
}
QString DateText(TDateTime now)
{
    return FormatDateTime(QStringLiteral("yyyy-mm-dd"), now);
}
QString TimeText(TDateTime now)
{
    return FormatDateTime(QStringLiteral("hh-nn-ss"), now);
}

QString ExpandNow(const QString& s, TDateTime now)
{
    // The inserted texts consist of digits and hyphens, so the second replacement cannot hit what
    // the first one wrote.
    return ReplaceCI(ReplaceCI(s, BDate, DateText(now)), BTime, TimeText(now));
}

QString ExpandAll(const QString& s, FILETIME ft, TDateTime now)
{
    return ExpandNow(ReplaceCI(s, FDate, FileDateText(ft)), now);
}

QString PlaceholdersToMask(const QString& s)
{
    const QString q2(2, QLatin1Char('?'));
    const QString q4(4, QLatin1Char('?'));
    const QString d = QStringLiteral("-");
    QString m = ReplaceCI(s, FDate, q4 + d + q2 + d + q2 + d + q2 + d + q2);
    m = ReplaceCI(m, BDate, q4 + d + q2 + d + q2);
    return ReplaceCI(m, BTime, q2 + d + q2 + d + q2);
}

// A non-negative decimal number of plain digits.
bool ReadDigits(const QString& s, int& value)
{
    // Nine digits give at most 999999999, which fits an int, so the sum below cannot overflow.
    if (s.isEmpty() || s.size() > 9) return false;
    value = 0;
    for (QChar c : s) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
        value = value * 10 + (c.unicode() - '0');
    }
    return true;
}

int NumberOr(const QString& s, int def)
{
    int v = 0;
    // A failed ReadDigits may leave a partial number in v ("12x" leaves 12), so v counts only on
    // success.
    return ReadDigits(s, v) ? v : def;
}

bool IsDigit19(QChar c)
{
    return c >= QLatin1Char('1') && c <= QLatin1Char('9');
}

}  // namespace

void SetDefaultBakSec(TSecSettings& BakSec, const TQxSecCopySettings& defaults)
{
    BakSec.DirMode = sdNone;
    BakSec.DirPrefix = defaults.BakPrefix;
    BakSec.DirSuffix = defaults.BakSuffix;
    BakSec.FileSuffix = defaults.BakSuffix;
    BakSec.MaxHist = 1;
    BakSec.MinHist = 1;
    BakSec.AgeInWeeks = 0;
}

void SetDefaultSyncSec(TSecSettings& SyncSec, const TQxSecCopySettings& defaults)
{
    SyncSec.DirMode = sdNone;
    SyncSec.DirPrefix = defaults.SyncPrefix;
    // Empty, unlike in the backup defaults: ExpandSyncDirSuffix then adds nothing to a directory
    // name.
    SyncSec.DirSuffix.clear();
    SyncSec.FileSuffix = defaults.SyncSuffix;
    SyncSec.MaxHist = 1;
    SyncSec.MinHist = 1;
    SyncSec.AgeInWeeks = 0;
}

// Splits "bak#12/4/3" into Suffix "bak#", MaxHist 12, AgeInWeeks 4 and MinHist 3. The outputs get
// their defaults first, so a part that is absent or not a plain number ends as 1, 1 or 0.
void SplitHistSuffix(QString& Suffix, int& MaxHist, int& MinHist, int& AgeInWeeks)
{
    MaxHist = 1;
    MinHist = 1;
    AgeInWeeks = 0;
    const QString s = Suffix;
    const qsizetype p = s.indexOf(QLatin1Char('#'));
    if (p >= 0) {
        qsizetype i = p + 1;
        bool digits = false;
        // A count cannot begin with 0: "#05" leaves MaxHist at 1.
        if (i < s.size() && IsDigit19(s[i])) {
            MaxHist = s[i].unicode() - '0';
            digits = true;
            ++i;
            // Two digits at most are read, which limits MaxHist to 99. The comparison with "9"
            // rules out digits of other scripts, which isDigit accepts.
            if (i < s.size() && s[i].isDigit() && s[i] <= QLatin1Char('9')) {
                MaxHist = MaxHist * 10 + (s[i].unicode() - '0');
                ++i;
            }
        }
        if (digits && i < s.size() && s[i] >= QLatin1Char('/')) {
            const qsizetype q = s.indexOf(QLatin1Char('/'), i + 1);
            // Both slashes are needed: "#5/4" sets MaxHist to 5 but leaves the age at 0.
            if (q >= 0) {
                AgeInWeeks = NumberOr(s.mid(i + 1, q - i - 1), 0);
                if (q != s.size() - 1) MinHist = NumberOr(s.mid(q + 1), 1);
            }
        }
        Suffix = s.left(p + 1);
        return;
    }
    // Without a "#" there is no count to read: "bak/4/2" gives Suffix "bak" and AgeInWeeks 4, and
    // MinHist stays 1.
    const qsizetype p1 = s.indexOf(QLatin1Char('/'));
    if (p1 < 0) return;
    const qsizetype p2 = s.indexOf(QLatin1Char('/'), p1 + 1);
    if (p2 >= 0) AgeInWeeks = NumberOr(s.mid(p1 + 1, p2 - p1 - 1), 0);
    Suffix = s.left(p1);
}

QString JoinHistSuffix(const QString& Suffix, int MaxHist, int MinHist, int AgeInWeeks)
{
    QString s = Suffix;
    // "bak-#" with MaxHist 5, MinHist 2 and 4 weeks becomes "bak-#5/4/2". Without an age MinHist
    // is not written and reads back as 1.
    if (MaxHist >= 2) s += QString::number(MaxHist);
    if (AgeInWeeks > 0) s += QLatin1Char('/') + QString::number(AgeInWeeks) + QLatin1Char('/') + QString::number(MinHist);
    return s;
}

QString GetSuffixBase(const QString& Suffix)
{
    // Gives the fixed part before the first placeholder: "bak-%bdate%" gives "bak-". A "#" is
    // looked for only when there is no "%". The result is empty when the suffix starts with
    // either, which the callers have to handle.
    qsizetype p = Suffix.indexOf(QLatin1Char('%'));
    if (p < 0) p = Suffix.indexOf(QLatin1Char('#'));
    return p < 0 ? Suffix : Suffix.left(p);
}

QString BakSuffixToMask(const QString& Suffix)
{
    return PlaceholdersToMask(Suffix);
}

bool ContainsBakSuffix(const QString& FileName, const QString& Suffix, bool StripExt)
{
    const QString base = GetSuffixBase(Suffix);
    if (base.isEmpty()) return false;
    QString name = ExtractFileName(FileName);
    if (StripExt) name = DeleteExt(name);
    return name.contains(QLatin1Char('.') + base, Qt::CaseInsensitive);
}

QString RemoveBakSuffix(const QString& Name, const QString& Suffix)
{
    const QString base = GetSuffixBase(Suffix);
    // Without a base every dot would count as the start of a suffix.
    if (base.isEmpty()) return Name;
    const qsizetype p = Name.indexOf(QLatin1Char('.') + base, 0, Qt::CaseInsensitive);
    if (p < 0) return Name;
    // The search goes on behind the base, so a number or date after it is removed as well: with
    // base "bak-", both "a.bak-3.txt" and "a.txt.bak-3" become "a.txt".
    const qsizetype next = Name.indexOf(QLatin1Char('.'), p + 1 + base.size());
    return next < 0 ? Name.left(p) : Name.left(p) + Name.mid(next);
}

QString ExpandBakSuffix(const QString& Suffix, TDateTime now, const TQxSecCopySettings& defaults)
{
    // The default is returned as it stands, with no placeholder expanded.
    if (Suffix.isEmpty()) return defaults.BakSuffix;
    // Leaves "%fdate%" in the text, as there is no file time here; ExpandBakSuffixForFile replaces
    // it too.
    return ExpandNow(Suffix, now);
}

QString ExpandBakSuffixForFile(const QString& Suffix, FILETIME FileTime, TDateTime now,
                               const TQxSecCopySettings& defaults)
{
    if (Suffix.isEmpty()) return defaults.BakSuffix;
    return ExpandAll(Suffix, FileTime, now);
}

bool TryGetBakDate(const QString& S, int Index, TDateTime& ADate)
{
    ADate = 0;
    if (Index < 1) return false;
    // Index counts from 1. With Index 1 the year is read at characters 1 to 4, the month at 6 and
    // 7, the day at 9 and 10; the separators between them are not looked at.
    const qsizetype i = Index - 1;
    int year = 0, month = 0, day = 0;
    // Near the end of S mid returns a shorter text, which ReadDigits alone would accept as a
    // number; the size test refuses it.
    if (!ReadDigits(S.mid(i, 4), year) || S.mid(i, 4).size() != 4) return false;
    if (!ReadDigits(S.mid(i + 5, 2), month) || S.mid(i + 5, 2).size() != 2) return false;
    if (!ReadDigits(S.mid(i + 8, 2), day) || S.mid(i + 8, 2).size() != 2) return false;
    TDateTime d = 0;
    if (!TryEncodeDate(year, month, day, d)) return false;
    ADate = d;
    return true;
}

bool TryGetBakUnixTime(const QString& S, int Index, uint32_t& AUnixTime)
{
    AUnixTime = 0;
    TDateTime d = 0;
    if (!TryGetBakDate(S, Index, d)) return false;
    // The difference is in days, so a date one day after UnixDateDelta gives 86400. Rounding
    // removes what floating-point arithmetic may leave over.
    const double seconds = std::round((d - UnixDateDelta) * 86400.0);
    // Must precede the cast: converting a double outside the range of uint32_t is undefined
    // behaviour.
    if (seconds < 0 || seconds > 4294967295.0) return false;
    AUnixTime = static_cast<uint32_t>(seconds);
    return true;
}

QString ExpandSyncDirSuffix(const QString& Suffix, FILETIME DirTime, TDateTime now)
{
    // Without this test an empty suffix would give a bare "-".
    if (Suffix.isEmpty()) return QString();
    return QLatin1Char('-') + ExpandAll(Suffix, DirTime, now);
}

QString ExpandSyncDirSuffixNow(const QString& Suffix, TDateTime now)
{
    if (Suffix.isEmpty()) return QString();
    return QLatin1Char('-') + ExpandNow(Suffix, now);
}

QString ExpandSyncFileSuffix(const QString& Suffix, FILETIME FileTime, TDateTime now)
{
    if (Suffix.isEmpty()) return QString();
    return QLatin1Char('.') + ExpandAll(Suffix, FileTime, now);
}

QString AddSyncSuffix(const QString& Name, const QString& Suffix, FILETIME FileTime, TDateTime now)
{
    // A leading "+" puts the suffix behind the whole name: "a.txt" with "+old" becomes
    // "a.txt.old". A lone "+" leaves the name unchanged. HasNoSyncSuffix has to treat the sign the
    // same way.
    if (Suffix.startsWith(QLatin1Char('+'))) return Name + ExpandSyncFileSuffix(Suffix.mid(1), FileTime, now);
    const QString s = ExpandSyncFileSuffix(Suffix, FileTime, now);
    return s.isEmpty() ? Name : AddNameSuffix(Name, s);
}

QString SyncSuffixToMask(const QString& Suffix, const TQxSecCopySettings& defaults)
{
    if (Suffix.isEmpty()) return defaults.SyncSuffix;
    return PlaceholdersToMask(Suffix);
}

bool HasNoSyncSuffix(const QString& FileName, const QString& Suffix, bool IsZip, bool IsGz, bool IsEnc,
                     const TQxSecCopySettings& defaults)
{
    const QString name = ExtractFileName(FileName);
    if (Suffix.startsWith(QLatin1Char('+'))) {
        // With "+" the suffix ends the name, apart from an extension added by packing or
        // encryption: "+old" with IsZip looks for "*.old.zip". IsZip goes before IsGz, and IsGz
        // before IsEnc.
        QString mask = QStringLiteral("*.") + SyncSuffixToMask(Suffix.mid(1), defaults);
        if (IsZip)
            mask += QStringLiteral(".zip");
        else if (IsGz)
            mask += QStringLiteral(".gz*");
        else if (IsEnc)
            mask += QStringLiteral(".enc");
        return !MatchesSuffixMask(mask, name);
    }
    const QString mask = QLatin1Char('.') + SyncSuffixToMask(Suffix, defaults);
    const QString ext = ExtractExt(name);
    // The suffix may be the last extension, as in "a.old", or stand before another one, as in
    // "a.old.txt", which the "*.old.*" mask below finds.
    if (!ext.isEmpty() && MatchesSuffixMask(mask, QLatin1Char('.') + ext)) return false;
    if (MatchesSuffixMask(QLatin1Char('*') + mask + QStringLiteral(".*"), name)) return false;
    return true;
}

bool MatchesSuffixMask(const QString& Mask, const QString& Text)
{
    const QString m = Mask.toCaseFolded();
    const QString t = Text.toCaseFolded();
    // Iterative match with one backtracking point per "*".
    qsizetype mi = 0, ti = 0, star = -1, mark = 0;
    while (ti < t.size()) {
        // A "*" in the mask is kept out of the literal comparison, so it stays a wildcard even
        // where the text has a "*" too.
        if (mi < m.size() && (m[mi] == QLatin1Char('?') || (m[mi] != QLatin1Char('*') && m[mi] == t[ti]))) {
            ++mi;
            ++ti;
        } else if (mi < m.size() && m[mi] == QLatin1Char('*')) {
            // The star first stands for no characters at all; star and mark remember where to
            // resume if that proves too few. Keeping the latest star is enough, as letting an
            // earlier one take more would gain nothing.
            star = mi++;
            mark = ti;
        } else if (star >= 0) {
            // Gives the star one more character and tries again behind it. "*.old" on "a.o.old"
            // fails at the second dot; the star then grows until it covers "a.o", and the rest
            // fits.
            mi = star + 1;
            ti = ++mark;
        } else {
            return false;
        }
    }
    while (mi < m.size() && m[mi] == QLatin1Char('*')) ++mi;
    // The text is used up here, so anything but stars left in the mask means no match.
    return mi == m.size();
}

}  // namespace corvasta
