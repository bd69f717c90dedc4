/*
 * Covers how the program finds its settings, log and task files. Small helpers for task names,
 * lists and folders are tested first, then DetermineSettingsLocation, which combines a described
 * environment with an optional file from the command line. Tests that touch program-wide folders
 * use a fixture that saves and restores them and works inside a temporary directory. Volume checks
 * run on a simulated set of disks, so no real USB device is needed.
 */
#include "foundation/settings_folder.h"

#include "foundation/program_identity.h"
#include "foundation/qstring_print.h"
#include "foundation/system_services.h"
#include "platform/volume_fixture.h"
#include "support/env_override.h"
#include "support/file_fixtures.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>


using namespace corvasta;
using namespace corvasta::testing;

namespace {

QString Utf8(const char* text)
{
    return QString::fromUtf8(text);
}

// Program-wide variables restored after each test.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        // The trailing slash lets the tests build paths by plain concatenation.
        root = tmp.path() + QLatin1Char('/');
        savedTaskFolder = TaskFolder;
        savedSettingsDir = SettingsDir;
        savedLogDir = ProgramSettings.Directories.LogDir;
    }
    void TearDown() override
    {
        // The tests assign these globals directly, so without this step later tests in the same
        // process would see made-up folders.
        TaskFolder = savedTaskFolder;
        SettingsDir = savedSettingsDir;
        ProgramSettings.Directories.LogDir = savedLogDir;
    }
    // A machine with an application-data folder, a program folder and a
    // current folder of its own.
    TSettingsEnvironment Env() const
    {
        // IniPath and PortableLocation keep their defaults here; tests set them when they want
        // another branch. Most folders are given without a trailing slash on purpose, as the
        // expected results have one added.
        TSettingsEnvironment env;
        env.AppDataRoot = root + Utf8("config");
        env.ProgramFolder = root + Utf8("prog/");
        env.BaseName = Utf8("corvasta");
        env.DocumentsDir = root + Utf8("docs");
        env.CurrentDir = root + Utf8("cwd");
        return env;
    }

    QTemporaryDir tmp;
    QString root;
    QString savedTaskFolder, savedSettingsDir, savedLogDir;
};

}  // namespace

