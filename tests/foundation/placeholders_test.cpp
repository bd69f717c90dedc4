/*
 * Pins down how placeholders between percent signs are expanded in file names, folders and log
 * names. Dates come from a clock that ScopedClock replaces for the length of a scope, so each
 * expected text belongs to a fixed moment. User, computer and profile folder are taken from the
 * running system, so those tests compute what they expect. The backup number passed along drives
 * the numbered cycles, and a volume resolver supplies mount points and labels for log names. A
 * placeholder that is not known to a function generally stays in the text as typed.
 */
#include "foundation/placeholders.h"

#include "foundation/date_format.h"
#include "foundation/program_identity.h"
#include "foundation/qstring_print.h"
#include "foundation/system_services.h"
#include "platform/volume_fixture.h"

#include <gtest/gtest.h>

using namespace corvasta;
using corvasta::testing::VolumeFixture;

namespace {

QString Str(const char* text)
{
    return QString::fromUtf8(text);
}

// Sets the placeholder clock for the life of the object.
class ScopedClock {
public:
    // SetPlaceholderClock installs the new clock and returns the old one, which the destructor
    // puts back, so nested scopes unwind correctly. The moment is captured by value because the
    // clock is called long after this argument is gone.
    explicit ScopedClock(TDateTime now) : previous_(SetPlaceholderClock([now] { return now; })) {}
    ~ScopedClock() { SetPlaceholderClock(previous_); }

private:
    TPlaceholderClock previous_;
};

TDateTime At(int y, int m, int d, int hh = 0, int nn = 0, int ss = 0)
{
    return EncodeDateTime(y, m, d, hh, nn, ss, 0);
}

}  // namespace

TEST(Placeholders, DatesAndWeeks)
{
    // %dnw% counts from Monday = 1 to Sunday = 7, and %day% is the day of the year in three
    // digits. %wom% follows the Thursday of the week: 30 December 2024 is a Monday whose Thursday
    // is 2 January, so it gives 1, not 5.
    const char* pattern = "%date%|%yaw%|%week%|%dnw%|%day%|%dom%|%wom%|%month%|%year%";
    const struct {
        TDateTime now;
        const char* expanded;
    } cases[] = {
        // Friday of ISO week 53 of 2026.
        {At(2027, 1, 1), "2027-01-01|2026-53|53|5|001|01|5|01|2027"},
        // Monday of ISO week 1 of 2025: the week and its year go together.
        {At(2024, 12, 30), "2024-12-30|2025-01|01|1|365|30|1|12|2024"},
        {At(2024, 12, 28), "2024-12-28|2024-52|52|6|363|28|4|12|2024"},
        {At(2021, 1, 3), "2021-01-03|2020-53|53|7|003|03|5|01|2021"},
        {At(2024, 1, 1), "2024-01-01|2024-01|01|1|001|01|1|01|2024"},
        // Weeks of the month by their Thursday.
        {At(2025, 6, 15), "2025-06-15|2025-24|24|7|166|15|2|06|2025"},
        {At(2025, 3, 31), "2025-03-31|2025-14|14|1|090|31|1|03|2025"},
        {At(2025, 5, 1), "2025-05-01|2025-18|18|4|121|01|1|05|2025"},
    };
    for (const auto& c : cases) {
        ScopedClock clock(c.now);
        EXPECT_EQ(ExpandDateTimePlaceholders(Str(pattern), 1), Str(c.expanded)) << c.expanded;
        int isoYear = 0;
        // The week is worked out a second time through IsoWeekOf, which returns the ISO year by
        // reference, so the log names cannot drift away from that function.
        const int week = IsoWeekOf(c.now, isoYear);
        EXPECT_EQ(ExpandLogPlaceholders(Str("%yaw%"), QString()),
                  QStringLiteral("%1-%2").arg(isoYear, 4, 10, QLatin1Char('0')).arg(week, 2, 10, QLatin1Char('0')));
    }
}

