/*
 * Turns the settings of a clean-up into time limits, name filters and folder masks, and thins out
 * a finished list of files. TCleanupScanner prepares the limits and filters once in its
 * constructor, then tests entries against them as it walks. Dates inside names are located by
 * masking digits, parsed, and compared with the limit in whole-day seconds. The trimming functions
 * work later, on a filled TFileTransferList, and remove entries in place.
 */
#include "tools/cleanup_rules.h"

#include "foundation/path_names.h"
#include "platform/translation.h"
#include "task/sec_copy_settings.h"
#include "tools/file_transfer_list.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace corvasta {

namespace {

// Day 25569 is 1970-01-01, and floor drops the time of day: 25570.75 gives 86400.
int64_t DaySeconds(TDateTime day)
{
    return std::llround((std::floor(day) - 25569.0) * 86400.0);
}

// The date of a security-copy name at the place its suffix puts it.
bool OldBySuffix(const QString& Name, int64_t Limit, const TSecSettings& s)
{
    const QString bdate = QStringLiteral("%bdate%");
    if (!s.Selection.Contains(ssFiles)) return false;
    const int at = s.FileSuffix.indexOf(bdate, 0, Qt::CaseInsensitive);
    if (at < 0) return false;
    const QString p = s.FileSuffix.left(at);
    // Positions are 1-based, and 0 means the prefix is empty or absent, so masking then starts at
    // the first character. For "bak-%bdate%" and "report.bak-2024-03-05.txt" b is 8 and the date
    // is found at index 11.
    const int b = p.isEmpty() ? 0 : Name.indexOf(p, 0, Qt::CaseInsensitive) + 1;
    const QString t = MaskDigits(Name, b);
    int c = t.indexOf(QStringLiteral("\?\?\?\?-\?\?-\?\?."), 0, Qt::CaseInsensitive);
    // A date that ends the name has no dot after it; its 10 characters are counted back from the
    // end.
    if (c < 0 && t.endsWith(QStringLiteral("\?\?\?\?-\?\?-\?\?"))) c = t.size() - 10;
    // The longer form carries three more two-digit groups after the day.
    if (c < 0) c = t.indexOf(QStringLiteral("\?\?\?\?-\?\?-\?\?-\?\?-\?\?-\?\?."));
    if (c < 0) return false;
    TDateTime date = 0;
    return TryGetBakDate(Name, c + 1, date) && DaySeconds(date) < Limit;
}

}  // namespace

TAgeSelection GetCleanAgeSelection(int AgeMode, int Count, TDateTime Date, TDateTime Today, bool RootDirs)
{
    // The restore's age windows hold every rule a clean-up has: only the
    // numbering and the subject of the text differ.
    static const int restoreMode[] = {0, 3, 5, 7, 9, 1, 2};
    // Maps to the codes GetAgeSelection takes, for example 3 to 7; a mode outside 1 to 6 becomes
    // 0.
    const int mode = AgeMode >= 1 && AgeMode <= 6 ? restoreMode[AgeMode] : 0;
    TAgeSelection s = GetAgeSelection(mode, Count, Date, Today);
    if (s.Compare == acAll) {
        s.Text = Tr("All files");
        s.Limit = DaySeconds(Today + 1);
    } else if (RootDirs) {
        // The cut is by length, so the translated age text must begin with the translation of
        // "Only files ".
        s.Text = Tr("Only root directories ") + s.Text.mid(Tr("Only files ").size());
    }
    return s;
}

int64_t GetSecCopyLimit(int SecOptions, TDateTime Today)
{
    const int n = SecOptions & 0xFFF;
    // The low 12 bits are the count and two higher bits pick the unit, 8192 winning over 4096:
    // 4099 means count 3 with unit 7.
    const int unit = (SecOptions & 8192) ? 9 : ((SecOptions & 4096) ? 7 : 5);
    return GetAgeSelection(unit, n, Today, Today).Limit;
}

QString MaskDigits(const QString& S, int Start)
{
    QString r = S;
    // A Start below 1 counts as 1. The length never changes, so an index found in the result also
    // fits S.
    for (int i = std::max(Start, 1) - 1; i < r.size(); ++i)
        if (r[i] >= QLatin1Char('0') && r[i] <= QLatin1Char('9')) r[i] = QLatin1Char('?');
    return r;
}

bool IsOldSecurityFile(const QString& Name, int64_t Limit, const TSecSettings& BakSec, const TSecSettings& SyncSec)
{
    return OldBySuffix(Name, Limit, BakSec) || OldBySuffix(Name, Limit, SyncSec);
}

bool IsOldSecurityDir(const QString& Name, int64_t Limit)
{
    // Only the first date-shaped run is tried; if it is no valid date, the folder is not old.
    const int c = MaskDigits(Name, 1).indexOf(QStringLiteral("\?\?\?\?-\?\?-\?\?"));
    TDateTime date = 0;
    return c >= 0 && TryGetBakDate(Name, c + 1, date) && DaySeconds(date) < Limit;
}

bool TCleanSecRules::IsBakDir(const QString& name) const
{
    return !BakDirMask.isEmpty() && MatchesFileMask(BakDirMask, name);
}

bool TCleanSecRules::IsSyncDir(const QString& name) const
{
    return !SyncDirMask.isEmpty() && MatchesFileMask(SyncDirMask, name);
}

