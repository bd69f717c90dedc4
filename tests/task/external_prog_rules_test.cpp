// The programs before and after a backup as the external programs dialog
// shows and stores them.
#include "task/external_prog_rules.h"

#include <gtest/gtest.h>

namespace corvasta::testing {
namespace {

// One integer holds both the seconds and the switches. In 0x2005 the low digits are the 5 seconds
// and 0x2000 is the enabled bit; 0x1000 is the console bit, as 0x1E10 shows with 0xE10 being 3600
// seconds.
TEST(ExternalProgRules, WaitBitsShowAndComeBack)
{
    const struct {
        int wait;
        bool enabled, limited;
        int seconds;
        bool ignore, admin, console;
    } cases[] = {
        {0x2005, true, true, 5, false, false, false},
        {0x2000, true, false, 5, false, false, false},  // no limit: the field keeps its 5
        {0x0000, false, false, 5, false, false, false},
        {0xF0FF, true, true, 255, true, true, true},
        {0x1E10, false, true, 3600, false, false, true},  // beyond the field: its maximum
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wait);
        // The 3 is a plain error level here. With false as the second argument it passes through
        // both directions unchanged, not read as condition bits.
        TExternalProg p{QStringLiteral("/bin/true"), 3, c.wait};
        const TProgControls shown = ProgControlsOf(p, false);
        EXPECT_EQ(shown.Enabled, c.enabled);
        EXPECT_EQ(shown.WaitLimited, c.limited);
        EXPECT_EQ(shown.Seconds, c.seconds);
        EXPECT_EQ(shown.IgnoreTimeout, c.ignore);
        EXPECT_EQ(shown.Admin, c.admin);
        EXPECT_EQ(shown.Console, c.console);
        EXPECT_EQ(shown.ErrorLevel, 3);
        // The whole struct must come back, but only for seconds within the field's range. For
        // 0x2000 this means that the 5 shown in the field is not stored: with WaitLimited off the
        // seconds go back as 0.
        if ((c.wait & epWaitSeconds) <= MaxProgWait) {
            EXPECT_EQ(ProgFromControls(shown, false), p);
        }
    }
}

// A command of blanks alone counts as empty, so the Enabled box is overruled when the controls are
// stored.
TEST(ExternalProgRules, AnEmptyCommandIsNeverEnabled)
{
    TProgControls c;
    c.Enabled = true;
    c.Command = QStringLiteral("  ");
    EXPECT_FALSE(ProgFromControls(c, false).Enabled());
    c.Command = QStringLiteral("/bin/true");
    EXPECT_TRUE(ProgFromControls(c, false).Enabled());
}

// For the program after the backup, ErrorLevel holds condition bits under the marker 0x100. Bit 1
// is SkipCanceled; bits 2 and 4 together, as in 0x106, are SkipErrors and SkipIdle.
TEST(ExternalProgRules, TheAfterProgramsConditionsAlwaysCarryTheMarker)
{
    const struct {
        int stored;
        bool canceled, errors, idle;
        int back;
    } cases[] = {
        {0, false, false, false, 0x100},  // an old task: nothing checked, stored with the marker
        {0x101, true, false, false, 0x101},
        {0x106, false, true, true, 0x106},
        {0x107, true, true, true, 0x107},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        const TProgControls shown = ProgControlsOf(TExternalProg{QString(), c.stored, 0}, true);
        EXPECT_EQ(shown.SkipCanceled, c.canceled);
        EXPECT_EQ(shown.SkipErrors, c.errors);
        EXPECT_EQ(shown.SkipIdle, c.idle);
        EXPECT_EQ(ProgFromControls(shown, true).ErrorLevel, c.back);
    }
}

// Quotes are added only if the entry has a blank in its path and ends as one program file with an
// extension. With "-v" or "/tmp" behind it, or without an extension as in "my tools/run", the
// blank may separate arguments, so the entry stays as it is.
TEST(ExternalProgRules, HistoryEntriesAreQuotedWhereTheyNameOneProgramWithBlanks)
{
    const struct {
        const char* entry;
        const char* pre;
        const char* post;
    } cases[] = {
        {"/opt/my tools/run.sh", "\"/opt/my tools/run.sh\"", "\"/opt/my tools/run.sh\""},
        {"/opt/my tools/run.sh -v", "/opt/my tools/run.sh -v", "/opt/my tools/run.sh -v"},
        {"/opt/my tools/run.sh /tmp", "/opt/my tools/run.sh /tmp", "/opt/my tools/run.sh /tmp"},
        {"/opt/tools/run.sh", "/opt/tools/run.sh", "/opt/tools/run.sh"},
        {"\"/opt/my tools/run.sh\" x", "\"/opt/my tools/run.sh\" x", "\"/opt/my tools/run.sh\" x"},
        {"/opt/my.tools/run.sh", "/opt/my.tools/run.sh", "/opt/my.tools/run.sh"},
        {"/opt/my tools/run", "/opt/my tools/run", "/opt/my tools/run"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(PreCommandFromHistory(QString::fromUtf8(c.entry)), QString::fromUtf8(c.pre));
        EXPECT_EQ(PostCommandFromHistory(QString::fromUtf8(c.entry)), QString::fromUtf8(c.post));
    }
    // Quotes around a lone program are dropped for the history and added again on the way back.
    // With arguments the text stays whole, since cutting the first and last quote would tear two
    // quoted parts apart.
    EXPECT_EQ(HistoryEntryOf(QStringLiteral("\"/opt/my tools/run.sh\"")), QStringLiteral("/opt/my tools/run.sh"));
    EXPECT_EQ(HistoryEntryOf(QStringLiteral("\"/opt/a b/run.sh\" \"x y\"")),
              QStringLiteral("\"/opt/a b/run.sh\" \"x y\""));
    // The program is what stands between the leading quotes or, without quotes, the text up to the
    // first blank once leading blanks are skipped.
    EXPECT_EQ(ProgramOfCommand(QStringLiteral("\"/opt/a b/run.sh\" --x")), QStringLiteral("/opt/a b/run.sh"));
    EXPECT_EQ(ProgramOfCommand(QStringLiteral("  /bin/sh -c x")), QStringLiteral("/bin/sh"));
}

}  // namespace
}  // namespace corvasta::testing
