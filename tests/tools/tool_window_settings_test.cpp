// The verify and clean-up windows' own section of the program settings:
// what is written comes back, with the values a window always starts from.
#include "foundation/date_format.h"
#include "foundation/unicode_ini_file.h"
#include "tools/tool_window_settings.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>

using namespace corvasta;

namespace {

// Round trips of the saved state of the two tool windows: a state is filled, written to a settings
// file in a fresh temporary folder, read back from the same path and compared field by field. The
// write functions return a string that is empty on success, so a write is asserted before the read
// that depends on it. Some fields are set only to show that they do not come back. The last test
// writes both states into one file and reads the bare key names, which the field comparisons
// cannot see.
TEST(ToolWindowSettings, VerifyStateComesBackAndStartsAtAllAges)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("settings.ini"));
    TVerifyWindowState s;
    s.Task = NewVerifyTask();
    s.Task.Source = QStringLiteral("/srv/backup/all.zip");
    s.Task.Dest = QStringLiteral("/home/me");
    s.Task.VerifyMode = vmOneZip;
    s.Task.AgeMode = 7;
    s.Task.TimeCount = 12;
    // A whole number, since floor cuts off the fraction of Now(). The exact comparison after the
    // read then does not hang on how a fraction is written as text.
    s.Task.Date = std::floor(Now()) - 3;
    s.Task.UnCompress = false;
    s.Task.NoDecrypt = true;
    s.Task.BakSec.DirPrefix = QStringLiteral("~old");
    s.Sources = {QStringLiteral("/srv/backup/all.zip"), QStringLiteral("/srv/other")};
    s.Dests = {QStringLiteral("/home/me")};
    ASSERT_EQ(WriteVerifyWindowState(ini, s), QString());

    const TVerifyWindowState r = ReadVerifyWindowState(ini);
    EXPECT_EQ(r.Task.Source, s.Task.Source);
    EXPECT_EQ(r.Task.Dest, s.Task.Dest);
    EXPECT_EQ(r.Task.VerifyMode, vmOneZip);
    // Written as 7, read as 0: the age mode is dropped, while the count of 12 and the date that
    // belong to it are kept for the next use.
    EXPECT_EQ(r.Task.AgeMode, 0);
    EXPECT_EQ(r.Task.TimeCount, 12);
    EXPECT_EQ(r.Task.Date, s.Task.Date);
    EXPECT_FALSE(r.Task.UnCompress);
    EXPECT_TRUE(r.Task.NoDecrypt);
    // Not set by this test: the state read back has Origin on although a Dest was stored beside
    // it.
    EXPECT_TRUE(r.Task.Origin);
    EXPECT_EQ(r.Task.BakSec.DirPrefix, QStringLiteral("~old"));
    EXPECT_EQ(r.Sources, s.Sources);
    EXPECT_EQ(r.Dests, s.Dests);

    // An archive layout without an archive is separate copies.
    s.Task.Source = QStringLiteral("/srv/backup");
    // s still carries vmOneZip and goes into the same file again. Only Source has changed, from a
    // name ending in .zip to a folder, and that alone turns the mode into vmSeparated.
    ASSERT_EQ(WriteVerifyWindowState(ini, s), QString());
    EXPECT_EQ(ReadVerifyWindowState(ini).Task.VerifyMode, vmSeparated);
    // No settings file: the defaults.
    EXPECT_EQ(ReadVerifyWindowState(QString()).Task.Source, QString());
}

