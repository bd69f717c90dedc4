// The security-copy dialogs' records as shown and as stored.
#include "task/sec_copy_dialog_rules.h"

#include "task/sec_copy_settings.h"

#include <gtest/gtest.h>

namespace corvasta::testing {
namespace {

// Builds a record whose default numbers mean no history: one copy, at least one kept, no age.
// Fields not set here, such as DirSuffix and Selection, stay as TSecSettings constructs them.
TSecSettings Sec(TSecDirMode mode, const char* prefix, const char* suffix, int maxHist = 1, int minHist = 1,
                 int age = 0)
{
    TSecSettings s;
    s.DirMode = mode;
    s.DirPrefix = QString::fromLatin1(prefix);
    s.FileSuffix = QString::fromLatin1(suffix);
    s.MaxHist = maxHist;
    s.MinHist = minHist;
    s.AgeInWeeks = age;
    return s;
}

// Shown and stored again without a change, every mode the destination
// allows comes back; the ones it does not allow become the nearest it does.
TEST(SecCopyDialogRules, BackupCopiesComeBackOrBecomeWhatTheDestinationOffers)
{
    // The two flags describe the destination. Without separate drives sdRootDrive falls back to
    // sdRootDir, and on FTP sdRootDir becomes sdSubDir. In the last row the marker makes a full
    // trip: "bak-#" is shown as "bak" and gets its "-#" back because MaxHist is 5.
    const struct {
        TSecSettings sec;
        bool ftp, sepDrives;
        TSecDirMode back;
        const char* suffix;
    } cases[] = {
        {Sec(sdNone, "~", "bak"), false, true, sdNone, "bak"},
        {Sec(sdSubDir, "~", "bak"), false, true, sdSubDir, "bak"},
        {Sec(sdSepDir, "~", "bak"), false, true, sdSepDir, "bak"},
        {Sec(sdRootDir, "~", "bak"), false, true, sdRootDir, "bak"},
        {Sec(sdRootDate, "~", ""), false, true, sdRootDate, ""},
        {Sec(sdRootDrive, "~", "bak"), false, true, sdRootDrive, "bak"},
        {Sec(sdRootDrive, "~", "bak"), false, false, sdRootDir, "bak"},
        {Sec(sdRootDir, "~", "bak"), true, true, sdSubDir, "bak"},
        {Sec(sdSubDir, "~", "bak-#", 5, 2, 8), false, true, sdSubDir, "bak-#"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.sec.DirMode));
        // BakSecFromControls writes into a record it is handed, so a copy is used and c.sec stays
        // unchanged for the comparison.
        TSecSettings back = c.sec;
        BakSecFromControls(BakSecControlsOf(c.sec, c.ftp, c.sepDrives), back);
        EXPECT_EQ(back.DirMode, c.back);
        EXPECT_EQ(back.FileSuffix, QString::fromLatin1(c.suffix));
        EXPECT_EQ(back.MaxHist, c.sec.MaxHist);
        EXPECT_EQ(back.MinHist, c.sec.MinHist);
        EXPECT_EQ(back.AgeInWeeks, c.sec.AgeInWeeks);
        EXPECT_EQ(back.DirPrefix, c.sec.DirPrefix);
    }
}

TEST(SecCopyDialogRules, HistoryCopiesGetTheNumberMarker)
{
    // With history the leading dot goes and "-#" is added, so ".old" becomes "old-#"; an empty
    // text gives the bare "#" without a dash. With MaxHist 1 the text is stored exactly as typed,
    // dot included.
    const struct {
        const char* typed;
        int maxHist;
        const char* stored;
    } cases[] = {
        {".old", 3, "old-#"}, {"bak", 3, "bak-#"}, {"", 3, "#"}, {".old", 1, ".old"}, {"bak-%bdate%", 1, "bak-%bdate%"},
    };
    for (const auto& c : cases) {
        TBakSecControls ctl;
        // A subfolder accepts an empty suffix, which a copy in place does not, so the row with ""
        // is valid input too.
        ctl.Location = slSubDir;
        ctl.Suffix = QString::fromLatin1(c.typed);
        ctl.MaxHist = c.maxHist;
        TSecSettings sec;
        BakSecFromControls(ctl, sec);
        EXPECT_EQ(sec.FileSuffix, QString::fromLatin1(c.stored)) << c.typed;
        // What the task file keeps splits back into the same values.
        QString stored = JoinHistSuffix(sec.FileSuffix, sec.MaxHist, 1, 0);
        int maxHist = 0, minHist = 0, age = 0;
        // SplitHistSuffix takes the string by reference and cuts the numbers off it, so afterwards
        // stored must equal the suffix that went into JoinHistSuffix.
        SplitHistSuffix(stored, maxHist, minHist, age);
        EXPECT_EQ(stored, sec.FileSuffix) << c.typed;
        EXPECT_EQ(maxHist, c.maxHist) << c.typed;
    }
    // Shown again, the marker is not part of the typed suffix.
    EXPECT_EQ(BakSecControlsOf(Sec(sdNone, "~", "old-#", 3), false, true).Suffix, QStringLiteral("old"));
}

TEST(SecCopyDialogRules, DatedFoldersKeepNoSuffixAndTheFolderModesTheirPrefix)
{
    TBakSecControls c;
    c.Location = slRoot;
    c.ByDate = true;
    c.Suffix = QStringLiteral("bak");
    c.Prefix = QStringLiteral("old");
    TSecSettings sec;
    BakSecFromControls(c, sec);
    // slRoot alone would not give this mode; ByDate turns it into sdRootDate, and with it the
    // typed "bak" is dropped while the prefix is kept.
    EXPECT_EQ(sec.DirMode, sdRootDate);
    EXPECT_EQ(sec.FileSuffix, QString());
    EXPECT_EQ(sec.DirPrefix, QStringLiteral("old"));

    // The location keeps its default, which is stored as sdNone.
    TBakSecControls inPlace;
    inPlace.Suffix = QStringLiteral("bak");
    TSecSettings none;
    BakSecFromControls(inPlace, none);
    EXPECT_EQ(none.DirMode, sdNone);
    // The prefix is filled in even though this mode makes no folder. The expected value is read
    // from ProgramSettings, so the check follows the program's settings instead of a fixed text.
    EXPECT_EQ(none.DirPrefix, ProgramSettings.SecCopySettings.BakPrefix) << "an empty prefix gets the program's";
}

TEST(SecCopyDialogRules, ASuffixNeedsTextInPlaceAndNoCharacterANameCannotHold)
{
    // The location matters only for the empty suffix, refused for slOriginal and accepted for
    // slSubDir. The character rules cover path separators, wildcards, quotes and the tab, whereas
    // placeholders and "#" pass.
    const struct {
        TSecLocation location;
        const char* suffix;
        bool valid;
    } cases[] = {
        {slOriginal, "bak", true},    {slOriginal, "", false},       {slSubDir, "", true},
        {slSubDir, "a/b", false},     {slSubDir, "a:b", false},      {slSubDir, "a\"b", false},
        {slSubDir, "a*", false},      {slSubDir, "a\tb", false},     {slSubDir, "%bdate%#", true},
        {slSubDir, "a|b", false},     {slSubDir, "a\\b", false},     {slSubDir, "a?b<>", false},
    };
    for (const auto& c : cases) {
        TBakSecControls ctl;
        ctl.Location = c.location;
        ctl.Suffix = QString::fromLatin1(c.suffix);
        EXPECT_EQ(BakSuffixValid(ctl), c.valid) << c.suffix;
    }
}

TEST(SecCopyDialogRules, SynchronisationCopies)
{
    // The fallbacks differ from those of backup copies: on FTP sdRootDir stays as it is here, and
    // it is sdSepDir that becomes sdSubDir.
    const struct {
        TSecSettings sec;
        bool ftp, sepDrives;
        TSecDirMode back;
    } cases[] = {
        {Sec(sdNone, "_", "sync"), false, true, sdNone},
        {Sec(sdSubDir, "_", "sync"), false, true, sdSubDir},
        {Sec(sdSepDir, "_", "sync"), false, true, sdSepDir},
        {Sec(sdSepDir, "_", "sync"), true, true, sdSubDir},
        {Sec(sdRootDir, "_", "sync"), true, true, sdRootDir},
        {Sec(sdRootDrive, "_", "sync"), false, true, sdRootDrive},
        {Sec(sdRootDrive, "_", "sync"), false, false, sdRootDir},
    };
    for (const auto& c : cases) {
        TSecSettings back = c.sec;
        SyncSecFromControls(SyncSecControlsOf(c.sec, c.ftp, c.sepDrives), back);
        EXPECT_EQ(back.DirMode, c.back) << int(c.sec.DirMode) << c.ftp << c.sepDrives;
        EXPECT_EQ(back.FileSuffix, c.sec.FileSuffix);
    }

    TSyncSecControls typed;
    // Leading dots are removed but the "+" has to survive, because AddSyncSuffix reads it as the
    // sign to put the suffix after the extension.
    typed.FileSuffix = QStringLiteral("..+old");
    TSecSettings sec;
    SyncSecFromControls(typed, sec);
    EXPECT_EQ(sec.FileSuffix, QStringLiteral("+old"));
    EXPECT_EQ(sec.DirPrefix, ProgramSettings.SecCopySettings.SyncPrefix);

    // Both typed and sec are used again, so from here on just the emptied suffix and later the
    // location differ from the step before.
    typed.FileSuffix.clear();
    SyncSecFromControls(typed, sec);
    EXPECT_EQ(sec.FileSuffix, ProgramSettings.SecCopySettings.SyncSuffix) << "in place a copy needs a suffix";
    typed.Location = slSubDir;
    SyncSecFromControls(typed, sec);
    EXPECT_EQ(sec.FileSuffix, QString()) << "moved away it keeps its name";
}

}  // namespace
}  // namespace corvasta::testing
