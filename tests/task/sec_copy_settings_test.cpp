/*
 * Follows the suffix of a security copy from its defaults through storage to the names of files. A
 * stored suffix may carry history numbers, which SplitHistSuffix cuts off and JoinHistSuffix
 * appends, and the two must undo each other. The bare suffix is then expanded with dates for a new
 * name, or turned into a base or mask to find, remove or test it in an existing one. Run time and
 * file time are fixed and differ, so a date in a result shows which of them it came from.
 */
#include "task/sec_copy_settings.h"

#include "foundation/date_format.h"
#include "foundation/qstring_print.h"

#include <gtest/gtest.h>

using namespace corvasta;

namespace {

// Built without ProgramSettings, so the expected "~", "bak", "_" and "sync" do not depend on the
// program's current settings.
const TQxSecCopySettings Defaults;
// Month, hour, minute and second have one digit, so the expanded texts also show the zero padding,
// as in "09-05-07".
const TDateTime Moment = EncodeDateTime(2024, 5, 31, 9, 5, 7, 0);
// Expanding %fdate% has to give back the same 18:30 that goes in here, so both conversions must
// agree on the time zone.
const FILETIME FileMoment = DateTimeToFileTime(EncodeDateTime(2023, 12, 24, 18, 30, 0, 0));

TEST(SecCopySettings, Defaults)
{
    TSecSettings bak;
    bak.Selection.Include(ssFiles);
    SetDefaultBakSec(bak, Defaults);
    EXPECT_EQ(bak.DirMode, sdNone);
    EXPECT_EQ(bak.DirPrefix, QStringLiteral("~"));
    EXPECT_EQ(bak.DirSuffix, QStringLiteral("bak"));
    EXPECT_EQ(bak.FileSuffix, QStringLiteral("bak"));
    EXPECT_EQ(bak.MaxHist, 1);
    EXPECT_TRUE(bak.Selection.Contains(ssFiles));  // left as it was
    TSecSettings sync;
    SetDefaultSyncSec(sync, Defaults);
    EXPECT_EQ(sync.DirPrefix, QStringLiteral("_"));
    EXPECT_TRUE(sync.DirSuffix.isEmpty());
    EXPECT_EQ(sync.FileSuffix, QStringLiteral("sync"));
}

TEST(SecCopySettings, SplitStoredSuffix)
{
    // The numbers are stored as maximum, age, minimum, while the fields and arguments run maximum,
    // minimum, age: "bak-#5/8/2" means 5 copies, at least 2 kept, 8 weeks. A part that is missing
    // or not a number falls back to 1 for the minimum and 0 for the age.
    const struct {
        const char* stored;
        const char* suffix;
        int maxHist, minHist, age;
    } cases[] = {
        {"bak", "bak", 1, 1, 0},
        {"bak-#5/8/2", "bak-#", 5, 2, 8},
        {"bak-#12", "bak-#", 12, 1, 0},
        {"#", "#", 1, 1, 0},
        {"bak-#0/4/2", "bak-#", 1, 1, 0},  // a first digit 0 reads nothing
        {"%bdate%/4/1", "%bdate%", 1, 1, 4},  // no history: MinHist is not read
        {"bak-#5/8/", "bak-#", 5, 1, 8},
        {"bak-#5/x/y", "bak-#", 5, 1, 0},
        {"bak-#99/999/99", "bak-#", 99, 99, 999},
        {"", "", 1, 1, 0},
    };
    for (const auto& c : cases) {
        QString s = QString::fromLatin1(c.stored);
        // No row expects -1, so a value that SplitHistSuffix fails to set shows up.
        int maxHist = -1, minHist = -1, age = -1;
        SplitHistSuffix(s, maxHist, minHist, age);
        EXPECT_EQ(s, QString::fromLatin1(c.suffix)) << c.stored;
        EXPECT_EQ(maxHist, c.maxHist) << c.stored;
        EXPECT_EQ(minHist, c.minHist) << c.stored;
        EXPECT_EQ(age, c.age) << c.stored;
    }
}

TEST(SecCopySettings, JoinAndSplitGiveBackWhatTheDialogStores)
{
    EXPECT_EQ(JoinHistSuffix("bak-#", 5, 2, 8), QStringLiteral("bak-#5/8/2"));
    EXPECT_EQ(JoinHistSuffix("bak", 1, 1, 0), QStringLiteral("bak"));
    EXPECT_EQ(JoinHistSuffix("%bdate%", 1, 1, 4), QStringLiteral("%bdate%/4/1"));
    // Every combination the backup dialog can produce from a typed suffix
    // without "#": history gives "<text>-#" (or "#"), no history the text.
    for (const char* typed : {"bak", "old", "", "%bdate%"})
        for (int maxHist : {1, 2, 9, 10, 99})
            for (int age : {0, 1, 52, 999})
                for (int minHist : {1, 2, 99}) {
                    // Leaves out what cannot be stored and read back: a minimum above the maximum,
                    // or a minimum other than 1 without an age or without history. What remains
                    // must survive the trip, for example "old" with 10, 2 and 52 as
                    // "old-#10/52/2".
                    if (minHist > maxHist || (age == 0 && minHist != 1) || (maxHist == 1 && minHist != 1)) continue;
                    if (maxHist == 1 && QString::fromLatin1(typed).isEmpty()) continue;
                    const QString t = QString::fromLatin1(typed);
                    const QString suffix = maxHist < 2 ? t : t.isEmpty() ? QStringLiteral("#") : t + QStringLiteral("-#");
                    QString s = JoinHistSuffix(suffix, maxHist, minHist, age);
                    int m = 0, n = 0, a = 0;
                    SplitHistSuffix(s, m, n, a);
                    EXPECT_EQ(s, suffix) << typed << maxHist << age << minHist;
                    EXPECT_EQ(m, maxHist) << typed << maxHist << age << minHist;
                    EXPECT_EQ(n, minHist) << typed << maxHist << age << minHist;
                    EXPECT_EQ(a, age) << typed << maxHist << age << minHist;
                }
}

TEST(SecCopySettings, BaseMaskAndRecognition)
{
    // The base is the fixed text before the first placeholder or "#", with its dash kept. A suffix
    // that starts with a placeholder has none.
    EXPECT_EQ(GetSuffixBase("bak-%bdate%"), QStringLiteral("bak-"));
    EXPECT_EQ(GetSuffixBase("bak-#"), QStringLiteral("bak-"));
    EXPECT_EQ(GetSuffixBase("%bdate%"), QString());
    EXPECT_EQ(GetSuffixBase("bak"), QStringLiteral("bak"));

    EXPECT_EQ(BakSuffixToMask("bak-%BDATE%"), QStringLiteral("bak-???\?-?\?-??"));
    EXPECT_EQ(BakSuffixToMask("%fdate%_%btime%#"), QStringLiteral("???\?-?\?-?\?-?\?-??_?\?-?\?-??#"));
    EXPECT_EQ(BakSuffixToMask(""), QString());

    EXPECT_TRUE(ContainsBakSuffix("report.BAK.docx", "bak", false));
    EXPECT_TRUE(ContainsBakSuffix("report.docx.bak", "bak", false));
    EXPECT_FALSE(ContainsBakSuffix("report.docx.bak", "bak", true));  // only in the extension
    EXPECT_FALSE(ContainsBakSuffix("report.2024.docx", "%bdate%", false));  // empty base

    // The date or number that took the place of a placeholder goes along with the base and its
    // dot, so "report.bak-3.docx" becomes "report.docx".
    const struct {
        const char* name;
        const char* suffix;
        const char* result;
    } removals[] = {
        {"report.bak.docx", "bak", "report.docx"},
        {"report.docx.bak", "bak", "report.docx"},
        {"report.bak-2024-05-31.docx", "bak-%bdate%", "report.docx"},
        {"report.bak-3.docx", "bak-#", "report.docx"},
        {"report.docx", "bak", "report.docx"},
        {"report.2024.docx", "%bdate%", "report.2024.docx"},  // nothing to find without a base
    };
    for (const auto& r : removals)
        EXPECT_EQ(RemoveBakSuffix(r.name, r.suffix), QString::fromLatin1(r.result)) << r.name;
}

TEST(SecCopySettings, Expansion)
{
    // An empty backup suffix takes the default, while the empty synchronisation suffixes below
    // stay empty.
    EXPECT_EQ(ExpandBakSuffix("", Moment, Defaults), QStringLiteral("bak"));
    // Without a file time %fdate% is left in the text; ExpandBakSuffixForFile, which is given one,
    // replaces it.
    EXPECT_EQ(ExpandBakSuffix("bak-%bdate%_%BTIME%-%fdate%", Moment, Defaults),
              QStringLiteral("bak-2024-05-31_09-05-07-%fdate%"));
    EXPECT_EQ(ExpandBakSuffixForFile("bak-%fdate%", FileMoment, Moment, Defaults),
              QStringLiteral("bak-2023-12-24-18-30"));
    EXPECT_EQ(ExpandSyncDirSuffix("", FileMoment, Moment), QString());
    // A folder suffix brings its own leading "-" and a file suffix its own ".", but neither is
    // added to an empty one.
    EXPECT_EQ(ExpandSyncDirSuffix("del-%fdate%", FileMoment, Moment), QStringLiteral("-del-2023-12-24-18-30"));
    EXPECT_EQ(ExpandSyncDirSuffixNow("%bdate%-%fdate%", Moment), QStringLiteral("-2024-05-31-%fdate%"));
    EXPECT_EQ(ExpandSyncFileSuffix("", FileMoment, Moment), QString());
    EXPECT_EQ(ExpandSyncFileSuffix("sync-%btime%", FileMoment, Moment), QStringLiteral(".sync-09-05-07"));
    EXPECT_EQ(SyncSuffixToMask("", Defaults), QStringLiteral("sync"));
    EXPECT_EQ(SyncSuffixToMask("s-%bdate%", Defaults), QStringLiteral("s-???\?-?\?-??"));
}

TEST(SecCopySettings, SyncSuffixedNames)
{
    // With "+" the suffix follows the extension, without it the suffix stands before it. A name
    // without an extension gets it at the end, and a lone "+" counts as empty.
    EXPECT_EQ(AddSyncSuffix("report.docx", "+sync", FileMoment, Moment), QStringLiteral("report.docx.sync"));
    EXPECT_EQ(AddSyncSuffix("report.docx", "sync", FileMoment, Moment), QStringLiteral("report.sync.docx"));
    EXPECT_EQ(AddSyncSuffix("README", "sync", FileMoment, Moment), QStringLiteral("README.sync"));
    EXPECT_EQ(AddSyncSuffix("report.docx", "", FileMoment, Moment), QStringLiteral("report.docx"));
    EXPECT_EQ(AddSyncSuffix("report.docx", "+", FileMoment, Moment), QStringLiteral("report.docx"));

    // The result is negative: true means the name does not carry the suffix. The flags allow for
    // one more ending after it, and gz covers both ".gz" and ".gze". The suffix must be a whole
    // part after a dot, so "async" does not count, and "today" does not fit the ten places of a
    // date.
    const struct {
        const char* name;
        const char* suffix;
        bool zip, gz, enc;
        bool noSuffix;
    } cases[] = {
        {"a.docx.sync", "+sync", false, false, false, false},
        {"a.docx.sync.gz", "+sync", false, true, false, false},
        {"a.docx.sync.gze", "+sync", false, true, false, false},
        {"a.docx.sync.zip", "+sync", true, false, false, false},
        {"a.docx.sync.enc", "+sync", false, false, true, false},
        {"a.docx", "+sync", false, false, false, true},
        {"a.sync.docx", "sync", false, false, false, false},
        {"a.sync", "sync", false, false, false, false},
        {"A.SYNC.DOCX", "sync", false, false, false, false},
        {"a.docx", "sync", false, false, false, true},
        {"async.docx", "sync", false, false, false, true},
        {"a.s-2024-05-31.docx", "s-%bdate%", false, false, false, false},
        {"a.s-today.docx", "s-%bdate%", false, false, false, true},
        {"a.[old].txt", "[old]", false, false, false, false},  // brackets are plain characters
        {"a.o.txt", "[old]", false, false, false, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HasNoSyncSuffix(c.name, c.suffix, c.zip, c.gz, c.enc, Defaults), c.noSuffix) << c.name;
}

TEST(SecCopySettings, DatesInNames)
{
    TDateTime d = -1;
    // The index counts from 1: "~bak-" takes five characters, so the date begins at 6.
    EXPECT_TRUE(TryGetBakDate("~bak-2024-05-31", 6, d));
    EXPECT_EQ(d, EncodeDate(2024, 5, 31));
    EXPECT_TRUE(TryGetBakDate("2024x05y31", 1, d));  // separators are not examined
    // Besides impossible dates such as 29 February 2023, an index of 0 fails, and so does 2, which
    // leaves nine characters where ten are needed. A sign is not accepted as a digit.
    const struct {
        const char* s;
        int index;
    } bad[] = {{"2024-13-01", 1}, {"2023-02-29", 1}, {"2024-05-3", 1}, {"2024-0a-31", 1}, {"24-05-31", 1},
               {"2024-05-31", 0}, {"2024-05-31", 2}, {"+024-05-31", 1}};
    for (const auto& b : bad) {
        d = -1;
        EXPECT_FALSE(TryGetBakDate(b.s, b.index, d)) << b.s;
        // A failure overwrites the old value with 0, which is why d is set to -1 before each call.
        EXPECT_EQ(d, 0) << b.s;
    }
    uint32_t t = 1;
    EXPECT_TRUE(TryGetBakUnixTime("_sync-1970-01-02", 7, t));
    EXPECT_EQ(t, 86400u);
    EXPECT_TRUE(TryGetBakUnixTime("2024-05-31", 1, t));
    // Midnight UTC, 19874 days of 86400 seconds after 1970-01-01, with no shift for the local time
    // zone.
    EXPECT_EQ(t, 1717113600u);
    // A valid date, but it lies before 1970 and an unsigned time cannot hold it, so the call fails
    // and sets 0.
    EXPECT_FALSE(TryGetBakUnixTime("1969-12-31", 1, t));
    EXPECT_EQ(t, 0u);
    EXPECT_FALSE(TryGetBakUnixTime("2024-13-01", 1, t));
}

}  // namespace
