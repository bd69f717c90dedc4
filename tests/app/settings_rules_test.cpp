// The rules that turn the preferences' controls into the settings record.
#include "app/settings_rules.h"

#include <gtest/gtest.h>

using namespace corvasta;

namespace {

TEST(SettingsRules, LogModeKeepsOnlyWhatTheLevelShows)
{
    struct Case {
        const char* what;
        TLogModeChoice choice;
        int mode;
    } cases[] = {
        {"short with warnings", {1, true, false, false, false, false, false}, 1 + 4},
        {"warnings dropped for verbose", {3, true, false, false, false, false, false}, 3},
        {"warnings dropped for off", {0, true, false, false, false, false, false}, 0},
        {"long, verify, restore, clean-up", {2, false, true, true, true, false, false}, 2 + 8 + 16 + 32},
        {"task log with logging off: none", {0, false, false, false, false, false, true}, 0},
        {"task log with short", {1, false, false, false, false, false, true}, 1 + 512},
        {"print only while logging is on", {0, false, false, false, false, true, false}, 0},
        {"print with verbose", {3, false, false, false, false, true, false}, 3 + 64},
    };
    for (const Case& c : cases) EXPECT_EQ(ComposeLogMode(c.choice), c.mode) << c.what;
    for (int m : {57, 0x39 | 4 | 64 | 512, 2 | 4}) EXPECT_EQ(ComposeLogMode(SplitLogMode(m)), m) << m;
    EXPECT_EQ(LogLevelView(2).WarningCaption, QStringLiteral("Show skipped files in long log"));
    EXPECT_EQ(LogLevelView(1).WarningCaption, QStringLiteral("Show warnings in short log"));
}

TEST(SettingsRules, ValuesAsTheRecordKeepsThem)
{
    EXPECT_EQ(CompModeChoice(5), 1) << "an unknown mode shows zip";
    EXPECT_EQ(CompModeChoice(0), 0);
    EXPECT_EQ(CompModeChoice(2), 2);
    EXPECT_EQ(BufferBytes(4096), 4194304);
    EXPECT_EQ(BufferKiB(300000), 292);
    EXPECT_EQ(BufferBytes(BufferKiB(300000)), 299008);
    EXPECT_EQ(SecCopyText(QString(), QStringLiteral("~")), QStringLiteral("~"));
    EXPECT_EQ(SecCopyText(QStringLiteral("x"), QStringLiteral("~")), QStringLiteral("x"));
    EXPECT_EQ(DriveIdWithPlaceholder(QStringLiteral("Backup")), QStringLiteral("Backup?"));
    EXPECT_EQ(DriveIdWithPlaceholder(QStringLiteral("Dr?ve")), QStringLiteral("Dr?ve"));
    EXPECT_EQ(NoCompressEntry(QStringLiteral(".zip")), QStringLiteral("zip"));
    EXPECT_EQ(NoCompressEntry(QStringLiteral(".")), QStringLiteral("<ohne>"));
    EXPECT_EQ(NoCompressEntry(QString()), QStringLiteral("<ohne>"));
}

}  // namespace
