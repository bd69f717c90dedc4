// The selection rules of a clean-up as tables: age cut-offs (also before
// 1970), dated security copies, the names that mark security copies, the
// types rule, the copy forms a stored name is matched through, and the
// free-space trim.
#include "engine/copy_formats.h"
#include "foundation/date_format.h"
#include "tools/cleanup_rules.h"
#include "tools/cleanup_scan.h"
#include "tools/file_transfer_list.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace corvasta;

namespace {

// Turns a calendar day into the seconds scale of the cut-offs, and the tests below check the rules
// that decide which files a clean-up takes. Most of them fill a table of inputs with their
// expected results and loop over it, so a new case is a new row. The first tests turn an age
// setting into a limit and a compare mode, which MatchesAgeWindow then applies to a file time. The
// later ones work on names alone, on a real gzip file in a temporary directory, or on a transfer
// list that is trimmed in place and read back.
int64_t SecondsOf(int y, int m, int d)
{
    return static_cast<int64_t>(std::llround((EncodeDate(y, m, d) - 25569.0) * 86400.0));
}

TEST(CleanupRules, AgeCutOffs)
{
    // The last day of a long month makes the month row meaningful: one month before 31 March 2024
    // has no 31st, so the limit falls on 29 February, the last day that exists.
    const TDateTime today = EncodeDate(2024, 3, 31);
    const TDateTime picked = EncodeDate(2023, 6, 15);
    const struct {
        int mode, count;
        int64_t limit;
        int compare;
        // Null where the row checks only the limit and the compare mode; the loop then skips the
        // wording.
        const char* text;
    } cases[] = {
        {0, 1, SecondsOf(2024, 4, 1), acAll, "All files"},
        {1, 10, SecondsOf(2024, 3, 21), acOlder, "Only files older than 10 days"},
        {2, 2, SecondsOf(2024, 3, 17), acOlder, "Only files older than 2 weeks"},
        {3, 1, SecondsOf(2024, 2, 29), acOlder, "Only files older than 1 month"},
        {4, 1, SecondsOf(2023, 3, 31), acOlder, nullptr},
        {5, 1, SecondsOf(2023, 6, 15), acOlder, nullptr},
        {6, 1, SecondsOf(2023, 6, 15), acSince, nullptr},
    };
    for (const auto& c : cases) {
        // In mode 0 the limit is the day after today and the compare mode is acAll. Modes 1 to 4
        // count back from today in days, weeks, months and years, so 2 weeks before 31 March is 17
        // March. Modes 5 and 6 share the picked date as limit and differ only in the side they
        // take.
        const TAgeSelection s = GetCleanAgeSelection(c.mode, c.count, picked, today, false);
        EXPECT_EQ(s.Limit, c.limit) << c.mode;
        EXPECT_EQ(s.Compare, c.compare) << c.mode;
        if (c.text) {
            EXPECT_EQ(s.Text.toStdString(), c.text);
        }
    }
    // The last argument changes only what the text speaks of here: root directories in place of
    // files.
    EXPECT_TRUE(GetCleanAgeSelection(2, 1, picked, today, true).Text.startsWith(QStringLiteral("Only root directories ")));
    // A file exactly at the cut-off is "since" and not "older".
    const TAgeSelection before = GetCleanAgeSelection(5, 1, picked, today, false);
    const TAgeSelection since = GetCleanAgeSelection(6, 1, picked, today, false);
    EXPECT_FALSE(MatchesAgeWindow(before.Compare, before.Limit, before.Limit));
    EXPECT_TRUE(MatchesAgeWindow(since.Compare, since.Limit, since.Limit));
}

TEST(CleanupRules, CutOffsBefore1970SelectNothingAsOlder)
{
    // 60 years back, or a date in 1965: a wrapped cut-off would take all.
    const TDateTime today = EncodeDate(2024, 1, 1);
    // 60 years before 2024 is 1964, so both limits lie before the epoch and must come out as
    // negative seconds.
    for (const TAgeSelection& s : {GetCleanAgeSelection(4, 60, today, today, false),
                                   GetCleanAgeSelection(5, 1, EncodeDate(1965, 1, 1), today, false)}) {
        EXPECT_LT(s.Limit, 0);
        EXPECT_FALSE(MatchesAgeWindow(s.Compare, SecondsOf(1990, 1, 1), s.Limit));
        // Time 0 is the nearest case: it is still later than a negative limit, so it must not
        // count as older.
        EXPECT_FALSE(MatchesAgeWindow(s.Compare, 0, s.Limit));
    }
    // The limit for security copies has to hold the same rule at the largest count: 999 years back
    // from 2024 is the year 1025.
    EXPECT_LT(GetSecCopyLimit(PackSecOptions(999, suYears, true), today), 0);
}

TEST(CleanupRules, DatedSecurityCopies)
{
    const int64_t limit = SecondsOf(2024, 1, 1);
    TSecSettings bak;
    // The two settings differ in the text before the date: the first suffix is the bare date, the
    // second has a "v" in front of it. A name is tested against both in one call.
    bak.Selection = {ssFiles};
    bak.FileSuffix = QStringLiteral("%bdate%");
    TSecSettings sync;
    sync.Selection = {ssFiles};
    sync.FileSuffix = QStringLiteral("v%bdate%");
    const struct {
        const char* name;
        bool old;
    } files[] = {
        {"report.doc.2023-01-05", true},
        {"report.doc.2023-13-05", false},  // no date
        {"report.doc.2024-01-01", false},  // at the limit is not older
        {"report.2023-01-05.doc", true},
        {"report.doc", false},
        {"2019-01-01 plan.v2023-02-02.txt", true},  // the date after the suffix's own text
    };
    // A name counts as old only when a real calendar date is found in the place of the suffix and
    // lies before the limit. Month 13 fails the first condition, 2024-01-01 the second. The date
    // may also stand before the extension, as in report.2023-01-05.doc.
    for (const auto& f : files)
        EXPECT_EQ(IsOldSecurityFile(QString::fromLatin1(f.name), limit, bak, sync), f.old) << f.name;
    // With no kind of copy selected, the date in the name has no effect: a.2020-01-01 is well
    // before the limit and is still not taken.
    TSecSettings off = bak;
    off.Selection = {};
    EXPECT_FALSE(IsOldSecurityFile(QStringLiteral("a.2020-01-01"), limit, off, off));

    // Directories are judged by name and limit alone, without the settings. 30 February is no
    // date, so that directory is left alone although its year is past.
    EXPECT_TRUE(IsOldSecurityDir(QStringLiteral("~sync-2023-12-31"), limit));
    EXPECT_FALSE(IsOldSecurityDir(QStringLiteral("~sync-2024-01-01"), limit));
    EXPECT_FALSE(IsOldSecurityDir(QStringLiteral("~sync-2023-02-30"), limit));
    // The number is the position from which digits are replaced: the 1 near the front of a1b22
    // stays and the two at the end become question marks. From position 0 every digit goes.
    EXPECT_EQ(MaskDigits(QStringLiteral("a1b22"), 3), QStringLiteral("a1b??"));
    EXPECT_EQ(MaskDigits(QStringLiteral("12"), 0), QStringLiteral("??"));
}

TEST(CleanupRules, SecurityCopyNames)
{
    TSecSettings bak;
    bak.Selection = {ssFiles, ssDirs};
    // A semicolon separates several suffixes, and each one marks copies by itself.
    bak.FileSuffix = QStringLiteral("bak;old");
    bak.DirPrefix = QStringLiteral("~bak");
    TSecSettings sync;
    sync.Selection = {ssFiles};
    sync.FileSuffix = QStringLiteral("+sync");
    // Deleting files: security copies are left out.
    const TCleanSecRules files = BuildCleanSecRules(bak, sync, true);
    EXPECT_EQ(files.BakFilter.Mode(), fmExclude);
    // MatchesFilter answers whether a file may be taken, so in exclude mode a security copy gives
    // false. The suffix also matches with a number behind it, as in bak1.
    EXPECT_FALSE(files.BakFilter.MatchesFilter(QStringLiteral("a.txt.bak1")));
    EXPECT_FALSE(files.BakFilter.MatchesFilter(QStringLiteral("b.txt.old")));
    EXPECT_TRUE(files.BakFilter.MatchesFilter(QStringLiteral("c.txt")));
    // The plus sign in the setting is not part of the stored name: +sync matches c.txt.sync.
    EXPECT_FALSE(files.SyncFilter.MatchesFilter(QStringLiteral("c.txt.sync")));
    EXPECT_TRUE(files.IsBakDir(QStringLiteral("~bak-2020")));
    // Directories are not selected in the sync settings, so the same name is a copy for one side
    // and not for the other.
    EXPECT_FALSE(files.IsSyncDir(QStringLiteral("~bak-2020")));
    // Deleting only security copies: only they are taken.
    const TCleanSecRules copies = BuildCleanSecRules(bak, sync, false);
    EXPECT_EQ(copies.BakFilter.Mode(), fmInclude);
    EXPECT_TRUE(copies.BakFilter.MatchesFilter(QStringLiteral("a.txt.bak1")));
    EXPECT_FALSE(copies.BakFilter.MatchesFilter(QStringLiteral("c.txt")));
    TSecSettings none;
    // Settings that name no copies switch the filter off, which differs from an exclude filter
    // with nothing in it.
    EXPECT_EQ(BuildCleanSecRules(none, none, true).BakFilter.Mode(), fmOff);
}

TEST(CleanupRules, TypesSelection)
{
    // Lower case names and the blank in front of tmp check that types are compared without regard
    // to case and outer spaces.
    const QStringList types{QStringLiteral("DOC"), QStringLiteral(" tmp")};
    const struct {
        int mode;
        const char* name;
        bool taken;
    } cases[] = {{0, "a.exe", true}, {1, "a.doc", true}, {1, "a.TMP", true}, {1, "a.exe", false},
                 {1, "noext", false}, {2, "a.doc", false}, {2, "a.exe", true}};
    // Mode 0 takes every name, mode 1 only the listed types, mode 2 all but those. A name without
    // an extension has no type to find in the list, so mode 1 leaves it out.
    for (const auto& c : cases) EXPECT_EQ(MatchesTypes(c.mode, types, QString::fromLatin1(c.name)), c.taken) << c.name;
}

TEST(CleanupRules, StoredNamesAreMatchedThroughEveryCopyForm)
{
    // A gzip copy whose header names the file it was made from.
    QTemporaryDir dir;
    QFile src(dir.filePath(QStringLiteral("report.doc")));
    ASSERT_TRUE(src.open(QIODevice::WriteOnly));
    src.write("report");
    src.close();
    // The option -N makes gzip store the original name in the header. gzip also replaces
    // report.doc by report.doc.gz, and the rename below then makes the file name and the header
    // disagree. If gzip cannot be started, the result is negative and the test stops here.
    ASSERT_EQ(QProcess::execute(QStringLiteral("gzip"), {QStringLiteral("-N"), src.fileName()}), 0);
    QFile::rename(dir.filePath(QStringLiteral("report.doc.gz")), dir.filePath(QStringLiteral("r1.gz")));

    const TStoredName examined = DeriveStoredName(dir.path(), QStringLiteral("r1.gz"), true, false);
    EXPECT_EQ(examined.Rules, QStringLiteral("report.doc"));
    EXPECT_TRUE(examined.Compressed);
    const TStoredName secCopy = DeriveStoredName(dir.path(), QStringLiteral("r1.gz"), true, true);
    // For a security copy the header is not used: the name is the stored one without .gz.
    EXPECT_EQ(secCopy.Rules, QStringLiteral("r1"));
    // Not examined, the name for the rules is the stored one, but the
    // source is still looked for under every name the copy may stand for.
    const TStoredName plain = DeriveStoredName(dir.path(), QStringLiteral("r1.gz"), false, false);
    EXPECT_EQ(plain.Rules, QStringLiteral("r1.gz"));
    EXPECT_TRUE(plain.SourceNames.contains(QStringLiteral("report.doc")));
    EXPECT_TRUE(plain.SourceNames.contains(QStringLiteral("r1")));
    // No such file exists in the directory, so the name alone decides here. The .enc ending is
    // taken off although the file is not examined.
    const TStoredName enc = DeriveStoredName(dir.path(), QStringLiteral("x.txt.enc"), false, false);
    EXPECT_EQ(enc.Rules, QStringLiteral("x.txt"));
    EXPECT_TRUE(enc.Encrypted);
}

TEST(CleanupRules, FreeSpaceKeepsTheOldestUntilTheSumExceedsTheSize)
{
    const auto listOf = [](std::initializer_list<std::pair<const char*, int64_t>> files) {
        TFileTransferList l;
        l.AddItem(QStringLiteral("/bk"), ftRoot, QStringLiteral("/bk"), QString(), 0, 0);
        double t = 45000;
        for (const auto& [name, size] : files) {
            // Each file is one day older than the one before it: the first gets 44999, the fourth
            // 44996.
            TFileTransferInfo e(ftFile, QString::fromLatin1(name), QString(), t -= 1, 0, 0, size, size);
            e.IsSelected = true;
            l.AddItem(QString::fromLatin1(name), e);
        }
        return l;
    };
    const auto kept = [](const TFileTransferList& l) {
        QStringList names;
        for (int i = 0; i < l.Count(); ++i)
            if (l.GetFileType(i) == ftFile) names << l.GetFileTransferInfo(i).FSource;
        return names.join(QLatin1Char(','));
    };
    // Newest first in the list: "d" is the oldest.
    const struct {
        int64_t size;
        // Worked through from the oldest with files of 100: at size 100, d brings the sum to 100,
        // which does not exceed it, so c is added and the sum of 200 ends the search. At size 0, d
        // alone is already enough.
        const char* kept;
    } cases[] = {{0, "d"}, {99, "d"}, {100, "c,d"}, {250, "b,c,d"}, {301, "a,b,c,d"}, {10000, "a,b,c,d"}};
    for (const auto& c : cases) {
        TFileTransferList l = listOf({{"a", 100}, {"b", 100}, {"c", 100}, {"d", 100}});
        TrimToFreeSpace(l, c.size);
        EXPECT_EQ(kept(l).toStdString(), c.kept) << c.size;
        // The root entry is no file and has to stay in front whatever is trimmed.
        EXPECT_EQ(l.GetFileType(0), ftRoot);
    }
    TFileTransferList empty = listOf({});
    TrimToFreeSpace(empty, 100);
    EXPECT_EQ(empty.Count(), 1);
}

TEST(CleanupRules, CopiesAHistoryKeepsAreTakenOffTheList)
{
    const auto listOf = [](std::initializer_list<const char*> names) {
        TFileTransferList l;
        l.AddItem(QStringLiteral("/bk"), ftRoot, QStringLiteral("/bk"), QString(), 0, 0);
        for (const char* name : names) {
            TFileTransferInfo e(ftFile, QStringLiteral("/bk/") + QString::fromLatin1(name), QString(), 45000, 0, 0, 10, 10);
            e.IsSelected = true;
            l.AddItem(QString::fromLatin1(name), e);
        }
        return l;
    };
    const auto left = [](const TFileTransferList& l) {
        QStringList names;
        for (int i = 0; i < l.Count(); ++i)
            if (l.GetFileType(i) == ftFile) names << QFileInfo(l.GetFileTransferInfo(i).FSource).fileName();
        return names.join(QLatin1Char(',')).toStdString();
    };
    // The list is bound directly to this variable, so its array lives until the end of the test
    // and can be used in every round.
    const auto all = {"r.bak-1.txt", "r.bak-2.txt", "r.bak-3.txt", "r.BAK-02", "r.txt", "r.bak-1x.txt"};
    const struct {
        const char* suffix;
        int removed;
        // The last number of the suffix is the minimum: with 2, the copies numbered 1, 2 and 02
        // leave the list, and with 1 only the first. Case and leading zeros do not matter, but 1x
        // is not a number and so no numbered copy.
        const char* left;
    } cases[] = {
        {"bak-#5/8/2", 3, "r.bak-3.txt,r.txt,r.bak-1x.txt"},
        {"bak-#5/8/1", 1, "r.bak-2.txt,r.bak-3.txt,r.BAK-02,r.txt,r.bak-1x.txt"},
        // No age limit, no minimum: nothing is kept by the suffix.
        {"bak-#5", 0, "r.bak-1.txt,r.bak-2.txt,r.bak-3.txt,r.BAK-02,r.txt,r.bak-1x.txt"},
        {"bak", 0, "r.bak-1.txt,r.bak-2.txt,r.bak-3.txt,r.BAK-02,r.txt,r.bak-1x.txt"},
    };
    for (const auto& c : cases) {
        TFileTransferList l = listOf(all);
        EXPECT_EQ(RemoveKeptHistoryCopies(l, QString::fromLatin1(c.suffix)), c.removed) << c.suffix;
        EXPECT_EQ(left(l), c.left) << c.suffix;
        int files = 0;
        // The call also fills in the file count. With 10 bytes for each file, both results show
        // that the removed entries are gone from the sums too.
        const int64_t bytes = SelectedFileBytes(l, files);
        EXPECT_EQ(bytes, 10 * files);
        EXPECT_EQ(files, 6 - c.removed);
    }
}

}  // namespace
