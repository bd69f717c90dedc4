// What the log settings dialog shows for a kind and level, and the word and
// name it stores.
#include "task/log_settings_rules.h"

#include "foundation/log_names.h"

#include <gtest/gtest.h>

namespace corvasta::testing {
namespace {

// Each row gives a level and a kind and the three answers expected. Hidden and cleared are
// separate results: level 2 hides the box for lkVerify but leaves its value, while level 3 for
// lkBackup hides and clears it. ShortLog is expected at level 1 where the box is visible;
// lkCleanup at level 1 does not get it.
TEST(LogSettingsRules, TheWarningBoxFollowsLevelAndKind)
{
    const struct {
        int level;
        TLogKind kind;
        bool visible, cleared, shortLog;
    } cases[] = {
        {0, lkBackup, true, false, false},   {1, lkBackup, true, false, true},   {2, lkBackup, true, false, false},
        {3, lkBackup, false, true, false},   {1, lkVerify, true, false, true},   {2, lkVerify, false, false, false},
        {2, lkRestore, false, false, false}, {0, lkFtpBackup, false, false, false},
        {1, lkCleanup, false, true, false},  {2, lkCleanup, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "level " << c.level << " kind " << int(c.kind));
        const TWarningBox box = WarningBoxFor(c.level, c.kind);
        EXPECT_EQ(box.Visible, c.visible);
        EXPECT_EQ(box.Cleared, c.cleared);
        EXPECT_EQ(box.ShortLog, c.shortLog);
    }
    // Levels 1 and 2 stand on either side of the limit: the summary is shown from level 2 upwards.
    EXPECT_FALSE(ErrorSummaryShown(0));
    EXPECT_FALSE(ErrorSummaryShown(1));
    EXPECT_TRUE(ErrorSummaryShown(2));
    EXPECT_TRUE(ErrorSummaryShown(3));
}

TEST(LogSettingsRules, KindsHaveTheirPrefixAndPlaceholders)
{
    EXPECT_EQ(DefaultTaskLogName(lkBackup), QStringLiteral("%taskname%.log"));
    EXPECT_EQ(DefaultTaskLogName(lkFtpBackup), QStringLiteral("%taskname%.log"));
    EXPECT_EQ(DefaultTaskLogName(lkVerify), QStringLiteral("V-%taskname%.log"));
    EXPECT_EQ(DefaultTaskLogName(lkRestore), QStringLiteral("R-%taskname%.log"));
    EXPECT_EQ(DefaultTaskLogName(lkCleanup), QStringLiteral("C-%taskname%.log"));
    // An FTP backup shares the plain log name of lkBackup but not its placeholders: it has the
    // shorter list of seven, without %dest% and %volume%.
    EXPECT_EQ(LogPlaceholdersFor(lkBackup).size(), 10);
    EXPECT_TRUE(LogPlaceholdersFor(lkBackup).contains(QStringLiteral("%dest%")));
    for (TLogKind kind : {lkFtpBackup, lkVerify, lkRestore, lkCleanup}) {
        const QStringList list = LogPlaceholdersFor(kind);
        EXPECT_EQ(list.size(), 7);
        EXPECT_FALSE(list.contains(QStringLiteral("%dest%")));
        EXPECT_FALSE(list.contains(QStringLiteral("%volume%")));
    }
}

TEST(LogSettingsRules, TheFolderIsShownForNamesTakenInIt)
{
    // The folder is shown when the name is relative to it, also through a subfolder such as
    // sub/run.log. An absolute name or one starting with %dest%, in either case of letters, brings
    // its own place, and the result is empty.
    const QString dir = QStringLiteral("/var/log/corvasta/");
    EXPECT_EQ(LogFolderShown(QString(), dir), dir);
    EXPECT_EQ(LogFolderShown(QStringLiteral("run.log"), dir), dir);
    EXPECT_EQ(LogFolderShown(QStringLiteral("sub/run.log"), dir), dir);
    EXPECT_EQ(LogFolderShown(QStringLiteral("%dest%/Logs/run.log"), dir), QString());
    EXPECT_EQ(LogFolderShown(QStringLiteral("%DEST%/run.log"), dir), QString());
    EXPECT_EQ(LogFolderShown(QStringLiteral("/home/u/run.log"), dir), QString());
}

TEST(LogSettingsRules, TheWordIsRebuiltFromTheChoiceAlone)
{
    const QString dir = QStringLiteral("/var/log/corvasta/");
    // The level fills the low bits and the flags are added to it. In the first row 2 + 0x40 + 0x80
    // + 0x100 gives 0x1C2; in the third, 3 + 0x80 gives 0x83. The 0x100 for deleting old entries
    // needs a task log with a name that is not blank.
    const struct {
        TLogChoice choice;
        int mode;
        // The name as stored: .log is added where it is missing, night.LOG already counts as
        // having it, and the log folder is cut off the front, so /var/log/corvasta/sub/night
        // becomes sub/night.log. A path outside that folder stays absolute.
        const char* name;
    } cases[] = {
        // Long, print, summary and a task log whose old entries go.
        {{2, false, true, true, true, QStringLiteral("run.log"), true}, 0x1C2, "run.log"},
        {{1, true, false, false, false, QString(), false}, 0x05, ""},
        {{3, false, false, true, false, QString(), false}, 0x83, ""},
        // The default log keeps the program's entries.
        {{2, false, false, false, false, QStringLiteral("ignored"), true}, 0x02, ""},
        // A task log without a name is the default log.
        {{2, false, false, false, true, QStringLiteral("  "), true}, 0x02, ""},
        {{2, false, false, false, true, QStringLiteral("%dest%/Logs/run"), false}, 0x02, "%dest%/Logs/run.log"},
        {{2, false, false, false, true, QStringLiteral("night.LOG"), false}, 0x02, "night.LOG"},
        {{2, false, false, false, true, QStringLiteral("/var/log/corvasta/sub/night"), false}, 0x02, "sub/night.log"},
        {{2, false, false, false, true, QStringLiteral("/home/u/night.log"), false}, 0x02, "/home/u/night.log"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice.Name.toStdString());
        // Bits of the old word the dialog does not edit do not survive.
        int mode = 0x7FFF;
        // Both variables are overwritten by the call. Starting from a name that is not empty
        // proves that choosing the default log clears the old one instead of leaving it.
        QString name = QStringLiteral("old.log");
        StoreLogChoice(c.choice, dir, mode, name);
        EXPECT_EQ(mode, c.mode);
        EXPECT_EQ(name, QString::fromUtf8(c.name));
    }
}

}  // namespace
}  // namespace corvasta::testing
