// The selection rules: age windows, the overwrite tolerance and the
// security copies a restore leaves out.
#include "foundation/date_format.h"
#include "tools/restore_rules.h"
#include "tools/restore_task.h"

#include <gtest/gtest.h>

using namespace corvasta;

namespace {

// Checks the rules that decide which stored files a restore takes, without touching a disk.
// GetAgeSelection turns a mode, a count and a date into a limit and a comparison, and
// MatchesAgeWindow applies these to a file's time; OverwriteAllows, BuildRestoreSecRules and
// RestoreFileSystemWarnings are tested separately. Limits are whole seconds since 1 January 1970,
// negative before it. Secs gives the expected ones: it takes 25569, that day's TDateTime number,
// from the date and rounds, since a TDateTime is a floating-point count of days.
int64_t Secs(int y, int m, int d)
{
    return static_cast<int64_t>(std::llround((EncodeDate(y, m, d) - 25569.0) * 86400.0));
}

TEST(RestoreAgeWindow, LimitsAndTestsPerMode)
{
    // The last day of a long month, so that counting months back meets days that do not exist.
    const TDateTime today = EncodeDate(2024, 3, 31);
    const TDateTime picked = EncodeDate(2024, 2, 10);
    struct Case {
        int mode;
        int count;
        int64_t limit;
        int compare;
    };
    // Modes 1, 2 and 11 take the picked date, the others count back from today. Two weeks in mode
    // 5 give 17 March; 13 months in mode 8 would give 31 February 2023 and end on the 28th.
    const Case cases[] = {
        {1, 1, Secs(2024, 2, 10), acOlder},
        {2, 1, Secs(2024, 2, 10), acSince},
        {3, 3, Secs(2024, 3, 28), acOlder},
        {4, 3, Secs(2024, 3, 28), acSince},
        {5, 2, Secs(2024, 3, 17), acOlder},
        {7, 1, Secs(2024, 2, 29), acOlder},   // the day clamped to the month's end
        {8, 13, Secs(2023, 2, 28), acSince},
        {9, 1, Secs(2023, 3, 31), acOlder},
        {11, 1, Secs(2024, 2, 10), acOnDay},
    };
    for (const Case& c : cases) {
        const TAgeSelection s = GetAgeSelection(c.mode, c.count, picked, today);
        EXPECT_EQ(s.Limit, c.limit) << c.mode;
        EXPECT_EQ(s.Compare, c.compare) << c.mode;
        EXPECT_TRUE(s.Text.startsWith(QStringLiteral("Only files "))) << c.mode;
    }
    EXPECT_EQ(GetAgeSelection(0, 1, picked, today).Text, QStringLiteral("All files"));
    // A mode outside the known ones must select everything, not fail.
    EXPECT_EQ(GetAgeSelection(42, 1, picked, today).Compare, acAll);
}

TEST(RestoreAgeWindow, BoundariesAndCutOffsBefore1970)
{
    const int64_t day = Secs(2024, 2, 10);
    // The limit itself belongs to acSince and not to acOlder, so the two split all times without
    // gap or overlap. acOnDay covers 86400 seconds from the limit, the last being day + 86399.
    EXPECT_TRUE(MatchesAgeWindow(acOlder, day - 1, day));
    EXPECT_FALSE(MatchesAgeWindow(acOlder, day, day));
    EXPECT_TRUE(MatchesAgeWindow(acSince, day, day));
    EXPECT_TRUE(MatchesAgeWindow(acOnDay, day + 86399, day));
    EXPECT_FALSE(MatchesAgeWindow(acOnDay, day + 86400, day));
    // A comparison value of 9 must match nothing, not even the limit itself.
    EXPECT_FALSE(MatchesAgeWindow(9, day, day));

    // 60 years back from 2024 lies before 1970: no file of this era is
    // older than that, every one is newer.
    const TAgeSelection old = GetAgeSelection(9, 60, 0, EncodeDate(2024, 3, 1));
    EXPECT_LT(old.Limit, 0);
    EXPECT_FALSE(MatchesAgeWindow(old.Compare, Secs(2000, 1, 1), old.Limit));
    // Mode 10 is the counterpart of mode 9, with the same limit and the opposite comparison.
    // Neither needs the picked date, so 0 is passed.
    const TAgeSelection since = GetAgeSelection(10, 60, 0, EncodeDate(2024, 3, 1));
    EXPECT_TRUE(MatchesAgeWindow(since.Compare, Secs(2000, 1, 1), since.Limit));
}

TEST(RestoreOverwrite, ToleranceAndHourAllowance)
{
    struct Case {
        int overwrite;
        bool dst;
        int64_t copyMinusDest;
        bool exists;
        bool taken;
    };
    // The tolerance is 2 seconds throughout. In mode 1 a copy must be newer by more than that: 2
    // is refused, 3 is taken. With dst set, a difference of an hour give or take the tolerance is
    // refused too, so 3602 fails and 3603 passes.
    const Case cases[] = {
        {0, false, -100, true, true},   // all
        {2, false, 100, true, false},   // none
        {2, false, 0, false, true},     // none, but missing
        {1, false, 2, true, false},     // within the tolerance
        {1, false, 3, true, true},
        {1, false, -3600, true, false}, // an older copy never replaces a newer file
        {1, true, 3600, true, false},   // one hour: a daylight-saving change
        {1, true, 3602, true, false},
        {1, true, 3603, true, true},
        {1, false, 3600, true, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OverwriteAllows(c.overwrite, 2, c.dst, 1'000'000 + c.copyMinusDest, c.exists, 1'000'000), c.taken)
            << c.overwrite << " " << c.copyMinusDest;
}

TEST(RestoreSecurityCopies, MasksOfTheIgnoredKinds)
{
    TSecSettings bak;
    bak.DirPrefix = QStringLiteral("~bak");
    bak.FileSuffix = QStringLiteral("bak-#5;%bdate%");
    TSecSettings sync;
    sync.DirPrefix = QStringLiteral("_sync");
    sync.FileSuffix = QStringLiteral("+old");

    // With the first argument false the settings have no effect: marked files pass and marked
    // folders are entered.
    const TRestoreSecRules off = BuildRestoreSecRules(false, bak, sync);
    EXPECT_TRUE(off.FFilter.MatchesFilter(QStringLiteral("a.txt.bak-1")));
    EXPECT_FALSE(off.SkipsDir(QStringLiteral("~bak")));

    // Both selections are still empty, which means that neither folders nor files of these kinds
    // are restored.
    const TRestoreSecRules ignoreAll = BuildRestoreSecRules(true, bak, sync);
    struct Name {
        const char* name;
        bool kept;
    };
    for (const Name& n : {Name{"report.docx", true}, Name{"report.docx.bak-3", false},
                          Name{"letter.txt.2024-03-01", false}, Name{"letter.txt.old", false},
                          Name{"bakery.txt", true}})
        EXPECT_EQ(ignoreAll.FFilter.MatchesFilter(QString::fromLatin1(n.name)), n.kept) << n.name;
    // Folders are matched by the start of their name: "~bakup" begins with "~bak" and is skipped,
    // "old~bak" only ends with it and is kept.
    EXPECT_TRUE(ignoreAll.SkipsDir(QStringLiteral("~bakup")));
    EXPECT_TRUE(ignoreAll.SkipsDir(QStringLiteral("_sync-2024")));
    EXPECT_FALSE(ignoreAll.SkipsDir(QStringLiteral("old~bak")));

    // The selection names what is to be restored, so filling it lifts the masks although the first
    // argument stays true.
    bak.Selection = {ssDirs, ssFiles};
    sync.Selection = {ssDirs, ssFiles};
    const TRestoreSecRules includeAll = BuildRestoreSecRules(true, bak, sync);
    EXPECT_TRUE(includeAll.FFilter.MatchesFilter(QStringLiteral("report.docx.bak-3")));
    EXPECT_FALSE(includeAll.SkipsDir(QStringLiteral("~bak")));
    // A name like "<.txt" is a file like any other.
    EXPECT_TRUE(includeAll.FFilter.MatchesFilter(QStringLiteral("<.txt")));
}

}  // namespace

// What each file system keeps of the options chosen for a restore.
TEST(RestoreFileSystemWarnings, NameWhatTheDestinationCannotKeep)
{
    TRestoreTask all;
    all.CopyPermissions = all.CopySummary = all.CopyAltStreams = all.AllowJunctions = true;
    // Turns the warnings into one letter each, in the order they come, so a comparison checks
    // their order and number as well.
    const auto warned = [&](TFileSystem fs) {
        QString kinds;
        for (const QString& w : RestoreFileSystemWarnings(all, fs)) {
            if (w.contains(QStringLiteral("permissions"))) kinds += QLatin1Char('p');
            if (w.contains(QStringLiteral("summaries"))) kinds += QLatin1Char('s');
            if (w.contains(QStringLiteral("extended attributes"))) kinds += QLatin1Char('a');
            if (w.contains(QStringLiteral("symbolic links"))) kinds += QLatin1Char('l');
            EXPECT_TRUE(w.contains(QStringLiteral("at the destination"))) << w.toStdString();
        }
        return kinds.toStdString();
    };
    // Summaries have no counterpart anywhere here.
    EXPECT_EQ(warned(fsExt4), "s");
    EXPECT_EQ(warned(fsBTRFS), "s");
    EXPECT_EQ(warned(fsNtfs), "s");
    // The remote destination draws no warning about permissions, unlike the FAT kinds below.
    EXPECT_EQ(warned(fsRemote), "sal");
    EXPECT_EQ(warned(fsFat), "psal");
    EXPECT_EQ(warned(fsExtFat), "psal");
    EXPECT_EQ(warned(fsCryptomat), "psal");
    // Options left off are never warned about.
    EXPECT_TRUE(RestoreFileSystemWarnings(TRestoreTask(), fsFat).isEmpty());
}
