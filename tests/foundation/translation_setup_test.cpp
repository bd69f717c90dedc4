/*
 * Checks how the start language and the configuration file are found from command line, settings
 * folder and stored keys, and how language, update and proxy settings are written back.
 * ReadStartLanguage works out the answer from its arguments, the environment and the file it
 * settles on. InitTranslation puts such an answer into the globals ConfigFileName, CurrentLangCode
 * and SaveLangToConfig, on which a later ChangeLanguage depends; FollowSettingsFile moves
 * ConfigFileName along with the settings file. Because this state outlives a test, the fixture
 * puts language, catalogue folder and formats back. The ConfigFile tests pass their own temporary
 * file instead, but share the password codec.
 */
#include "foundation/translation_setup.h"

#include "foundation/format_settings.h"

#include "foundation/unicode_ini_file.h"
#include "platform/translation.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include "support/build_paths.h"
#include "support/env_override.h"

using namespace corvasta;
using corvasta::testing::EnvOverride;

namespace {

// Creates missing parent folders first, so callers can name files in folders that don't exist yet.
// A failed ASSERT leaves just this helper, not the calling test, and requires it to return void.
// The data is flushed when the QFile goes out of scope.
void WriteText(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// A file that can't be opened reads as empty, so compare against non-empty content to prove that a
// file exists.
QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The trailing slash matters to the expected "/opt/corvasta/corvasta.cfg". No file may really
// exist at the expected paths: a LangID stored there would replace the empty codes in the table
// below.
const QString Prog = QStringLiteral("/opt/corvasta/");
const QString Cfg = QStringLiteral("/home/me/.config/corvasta/corvasta.cfg");

}  // namespace

TEST(ReadStartLanguage, OptionsOfTheCommandLine)
{
    // A language is cut to two characters with its case kept, so "Deutsch" gives "De", and the
    // last of several wins. The flag save is false just where the command line yields a code; an
    // empty "/lang:" leaves it true. "/ini:" normally moves the folder alone: "/data/cfg/x.ini"
    // gives "/data/cfg/corvasta.cfg". Together with "/portable", in either order, the base name
    // carries over as well, giving "x.cfg", and relative names start from the program folder.
    // Without it, a relative name with a folder starts from the working folder, and a bare name
    // changes nothing.
    const struct {
        QStringList params;
        const char* code;
        const char* config;
        bool save;
    } cases[] = {
        {{}, "", "/home/me/.config/corvasta/corvasta.cfg", true},
        {{QStringLiteral("/lang:de")}, "de", "/home/me/.config/corvasta/corvasta.cfg", false},
        {{QStringLiteral("/LANG:Deutsch")}, "De", "/home/me/.config/corvasta/corvasta.cfg", false},
        {{QStringLiteral("/l:fr")}, "fr", "/home/me/.config/corvasta/corvasta.cfg", false},
        {{QStringLiteral("-lang:fr")}, "fr", "/home/me/.config/corvasta/corvasta.cfg", false},
        {{QStringLiteral("--lang:it")}, "it", "/home/me/.config/corvasta/corvasta.cfg", false},
        {{QStringLiteral("/lang:")}, "", "/home/me/.config/corvasta/corvasta.cfg", true},
        {{QStringLiteral("/lang:de"), QStringLiteral("/lang:fr")}, "fr", "/home/me/.config/corvasta/corvasta.cfg", false},
        // A name longer than the option is another option.
        {{QStringLiteral("/language:de")}, "", "/home/me/.config/corvasta/corvasta.cfg", true},
        {{QStringLiteral("/portable")}, "", "/opt/corvasta/corvasta.cfg", true},
        {{QStringLiteral("/p")}, "", "/opt/corvasta/corvasta.cfg", true},
        {{QStringLiteral("/portable:x")}, "", "/home/me/.config/corvasta/corvasta.cfg", true},
        // A lone "/" or "-" is no option at all (it would abbreviate every one).
        {{QStringLiteral("/")}, "", "/home/me/.config/corvasta/corvasta.cfg", true},
        {{QStringLiteral("-")}, "", "/home/me/.config/corvasta/corvasta.cfg", true},
        {{QStringLiteral("/:de")}, "", "/home/me/.config/corvasta/corvasta.cfg", true},
        // Task files are not options.
        {{QStringLiteral("/home/me/lang:de.buj"), QStringLiteral("daily.buj")}, "", "/home/me/.config/corvasta/corvasta.cfg", true},
        {{QStringLiteral("/ini:/data/cfg/")}, "", "/data/cfg/corvasta.cfg", true},
        {{QStringLiteral("/ini:/data/cfg/x.ini")}, "", "/data/cfg/corvasta.cfg", true},
        {{QStringLiteral("/ini:/data/cfg/x.ini"), QStringLiteral("/portable")}, "", "/data/cfg/x.cfg", true},
        {{QStringLiteral("/portable"), QStringLiteral("/ini:my.ini")}, "", "/opt/corvasta/my.cfg", true},
        {{QStringLiteral("/ini:my.ini"), QStringLiteral("/portable")}, "", "/opt/corvasta/my.cfg", true},
        {{QStringLiteral("/portable"), QStringLiteral("/ini:sub/my.ini")}, "", "/opt/corvasta/sub/my.cfg", true},
        {{QStringLiteral("/ini:my.ini")}, "", "/home/me/.config/corvasta/corvasta.cfg", true},
        {{QStringLiteral("/ini:sub/my.ini")}, "", "/work/dir/sub/corvasta.cfg", true},
        {{QStringLiteral("/ini:%CORVASTA_TEST_UNSET%/x.ini")}, "", "/corvasta.cfg", true},
        {{QStringLiteral("/ini:50%.ini")}, "", "/home/me/.config/corvasta/corvasta.cfg", true},
        {{QStringLiteral("/i:%CORVASTA_TEST_DIR%/")}, "", "/srv/settings/corvasta.cfg", true},
    };
    // The "/ini:" and "/i:" rows name these variables, so both overrides have to live until the
    // loop ends. With the unset one, "%CORVASTA_TEST_UNSET%/x.ini" shrinks to "/x.ini", whose
    // folder is the root, hence "/corvasta.cfg".
    EnvOverride unset("CORVASTA_TEST_UNSET", nullptr);
    EnvOverride dir("CORVASTA_TEST_DIR", "/srv/settings");
    for (const auto& c : cases) {
        const TStartLanguage start = ReadStartLanguage(c.params, Cfg, Prog, QStringLiteral("/work/dir"));
        const std::string label = c.params.join(u' ').toStdString();
        EXPECT_EQ(start.Code, QString::fromLatin1(c.code)) << label;
        EXPECT_EQ(start.ConfigFileName, QString::fromLatin1(c.config)) << label;
        EXPECT_EQ(start.SaveLangToConfig, c.save) << label;
    }
}

TEST(ReadStartLanguage, TheConfigurationFileGivesTheLanguageUnlessTheCommandLineDoes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString cfg = dir.filePath(QStringLiteral("corvasta.cfg"));
    // "German" is shortened to "Ge" by the same two-character rule as on the command line. The
    // section in front makes sure that the key is looked up in its own section.
    WriteText(cfg, "[Updates]\nWeekDay=3\n[Language]\nLangID=German\n");
    TStartLanguage start = ReadStartLanguage({}, cfg, Prog, dir.path());
    EXPECT_EQ(start.Code, QStringLiteral("Ge"));
    EXPECT_TRUE(start.SaveLangToConfig);
    // The file still says German, so this shows that the option wins. The flag turns false to keep
    // a language meant for one start out of the file.
    start = ReadStartLanguage({QStringLiteral("/lang:fr")}, cfg, Prog, dir.path());
    EXPECT_EQ(start.Code, QStringLiteral("fr"));
    EXPECT_FALSE(start.SaveLangToConfig);
    // /ini: moves the file the language is read from.
    WriteText(dir.filePath(QStringLiteral("other/corvasta.cfg")), "[Language]\nLangID=it\n");
    // Without "/portable" the name x.ini is ignored and its folder counts, so the file read is
    // other/corvasta.cfg. The "it" can't come from cfg, which holds German.
    start = ReadStartLanguage({QStringLiteral("/ini:") + dir.filePath(QStringLiteral("other/x.ini"))}, cfg, Prog, dir.path());
    EXPECT_EQ(start.Code, QStringLiteral("it"));
    // Nothing there: no language.
    EXPECT_EQ(ReadStartLanguage({}, dir.filePath(QStringLiteral("missing.cfg")), Prog, dir.path()).Code, QString());
}

TEST(ExpandIniPathVars, VariablesUnsetOnesAndLonePercents)
{
    EnvOverride a("CORVASTA_TEST_A", "/alpha");
    EnvOverride unset("CORVASTA_TEST_UNSET", nullptr);
    // A name between two percent signs is replaced, by nothing if it is unset. A percent sign
    // without a partner stays: in "a%CORVASTA_TEST_A%b%c" the first pair becomes "/alpha", and the
    // third sign is kept, giving "a/alphab%c".
    const struct {
        const char* value;
        const char* expanded;
    } cases[] = {
        {"%CORVASTA_TEST_A%/x.ini", "/alpha/x.ini"},
        {"%corvasta_test_a%/x.ini", "/x.ini"},  // names are case-sensitive here
        {"%CORVASTA_TEST_A%/%CORVASTA_TEST_A%", "/alpha//alpha"},
        {"%CORVASTA_TEST_UNSET%/x.ini", "/x.ini"},
        {"50%.ini", "50%.ini"},
        {"a%CORVASTA_TEST_A%b%c", "a/alphab%c"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ExpandIniPathVars(QString::fromLatin1(c.value)), QString::fromLatin1(c.expanded)) << c.value;
}

namespace {

// Gives each test its own folder for configuration files and undoes the process-wide changes
// afterwards. The folder itself is removed when the fixture is destroyed, which is after TearDown.
class TranslationSetupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Has to come before the test body calls InitTranslation, so that the German texts can be
        // found there.
        SetCatalogueFolder(corvasta::testing::LocaleDir());
    }
    // A change of language also names the days and months anew in the
    // program's formats; the tests after this one expect the system's.
    void TearDown() override
    {
        SetTranslationLanguage(QStringLiteral("en"));
        SetCatalogueFolder(QString());
        // Must stay after the switch back to English, because that switch writes day and month
        // names into the same settings and would overwrite the restored ones.
        FormatSettings() = formats_;
    }
    QTemporaryDir dir;

private:
    // Copied while the fixture is constructed, thus before SetUp and before a test can change the
    // language. GoogleTest builds a new fixture object for each test.
    const TFormatSettings formats_ = FormatSettings();
};

}  // namespace