TEST(Placeholders, TimesNamesAndCase)
{
    ScopedClock clock(At(2026, 3, 4, 7, 8, 9));
    EXPECT_EQ(ExpandDateTimePlaceholders(Str("%time%-%hour%-%minute%"), 0), Str("070809-07-08"));
    EXPECT_EQ(ExpandDateTimePlaceholders(Str("%DATE%/%Date%"), 0), Str("2026-03-04/2026-03-04"));
    // Day and month names depend on the locale, so they are built with FormatDateTime. Dots are
    // removed because some locales end abbreviations with one.
    EXPECT_EQ(ExpandDateTimePlaceholders(Str("%dow%|%ldow%|%lmonth%"), 0),
              FormatDateTime(Str("ddd"), At(2026, 3, 4)).remove(QLatin1Char('.')) + QLatin1Char('|') +
                  FormatDateTime(Str("dddd"), At(2026, 3, 4)).remove(QLatin1Char('.')) + QLatin1Char('|') +
                  FormatDateTime(Str("mmmm"), At(2026, 3, 4)).remove(QLatin1Char('.')));
    const QString user = GetCurrentUserName();
    const QString host = GetLocalComputerName();
    EXPECT_EQ(ExpandDateTimePlaceholders(Str("%user%@%computer%,%username%@%computername%"), 0),
              user + "@" + host + "," + user + "@" + host);
    // %volume% and %mode% are known but have no value in this call, so they vanish, while an
    // unknown name stays.
    EXPECT_EQ(ExpandDateTimePlaceholders(Str("a%volume%b%mode%c%unknown%"), 0), Str("abc%unknown%"));
    EXPECT_EQ(ExpandDateTimePlaceholders(Str("100% sure"), 3), Str("100% sure"));
    EXPECT_EQ(ExpandLogPlaceholders(Str("%yam%_%year%_%time%"), QString()), Str("2026-03_2026_070809"));
}

TEST(Placeholders, CyclicPlaceholders)
{
    ScopedClock clock(At(2025, 1, 10));  // day 10, week 2, month 1
    // The backup number runs from 1 and wraps at the length: 1, 2, 3 and then 1 again.
    for (int count = 1; count <= 4; ++count)
        EXPECT_EQ(ExpandDateTimePlaceholders(Str("bak-%v#3%"), count), Str("bak-") + QString::number((count - 1) % 3 + 1));
    // A cycle gives (n - 1) mod length + 1, filled with zeros to the digits of the length. Day 10
    // in "%d#7%" is 9 mod 7 + 1 = 3, and number 250 in "%v#100%" is 249 mod 100 + 1 = 50, written
    // "050". Repeats of the same cycle are all replaced, but a second length for the same letter
    // stays, as "%w#5%" shows.
    const struct {
        const char* text;
        int count;
        const char* expanded;
    } cases[] = {
        {"%d#150%", 1, "010"},
        {"%d#7%", 1, "3"},
        {"%D#7%", 1, "3"},
        {"%v#10%", 12, "02"},
        {"%v#100%", 250, "050"},
        {"%m#4%", 1, "1"},
        {"%w#4%/%w#4%/%w#5%", 1, "2/2/%w#5%"},
        {"%d#2%-%w#3%-%m#12%-%v#5%", 7, "2-2-01-2"},
        // A cycle with no length or one that is no number gives nothing; never a
        // division by zero.
        {"x%w#0%y", 1, "xy"},
        {"x%v#0%y", 5, "xy"},
        {"x%w#-2%y", 1, "xy"},
        {"x%w#abc%y", 1, "xy"},
        {"x%w#?%y", 1, "xy"},
        {"x%w#%y", 1, "x%w#%y"},
        // Without a backup number numbered cycles stay; the table's own entries go.
        {"%v#3%", 0, "%v#3%"},
        {"%w#0%", 0, "%w#0%"},
        {"a%d#?%b%v#?%c", 0, "abc"},
    };
    for (const auto& c : cases) EXPECT_EQ(ExpandDateTimePlaceholders(Str(c.text), c.count), Str(c.expanded)) << c.text;
}

