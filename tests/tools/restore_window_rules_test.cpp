// What the restore window derives from its task: the options a source
// allows, the backup kind, the summaries and the window's settings section.
#include "foundation/unicode_ini_file.h"
#include "tools/restore_window_rules.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace corvasta;

namespace {

// A row varies only the server flag, the restore mode and the file system. RestoreOptionStates
// turns these into the allowed boxes, and DropDisabledOptions then applies its result to the same
// task.
TEST(RestoreWindowRules, OptionsFollowTheSourceKindAndItsFileSystem)
{
    struct Case {
        const char* name;
        bool ftp;
        int mode;
        TFileSystem fs;
        // The rows are filled in by position, in the order in which the flags are checked below. A
        // flag added here needs its value at the same place in each row.
        bool perms, streams, creation, junctions, unpack, sync, origin, localSeparated;
    };
    const Case cases[] = {
        {"local ext4", false, rmSeparated, fsExt4, true, true, true, true, true, true, true, true},
        {"local vfat", false, rmSeparated, fsFat, false, false, true, true, true, true, true, true},
        {"network share", false, rmSeparated, fsRemote, true, false, true, true, true, true, true, true},
        {"server", true, rmSeparated, fsNotAvail, false, false, false, true, true, false, true, false},
        {"zip per folder", false, rmZipPerDir, fsExt4, false, false, false, false, false, false, true, false},
        {"one zip", false, rmOneZip, fsExt4, false, false, false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRestoreTask t = NewRestoreTask();
        t.RsFtp = c.ftp;
        t.RestMode = c.mode;
        const TRestoreOptionStates s = RestoreOptionStates(t, c.fs);
        EXPECT_EQ(s.Permissions, c.perms);
        EXPECT_EQ(s.AltStreams, c.streams);
        EXPECT_EQ(s.CreationTime, c.creation);
        EXPECT_EQ(s.Junctions, c.junctions);
        EXPECT_EQ(s.Unpack, c.unpack);
        EXPECT_EQ(s.Sync, c.sync);
        EXPECT_EQ(s.Origin, c.origin);
        EXPECT_EQ(s.LocalSeparated, c.localSeparated);
        // This flag has no column, because it is just the opposite of ftp: only the row "server"
        // expects false.
        EXPECT_EQ(s.ZipKinds, !c.ftp);
        // A box the source does not allow is not kept checked.
        t.CopyPermissions = t.CopyAltStreams = t.CreationTime = t.AllowJunctions = t.SyncMode = t.CopySummary = true;
        // The options were all switched on just before, so a false below can only come from this
        // call. For "local vfat", CopyPermissions is cleared while CreationTime stays on.
        DropDisabledOptions(t, s);
        EXPECT_EQ(t.CopyPermissions, c.perms);
        EXPECT_EQ(t.CreationTime, c.creation);
        EXPECT_EQ(t.SyncMode, c.sync);
        // Summaries have no box; the run tells that they cannot be kept.
        EXPECT_TRUE(t.CopySummary);
    }
}

// SetRestMode changes the task in place (mode, source and origin) and returns true when the user
// still has to choose a zip name.
TEST(RestoreWindowRules, TheBackupKindShapesTheSource)
{
    struct Case {
        const char* name;
        QString source;
        int mode;
        QString after;
        bool chooseZip;
    };
    const Case cases[] = {
        {"separated from a zip name", QStringLiteral("/b/Backup.zip"), rmSeparated, QStringLiteral("/b/"), false},
        {"separated folder stays", QStringLiteral("/b/backup"), rmSeparated, QStringLiteral("/b/backup"), false},
        {"one zip from a folder asks", QStringLiteral("/b/backup"), rmOneZip, QStringLiteral("/b/backup"), true},
        {"one zip with a zip name", QStringLiteral("/b/B.ZIP"), rmOneZip, QStringLiteral("/b/B.ZIP"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRestoreTask t = NewRestoreTask();
        t.Source = c.source;
        // Origin starts checked, so that the one-zip rows show it being cleared and the separated
        // rows show it being kept.
        t.Origin = true;
        // Going to separated files cuts "/b/Backup.zip" back to its folder "/b/", while
        // "/b/backup" has no zip name to cut. "B.ZIP" counts as a zip name too, so case does not
        // matter.
        EXPECT_EQ(SetRestMode(t, c.mode), c.chooseZip);
        EXPECT_EQ(t.Source, c.after);
        EXPECT_EQ(t.RestMode, c.mode);
        // One archive has no places of origin to go back to.
        EXPECT_EQ(t.Origin, c.mode != rmOneZip);
    }
}

TEST(RestoreWindowRules, SummariesAndStartChecks)
{
    TSecSettings sec;
    sec.DirPrefix = QStringLiteral("~bak");
    sec.FileSuffix = QStringLiteral("bak");
    // The switch comes first: with false the prefix and suffix are not mentioned, although both
    // are set.
    EXPECT_EQ(SecCopySummary(false, sec), QStringLiteral("Disabled"));
    EXPECT_EQ(SecCopySummary(true, sec), QStringLiteral("Ignore"));
    // Until here nothing was selected, which gave "Ignore". Each selected kind now adds a line of
    // its own, joined by a line break.
    sec.Selection = {ssDirs, ssFiles};
    EXPECT_EQ(SecCopySummary(true, sec),
              QStringLiteral("Directories with prefix \"~bak\"\nFiles with suffix \"bak\""));

    TRestoreTask t = NewRestoreTask();
    // The source is checked before the destination, so a task lacking both reports the source.
    // Origin then stands in for the destination, which is never set here.
    EXPECT_EQ(RestoreStartProblem(t), QStringLiteral("Please select the location from which to restore files!"));
    t.Source = QStringLiteral("/b");
    EXPECT_EQ(RestoreStartProblem(t), QStringLiteral("Please specify the directory you want to restore"));
    t.Origin = true;
    EXPECT_TRUE(RestoreStartProblem(t).isEmpty());
}

TEST(RestoreWindowRules, TheSettingsSectionForgetsTheOverwriteRuleAgeAndOptions)
{
    QTemporaryDir dir;
    TRestoreWindowState state;
    // A reference, so the assignments below fill the state that is written, and the fresh task is
    // copied into it.
    TRestoreTask& t = state.Task;
    t = NewRestoreTask();
    t.Source = QStringLiteral("/b/Backup.zip");
    t.Dest = QStringLiteral("/r");
    t.RestMode = rmOneZip;
    t.Overwrite = roAll;
    // This and the other values that must be forgotten differ from what the read is expected to
    // give, here 7 against 0, so a value that slipped through would show.
    t.AgeMode = 7;
    t.TimeCount = 4;
    t.DriveIdent = QStringLiteral("Disk?");
    t.EmptyDirs = t.SyncMode = t.CreationTime = true;
    t.ZipUnpack = true;
    t.DeltaTime = 0;
    state.Sources = {QStringLiteral("/b/Backup.zip"), QStringLiteral("/old")};
    const QString file = dir.filePath(QStringLiteral("settings.ini"));
    {
        TMemIniFile ini(file);
        WriteRestoreWindowSection(ini, state);
        // The read below opens the file with a new object, so the section has to be on disk by
        // then.
        ini.UpdateFile();
    }
    TRestoreWindowState back;
    ReadRestoreWindowSection(TMemIniFile(file), back);
    EXPECT_EQ(back.Task.Source, t.Source);
    EXPECT_EQ(back.Task.Dest, t.Dest);
    EXPECT_EQ(back.Task.RestMode, rmOneZip);
    EXPECT_EQ(back.Task.TimeCount, 4);
    EXPECT_TRUE(back.Task.ZipUnpack);
    EXPECT_EQ(back.Sources, state.Sources);
    // Written, but a new start begins from these.
    EXPECT_EQ(back.Task.Overwrite, roOlder);
    EXPECT_EQ(back.Task.AgeMode, 0);
    EXPECT_NE(back.Task.DriveIdent, QStringLiteral("Disk?"));
    // One check for three options: it fails as soon as one of them comes back true.
    EXPECT_FALSE(back.Task.EmptyDirs || back.Task.SyncMode || back.Task.CreationTime);
    EXPECT_EQ(back.Task.DeltaTime, 2);

    // A zip layout without a zip name reads as separated files.
    {
        // Only the source is replaced; the one-zip mode written earlier stays in the file, which
        // makes the two contradict each other. The state read into still holds rmOneZip from the
        // first read, so the separated mode must come from the second.
        TMemIniFile ini(file);
        ini.WriteString(QStringLiteral("Restore"), QStringLiteral("Source"), QStringLiteral("/b/folder"));
        ini.UpdateFile();
    }
    ReadRestoreWindowSection(TMemIniFile(file), back);
    EXPECT_EQ(back.Task.RestMode, rmSeparated);
}

}  // namespace