TEST_F(TranslationSetupTest, InitAndChangeLanguage)
{
    const QString folder = dir.filePath(QStringLiteral("settings"));
    WriteText(folder + QStringLiteral("/corvasta.cfg"), "[Language]\nLangID=de\n[Updates]\nWeekDay=2\n");
    // With an empty file name and no options, the name falls back to corvasta.cfg in the given
    // folder, and the language comes from that file.
    InitTranslation(folder, QString(), ProgramTextDomains(), {});
    EXPECT_EQ(ConfigFileName, folder + QStringLiteral("/corvasta.cfg"));
    EXPECT_EQ(CurrentLangCode, QStringLiteral("de"));
    EXPECT_TRUE(SaveLangToConfig);
    EXPECT_EQ(Tr("Permission denied."), QStringLiteral("Keine Berechtigung."));

    // The switch is stored, and keys of others survive it.
    ChangeLanguage(QStringLiteral("en"));
    EXPECT_EQ(Tr("Permission denied."), QStringLiteral("Permission denied."));
    EXPECT_EQ(ReadIniString(ConfigFileName, QStringLiteral("Language"), QStringLiteral("LangID"), QString()), QStringLiteral("en"));
    // WeekDay was in the file before the switch; losing it would mean that the file was rewritten
    // instead of having one key changed.
    EXPECT_EQ(ReadIniInteger(ConfigFileName, QStringLiteral("Updates"), QStringLiteral("WeekDay"), 0), 2);

    // A language from the command line is used but never stored.
    InitTranslation(folder, QString(), ProgramTextDomains(), {QStringLiteral("/lang:de")});
    EXPECT_FALSE(SaveLangToConfig);
    EXPECT_EQ(Tr("Permission denied."), QStringLiteral("Keine Berechtigung."));
    // The file holds "en" from the switch above, and "de" is chosen here, so a write despite
    // SaveLangToConfig being false would be visible in the next check.
    ChangeLanguage(QStringLiteral("de"));
    EXPECT_EQ(ReadIniString(ConfigFileName, QStringLiteral("Language"), QStringLiteral("LangID"), QString()), QStringLiteral("en"));
}