TEST(Placeholders, Folders)
{
    const QString user = GetCurrentUserName();
    // In folders %user% expands to nothing, and the login name is reached through %username%.
    EXPECT_EQ(ExpandPathPlaceholders(Str("%user%/backup")), Str("/backup"));
    EXPECT_EQ(ExpandPathPlaceholders(Str("%username%/backup")), user + Str("/backup"));
    EXPECT_EQ(ExpandPathPlaceholders(QString()), QString());
    QString progpath = ProgramFolder();
    // ProgramFolder() ends with a delimiter and the placeholder does not, so the last character
    // has to go before comparing.
    progpath.chop(1);
    EXPECT_EQ(ExpandPathPlaceholders(Str("%PROGPATH%/tasks")), progpath + Str("/tasks"));
    EXPECT_EQ(ExpandPathPlaceholders(Str("%profile%")), GetUserProfileDir());
    EXPECT_EQ(ExpandPathPlaceholders(Str("%userprofile%")), GetUserProfileDir());
    EXPECT_EQ(ExpandPathPlaceholders(Str("%programdata%")), ExpandPathPlaceholders(Str("%allusersprofile%")));
    EXPECT_EQ(ExpandPathPlaceholders(Str("%nothing%/x")), Str("%nothing%/x"));
    // Folders come without a trailing "/" and never vanish to the root.
    for (const char* folder : {"%vellpath%", "%apppath%", "%profile%", "%desktop%", "%favorites%", "%appdata%",
                               "%localappdata%", "%progfiles%", "%programfiles%"}) {
        const QString expanded = ExpandPathPlaceholders(Str(folder));
        EXPECT_TRUE(expanded.startsWith(QLatin1Char('/'))) << folder << " " << expanded.toStdString();
        // The size test lets a bare "/" pass, where the delimiter is the whole path.
        EXPECT_FALSE(expanded.size() > 1 && expanded.endsWith(QLatin1Char('/'))) << folder;
    }
}