TEST(ToolWindowSettings, CleanupStateComesBackWithoutSynchronisationOrSpaceGoal)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("settings.ini"));
    TCleanupWindowState s;
    s.Task = NewCleanupTask();
    s.Task.Subject = csSecCopies;
    s.Task.AgeMode = 3;
    s.Task.TimeCount = 9;
    s.Task.Types = 1;
    s.Task.TypeList = QStringLiteral("TMP");
    s.Task.UseRecycler = true;
    s.Task.EmptyDirs = false;
    s.Task.Compressed = false;
    s.Task.SecOptions = PackSecOptions(3, suWeeks, true);
    s.Task.FilterMode = fmInclude;
    s.Task.Filter = QStringLiteral("*.log");
    s.Task.Sync = cySyncSelect;
    s.Task.FreeSpace = true;
    s.Folders = {QStringLiteral("/srv/backup")};
    s.SyncFolders = {QStringLiteral("/data")};
    ASSERT_EQ(WriteCleanupWindowState(ini, s), QString());

    const TCleanupWindowState r = ReadCleanupWindowState(ini);
    EXPECT_EQ(r.Task.Subject, csSecCopies);
    EXPECT_EQ(r.Task.AgeMode, 3);
    EXPECT_EQ(r.Task.TimeCount, 9);
    EXPECT_EQ(r.Task.Types, 1);
    EXPECT_EQ(r.Task.TypeList, QStringLiteral("TMP"));
    EXPECT_TRUE(r.Task.UseRecycler);
    EXPECT_FALSE(r.Task.EmptyDirs);
    EXPECT_FALSE(r.Task.Compressed);
    // 65536 + 3 = 65539 is the packed form of PackSecOptions(3, suWeeks, true): the count adds 3,
    // the unit and the flag together add 65536. A change to the packing would misread settings
    // that are already stored.
    EXPECT_EQ(r.Task.SecOptions, 65536 + 3);
    EXPECT_EQ(r.Task.FilterMode, fmInclude);
    EXPECT_EQ(r.Task.Filter, QStringLiteral("*.log"));
    // Sync and FreeSpace were both switched on before the write, so these two checks fail if
    // either is carried over. SyncFolders, in contrast, has to survive.
    EXPECT_EQ(r.Task.Sync, cySyncOff);
    EXPECT_FALSE(r.Task.FreeSpace);
    EXPECT_EQ(r.Folders, s.Folders);
    EXPECT_EQ(r.SyncFolders, s.SyncFolders);

    // Types without a type list select nothing by type.
    s.Task.TypeList.clear();
    // Types is still 1 in s here; only its list has been emptied, and the state read back has 0.
    ASSERT_EQ(WriteCleanupWindowState(ini, s), QString());
    EXPECT_EQ(ReadCleanupWindowState(ini).Task.Types, 0);
}

// The windows' sections hold the interactive settings only: a task's
// folder, log, mail or password never land in the program settings.
TEST(ToolWindowSettings, TheSectionsHoldTheWindowsKeysInTheirOrder)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("settings.ini"));
    TVerifyWindowState v;
    v.Task = NewVerifyTask();
    // DefPwd and ProtMode, like Directory further down, are filled so that storing them would show
    // up as a surplus key in the lists compared below.
    v.Task.DefPwd = QStringLiteral("secret");
    v.Task.ProtMode = 5;
    ASSERT_EQ(WriteVerifyWindowState(ini, v), QString());
    TCleanupWindowState c;
    c.Task = NewCleanupTask();
    c.Task.Directory = QStringLiteral("/srv/backup");
    c.Task.ProtMode = 5;
    ASSERT_EQ(WriteCleanupWindowState(ini, c), QString());

    // Read only after both writes, so the check also covers that writing the Cleanup section
    // leaves the Verify section in place.
    const TUnicodeIniFile file = TUnicodeIniFile::CreateForRead(ini);
    // Joined into one string, the names, their number and their order are compared at once: a key
    // added, lost or moved fails the test, and the expected list has to be changed with the
    // writer.
    EXPECT_EQ(file.ReadSection(QStringLiteral("Verify")).join(QLatin1Char(',')),
              QStringLiteral("Source,DestDir,Mode,TimeCount,Date,VerifyMode,UnCompress,NoDecrypt,BakPrefix,"
                             "BakSuffix,SyncPrefix,SyncSuffix,DriveId"));
    EXPECT_EQ(file.ReadSection(QStringLiteral("Cleanup")).join(QLatin1Char(',')),
              QStringLiteral("Subject,Mode,TimeCount,Date,Types,UseRecycler,EmptyDirs,Compressed,TypeList,BakDirs,"
                             "BakFiles,BakPrefix,BakSuffix,SyncDirs,SyncFiles,SyncPrefix,SyncSuffix,SecOptions,"
                             "Regular,FilterMode,Filter,DriveId"));
}

}  // namespace
