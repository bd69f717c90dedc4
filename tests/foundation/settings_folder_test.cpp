#include "foundation/settings_folder.h"

#include "foundation/program_identity.h"
#include "foundation/qstring_print.h"
#include "foundation/windows_api_utils.h"
#include "platform/volume_fixture.h"
#include "support/file_fixtures.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>


using namespace corvasta;
using namespace corvasta::testing;

namespace {

QString S(const char* text)
{
    return QString::fromUtf8(text);
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value) : name_(name), old_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (had_) qputenv(name_, old_);
        else qunsetenv(name_);
    }

private:
    const char* name_;
    QByteArray old_;
    bool had_;
};

// Program-wide variables restored after each test.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        root = tmp.path() + QLatin1Char('/');
        savedTaskFolder = TaskFolder;
        savedSettingsDir = SettingsDir;
        savedLogDir = ProgramSettings.Directories.LogDir;
    }
    void TearDown() override
    {
        TaskFolder = savedTaskFolder;
        SettingsDir = savedSettingsDir;
        ProgramSettings.Directories.LogDir = savedLogDir;
    }
    // A machine with an application-data folder, a program folder and a
    // current folder of its own.
    TSettingsEnvironment Env() const
    {
        TSettingsEnvironment env;
        env.AppDataRoot = root + S("config");
        env.ProgramFolder = root + S("prog/");
        env.BaseName = S("Vellbrin");
        env.DocumentsDir = root + S("docs");
        env.CurrentDir = root + S("cwd");
        return env;
    }

    QTemporaryDir tmp;
    QString root;
    QString savedTaskFolder, savedSettingsDir, savedLogDir;
};

}  // namespace

