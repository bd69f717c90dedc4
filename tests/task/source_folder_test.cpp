/*
 * Checks the rules that decide which files and folders of a source are taken, and what a source
 * holds when it is new, reset, cleared or used as a pattern. The rule functions get the source's
 * settings and a selection context as arguments; here the context carries the current day, the
 * last backup time and a period for the whole run. Since the day is fixed, no result depends on
 * the clock. Tables probe each rule on both sides of its limits, then IsFileSelected is tested
 * with name filter and period acting together. The subfolder test plays the part of a tree walk,
 * which hands each folder the result of its parent.
 */
#include "task/source_folder.h"

#include "foundation/date_format.h"
#include "foundation/file_attributes.h"
#include "foundation/qstring_print.h"

#include <gtest/gtest.h>

using namespace corvasta;

namespace {

// Midnight at the start of 15 June 2024. A TDateTime counts in days, so Today - 3 is midnight on
// 12 June.
const TDateTime Today = EncodeDate(2024, 6, 15);

// The day is one of June 2024, the month of Today, which keeps the table rows short: At(14, 20) is
// 20:00 on the day before Today.
TDateTime At(int day, int hour, int minute = 0)
{
    return EncodeDateTime(2024, 6, day, hour, minute, 0, 0);
}

// Fills the fields of every mode at once, so table rows differ only in the mode and the time
// tested. A mode that read a field belonging to another would then give a wrong answer instead of
// meeting a zero.
TTimePeriod Period(TTimeMode mode)
{
    TTimePeriod p;
    p.Mode = mode;
    p.Days = 3;
    p.DayTime = EncodeTime(6, 0, 0, 0);
    p.Dat1 = EncodeDate(2024, 6, 10);
    p.Dat2 = EncodeDate(2024, 6, 12);
    return p;
}

TEST(TimePeriod, ModesAndTheirBoundaries)
{
    TSelectionContext ctx;
    ctx.Heute = Today;
    ctx.LastBackupTime = At(14, 20);
    // Rows come in pairs around a limit. With Days = 3 the limit is 12 June 0:00: tmLastDays takes
    // that moment and tmPrevDays does not, so the two share no file. tmToday needs the day as well
    // as the hour, hence noon on 14 June fails although it is past 06:00. The last three modes
    // select nothing, not even a time of today.
    const struct {
        TTimeMode mode;
        TDateTime t;
        bool selected;
    } cases[] = {
        {tmAll, 1.0, true},
        {tmNewer, At(10, 0), true},         // from the start of Dat1
        {tmNewer, At(9, 23, 59), false},
        {tmOlder, At(11, 23, 59), true},    // before Dat2
        {tmOlder, At(12, 0), false},
        {tmSpan, At(12, 23, 59), true},     // the end date counts whole
        {tmSpan, At(13, 0), false},
        {tmSpan, At(9, 23, 59), false},
        {tmToday, At(15, 6), true},         // today from 06:00 on
        {tmToday, At(15, 5, 59), false},
        {tmToday, At(14, 12), false},
        {tmLastDays, At(12, 0), true},      // today - 3 days
        {tmLastDays, At(11, 23, 59), false},
        {tmPrevDays, At(11, 23, 59), true},
        {tmPrevDays, At(12, 0), false},
        {tmUpdate, At(14, 20, 1), true},    // strictly after the last backup
        {tmUpdate, At(14, 20), false},
        {tmOff, At(15, 0), false},
        {tmError, At(15, 0), false},
        {tmPrompt, At(15, 0), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsTimeInPeriod(c.t, Period(c.mode), ctx), c.selected) << int(c.mode) << " " << c.t;

    // A span of one day selects exactly that day.
    TTimePeriod oneDay = Period(tmSpan);
    // Both ends are now 10 June 0:00. Because the end date counts whole, the span runs up to 11
    // June 0:00, which is itself outside; taken as a plain moment, the end would cut off 23:59.
    oneDay.Dat2 = oneDay.Dat1;
    EXPECT_TRUE(IsTimeInPeriod(At(10, 23, 59), oneDay, ctx));
    EXPECT_FALSE(IsTimeInPeriod(At(11, 0), oneDay, ctx));
}

TEST(TimePeriod, WhichTimeStampIsTested)
{
    TSelectionContext ctx;
    ctx.Heute = Today;
    TFileInfo f;
    // Under tmToday with a day start of 06:00 only the creation time lies in the period, so the
    // result tells which stamp was read.
    f.DateTime = At(1, 12);      // written long ago
    f.CreationTime = At(15, 8);  // created today
    TTimePeriod p = Period(tmToday);
    p.TmRef = trModify;
    EXPECT_FALSE(IsPeriodSelected(p, f, ctx));
    p.TmRef = trCreate;
    EXPECT_TRUE(IsPeriodSelected(p, f, ctx));
    // trBoth is satisfied when one of the two stamps fits: the file passes on its creation time
    // alone and fails once that is moved back to 1 June as well.
    p.TmRef = trBoth;
    EXPECT_TRUE(IsPeriodSelected(p, f, ctx));
    f.CreationTime = At(1, 12);
    EXPECT_FALSE(IsPeriodSelected(p, f, ctx));
}

TEST(SourceSelection, Sizes)
{
    const int64_t max = 1000, min = 10;
    // szSmaller and szLarger leave out the limit itself, while szBetween takes both ends: 1000
    // bytes fail as "smaller" but pass as "between".
    const struct {
        TSizeMode mode;
        int64_t size;
        bool selected;
    } cases[] = {
        {szAll, 0, true},       {szSmaller, 999, true},  {szSmaller, 1000, false}, {szLarger, 11, true},
        {szLarger, 10, false},  {szBetween, 10, true},   {szBetween, 1000, true},  {szBetween, 9, false},
        {szBetween, 1001, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsSizeSelected({c.mode, min, max}, c.size), c.selected) << int(c.mode) << " " << c.size;

    // A new source's limit is 16 GiB, so switching to "smaller" alone keeps
    // every file below it.
    TSizeLimits fresh = TExtensionList().SizeLimits;
    // The limit is left as the source was created with it. One byte under it passes and the limit
    // itself does not, by the same strict comparison as in the table.
    fresh.Mode = szSmaller;
    EXPECT_TRUE(IsSizeSelected(fresh, 17179869183));
    EXPECT_FALSE(IsSizeSelected(fresh, 17179869184));
}

TEST(SourceSelection, Attributes)
{
    // The four rules stand in the order archive, read-only, hidden, system.
    const TAttributes hiddenNotSystem{amIgnore, amIgnore, amInclude, amExclude};
    const TAttributes noReadOnly{amIgnore, amExclude, amIgnore, amIgnore};
    const TAttributes archived{amInclude, amIgnore, amIgnore, amIgnore};
    // amInclude demands that the attribute is set, amExclude that it is clear, and amIgnore does
    // not look. All four must agree: hidden plus system fails hiddenNotSystem on the system rule
    // alone.
    const struct {
        TAttributes rules;
        uint32_t attr;
        bool selected;
    } cases[] = {
        {hiddenNotSystem, faHidden, true},
        {hiddenNotSystem, faHidden | faArchive | faReadOnly, true},
        {hiddenNotSystem, faHidden | faSysFile, false},
        {hiddenNotSystem, faArchive, false},
        {noReadOnly, faReadOnly | faArchive, false},
        {noReadOnly, faArchive, true},
        {archived, faArchive, true},
        {archived, 0, false},
        {TAttributes(), 0xFF, true},
    };
    for (const auto& c : cases) EXPECT_EQ(IsAttrSelected(c.rules, c.attr), c.selected) << c.attr;
}

TEST(SourceSelection, AttributesPackedInTheTaskFile)
{
    // Each rule takes two bits, archive lowest: 0 ignores, 1 includes, 2 excludes. So 1 + 8 + 16 +
    // 128 = 153 reads as include, exclude, include, exclude. A 3 in a field, a value from 256 up
    // and a negative one are refused.
    const struct {
        int packed;
        TAttributes rules;
        bool valid;
    } cases[] = {
        {0, {}, true},
        {1 + 2 * 4 + 1 * 16 + 2 * 64, {amInclude, amExclude, amInclude, amExclude}, true},
        {2 * 16, {amIgnore, amIgnore, amExclude, amIgnore}, true},
        {3, {}, false},                                       // no mode 3
        {3 * 64 + 1, {amInclude, amIgnore, amIgnore, amIgnore}, false},
        {256, {}, false},
        {-1, {}, false},
    };
    for (const auto& c : cases) {
        TAttributes a;
        EXPECT_EQ(a.Unpack(c.packed), c.valid) << c.packed;
        // The rules are compared after a refusal too: 3 * 64 + 1 returns false, yet keeps the
        // archive rule it could read and leaves the bad field at amIgnore.
        EXPECT_EQ(a, c.rules) << c.packed;
        // Only accepted values can make the round trip. A refused 3 leaves all rules at amIgnore,
        // which packs to 0.
        if (c.valid) {
            EXPECT_EQ(a.Pack(), c.packed);
        }
    }
}

TEST(SourceSelection, Extensions)
{
    TExtensionList s;
    QString ext;
    EXPECT_TRUE(IsExtSelected(QStringLiteral("README"), s, &ext));  // buExclude with nothing excluded
    EXPECT_EQ(ext, QStringLiteral("<ohne>"));
    // Names without an extension have a type of their own, which can be listed like any other.
    s.Exclude.Add(QStringLiteral("<ohne>"));
    s.Exclude.Add(QStringLiteral("TMP"));
    EXPECT_FALSE(IsExtSelected(QStringLiteral("README"), s));
    EXPECT_FALSE(IsExtSelected(QStringLiteral("/a/b/x.tmp"), s, &ext));
    EXPECT_EQ(ext, QStringLiteral("TMP"));
    EXPECT_TRUE(IsExtSelected(QStringLiteral("x.doc"), s));
    EXPECT_TRUE(IsExtSelected(QStringLiteral("dir.tmp/x.doc"), s));  // the dot of a folder is no extension

    // From here the include list alone decides. README shows it below: its type stays in Exclude
    // from above, but is selected as soon as Include has it too.
    s.InclMode = buInclude;
    s.Include.Add(QStringLiteral("doc"));
    EXPECT_TRUE(IsExtSelected(QStringLiteral("X.DOC"), s));
    EXPECT_FALSE(IsExtSelected(QStringLiteral("x.odt"), s));  // in neither list
    EXPECT_FALSE(IsExtSelected(QStringLiteral("README"), s));
    s.Include.Add(QStringLiteral("<ohne>"));
    EXPECT_TRUE(IsExtSelected(QStringLiteral("README"), s));
    // Add returns the index of the entry already there; "doc" and "DOC" are one type.
    EXPECT_EQ(s.Include.Add(QStringLiteral("DOC")), 0);  // no duplicates
}

TEST(SourceSelection, FileTestOrderAndTheRunPeriod)
{
    TExtensionList s(DefaultNewPeriod(Today));
    s.FFilter.SetFilter(QStringLiteral("*.doc"));
    s.FFilter.SetMode(fmInclude);
    s.TmPeriod.Mode = tmNewer;
    s.TmPeriod.Dat1 = At(10, 0);
    TFileInfo f;
    f.Name = QStringLiteral("old.doc");
    // Both stamps are equal, so the outcome does not hang on which one the period tests.
    f.DateTime = f.CreationTime = At(1, 0);
    TSelectionContext ctx;
    ctx.Heute = Today;
    EXPECT_FALSE(IsFileSelected(f, s, ctx));  // too old for the source's period
    ctx.CmdTmPeriod.Mode = tmAll;             // the run's period replaces it
    EXPECT_TRUE(IsFileSelected(f, s, ctx));
    ctx.CmdTmPeriod.Mode = tmError;           // an unreadable period selects nothing
    EXPECT_FALSE(IsFileSelected(f, s, ctx));
    // With the period open to all times again, only the name can reject the file.
    ctx.CmdTmPeriod.Mode = tmAll;
    f.Name = QStringLiteral("old.txt");
    EXPECT_FALSE(IsFileSelected(f, s, ctx));  // the name filter first
    // f.Name is still old.txt, which the filter rejects, so this passes only if the name handed in
    // is the one tested.
    EXPECT_TRUE(IsFileNameSelected(QStringLiteral("other.doc"), f, s, ctx));
}

TEST(SourceFolder, NewSourceDefaults)
{
    const TTimePeriod editor = DefaultNewPeriod(Today);
    const TExtensionList s(editor, sdmFiles);
    EXPECT_TRUE(s.Selected);
    EXPECT_FALSE(s.IsAvailable);
    EXPECT_EQ(s.InclMode, buExclude);
    EXPECT_EQ(s.SubDirMode, sdmFiles);
    EXPECT_EQ(s.TmPeriod.Mode, tmAll);
    EXPECT_EQ(s.TmPeriod.Days, 1);  // not the editor's 7
    // 1461 days are four years including one leap day, so the date is 15 June 2020.
    EXPECT_EQ(s.TmPeriod.Dat1, Today - 1461);
    // A quarter of a day, that is 06:00.
    EXPECT_EQ(s.TmPeriod.DayTime, 0.25);
    EXPECT_EQ(s.SizeLimits.MaxSize, 17179869184);
    EXPECT_FALSE(s.FFilter.IsFileFilter());  // a list of chosen files
    EXPECT_TRUE(TExtensionList().FFilter.IsFileFilter());
    EXPECT_EQ(s.FFilter.Mode(), fmOff);
}

TEST(SourceFolder, ClearResetAndCopyFilterKeepWhatTheyShould)
{
    TExtensionList s;
    s.InclMode = buInclude;
    s.Include.Add(QStringLiteral("DOC"));
    s.Include[0].Data.FileCount = 5;
    s.Include[0].Data.SizeCount = 500;
    s.Exclude.Add(QStringLiteral("TMP"));
    s.ICount = 5;
    s.IBytes = 500;
    s.SCount = 4;
    s.SBytes = 400;
    s.SyncCount = 9;
    s.SSyncCount = 8;
    s.FFilter.SetFilter(QStringLiteral("*.doc"));
    s.FFilter.SetMode(fmInclude);

    // Works on a copy, because the filled source is needed again for CopyFilter and Clear.
    TExtensionList reset = s;
    reset.Reset();
    EXPECT_EQ(reset.Include.Names(), QStringList{QStringLiteral("DOC")});
    EXPECT_EQ(reset.Include[0].Data, (TExtListData{0, 0, 0}));
    EXPECT_EQ(reset.ICount, 0);
    EXPECT_EQ(reset.SCount, 4);

    // In buInclude mode the include list comes across with its counts at zero; TMP from the
    // exclude list does not.
    TExtensionList types;
    types.CopyFilter(s);
    EXPECT_EQ(types.InclMode, buInclude);
    EXPECT_EQ(types.Include.Names(), QStringList{QStringLiteral("DOC")});
    EXPECT_TRUE(types.Exclude.IsEmpty());
    EXPECT_EQ(types.Include[0].Data.FileCount, 0);

    // Clear goes further than Reset: both type lists are emptied and the mode returns to
    // buExclude. The S and sync counters and the name filter survive.
    s.Clear();
    EXPECT_EQ(s.InclMode, buExclude);
    EXPECT_TRUE(s.Include.IsEmpty());
    EXPECT_TRUE(s.Exclude.IsEmpty());
    EXPECT_EQ(s.ICount, 0);
    EXPECT_EQ(s.IBytes, 0);
    EXPECT_EQ(s.SCount, 4);
    EXPECT_EQ(s.SBytes, 400);
    EXPECT_EQ(s.SyncCount, 9u);
    EXPECT_EQ(s.SSyncCount, 8u);
    EXPECT_EQ(s.FFilter.Mode(), fmInclude);
}

TEST(SourceFolder, SubfolderSelection)
{
    TExtensionList s;
    s.SPath = QStringLiteral("/data");
    s.SubDirList.insert(QStringLiteral("/data/a/"), false);
    s.SubDirList.insert(QStringLiteral("/data/b/c/"), false);
    // Selected says whether a folder's own files are taken, Walk whether to go down into it. With
    // listed folders included, /data/b is walked but not taken, or /data/b/c would never be
    // reached. /data/a/x is taken only because its parent was, so a caller must pass the parent's
    // result down. With listed folders excluded, Walk is false at /data/a and its subtree is never
    // visited.
    const struct {
        bool includeDirs;
        const char* dir;
        bool parentSelected;
        bool selected;
        bool walk;
    } cases[] = {
        // Listed folders are the included ones: the rest is walked to find them.
        {true, "/data", false, false, true},
        {true, "/data/a", false, true, true},
        {true, "/data/a/x", true, true, true},
        {true, "/data/b", false, false, true},
        {true, "/data/b/c", false, true, true},
        {true, "/data/A", false, false, true},  // names differ by case
        // Listed folders are excluded with their subtree.
        {false, "/data", false, true, true},
        {false, "/data/a", true, false, false},
        {false, "/data/a/", true, false, false},
        {false, "/data/b", true, true, true},
        {false, "/data/b/c", true, false, false},
    };
    for (const auto& c : cases) {
        // Both halves of the table use the same list; only its meaning is switched.
        s.IncludeDirs = c.includeDirs;
        const TDirSelection sel = SelectSubDir(s, QString::fromLatin1(c.dir), c.parentSelected);
        EXPECT_EQ(sel.Selected, c.selected) << c.includeDirs << " " << c.dir;
        EXPECT_EQ(sel.Walk, c.walk) << c.includeDirs << " " << c.dir;
    }

    // The top folder is subject to the rule too.
    s.SubDirList.insert(QStringLiteral("/data/"), false);
    s.IncludeDirs = false;
    EXPECT_FALSE(SelectSubDir(s, QStringLiteral("/data"), false).Selected);

    // A files source takes the files of its folder and nothing below.
    TExtensionList files(TTimePeriod(), sdmFiles);
    files.SPath = QStringLiteral("/data");
    // For a normal source, "listed only" with an empty list would select nothing. A files source
    // ignores that rule, and a subfolder is refused even when its parent was selected.
    files.IncludeDirs = true;
    EXPECT_TRUE(SelectSubDir(files, QStringLiteral("/data/"), false).Selected);
    EXPECT_FALSE(SelectSubDir(files, QStringLiteral("/data/"), false).Walk);
    EXPECT_FALSE(SelectSubDir(files, QStringLiteral("/data/a"), true).Selected);
}

}  // namespace