TEST_F(TranslationSetupTest, ChangeLanguageMakesTheFolderOfANewFile)
{
    const QString folder = dir.filePath(QStringLiteral("new/settings"));
    InitTranslation(folder, QStringLiteral("corvasta.cfg"), ProgramTextDomains(), {});
    // Starting up must not leave anything on disk. The file, and both missing folder levels above
    // it, appear with the first stored language.
    EXPECT_FALSE(QFile::exists(ConfigFileName));
    ChangeLanguage(QStringLiteral("de"));
    EXPECT_EQ(ReadIniString(folder + QStringLiteral("/corvasta.cfg"), QStringLiteral("Language"), QStringLiteral("LangID"),
                            QString()),
              QStringLiteral("de"));
}

TEST_F(TranslationSetupTest, TheConfigurationFileFollowsTheSettingsFile)
{
    // Set directly, since FollowSettingsFile takes the current ConfigFileName as the source of its
    // copy and needs no InitTranslation for that.
    ConfigFileName = dir.filePath(QStringLiteral("corvasta.cfg"));
    WriteText(ConfigFileName, "[Language]\nLangID=de\n");
    FollowSettingsFile(dir.filePath(QStringLiteral("portable/Mine.ini")));
    // The new name takes folder and base name from the settings file and just changes the ending.
    // It is kept even though the copy fails.
    EXPECT_EQ(ConfigFileName, dir.filePath(QStringLiteral("portable/Mine.cfg")));
    EXPECT_FALSE(QFile::exists(ConfigFileName));  // no folder there: the copy failed, quietly
    QDir().mkpath(dir.filePath(QStringLiteral("portable2")));
    // The failed call above left ConfigFileName on a file that doesn't exist. It has to point to
    // the real source again, or there would be nothing to copy.
    ConfigFileName = dir.filePath(QStringLiteral("corvasta.cfg"));
    FollowSettingsFile(dir.filePath(QStringLiteral("portable2/Mine.ini")));
    EXPECT_EQ(Read(ConfigFileName), QByteArray("[Language]\nLangID=de\n"));
}