TEST(TaskLists, CommaItemsAndTypeNames)
{
    const struct {
        const char* text;
        int pos;
        const char* item;
    } cases[] = {
        {"a,b,c", 3, "b"}, {"a,b,c", 0, "a"}, {"a,b,c", 1, "a"}, {"a,b,c", 2, "b"}, {"a,b,c", 4, "c"},
        {"a,b,c", 5, "c"}, {"a,b,c", 99, "c"}, {"a,b,c", -4, "a"}, {"abc", 2, "abc"}, {"abc", 0, "abc"},
        {"a,,c", 3, "c"}, {"a,,c", 2, ""},   {"", 1, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(GetCommaItem(S(c.text), c.pos), S(c.item)) << c.text << " " << c.pos;

    const struct {
        const char* entry;
        const char* type;
    } types[] = {
        {"tasks/check.VFJ,1,x", "Verify task"}, {"r.rsj", "Restore task"}, {"c.Cuj,0", "Cleanup task"},
        {"daily.buj", "Backup task"},           {"", "Backup task"},      {"noext,x.vfj", "Backup task"},
    };
    for (const auto& t : types) EXPECT_EQ(TaskTypeName(S(t.entry)), S(t.type)) << t.entry;

    EXPECT_EQ(DefaultZipName(), S("QX-Zip-%date%"));
    EXPECT_TRUE(IsInternalFile(true, S("$timestamp.QXU")));
    EXPECT_TRUE(IsInternalFile(true, S("VssBackupDoc.xml")));
    EXPECT_FALSE(IsInternalFile(false, S("$TimeStamp.qxu")));
    EXPECT_FALSE(IsInternalFile(true, S("$TimeStamp.qxu.bak")));
    EXPECT_TRUE(IsLinkInfoFile(S("/x/folder.QxLink")));
    EXPECT_FALSE(IsLinkInfoFile(S("/x/qxlink")));
}

TEST_F(SettingsTest, TaskNamesRelativeToTheTaskFolder)
{
    TaskFolder = S("/home/u/tasks/");
    EXPECT_EQ(ExpandTaskName(QString(), S("buj")), QString());
    EXPECT_EQ(ExpandTaskName(S("daily"), S("buj")), S("/home/u/tasks/daily.buj"));
    EXPECT_EQ(ExpandTaskName(S("sub/daily.BUJ"), S("buj")), S("/home/u/tasks/sub/daily.BUJ"));
    EXPECT_EQ(ExpandTaskName(S("/etc/x.vfj"), S("buj")), S("/etc/x.vfj.buj"));
    EXPECT_EQ(ExpandTaskName(S("%username%"), S("buj")), S("/home/u/tasks/") + GetCurrentUserName() + S(".buj"));

    int a = 1, b = 2;
    TStringEntries list{{S("one.buj"), nullptr}, {S("two.buj"), &a}};
    InsertTaskName(list, S("/home/u/tasks/one.buj"), -1, &b);  // already at the top
    EXPECT_EQ(list, (TStringEntries{{S("one.buj"), nullptr}, {S("two.buj"), &a}}));
    InsertTaskName(list, S("/home/u/tasks/two.buj"), -1, &b);
    EXPECT_EQ(list, (TStringEntries{{S("two.buj"), &b}, {S("one.buj"), nullptr}}));
    InsertTaskName(list, S("/home/u/tasks/one.buj"), 0, &a);  // a place given: stays
    EXPECT_EQ(list[1].Text, S("one.buj"));
    InsertTaskName(list, S("/elsewhere/three.buj"), 1, nullptr);
    EXPECT_EQ(list[1].Text, S("/elsewhere/three.buj"));
    InsertTaskName(list, S("/home/u/tasks/Two.buj"), 99, nullptr);  // another file
    EXPECT_EQ(list.size(), 4);
    EXPECT_EQ(list[3].Text, S("Two.buj"));

    THistoryList history;
    history.AddString(S("/home/u/tasks/daily.buj"));
    history.AddString(S("other.buj"));
    EXPECT_EQ(AddTaskToHistory(history, S("/home/u/tasks/daily.buj")), S("daily.buj"));
    EXPECT_EQ(history.Strings(), (QStringList{S("daily.buj"), S("other.buj")}));

    CopyToHistoryList(TStringEntries{{S("a.buj"), nullptr}, {S("b.buj"), &a}, {S("c.buj"), nullptr}}, history);
    EXPECT_EQ(history.Strings(), (QStringList{S("a.buj"), S("c.buj")}));
}

TEST(SettingsFolder, IniPathFromTheKeyStore)
{
    QTemporaryDir dir;
    ScopedEnv config("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(S("config"))));
    const QString key = S("Software\\Corvasta6");
    EXPECT_EQ(GetIniPath(S("Vellbrin6/")), S("Vellbrin6/"));
    ASSERT_EQ(RegWriteString(TKeyRoot::CurrentUser, key, S("IniPath"), QString()), 0u);
    EXPECT_EQ(GetIniPath(S("Vellbrin6/")), S("Vellbrin6/"));
    ASSERT_EQ(RegWriteString(TKeyRoot::CurrentUser, key, S("IniPath"), S("/data/settings")), 0u);
    EXPECT_EQ(GetIniPath(S("Vellbrin6/")), S("/data/settings"));
}

TEST_F(SettingsTest, FoldersAndOldSettings)
{
    EXPECT_EQ(ForceDirOrDefault(root + S("a/b/c"), S("/def")), root + S("a/b/c"));
    EXPECT_TRUE(QFileInfo(root + S("a/b/c")).isDir());
    EXPECT_EQ(ForceDirOrDefault(QString(), root + S("d")), root + S("d"));
    EXPECT_TRUE(QFileInfo(root + S("d")).isDir());
    ASSERT_TRUE(WriteBytes(root + S("file"), "x"));
    EXPECT_EQ(ForceDirOrDefault(root + S("file/sub"), root + S("fallback")), root + S("fallback"));
    EXPECT_FALSE(Exists(root + S("fallback")));

    const QString appData = root + S("config");
    ASSERT_TRUE(QDir().mkpath(appData + S("/Vellbrin5")));
    ASSERT_TRUE(WriteBytes(appData + S("/Vellbrin5/Vellbrin.ini"), "old"));
    ASSERT_TRUE(QDir().mkpath(appData + S("/Vellbrin6")));
    const QString ini = appData + S("/Vellbrin6/Vellbrin.ini");
    ASSERT_TRUE(WriteBytes(ini, ""));
    CopyOldIniFile(appData, ini);
    EXPECT_EQ(ReadBytes(ini), QByteArray());  // an existing file, even empty, is kept
    QFile::remove(ini);
    CopyOldIniFile(appData, ini);
    EXPECT_EQ(ReadBytes(ini), QByteArray("old"));
    CopyOldIniFile(appData, root + S("none/x.ini"));  // errors are swallowed
    EXPECT_FALSE(Exists(root + S("none/x.ini")));

    ProgramSettings.Directories.LogDir = S("/var/log/corvasta");
    SettingsDir = S("/home/u/.config/Vellbrin6/");
    EXPECT_EQ(GetLogDir(), S("/var/log/corvasta/"));
    ProgramSettings.Directories.LogDir.clear();
    EXPECT_EQ(GetLogDir(), S("/home/u/.config/Vellbrin6/"));
    SettingsDir.clear();
    EXPECT_EQ(GetLogDir(), GetAppDataDir() + QLatin1Char('/'));
}

TEST(SettingsFolder, PortableOnlyFromAUsbVolumeOutsideTheSystem)
{
    VolumeFixture fx;
    const VolumeResolver volumes = fx.Resolver();
    EXPECT_TRUE(IsPortableProgramFolder(S("/media/u/Backup disk/Corvasta/"), volumes));
    EXPECT_TRUE(IsPortableProgramFolder(S("/srv/crypt/apps"), volumes));  // LUKS on a USB disk
    EXPECT_FALSE(IsPortableProgramFolder(S("/home/u/apps"), volumes));
    EXPECT_FALSE(IsPortableProgramFolder(S("/media/u/CDROM"), volumes));
    EXPECT_FALSE(IsPortableProgramFolder(S("/media/u/Stick/apps"), volumes));  // not mounted
    EXPECT_FALSE(IsPortableProgramFolder(S("relative"), volumes));

    // A system started from a USB stick: its own folders are not portable.
    VolumeEnvironment live = fx.Environment();
    live.mountinfo = QStringLiteral("21 1 8:17 / / rw - ext4 %1/dev/sdb1 rw\n").arg(fx.Root()).toUtf8();
    const VolumeResolver stick(live);
    EXPECT_FALSE(IsPortableProgramFolder(S("/usr/bin"), stick));
    EXPECT_FALSE(IsPortableProgramFolder(S("/opt/corvasta"), stick));
    EXPECT_FALSE(IsPortableProgramFolder(S("/home/u/apps"), stick));
}

TEST_F(SettingsTest, SettingsLocationInTheOrderOfThePrograms)
{
    const QString appDataDir = root + S("config/corvasta/");
    {
        const TSettingsLocation loc = DetermineSettingsLocation(Env(), QString());
        EXPECT_EQ(loc.SettingsDir, appDataDir);
        EXPECT_EQ(loc.SettingsFile, appDataDir + S("Vellbrin.ini"));
        EXPECT_EQ(loc.IniLoc, ilNormal);
        EXPECT_EQ(loc.DocumentsDir, root + S("docs/"));
        EXPECT_TRUE(QFileInfo(appDataDir).isDir());
    }
    {
        TSettingsEnvironment env = Env();
        env.IniPath = root + S("custom");
        const TSettingsLocation loc = DetermineSettingsLocation(env, QString());
        EXPECT_EQ(loc.SettingsDir, root + S("custom/"));
        EXPECT_EQ(loc.SettingsFile, root + S("custom/Vellbrin.ini"));
        EXPECT_EQ(loc.IniLoc, ilRegistry);
    }
    for (int variant = 0; variant < 2; ++variant) {
        TSettingsEnvironment env = Env();
        env.IniPath = root + S("custom");
        if (variant == 0) env.PortableLocation = true;
        else env.AppDataRoot.clear();
        env.DocumentsDir.clear();
        const TSettingsLocation loc = DetermineSettingsLocation(env, QString());
        EXPECT_EQ(loc.SettingsDir, root + S("prog/")) << variant;
        EXPECT_EQ(loc.SettingsFile, root + S("prog/Vellbrin.ini")) << variant;
        EXPECT_EQ(loc.IniLoc, ilNormal) << variant;
        EXPECT_EQ(loc.DocumentsDir, root + S("prog/")) << variant;
    }
    {
        // The settings of the previous version come along once.
        TSettingsEnvironment env = Env();
        env.AppDataRoot = root + S("config2");
        ASSERT_TRUE(QDir().mkpath(env.AppDataRoot + S("/Vellbrin5")));
        ASSERT_TRUE(WriteBytes(env.AppDataRoot + S("/Vellbrin5/Vellbrin.ini"), "v5"));
        const TSettingsLocation loc = DetermineSettingsLocation(env, QString());
        EXPECT_EQ(ReadBytes(loc.SettingsFile), QByteArray("v5"));
    }
    {
        // A settings folder that cannot be made.
        TSettingsEnvironment env = Env();
        ASSERT_TRUE(WriteBytes(root + S("blocker"), "x"));
        env.IniPath = root + S("blocker/sub");
        const TSettingsLocation loc = DetermineSettingsLocation(env, QString());
        EXPECT_EQ(loc.SettingsDir, root + S("blocker/sub/"));
        EXPECT_EQ(loc.SettingsFile, appDataDir + S("Vellbrin.ini"));
    }
}

TEST_F(SettingsTest, SettingsFileFromTheCommandLine)
{
    const QString appDataDir = root + S("config/corvasta/");
    const struct {
        QString given;
        QString file;
    } cases[] = {
        {root + S("abs/"), root + S("abs/Vellbrin.ini")},
        {root + S("abs/my"), root + S("abs/my.ini")},
        {root + S("abs/my.INI"), root + S("abs/my.INI")},
        {root + S("abs/my.cfg"), root + S("abs/my.cfg.ini")},
        {S("sub/my"), root + S("cwd/sub/my.ini")},
        {S("../up/my.ini"), root + S("up/my.ini")},
        {S("bare"), appDataDir + S("bare.ini")},
        {S("%progpath%/Vellbrin.ini"), root + S("prog/Vellbrin.ini")},
        // A folder that cannot be made: the default file in the settings folder.
        {root + S("blocker/x/my.ini"), appDataDir + S("Vellbrin.ini")},
    };
    ASSERT_TRUE(WriteBytes(root + S("blocker"), "x"));
    for (const auto& c : cases) {
        const TSettingsLocation loc = DetermineSettingsLocation(Env(), c.given);
        EXPECT_EQ(loc.SettingsFile, c.file) << c.given.toStdString();
        // The settings folder, which keeps the lock file, never moves.
        EXPECT_EQ(loc.SettingsDir, appDataDir) << c.given.toStdString();
        EXPECT_EQ(loc.IniLoc, ilCommand);
    }

    TStartOptions options;
    ApplyPortableOption(S("Vellbrin"), options);
    EXPECT_EQ(options.SettingsFile, S("%progpath%/Vellbrin.ini"));
    EXPECT_EQ(options.TaskDir, S("%progpath%/tasks"));
    EXPECT_EQ(options.LogDir, S("%progpath%/logs"));
    ScopedEnv var("CORVASTA_TEST_INI", "/srv/x.ini");
    ApplyIniOption(S("%CORVASTA_TEST_INI%"), options);
    EXPECT_EQ(options.SettingsFile, S("/srv/x.ini"));
    ApplyPortableOption(S("Vellbrin"), options);  // an earlier settings file stays
    EXPECT_EQ(options.SettingsFile, S("/srv/x.ini"));

    const QString missing = root + S("nowhere/Vellbrin.ini");
    EXPECT_EQ(SettingsFileForReading(missing, root + S("prog")), missing);
    ASSERT_TRUE(QDir().mkpath(root + S("prog")));
    ASSERT_TRUE(WriteBytes(root + S("prog/Vellbrin.ini"), "x"));
    EXPECT_EQ(SettingsFileForReading(missing, root + S("prog")), root + S("prog/Vellbrin.ini"));
    ASSERT_TRUE(QDir().mkpath(root + S("nowhere")));
    ASSERT_TRUE(WriteBytes(missing, "y"));
    EXPECT_EQ(SettingsFileForReading(missing, root + S("prog")), missing);
}