TEST(TaskLists, CommaItemsAndTypeNames)
{
    // Positions count from 1, and a comma belongs to the item after it. In "a,b,c" position 2 is
    // the first comma and gives b, while in "a,,c" it gives the empty item between the commas.
    // Positions below 1 give the first item and those past the end the last.
    const struct {
        const char* text;
        int pos;
        const char* item;
    } cases[] = {
        {"a,b,c", 3, "b"}, {"a,b,c", 0, "a"}, {"a,b,c", 1, "a"}, {"a,b,c", 2, "b"}, {"a,b,c", 4, "c"},
        {"a,b,c", 5, "c"}, {"a,b,c", 99, "c"}, {"a,b,c", -4, "a"}, {"abc", 2, "abc"}, {"abc", 0, "abc"},
        {"a,,c", 3, "c"}, {"a,,c", 2, ""},   {"", 1, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(GetCommaItem(Utf8(c.text), c.pos), Utf8(c.item)) << c.text << " " << c.pos;

    // Only the text before the first comma counts, and its extension is matched in any case. An
    // empty entry or one without an extension is a backup task, so "noext,x.vfj" ignores the .vfj
    // after the comma.
    const struct {
        const char* entry;
        const char* type;
    } types[] = {
        {"tasks/check.VFJ,1,x", "Verify task"}, {"r.rsj", "Restore task"}, {"c.Cuj,0", "Cleanup task"},
        {"daily.buj", "Backup task"},           {"", "Backup task"},      {"noext,x.vfj", "Backup task"},
    };
    for (const auto& t : types) EXPECT_EQ(TaskTypeName(Utf8(t.entry)), Utf8(t.type)) << t.entry;

    EXPECT_EQ(DefaultZipName(), Utf8("QX-Zip-%date%"));
    // The whole name must match, in any case, and the first argument must be true; an added .bak
    // is enough to make it an ordinary file.
    EXPECT_TRUE(IsInternalFile(true, Utf8("$timestamp.QXU")));
    EXPECT_TRUE(IsInternalFile(true, Utf8("VssBackupDoc.xml")));
    EXPECT_FALSE(IsInternalFile(false, Utf8("$TimeStamp.qxu")));
    EXPECT_FALSE(IsInternalFile(true, Utf8("$TimeStamp.qxu.bak")));
    EXPECT_TRUE(IsLinkInfoFile(Utf8("/x/folder.QxLink")));
    // Without the dot, qxlink is a plain file name and not an extension.
    EXPECT_FALSE(IsLinkInfoFile(Utf8("/x/qxlink")));
}

TEST_F(SettingsTest, TaskNamesRelativeToTheTaskFolder)
{
    TaskFolder = Utf8("/home/u/tasks/");
    // An empty name stays empty instead of turning into the task folder plus an extension.
    EXPECT_EQ(ExpandTaskName(QString(), Utf8("buj")), QString());
    EXPECT_EQ(ExpandTaskName(Utf8("daily"), Utf8("buj")), Utf8("/home/u/tasks/daily.buj"));
    EXPECT_EQ(ExpandTaskName(Utf8("sub/daily.BUJ"), Utf8("buj")), Utf8("/home/u/tasks/sub/daily.BUJ"));
    // An absolute path keeps its folder. Only the requested extension counts as present, so .vfj
    // stays and .buj is added after it.
    EXPECT_EQ(ExpandTaskName(Utf8("/etc/x.vfj"), Utf8("buj")), Utf8("/etc/x.vfj.buj"));
    EXPECT_EQ(ExpandTaskName(Utf8("%username%"), Utf8("buj")), Utf8("/home/u/tasks/") + GetCurrentUserName() + Utf8(".buj"));

    int a = 1, b = 2;
    TStringEntries list{{Utf8("one.buj"), nullptr}, {Utf8("two.buj"), &a}};
    // The full path is shortened to one.buj before the search. An entry already at the top is left
    // as it is, so its null pointer isn't replaced by &b.
    InsertTaskName(list, Utf8("/home/u/tasks/one.buj"), -1, &b);  // already at the top
    EXPECT_EQ(list, (TStringEntries{{Utf8("one.buj"), nullptr}, {Utf8("two.buj"), &a}}));
    // With place -1 an entry found further down moves to the top and takes the new pointer.
    InsertTaskName(list, Utf8("/home/u/tasks/two.buj"), -1, &b);
    EXPECT_EQ(list, (TStringEntries{{Utf8("two.buj"), &b}, {Utf8("one.buj"), nullptr}}));
    InsertTaskName(list, Utf8("/home/u/tasks/one.buj"), 0, &a);  // a place given: stays
    EXPECT_EQ(list[1].Text, Utf8("one.buj"));
    // A file outside the task folder keeps its full path. The list is now two.buj,
    // /elsewhere/three.buj, one.buj.
    InsertTaskName(list, Utf8("/elsewhere/three.buj"), 1, nullptr);
    EXPECT_EQ(list[1].Text, Utf8("/elsewhere/three.buj"));
    // Names are compared with case, so Two.buj is a new entry beside two.buj. Place 99 is past the
    // end, so it is appended as the fourth.
    InsertTaskName(list, Utf8("/home/u/tasks/Two.buj"), 99, nullptr);  // another file
    EXPECT_EQ(list.size(), 4);
    EXPECT_EQ(list[3].Text, Utf8("Two.buj"));

    THistoryList history;
    history.AddString(Utf8("/home/u/tasks/daily.buj"));
    history.AddString(Utf8("other.buj"));
    // The short name replaces the full path already stored for the same task, so the task isn't
    // listed twice.
    EXPECT_EQ(AddTaskToHistory(history, Utf8("/home/u/tasks/daily.buj")), Utf8("daily.buj"));
    EXPECT_EQ(history.Strings(), (QStringList{Utf8("daily.buj"), Utf8("other.buj")}));

    // Entries that carry a pointer are left out, which drops b.buj, and the earlier contents of
    // the history are replaced.
    CopyToHistoryList(TStringEntries{{Utf8("a.buj"), nullptr}, {Utf8("b.buj"), &a}, {Utf8("c.buj"), nullptr}}, history);
    EXPECT_EQ(history.Strings(), (QStringList{Utf8("a.buj"), Utf8("c.buj")}));
}

TEST(SettingsFolder, IniPathFromTheKeyStore)
{
    QTemporaryDir dir;
    // Set before the first lookup, so the test works with a configuration folder of its own, where
    // no IniPath has been stored yet.
    EnvOverride config("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(Utf8("config"))));
    const QString key = Utf8("Software\\Corvasta6");
    EXPECT_EQ(GetIniPath(Utf8("corvasta/")), Utf8("corvasta/"));
    // Zero means the write succeeded. The check after it shows that a stored but empty path counts
    // as none and the default is returned.
    ASSERT_EQ(RegWriteString(TKeyRoot::CurrentUser, key, Utf8("IniPath"), QString()), 0u);
    EXPECT_EQ(GetIniPath(Utf8("corvasta/")), Utf8("corvasta/"));
    ASSERT_EQ(RegWriteString(TKeyRoot::CurrentUser, key, Utf8("IniPath"), Utf8("/data/settings")), 0u);
    EXPECT_EQ(GetIniPath(Utf8("corvasta/")), Utf8("/data/settings"));
}

TEST_F(SettingsTest, FoldersAndOldSettings)
{
    // The whole chain of missing folders is created, not just the last one.
    EXPECT_EQ(ForceDirOrDefault(root + Utf8("a/b/c"), Utf8("/def")), root + Utf8("a/b/c"));
    EXPECT_TRUE(QFileInfo(root + Utf8("a/b/c")).isDir());
    EXPECT_EQ(ForceDirOrDefault(QString(), root + Utf8("d")), root + Utf8("d"));
    EXPECT_TRUE(QFileInfo(root + Utf8("d")).isDir());
    ASSERT_TRUE(WriteBytes(root + Utf8("file"), "x"));
    // A folder can't be made below a plain file, so the default comes back. Unlike the default
    // used for an empty name above, this one is not created.
    EXPECT_EQ(ForceDirOrDefault(root + Utf8("file/sub"), root + Utf8("fallback")), root + Utf8("fallback"));
    EXPECT_FALSE(Exists(root + Utf8("fallback")));

    const QString appData = root + Utf8("config");
    ASSERT_TRUE(QDir().mkpath(appData + Utf8("/Vellbrin5")));
    ASSERT_TRUE(WriteBytes(appData + Utf8("/Vellbrin5/Vellbrin.ini"), "old"));
    ASSERT_TRUE(QDir().mkpath(appData + Utf8("/corvasta")));
    const QString ini = appData + Utf8("/corvasta/corvasta.ini");
    // A zero-length file is enough to block the copy: the test is whether the file exists, not
    // whether it holds anything.
    ASSERT_TRUE(WriteBytes(ini, ""));
    CopyOldIniFile(appData, ini);
    EXPECT_EQ(ReadBytes(ini), QByteArray());  // an existing file, even empty, is kept
    QFile::remove(ini);
    CopyOldIniFile(appData, ini);
    EXPECT_EQ(ReadBytes(ini), QByteArray("old"));
    CopyOldIniFile(appData, root + Utf8("none/x.ini"));  // errors are swallowed
    // The copy doesn't create the missing target folder either.
    EXPECT_FALSE(Exists(root + Utf8("none/x.ini")));

    ProgramSettings.Directories.LogDir = Utf8("/var/log/corvasta");
    SettingsDir = Utf8("/home/u/.config/corvasta/");
    // The sources are tried in order: the configured log folder, then SettingsDir, then the
    // application data folder. A slash is added only where one is missing, so the SettingsDir
    // value below isn't given a second.
    EXPECT_EQ(GetLogDir(), Utf8("/var/log/corvasta/"));
    ProgramSettings.Directories.LogDir.clear();
    EXPECT_EQ(GetLogDir(), Utf8("/home/u/.config/corvasta/"));
    SettingsDir.clear();
    EXPECT_EQ(GetLogDir(), GetAppDataDir() + QLatin1Char('/'));
}

TEST(SettingsFolder, PortableOnlyFromAUsbVolumeOutsideTheSystem)
{
    VolumeFixture fx;
    const VolumeResolver volumes = fx.Resolver();
    EXPECT_TRUE(IsPortableProgramFolder(Utf8("/media/u/Backup disk/Corvasta/"), volumes));
    EXPECT_TRUE(IsPortableProgramFolder(Utf8("/srv/crypt/apps"), volumes));  // LUKS on a USB disk
    EXPECT_FALSE(IsPortableProgramFolder(Utf8("/home/u/apps"), volumes));
    EXPECT_FALSE(IsPortableProgramFolder(Utf8("/media/u/CDROM"), volumes));
    EXPECT_FALSE(IsPortableProgramFolder(Utf8("/media/u/Stick/apps"), volumes));  // not mounted
    EXPECT_FALSE(IsPortableProgramFolder(Utf8("relative"), volumes));

    // A system started from a USB stick: its own folders are not portable.
    VolumeEnvironment live = fx.Environment();
    // The mount table is replaced by a single line that puts /dev/sdb1 at /, so every path below
    // lies on the same volume as the system. The resolver has to be built after this change.
    live.mountinfo = QStringLiteral("21 1 8:17 / / rw - ext4 %1/dev/sdb1 rw\n").arg(fx.Root()).toUtf8();
    const VolumeResolver stick(live);
    EXPECT_FALSE(IsPortableProgramFolder(Utf8("/usr/bin"), stick));
    EXPECT_FALSE(IsPortableProgramFolder(Utf8("/opt/corvasta"), stick));
    EXPECT_FALSE(IsPortableProgramFolder(Utf8("/home/u/apps"), stick));
}

TEST_F(SettingsTest, SettingsLocationInTheOrderOfThePrograms)
{
    const QString appDataDir = root + Utf8("config/corvasta/");
    {
        // An empty second argument means that no settings file was given on the command line.
        const TSettingsLocation loc = DetermineSettingsLocation(Env(), QString());
        EXPECT_EQ(loc.SettingsDir, appDataDir);
        EXPECT_EQ(loc.SettingsFile, appDataDir + Utf8("corvasta.ini"));
        EXPECT_EQ(loc.IniLoc, ilNormal);
        EXPECT_EQ(loc.DocumentsDir, root + Utf8("docs/"));
        EXPECT_TRUE(QFileInfo(appDataDir).isDir());
    }
    {
        TSettingsEnvironment env = Env();
        // A stored IniPath wins over the application data folder and is reported as ilRegistry.
        env.IniPath = root + Utf8("custom");
        const TSettingsLocation loc = DetermineSettingsLocation(env, QString());
        EXPECT_EQ(loc.SettingsDir, root + Utf8("custom/"));
        EXPECT_EQ(loc.SettingsFile, root + Utf8("custom/corvasta.ini"));
        EXPECT_EQ(loc.IniLoc, ilRegistry);
    }
    // Two conditions lead to the program folder: the portable flag, or no application data root.
    // Both win over the IniPath set here, and the empty documents folder falls back to the program
    // folder too.
    for (int variant = 0; variant < 2; ++variant) {
        TSettingsEnvironment env = Env();
        env.IniPath = root + Utf8("custom");
        if (variant == 0) env.PortableLocation = true;
        else env.AppDataRoot.clear();
        env.DocumentsDir.clear();
        const TSettingsLocation loc = DetermineSettingsLocation(env, QString());
        EXPECT_EQ(loc.SettingsDir, root + Utf8("prog/")) << variant;
        EXPECT_EQ(loc.SettingsFile, root + Utf8("prog/corvasta.ini")) << variant;
        EXPECT_EQ(loc.IniLoc, ilNormal) << variant;
        EXPECT_EQ(loc.DocumentsDir, root + Utf8("prog/")) << variant;
    }
    {
        // The settings of the previous version come along once.
        TSettingsEnvironment env = Env();
        // A separate root, so that only the old settings file is there when the location is worked
        // out.
        env.AppDataRoot = root + Utf8("config2");
        ASSERT_TRUE(QDir().mkpath(env.AppDataRoot + Utf8("/Vellbrin5")));
        ASSERT_TRUE(WriteBytes(env.AppDataRoot + Utf8("/Vellbrin5/Vellbrin.ini"), "v5"));
        const TSettingsLocation loc = DetermineSettingsLocation(env, QString());
        EXPECT_EQ(ReadBytes(loc.SettingsFile), QByteArray("v5"));
    }
    {
        // A settings folder that cannot be made.
        TSettingsEnvironment env = Env();
        // A plain file named blocker makes it impossible to create blocker/sub.
        ASSERT_TRUE(WriteBytes(root + Utf8("blocker"), "x"));
        env.IniPath = root + Utf8("blocker/sub");
        const TSettingsLocation loc = DetermineSettingsLocation(env, QString());
        // SettingsDir still names the folder that was asked for, while the file itself falls back
        // to the application data folder.
        EXPECT_EQ(loc.SettingsDir, root + Utf8("blocker/sub/"));
        EXPECT_EQ(loc.SettingsFile, appDataDir + Utf8("corvasta.ini"));
    }
}

TEST_F(SettingsTest, SettingsFileFromTheCommandLine)
{
    const QString appDataDir = root + Utf8("config/corvasta/");
    // A path ending in a slash gets the default file name, and .ini is added unless it is there in
    // any case, so my.cfg becomes my.cfg.ini. A relative path with a folder part starts at the
    // current folder, with .. resolved: cwd/../up becomes up. A bare name goes to the settings
    // folder instead.
    const struct {
        QString given;
        QString file;
    } cases[] = {
        {root + Utf8("abs/"), root + Utf8("abs/corvasta.ini")},
        {root + Utf8("abs/my"), root + Utf8("abs/my.ini")},
        {root + Utf8("abs/my.INI"), root + Utf8("abs/my.INI")},
        {root + Utf8("abs/my.cfg"), root + Utf8("abs/my.cfg.ini")},
        {Utf8("sub/my"), root + Utf8("cwd/sub/my.ini")},
        {Utf8("../up/my.ini"), root + Utf8("up/my.ini")},
        {Utf8("bare"), appDataDir + Utf8("bare.ini")},
        {Utf8("%progpath%/corvasta.ini"), root + Utf8("prog/corvasta.ini")},
        // A folder that cannot be made: the default file in the settings folder.
        {root + Utf8("blocker/x/my.ini"), appDataDir + Utf8("corvasta.ini")},
    };
    // The last row relies on this file. It can be written after the table because the rows hold
    // only strings until the loop runs.
    ASSERT_TRUE(WriteBytes(root + Utf8("blocker"), "x"));
    for (const auto& c : cases) {
        const TSettingsLocation loc = DetermineSettingsLocation(Env(), c.given);
        EXPECT_EQ(loc.SettingsFile, c.file) << c.given.toStdString();
        // The settings folder, which keeps the lock file, never moves.
        EXPECT_EQ(loc.SettingsDir, appDataDir) << c.given.toStdString();
        // Holds for the last row as well: the source stays ilCommand even when the given path
        // can't be used.
        EXPECT_EQ(loc.IniLoc, ilCommand);
    }

    TStartOptions options;
    ApplyPortableOption(Utf8("corvasta"), options);
    // The placeholder is stored unexpanded; DetermineSettingsLocation resolves it, as the
    // %progpath% row above shows.
    EXPECT_EQ(options.SettingsFile, Utf8("%progpath%/corvasta.ini"));
    EXPECT_EQ(options.TaskDir, Utf8("%progpath%/tasks"));
    EXPECT_EQ(options.LogDir, Utf8("%progpath%/logs"));
    EnvOverride var("CORVASTA_TEST_INI", "/srv/x.ini");
    // Unlike the portable option, this one expands the variable at once and replaces a settings
    // file that is already set.
    ApplyIniOption(Utf8("%CORVASTA_TEST_INI%"), options);
    EXPECT_EQ(options.SettingsFile, Utf8("/srv/x.ini"));
    ApplyPortableOption(Utf8("corvasta"), options);  // an earlier settings file stays
    EXPECT_EQ(options.SettingsFile, Utf8("/srv/x.ini"));

    const QString missing = root + Utf8("nowhere/corvasta.ini");
    // Neither file exists yet, so the requested path comes back unchanged.
    EXPECT_EQ(SettingsFileForReading(missing, root + Utf8("prog")), missing);
    ASSERT_TRUE(QDir().mkpath(root + Utf8("prog")));
    ASSERT_TRUE(WriteBytes(root + Utf8("prog/corvasta.ini"), "x"));
    // The copy in the program folder is used only while the requested file is missing; once that
    // is written below, it wins again. The steps must keep this order to show both.
    EXPECT_EQ(SettingsFileForReading(missing, root + Utf8("prog")), root + Utf8("prog/corvasta.ini"));
    ASSERT_TRUE(QDir().mkpath(root + Utf8("nowhere")));
    ASSERT_TRUE(WriteBytes(missing, "y"));
    EXPECT_EQ(SettingsFileForReading(missing, root + Utf8("prog")), missing);
}