TEST(ConfigFile, UpdateAndProxyKeys)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString cfg = dir.filePath(QStringLiteral("corvasta.cfg"));
    // Days are plain numbers, so the result doesn't depend on the clock. A LastCheck of 45690 lies
    // ten days back, and the default used for a missing one is today - 1, that is 45699.
    const int today = 45700;

    TUpdateSettings updates;
    TQxStartSettings start;
    start.CheckUpdates = false;
    // A marker value: it must survive the failed read, which shows that the caller's settings
    // aren't reset when there is no file.
    start.ProxySettings.Server = QStringLiteral("current");
    EXPECT_FALSE(ReadConfigSettings(cfg, updates, start, today));  // no file: nothing read
    EXPECT_EQ(start.ProxySettings.Server, QStringLiteral("current"));

    // UseHashCheck is used if present and not -1; otherwise the value of UseMd5Checksum is taken,
    // and with neither key the result is 2. So "-1" with a checksum key of 0 gives 0, while "3"
    // beats that same 0. A LastCheck that is missing, 0 or not a number becomes yesterday. WeekDay
    // is passed on without a range check, as the 9 shows.
    const struct {
        const char* text;
        int useHashCheck;
        int lastCheck;
        int weekDay;
        bool autoUpdate;
    } cases[] = {
        {"[Updates]\nUseMd5Checksum=1\n", 1, today - 1, 0, false},
        {"[Updates]\nUseHashCheck=-1\nUseMd5Checksum=0\n", 0, today - 1, 0, false},
        {"[Updates]\nUseHashCheck=3\nUseMd5Checksum=0\n", 3, today - 1, 0, false},
        {"[Updates]\n", 2, today - 1, 0, false},
        {"[Updates]\nLastCheck=45690 ; 2025-02-02\nWeekDay=9\nAutoUpdate=1\n", 2, 45690, 9, true},
        {"[Updates]\nLastCheck=0 ; 1899-12-30\n", 2, today - 1, 0, false},
        {"[Updates]\nLastCheck=garbage\n", 2, today - 1, 0, false},
    };
    for (const auto& c : cases) {
        WriteText(cfg, c.text);
        TUpdateSettings u;
        TQxStartSettings s;
        // Starting from false, the row with AutoUpdate=1 can pass only if the key was really read.
        s.CheckUpdates = false;
        ASSERT_TRUE(ReadConfigSettings(cfg, u, s, today)) << c.text;
        EXPECT_EQ(u.UseHashCheck, c.useHashCheck) << c.text;
        EXPECT_EQ(u.LastCheck, c.lastCheck) << c.text;
        EXPECT_EQ(u.WeekDay, c.weekDay) << c.text;
        EXPECT_EQ(s.CheckUpdates, c.autoUpdate) << c.text;
        // No row contains this setting, so true is what a missing key means. The part below
        // therefore writes false to prove that it is stored.
        EXPECT_TRUE(u.DeleteOlderVersion) << c.text;
    }

    // Each writer keeps what the others wrote.
    WriteText(cfg, "[Language]\nLangID=de\n");
    // DeleteOlderVersion and UseHashCheck differ from what an empty section reads as (true and 2),
    // so a key that was not written can't pass unnoticed.
    TUpdateSettings written;
    written.DownloadDir = QStringLiteral("/home/me/Downloads");
    written.LastCheckedVersion = QStringLiteral("6.3.1");
    written.DeleteOlderVersion = false;
    written.UseHashCheck = 1;
    WriteConfigUpdateCheck(cfg, written);
    WriteConfigWeekDay(cfg, 5);
    WriteConfigLastCheck(cfg, 45690);
    TQxStartSettings proxyStart;
    proxyStart.CheckUpdates = false;
    proxyStart.ProxySettings = {true, QStringLiteral("proxy.lan"), QStringLiteral("me"), QStringLiteral("secret"), 3128};
    // The first function codes a password with a pad length, the second decodes it. This pair puts
    // "enc:", the pad length and a colon in front, and decoding takes everything from the third
    // field on, so a password containing colons would survive. It has to be installed before the
    // proxy is written and stay until the file has been read back.
    SetStoredPasswordCodec({[](const QString& plain, int pad) { return QStringLiteral("enc:%1:%2").arg(pad).arg(plain); },
                            [](const QString& stored) { return stored.section(QLatin1Char(':'), 2); }});
    WriteConfigProxy(cfg, proxyStart);

    EXPECT_EQ(ReadIniString(cfg, QStringLiteral("Language"), QStringLiteral("LangID"), QString()), QStringLiteral("de"));
    // The day number is followed by a readable date after a semicolon; reading back must yield the
    // number alone, 45690.
    EXPECT_EQ(ReadIniString(cfg, QStringLiteral("Updates"), QStringLiteral("LastCheck"), QString()),
              QStringLiteral("45690 ; 2025-02-02"));
    // The 64 is the pad length that WriteConfigProxy hands to the coding function. Reading the raw
    // key bypasses decoding and shows what really lies in the file.
    EXPECT_EQ(ReadIniString(cfg, QStringLiteral("Proxy"), QStringLiteral("Password"), QString()), QStringLiteral("enc:64:secret"));

    TUpdateSettings readBack;
    TQxStartSettings startBack;
    ASSERT_TRUE(ReadConfigSettings(cfg, readBack, startBack, today));
    // Takes the codec out again, for the last check of this test and because it would otherwise
    // remain set for later tests.
    SetStoredPasswordCodec({});
    EXPECT_EQ(readBack.DownloadDir, written.DownloadDir);
    EXPECT_EQ(readBack.LastCheckedVersion, written.LastCheckedVersion);
    EXPECT_FALSE(readBack.DeleteOlderVersion);
    EXPECT_EQ(readBack.UseHashCheck, 1);
    EXPECT_EQ(readBack.WeekDay, 5);
    EXPECT_EQ(readBack.LastCheck, 45690);
    EXPECT_FALSE(startBack.CheckUpdates);
    EXPECT_TRUE(startBack.ProxySettings.UseProxy);
    EXPECT_EQ(startBack.ProxySettings.Server, QStringLiteral("proxy.lan"));
    EXPECT_EQ(startBack.ProxySettings.Username, QStringLiteral("me"));
    EXPECT_EQ(startBack.ProxySettings.Password, QStringLiteral("secret"));
    EXPECT_EQ(startBack.ProxySettings.Port, 3128);

    // Without the coding the stored password is left alone, never written plain.
    proxyStart.ProxySettings.Password = QStringLiteral("other");
    // The new password differs from the stored one, so any overwriting, coded or plain, would
    // change the value compared next.
    WriteConfigProxy(cfg, proxyStart);
    EXPECT_EQ(ReadIniString(cfg, QStringLiteral("Proxy"), QStringLiteral("Password"), QString()), QStringLiteral("enc:64:secret"));
}

TEST(ConfigFile, AnUnreadableFileIsGivenUpWhole)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString cfg = dir.filePath(QStringLiteral("corvasta.cfg"));
    // The length of 10 covers four zero bytes and the six letters. Without it the literal would
    // end at its first zero and the file would be empty.
    WriteText(cfg, QByteArray("\0\0\0\0binary", 10));
    TUpdateSettings updates;
    // 4 is neither the 0 that a file without the key yields nor a value from the file, so finding
    // it afterwards proves that nothing was assigned.
    updates.WeekDay = 4;
    TQxStartSettings start;
    EXPECT_FALSE(ReadConfigSettings(cfg, updates, start, 45700));
    EXPECT_EQ(updates.WeekDay, 4);
}
