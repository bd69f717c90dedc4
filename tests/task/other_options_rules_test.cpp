// What the "Other options" page offers for a destination and how its
// option pages become task keys.
#include "task/other_options_rules.h"

#include "foundation/log_names.h"
#include "task/task_file.h"

#include <gtest/gtest.h>

namespace corvasta::testing {
namespace {

// Builds a task with new-task defaults and one source, then lets the caller alter it. The change
// runs last, so it can override the single source, as the two-source case does with its own
// resize.
TTaskSettings TaskWith(const std::function<void(TTaskSettings&)>& change)
{
    TTaskSettings t = NewTaskSettings();
    t.Sources.resize(1);
    change(t);
    return t;
}

TEST(OtherOptionsRules, SynchronisationIsOfferedWhereTheDestinationMirrorsTheSources)
{
    // Syncable depends on the kind of destination, not on whether synchronising is on. KeepSync
    // and When also need a SyncMode other than off, and Recycle further needs a destination that
    // is not FTP and SyncFiles unset. KeepBak follows Syncable except for one unsplit zip, which
    // can keep old versions without being syncable.
    const struct {
        const char* what;
        std::function<void(TTaskSettings&)> change;
        bool syncable, keepBak, keepSync, when, recycle;
    } cases[] = {
        {"drives, off", [](TTaskSettings&) {}, true, true, false, false, false},
        {"drives, syncing", [](TTaskSettings& t) { t.SyncMode = syAll; }, true, true, true, true, true},
        {"origin", [](TTaskSettings& t) { t.DestMode = dmOrigin; t.SyncMode = syAll; }, true, true, true, true, true},
        {"root", [](TTaskSettings& t) { t.DestMode = dmRoot; t.SyncMode = syAll; }, true, true, true, true, true},
        {"one folder, one source", [](TTaskSettings& t) { t.DestMode = dmOneDir; t.SyncMode = syAll; }, true, true,
         true, true, true},
        {"one folder, two sources",
         [](TTaskSettings& t) {
             t.DestMode = dmOneDir;
             // The second source is what changes the answer: the same dmOneDir with one source is
             // syncable in the row above.
             t.Sources.resize(2);
             t.SyncMode = syAll;
         },
         false, false, false, false, false},
        {"a zip archive", [](TTaskSettings& t) { t.DestMode = dmZipDir; t.SyncMode = syAll; }, false, false, false,
         false, false},
        {"one unsplit zip keeps old versions", [](TTaskSettings& t) { t.DestMode = dmOneZip; }, false, true, false,
         false, false},
        {"one split zip", [](TTaskSettings& t) { t.DestMode = dmOneZip; t.ZipSize = 1 << 20; }, false, false, false,
         false, false},
        {"a full backup clears the destination",
         [](TTaskSettings& t) {
             // SyncMode is still syAll here, yet all five answers are false: clearing the
             // destination in a full backup outweighs the stored mode.
             t.ClearDest = true;
             t.UseArch = true;
             t.SyncMode = syAll;
         },
         false, false, false, false, false},
        {"FTP has no trash", [](TTaskSettings& t) { t.FtpBackup = true; t.SyncMode = syAll; }, true, true, true, true,
         false},
        {"copies kept on synchronisation need no trash",
         [](TTaskSettings& t) {
             t.SyncMode = syAll;
             t.SyncFiles = true;
         },
         true, true, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TSyncGroupState s = SyncGroupFor(TaskWith(c.change));
        EXPECT_EQ(s.Syncable, c.syncable);
        EXPECT_EQ(s.KeepBakEnabled, c.keepBak);
        EXPECT_EQ(s.KeepSyncEnabled, c.keepSync);
        EXPECT_EQ(s.WhenEnabled, c.when);
        EXPECT_EQ(s.RecycleEnabled, c.recycle);
    }
    // The settings buttons follow their boxes.
    const TSyncGroupState both = SyncGroupFor(TaskWith([](TTaskSettings& t) {
        // Both keep options are on together with synchronising, so each settings button has its
        // own box ticked.
        t.SyncMode = syAll;
        t.BakFiles = true;
        t.SyncFiles = true;
    }));
    EXPECT_TRUE(both.BakSettingsEnabled);
    EXPECT_TRUE(both.SyncSettingsEnabled);
    EXPECT_FALSE(SyncGroupFor(TaskWith([](TTaskSettings& t) { t.BakFiles = false; })).BakSettingsEnabled);
}

TEST(OtherOptionsRules, JunctionPathsOnlyWhereTheDestinationKeepsLocalPaths)
{
    // Three conditions must hold at once: a mode that keeps local paths (dmDrives or dmZipDir
    // here), no FTP, and the include flag. The last three rows each break one of them.
    const struct {
        TDestMode mode;
        bool ftp, include, offered;
    } cases[] = {
        {dmDrives, false, true, true}, {dmZipDir, false, true, true},  {dmDrives, false, false, false},
        {dmOrigin, false, true, false}, {dmDrives, true, true, false},
    };
    for (const auto& c : cases) {
        TTaskSettings t = NewTaskSettings();
        t.DestMode = c.mode;
        t.FtpBackup = c.ftp;
        EXPECT_EQ(FollowJunctionsOffered(t, c.include), c.offered) << int(c.mode) << c.ftp << c.include;
    }
}

TEST(OtherOptionsRules, BufferSizesStayInTheRangeOfTheDestination)
{
    // The setting is in bytes and is shown in KiB: 4194304 / 1024 is 4096.
    EXPECT_EQ(BufferKiBShown(4194304, false), 4096);
    EXPECT_EQ(BufferKiBShown(64 << 20, false), 65536);
    EXPECT_EQ(BufferKiBShown(64 << 20, true), 16384) << "an FTP buffer is kept small";
    // Values outside the range are moved to its ends: 1024 bytes would be 1 KiB and is shown as
    // 64, while 1 GiB would be 1048576 KiB and is shown as 524288.
    EXPECT_EQ(BufferKiBShown(1024, false), 64);
    EXPECT_EQ(BufferKiBShown(1024 * 1024 * 1024, false), 524288);
    // The expected values are computed from the program's settings, so the test does not depend on
    // what those hold.
    EXPECT_EQ(DefaultBufferKiB(false), ProgramSettings.CopySettings.BufferSize / 1024);
    EXPECT_EQ(DefaultBufferKiB(true), ProgramSettings.CopySettings.FTPBufferSize / 1024);
}

TEST(OtherOptionsRules, PriorityChoicesMapToThreadPriorities)
{
    // The position in this array is the index in the list, so the loop checks both directions of
    // the mapping.
    const int stored[] = {tpNormal, tpLowest, tpLower, tpHigher, tpHighest};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(PriorityOfIndex(i), stored[i]);
        EXPECT_EQ(PriorityIndex(stored[i]), i);
    }
    // A priority without an entry falls back to index 0. That mapping does not reverse: index 0
    // gives tpNormal, not the priority that was stored.
    EXPECT_EQ(PriorityIndex(tpIdle), 0) << "shown as Normal";
    EXPECT_EQ(PriorityIndex(tpTimeCritical), 0);
}

TEST(OtherOptionsRules, LogSettingsKeepTheOtherBitsAndTheLogFileOnlyItsOwn)
{
    // The first argument is the old word. Its level, warning, print and summary bits are replaced
    // by the arguments and lmOverwrite passes through, so 0x1C2 with level 0 and no flags leaves
    // lmOverwrite alone.
    EXPECT_EQ(ApplyLogSettings(lmOverwrite, 1, true, false, false), lmOverwrite | 1 | lmWarnings);
    EXPECT_EQ(ApplyLogSettings(0x1C2, 0, false, false, false), lmOverwrite);
    EXPECT_EQ(ApplyLogSettings(0, 3, false, true, true), 3 | lmPrint | lmErrorSummary);

    const QString logDir = QStringLiteral("/var/logs");
    // The reverse of the calls above: here the overwrite bit 0x100 changes and the rest stays.
    // Deleting old entries turns 0x82 into 0x182, and without a task log 0x1C2 drops to 0xC2 even
    // though deletion is asked for. The folder has no slash at its end, and sub/run is still made
    // relative to it.
    const struct {
        bool taskLog;
        const char* name;
        bool deleteOld;
        int modeBefore;
        const char* storedName;
        int modeAfter;
    } cases[] = {
        {true, "daily", true, 0x82, "daily.log", 0x182},
        {true, "daily.log", false, 0x182, "daily.log", 0x82},
        {true, "/var/logs/sub/run", false, 0x2, "sub/run.log", 0x2},
        {true, "/elsewhere/run.log", true, 0x2, "/elsewhere/run.log", 0x102},
        {false, "ignored", true, 0x1C2, "", 0xC2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int mode = c.modeBefore;
        // A leftover name would show up in the last row, where giving up the task log must empty
        // it.
        QString name = QStringLiteral("old");
        ApplyLogFile(c.taskLog, QString::fromLatin1(c.name), c.deleteOld, logDir, mode, name);
        EXPECT_EQ(name, QString::fromLatin1(c.storedName));
        EXPECT_EQ(mode, c.modeAfter);
    }
}

TEST(OtherOptionsRules, TaskPasswordChanges)
{
    // The two entries are compared first, then the result with the current password. Storing goes
    // ahead when there is no current password or it stays the same; replacing or removing one asks
    // for it.
    EXPECT_EQ(TaskPwdChange(QStringLiteral("a"), QStringLiteral("b"), QString()), tpcMismatch);
    EXPECT_EQ(TaskPwdChange(QStringLiteral("new"), QStringLiteral("new"), QString()), tpcStore);
    EXPECT_EQ(TaskPwdChange(QStringLiteral("same"), QStringLiteral("same"), QStringLiteral("same")), tpcStore);
    EXPECT_EQ(TaskPwdChange(QStringLiteral("new"), QStringLiteral("new"), QStringLiteral("old")), tpcAskCurrent);
    EXPECT_EQ(TaskPwdChange(QString(), QString(), QStringLiteral("old")), tpcAskCurrent) << "removal asks too";
}

TEST(OtherOptionsRules, ADescriptionKeepsItsLinesAndBlanks)
{
    const QString text = QStringLiteral("Daily backup of the documents\nkept, for \"two\" weeks\n\nend");
    // The text holds a line break, a comma, quotes and an empty line, which the stored form must
    // carry through unchanged.
    EXPECT_EQ(NoteToText(NoteFromText(text)), text);
    // One line break at the end is not part of the note, so both spellings give the same stored
    // text.
    EXPECT_EQ(NoteFromText(QStringLiteral("one line\n")), NoteFromText(QStringLiteral("one line")));
    EXPECT_EQ(NoteFromText(QString()), QString());
}

TEST(OtherOptionsRules, TheNameCaseOfAnFtpDestinationLivesInItsParameters)
{
    TTaskSettings local = NewTaskSettings();
    // The setter writes one of two fields, chosen by FtpBackup, and the getter reads by the same
    // flag. The other field must stay at tcNone.
    SetNameCase(local, TTextChange::tcUpper);
    EXPECT_EQ(local.ChangeNames, TTextChange::tcUpper);
    EXPECT_EQ(local.FtpPar.CaseMode, TTextChange::tcNone);
    EXPECT_EQ(NameCaseOf(local), TTextChange::tcUpper);

    TTaskSettings ftp = NewTaskSettings();
    // The flag has to be set before SetNameCase, since it decides which field receives the value.
    ftp.FtpBackup = true;
    SetNameCase(ftp, TTextChange::tcLower);
    EXPECT_EQ(ftp.ChangeNames, TTextChange::tcNone);
    EXPECT_EQ(ftp.FtpPar.CaseMode, TTextChange::tcLower);
    EXPECT_EQ(NameCaseOf(ftp), TTextChange::tcLower);
}

TEST(OtherOptionsRules, SwitchingAProgramOffKeepsOnlyItsWaitAndConsole)
{
    // Switching on adds 0x2000 to the word: 0x1005 becomes 0x3005. Switching off removes 0x2000,
    // 0x4000 and 0x8000 but keeps 0x1000 and the low part, so 0xF005 becomes 0x1005 and 0x6000
    // becomes 0.
    EXPECT_EQ(ExternalProgWait(0x1005, true), 0x3005);
    EXPECT_EQ(ExternalProgWait(0xF005, false), 0x1005);
    EXPECT_EQ(ExternalProgWait(0x6000, false), 0);
}

TEST(OtherOptionsRules, AReplacementCharacterMustBeOneANameCanHold)
{
    // A space is accepted as a replacement. The refused set covers both path separators, the
    // wildcards and a control character, the tab.
    for (const char c : {'-', '_', '~', '#', ' '}) EXPECT_TRUE(ValidReplChar(QLatin1Char(c))) << c;
    for (const char c : {'/', '\\', ':', '*', '?', '"', '<', '>', '|', '\t'})
        EXPECT_FALSE(ValidReplChar(QLatin1Char(c))) << c;
}

TEST(OtherOptionsRules, SynchronisationQuestions)
{
    EXPECT_TRUE(SyncAsksAboutSourceDeletion(true, syAll));
    EXPECT_FALSE(SyncAsksAboutSourceDeletion(true, syOff));
    EXPECT_FALSE(SyncAsksAboutSourceDeletion(false, syAll));
    // The warning belongs to the step from off to on. Moving between two active modes or switching
    // off does not ask.
    EXPECT_TRUE(SyncAsksWarning(syOff, syAll));
    EXPECT_FALSE(SyncAsksWarning(syAll, sySelectedRetain)) << "already on: no second warning";
    EXPECT_FALSE(SyncAsksWarning(syAll, syOff));
}

// The page's keys move from one task to another; every other key stays, as
// the written task file shows.
TEST(OtherOptionsRules, TakingTheOptionsCopiesExactlyThePagesKeys)
{
    // The source task differs in two groups of fields. The first five belong to the page and must
    // arrive; Destination, DestMode, Verify and the FTP host do not and must stay behind. CaseMode
    // and Host sit in the same FtpPar, so copying that structure whole would fail the test.
    TTaskSettings from = NewTaskSettings();
    from.SyncMode = sySelectedDelete;
    from.Note = QStringLiteral("note");
    from.Speed = 300;
    from.FtpPar.CaseMode = TTextChange::tcUpper;
    from.PreCmd.Command = QStringLiteral("/bin/true");
    from.Destination = QStringLiteral("/not/the/pages");
    from.DestMode = dmZipDir;
    from.Verify = true;
    from.FtpPar.Host = QStringLiteral("other.host");

    TTaskSettings to = NewTaskSettings();
    to.Destination = QStringLiteral("/backup");
    // Copied after the destination is set, so /backup is part of what is expected and has to
    // survive the call.
    TTaskSettings expected = to;
    expected.SyncMode = sySelectedDelete;
    expected.Note = QStringLiteral("note");
    expected.Speed = 300;
    expected.FtpPar.CaseMode = TTextChange::tcUpper;
    expected.PreCmd.Command = QStringLiteral("/bin/true");

    TakeOtherOptions(from, to);
    TMemIniFile a, b;
    // Comparing the written files instead of single fields also catches a key this test does not
    // name: if it were taken over wrongly and differed, its line would differ.
    WriteTaskIni(a, to);
    WriteTaskIni(b, expected);
    EXPECT_EQ(a.GetStrings(), b.GetStrings());
}

}  // namespace
}  // namespace corvasta::testing
