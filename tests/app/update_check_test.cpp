// The rules of the update check that need no server: comparing versions,
// reading the location file, and when the weekly check comes due.
#include "app/update_check.h"
#include "app/update_service.h"

#include <gtest/gtest.h>

#include <QDate>

using namespace corvasta;

namespace {

int DayNumber(int y, int m, int d)
{
    return static_cast<int>(QDate(1899, 12, 30).daysTo(QDate(y, m, d)));
}

}  // namespace

TEST(UpdateCheckRules, VersionsCompareOverFourBase100Parts)
{
    const struct {
        const char* old;
        const char* server;
        bool newer;
    } cases[] = {
        {"6.1.5.3", "6.2", true},       // 6.2 counts as 6.2.0.0
        {"6.2.37.0", "6.2.37", false},  // the same version
        {"6.2.38", "6.2.39", true},
        {"6.2.39", "6.2.38.99", false},
        {"6.2.38", "6.2.38.1", true},
        {"6.2.38", "", false},          // an empty first line offers nothing
        {"6.0.0", "7", true},
        {"6.0.0", "x.y", false},        // no number counts 0
        {"6.2.38.0", "6.2.38.0.9", false},  // parts past the fourth are not compared
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsNewerVersion(QString::fromLatin1(c.old), QString::fromLatin1(c.server), 4), c.newer)
            << c.old << " -> " << c.server;

    EXPECT_TRUE(IsVersionText(QStringLiteral("6.2.38.0")));
    EXPECT_TRUE(IsVersionText(QStringLiteral("7")));
    for (const char* garbage : {"", "<html>", "6.2.x", "6..2", "6.2.38.0.1", "v6.2", "6.2 beta"})
        EXPECT_FALSE(IsVersionText(QString::fromLatin1(garbage))) << garbage;
}

TEST(UpdateCheckRules, LocationFileNamesTheInstaller)
{
    const QString base = QStringLiteral("https://host/quorvel/download/");
    const struct {
        const char* text;
        bool found;
        const char* url;
        const char* name;
    } cases[] = {
        {"qx-setup-6.2.39.exe\r\n", true, "https://host/quorvel/download/qx-setup-6.2.39.exe", "qx-setup-6.2.39.exe"},
        {"https://mirror/files/|qx-setup.exe\n", true, "https://mirror/files/qx-setup.exe", "qx-setup.exe"},
        {"", false, "", ""},
        {"\r\nqx-setup.exe", false, "", ""},  // the first line is empty
        {"../../etc/evil", false, "", ""},    // a name must not carry folders
        {"https://mirror/|sub/x.exe", false, "", ""},
    };
    for (const auto& c : cases) {
        QString url, name;
        EXPECT_EQ(ParseLocation(QString::fromLatin1(c.text), base, url, name), c.found) << c.text;
        if (c.found) {
            EXPECT_EQ(url, QString::fromLatin1(c.url));
            EXPECT_EQ(name, QString::fromLatin1(c.name));
        }
    }
}

TEST(UpdateCheckRules, WeeklyCheckComesDueOnItsWeekdayOrAfterAWeek)
{
    const int monday = DayNumber(2026, 12, 7);
    ASSERT_EQ(UpdateWeekDay(monday), 1);
    ASSERT_EQ(UpdateWeekDay(monday + 6), 7);
    const struct {
        int updateDay;
        int last;   // days before today
        int today;  // day number
        bool due;
    } cases[] = {
        {1, 6, monday, false},     // the update weekday, six days after the last check
        {1, 7, monday, true},      // seven days after it
        {3, 7, monday, false},     // seven days, but another weekday
        {3, 8, monday, true},      // eight days: any weekday
        {1, 0, monday, false},
        {5, 30, monday + 2, true}, // a missed month
    };
    for (const auto& c : cases)
        EXPECT_EQ(UpdateCheckDue(c.updateDay, c.today - c.last, c.today), c.due)
            << "weekday " << c.updateDay << ", " << c.last << " days";

    // The check counts as made on the last update weekday on or before today.
    EXPECT_EQ(LastUpdateWeekday(1, monday), monday);
    EXPECT_EQ(LastUpdateWeekday(1, monday + 3), monday);
    EXPECT_EQ(LastUpdateWeekday(5, monday), monday - 3);
}