TEST(Placeholders, EnvironmentVariables)
{
    // The environment belongs to the whole process, so the variable is removed again at the end.
    // The second name is unset first in case the machine defines it.
    qputenv("CORVASTA_TEST_VAR", "value");
    qunsetenv("CORVASTA_TEST_UNSET");
    ScopedClock clock(At(2026, 5, 6));
    EXPECT_EQ(ExpandNamePlaceholders(Str("%evar(CORVASTA_TEST_VAR)%-%date%"), QString(), 0), Str("value-2026-05-06"));
    // An unset variable leaves its placeholder exactly as typed, and the date beside it is still
    // expanded.
    EXPECT_EQ(ExpandNamePlaceholders(Str("%EVAR(CORVASTA_TEST_UNSET)%-%date%"), QString(), 0),
              Str("%EVAR(CORVASTA_TEST_UNSET)%-2026-05-06"));
    EXPECT_EQ(ExpandNamePlaceholders(Str("%evar(CORVASTA_TEST_VAR)"), QString(), 0), Str("%evar(CORVASTA_TEST_VAR)"));
    // Number 3 in a cycle of 2 is (3 - 1) mod 2 + 1 = 1.
    EXPECT_EQ(ExpandNamePlaceholders(Str("%volume%-%v#2%"), Str("USB"), 3), Str("USB-1"));

    EXPECT_EQ(GetEvarValue(Str("%evar(CORVASTA_TEST_VAR)%")), Str("value"));
    // The parentheses are required: a bare name or an unclosed one gives an empty text. An unset
    // variable gives the same, so the result does not tell these cases apart.
    EXPECT_EQ(GetEvarValue(Str("CORVASTA_TEST_VAR")), QString());
    EXPECT_EQ(GetEvarValue(Str("(CORVASTA_TEST_VAR")), QString());
    EXPECT_EQ(GetEvarValue(Str("(CORVASTA_TEST_UNSET)")), QString());

    const struct {
        const char* text;
        const char* expanded;
    } cases[] = {
        {"50% off", "50% off"},
        {"%CORVASTA_TEST_VAR%/x", "value/x"},
        {"%CORVASTA_TEST_UNSET%/x", "%CORVASTA_TEST_UNSET%/x"},
        {"%corvasta_test_var%", "%corvasta_test_var%"},  // names are case-sensitive here
        {"a%CORVASTA_TEST_VAR%b%c", "avalueb%c"},
        {"%%", "%%"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ExpandEnvVarsInParam(Str(c.text)), Str(c.expanded)) << c.text;
    qunsetenv("CORVASTA_TEST_VAR");
}

TEST(Placeholders, LogNamesOnDestinations)
{
    VolumeFixture fx;
    // Labels and mount points are looked up through the resolver passed in, so the expected texts
    // follow the fixture.
    const VolumeResolver volumes = fx.Resolver();
    const QString pattern = Str("%drive%/logs/%volume%.log");
    // %drive% is the mount point without its trailing "/", so on the root volume it is empty and
    // the log lands in "/logs". The form ":Backup disk:" names a volume by label and leads to the
    // same place as its mounted path. A network path keeps server and share as its drive. Where no
    // label is found, %volume% is empty and the name shrinks to ".log".
    const struct {
        const char* dest;
        const char* expanded;
    } cases[] = {
        {"/media/u/Backup disk/daily", "/media/u/Backup disk/logs/Backup disk.log"},
        {":Backup disk:/daily", "/media/u/Backup disk/logs/Backup disk.log"},
        {"/home/u/bak", "/logs/ROOT.log"},
        {"/data/bak", "/logs/.log"},
        {"/mnt/nas/daily", "/mnt/nas/logs/.log"},
        {"//nas/backup/daily", "//nas/backup/logs/.log"},
        {":Stick:/daily", "/logs/.log"},
        {"", "/logs/.log"},
    };
    for (const auto& c : cases) EXPECT_EQ(ExpandLogPlaceholders(pattern, Str(c.dest), volumes), Str(c.expanded)) << c.dest;
    EXPECT_EQ(ExpandLogPlaceholders(Str("%DEST%/x.log"), Str("/media/u/Backup disk/d"), volumes),
              Str("/media/u/Backup disk/d/x.log"));
}

TEST(Placeholders, PlaceholderFoldersAndDetection)
{
    // The path is cut before the first folder that contains a placeholder, not at the percent
    // sign, so "/Backup/day-%dow%" loses "day-" as well. Without a placeholder the whole path
    // stays.
    const struct {
        const char* path;
        const char* stripped;
    } cases[] = {
        {"/Backup/%date%/x", "/Backup/"},
        {"/Backup/x", "/Backup/x"},
        {"/Backup/day-%dow%", "/Backup/"},
        {"%date%/x", ""},
        {"rel/%w#4%", "rel/"},
    };
    for (const auto& c : cases) EXPECT_EQ(StripPlaceholderDirs(Str(c.path)), Str(c.stripped)) << c.path;

    for (const char* yes : {"%DATE%", "x%w#4%", "%v#12%", "%d#?%", "%computername%", "%volume%", "%lmonth%"})
        EXPECT_TRUE(HasNamePlaceholders(Str(yes))) << yes;
    // Folder placeholders such as %progpath% do not count as name placeholders, and "%w4%" lacks
    // the "#" that makes a cycle.
    for (const char* no : {"", "abc", "%progpath%", "%taskname%", "100%", "%w4%"})
        EXPECT_FALSE(HasNamePlaceholders(Str(no))) << no;
}