TCleanSecRules BuildCleanSecRules(const TSecSettings& BakSec, const TSecSettings& SyncSec, bool DeletingFiles)
{
    TCleanSecRules r;
    const auto build = [&](const TSecSettings& s, bool sync, TTextFilter& filter, QString& dirMask) {
        filter.SetSeparator(QLatin1Char('|'));
        // Stays off unless usable masks follow; SelectFile then decides by the subject and the
        // kind of folder.
        filter.SetMode(fmOff);
        if (s.Selection.Contains(ssFiles) && !s.FileSuffix.isEmpty()) {
            QStringList parts = s.FileSuffix.split(QLatin1Char(';'), Qt::SkipEmptyParts);
            // Synchronisation suffixes may start with "+", which is not part of the mask:
            // "+bak;+old" becomes "bak;old".
            if (sync)
                for (QString& p : parts)
                    if (p.startsWith(QLatin1Char('+'))) p.remove(0, 1);
            const QStringList masks = BakSuffixMasks(parts.join(QLatin1Char(';')));
            if (!masks.isEmpty()) {
                try {
                    filter.SetFilter(masks.join(QLatin1Char('|')));
                    filter.SetMode(DeletingFiles ? fmExclude : fmInclude);
                } catch (const Exception&) {
                    filter.SetMode(fmOff);
                }
            }
        }
        // Independent of the file filter: the mask is set even when no file suffix is selected.
        if (s.Selection.Contains(ssDirs) && !s.DirPrefix.isEmpty())
            dirMask = BakSuffixToMask(s.DirPrefix) + QStringLiteral("*");
    };
    build(BakSec, false, r.BakFilter, r.BakDirMask);
    build(SyncSec, true, r.SyncFilter, r.SyncDirMask);
    return r;
}

bool MatchesTypes(int TypesMode, const QStringList& Types, const QString& Name)
{
    if (TypesMode != 1 && TypesMode != 2) return true;
    const int dot = Name.lastIndexOf(QLatin1Char('.'));
    // Only the last extension counts: "a.tar.gz" gives "gz", so a listed "tar.gz" never matches.
    const QString ext = dot < 0 ? QString() : Name.mid(dot + 1);
    bool listed = false;
    for (const QString& t : Types) {
        QString e = t.trimmed();
        if (e.startsWith(QLatin1Char('.'))) e.remove(0, 1);
        // Blank list items are skipped, so a name without an extension is never listed: mode 1
        // rejects it, mode 2 accepts it.
        if (!e.isEmpty() && e.compare(ext, Qt::CaseInsensitive) == 0) listed = true;
    }
    return TypesMode == 1 ? listed : !listed;
}

void TrimToFreeSpace(TFileTransferList& List, int64_t SpaceSize)
{
    // Sorting a separate list leaves the order of the caller's entries and headings alone.
    TFileTransferList files;
    for (int i = 0; i < List.Count(); ++i) {
        const TFileTransferInfo& e = List.GetFileTransferInfo(i);
        if (e.FType == ftFile) files.AddItem(List.Text(i), e);
    }
    files.SortByDate();
    QSet<QString> taken;
    int64_t sum = 0;
    // The sum is tested before the file is added, so the file that passes the size is still taken.
    // With three files of 40, a size of 70 takes two, and 80 takes all three.
    for (int i = 0; i < files.Count() && sum <= SpaceSize; ++i) {
        const TFileTransferInfo& e = files.GetFileTransferInfo(i);
        sum += e.FSize;
        // The source path identifies an entry when the original list is filtered below.
        taken.insert(e.FSource);
    }
    List.RemoveEntries([&](const TFileTransferInfo& e) { return e.FType == ftFile && !taken.contains(e.FSource); });
}

int RemoveKeptHistoryCopies(TFileTransferList& List, const QString& BakSuffix)
{
    QString suffix = BakSuffix;
    int maxHist = 1, minHist = 1, ageInWeeks = 0;
    SplitHistSuffix(suffix, maxHist, minHist, ageInWeeks);
    const qsizetype hash = suffix.indexOf(QLatin1Char('#'));
    // Without an age limit the stored form names no minimum.
    if (hash < 0 || ageInWeeks <= 0 || minHist < 1) return 0;
    // "report.bak-2.txt", "report.bak-02.txt", "report.bak-2": the number
    // where the suffix has its "#".
    const QRegularExpression numbered(QStringLiteral("\\.") + QRegularExpression::escape(suffix.left(hash)) +
                                          QStringLiteral("(\\d{1,2})") + QRegularExpression::escape(suffix.mid(hash + 1)) +
                                          QStringLiteral("(\\.|$)"),
                                      QRegularExpression::CaseInsensitiveOption);
    return List.RemoveEntries([&](const TFileTransferInfo& e) {
        if (e.FType != ftFile) return false;
        // Only the file name is tested, so a folder in the path that looks like a numbered copy
        // has no effect.
        const QRegularExpressionMatch m = numbered.match(ExtractFileName(e.FSource));
        if (!m.hasMatch()) return false;
        const int n = m.captured(1).toInt();
        // With a minimum of 2, "report.bak-02.txt" reads as 2 and leaves the list, while
        // "report.bak-3.txt" stays on it.
        return n >= 1 && n <= minHist;
    });
}

int64_t SelectedFileBytes(const TFileTransferList& List, int& Files)
{
    int64_t sum = 0;
    // Files is purely an output: whatever the caller had in it is discarded.
    Files = 0;
    for (int i = 0; i < List.Count(); ++i) {
        const TFileTransferInfo& e = List.GetFileTransferInfo(i);
        if (e.FType != ftFile) continue;
        sum += e.FSize;
        ++Files;
    }
    return sum;
}

}  // namespace corvasta
