/*
 * Checks the texts of the scheduler: durations and times in the XML form, dates for display, and
 * the sentences that describe a trigger. Tests whose result depends on the global format settings
 * put a FixedFormat on the stack first, and those about offsets set a time zone for a scope. The
 * duration and XML forms must be exact, as other code reads them back, while the descriptions are
 * compared word for word as the user sees them.
 */
#include "scheduler/schedule_texts.h"
#include "scheduler/trigger_text.h"

#include "foundation/date_format.h"
#include "foundation/exceptions.h"
#include "foundation/format_settings.h"
#include "support/file_fixtures.h"

#include <gtest/gtest.h>

using namespace corvasta;
using corvasta::testing::ScopedTimeZone;

namespace {

// Fixed separators and English names, whatever the machine's locale.
class FixedFormat {
public:
    // The copy is taken in the initializer list, before the body overwrites the global settings.
    FixedFormat() : saved_(FormatSettings())
    {
        FormatSettings() = TFormatSettings();
        FormatSettings().ShortDateFormat = QStringLiteral("yyyy/mm/dd");
        FormatSettings().LongTimeFormat = QStringLiteral("hh:nn:ss");
    }
    ~FixedFormat() { FormatSettings() = saved_; }

private:
    TFormatSettings saved_;
};

}  // namespace

TEST(DurationTextTest, WritesAndReadsEveryPart)
{
    const struct {
        uint32_t seconds;
        const char* text;
    } cases[] = {
        {0, ""},
        {59, "PT59S"},
        {3600, "PT1H"},
        {3661, "PT1H1M1S"},
        {86399, "PT23H59M59S"},
        {86400, "P1D"},
        // Below a day is kept, so a 36-hour repetition stays 36 hours.
        {129600, "P1DT12H"},
        {90061, "P1DT1H1M1S"},
        {108000, "P1DT6H"},
    };
    // These spellings are the ones the writer produces, so each row must hold in both directions.
    // 90061 splits into 86400 + 3600 + 60 + 1, and parts that are zero are left out.
    for (const auto& c : cases) {
        EXPECT_EQ(SecondsToDuration(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
        EXPECT_EQ(DurationToSeconds(QString::fromLatin1(c.text)), c.seconds) << c.text;
    }
}

// Reading only, since the writer would choose other spellings: "PT90M" would come back as
// "PT1H30M". Weeks, and text without the leading P, give 0. Years and months have no fixed length
// and add nothing, so "P1Y2M3DT4S" is 3 * 86400 + 4 = 259204.
TEST(DurationTextTest, ReadsForeignForms)
{
    const struct {
        const char* text;
        uint32_t seconds;
    } cases[] = {
        {"PT1H30M", 5400}, {"PT90M", 5400},     {"P2D", 172800},     {"pt5m", 300},
        {"P1W", 0},        {"", 0},             {"T5M", 0},          {"P1M", 0},
        {"P1Y2M3DT4S", 259204}, {"PT100000S", 100000}, {"PT99999999999H", 4294967295u},
    };
    // Parts may exceed their usual range, as 100000 seconds do, and a sum too large for 32 bits
    // stops at 4294967295 instead of wrapping round.
    for (const auto& c : cases) EXPECT_EQ(DurationToSeconds(QString::fromLatin1(c.text)), c.seconds) << c.text;
}

TEST(XmlTimeTest, FixedSeparatorsWhateverTheLocale)
{
    // Has to come before the two changes below, because its destructor is what undoes them.
    FixedFormat fixed;
    FormatSettings().TimeSeparator = QLatin1Char('.');
    FormatSettings().DateSeparator = QLatin1Char('.');
    // Half a day is a time of day without a date, which gives an empty text.
    EXPECT_EQ(DateTimeToXmlTime(0.5, false), QString());
    EXPECT_EQ(DateTimeToXmlTime(EncodeDateTime(2024, 3, 5, 7, 8, 9, 0), false), QStringLiteral("2024-03-05T07:08:09"));
}

TEST(XmlTimeTest, ZoneIsTheOffsetAtTheDateItself)
{
    {
        ScopedTimeZone utc("UTC0");
        EXPECT_EQ(DateTimeToXmlTime(EncodeDateTime(2024, 7, 1, 12, 0, 0, 0), true),
                  QStringLiteral("2024-07-01T12:00:00Z"));
    }
    {
        // In this zone notation a positive number lies west of Greenwich, so the sign is the
        // opposite of the one written to the XML.
        ScopedTimeZone behind("XYZ1");  // one hour behind UTC all year
        EXPECT_EQ(DateTimeToXmlTime(EncodeDateTime(2024, 7, 1, 12, 0, 0, 0), true),
                  QStringLiteral("2024-07-01T12:00:00-01:00"));
    }
    // Winter and summer dates get their own offsets, whatever the date today.
    {
        // Summer time runs here from the last Sunday in March to the last Sunday in October, so
        // one zone must yield two offsets.
        ScopedTimeZone cet("CET-1CEST,M3.5.0,M10.5.0/3");
        EXPECT_EQ(DateTimeToXmlTime(EncodeDateTime(2024, 1, 15, 8, 0, 0, 0), true),
                  QStringLiteral("2024-01-15T08:00:00+01:00"));
        EXPECT_EQ(DateTimeToXmlTime(EncodeDateTime(2024, 7, 15, 8, 0, 0, 0), true),
                  QStringLiteral("2024-07-15T08:00:00+02:00"));
    }
    // An offset that is no whole hour shows that the minutes are written too.
    ScopedTimeZone india("IST-5:30");
    EXPECT_EQ(DateTimeToXmlTime(EncodeDateTime(2024, 7, 15, 8, 0, 0, 0), true),
              QStringLiteral("2024-07-15T08:00:00+05:30"));
}

TEST(XmlTimeTest, ParseKeepsTheTimeAsWritten)
{
    // Starts as true so that the empty text has to clear it; likewise the text without a zone has
    // to clear what the zoned one before it set.
    bool zoned = true;
    EXPECT_EQ(ParseXmlTime(QString(), zoned), 0.0);
    EXPECT_FALSE(zoned);
    // The offset is reported through the flag but not applied: 07:08:09+01:00 stays 07:08:09 and
    // is not moved to UTC or local time.
    EXPECT_EQ(ParseXmlTime(QStringLiteral("2024-03-05T07:08:09+01:00"), zoned), EncodeDateTime(2024, 3, 5, 7, 8, 9, 0));
    EXPECT_TRUE(zoned);
    EXPECT_EQ(ParseXmlTime(QStringLiteral("2024-03-05T07:08:09"), zoned), EncodeDateTime(2024, 3, 5, 7, 8, 9, 0));
    EXPECT_FALSE(zoned);
    // A well-formed text with an impossible day fails like plain garbage does; only an empty text
    // counts as "no time".
    EXPECT_THROW(XmlTimeToDateTime(QStringLiteral("2024-02-30T07:08:09")), EConvertError);
    EXPECT_THROW(XmlTimeToDateTime(QStringLiteral("garbage")), EConvertError);
}

TEST(XmlTimeTest, DisplayTextStartsIn2000)
{
    FixedFormat fixed;
    EXPECT_EQ(DateTimeToText(0), QString());
    EXPECT_EQ(DateTimeToText(EncodeDateTime(1999, 12, 31, 23, 0, 0, 0)), QString());
    // At midnight the time part is left out altogether.
    EXPECT_EQ(DateTimeToText(EncodeDate(2024, 3, 5)), QStringLiteral("2024/03/05"));
    EXPECT_EQ(DateTimeToText(EncodeDateTime(2024, 3, 5, 7, 8, 9, 0)), QStringLiteral("2024/03/05 07:08:09"));
}

TEST(TriggerDescriptionTest, PatternPerKind)
{
    FixedFormat fixed;
    const TDateTime start = EncodeDateTime(2024, 3, 5, 7, 8, 0, 0);
    // Builds fresh values for each check. The callback runs after the type and start are set, so
    // it can also clear the start again.
    auto with = [&](int type, auto&& set) {
        TTriggerTextValues t;
        t.Type = type;
        t.Start = start;
        set(t);
        return TriggerDescription(t);
    };
    auto none = [](TTriggerTextValues&) {};
    // The time is shown in hours and minutes although the long time format set by FixedFormat
    // includes seconds.
    EXPECT_EQ(with(sttTime, none), QStringLiteral("At 07:08 on 2024/03/05"));
    EXPECT_EQ(with(sttDaily, none), QStringLiteral("At 07:08 every day"));
    EXPECT_EQ(with(sttDaily, [](auto& t) { t.DaysInterval = 3; }), QStringLiteral("At 07:08 every 3 days"));
    // Repetition is told only for daily triggers of two days or more.
    EXPECT_EQ(with(sttDaily,
                   [](auto& t) {
                       t.DaysInterval = 2;
                       t.RepetitionInterval = 7200;
                       t.RepetitionDuration = 86400;
                   }),
              QStringLiteral("At 07:08 every 2 days - After triggered, repeat every 2 hours for a duration of day"));
    EXPECT_EQ(with(sttDaily, [](auto& t) { t.RepetitionInterval = 7200; }), QStringLiteral("At 07:08 every day"));
    EXPECT_EQ(with(sttWeekly,
                   [](auto& t) {
                       // Bit 0 is Sunday, so 0x22 is Monday and Friday. Names come in bit order,
                       // which puts Sunday before Saturday for the mask 0x41 below.
                       t.DaysOfWeek = 0x22;
                       t.WeeksInterval = 2;
                   }),
              QStringLiteral("At 07:08 every Monday, Friday of every 2 weeks, starting 2024/03/05"));
    EXPECT_EQ(with(sttWeekly, [](auto& t) { t.DaysOfWeek = 0x41; }),
              QStringLiteral("At 07:08 every Sunday, Saturday of every week, starting 2024/03/05"));
    EXPECT_EQ(with(sttMonthly,
                   [](auto& t) {
                       // Bits 0, 14 and 31 give "1, 15, Last", and month bits 0 and 11 give
                       // January and December.
                       t.DaysOfMonth = 1u | (1u << 14) | (1u << 31);
                       t.MonthsOfYear = 0x801;
                   }),
              QStringLiteral("At 07:08 on 1, 15, Last of January, December, starting 2024/03/05"));
    EXPECT_EQ(with(sttMonthlyDow,
                   [](auto& t) {
                       // Week bits 0 and 4 are the first and the last. This pattern names the
                       // start date but not the time of day.
                       t.WeeksOfMonth = 0x11;
                       t.DaysOfWeek = 1;
                       t.MonthsOfYear = 2;
                   }),
              QStringLiteral("Runs on the First, Last Sunday, each February starting 2024/03/05"));
    // Without a start the "starting at" part is dropped; an empty user name reads as any user.
    EXPECT_EQ(with(sttLogon, [](auto& t) { t.Start = 0; }), QStringLiteral("At logon of any user"));
    EXPECT_EQ(with(sttLogon, [](auto& t) { t.LogonUser = QStringLiteral("ann"); }),
              QStringLiteral("At logon of ann, starting at 07:08 on 2024/03/05"));
    EXPECT_EQ(with(sttBoot, [](auto& t) { t.Start = 0; }), QStringLiteral("At system startup"));
    EXPECT_EQ(with(sttEvent, [](auto& t) { t.Start = 0; }), QStringLiteral("On an event"));
    // A kind without a pattern of its own still gives a text, even when it has a start.
    EXPECT_EQ(with(sttSessionStateChange, none), QStringLiteral("Unknown"));
}

TEST(TriggerDescriptionTest, RepetitionLengthInLargestUnit)
{
    const struct {
        uint32_t seconds;
        const char* text;
    } cases[] = {
        {0, "every 0 seconds"},  {1, "every second"},   {59, "every 59 seconds"}, {60, "every minute"},
        {119, "every minute"},   {3600, "every hour"},  {7260, "every 2 hours"},  {86400, "every day"},
        {259200, "every 3 days"},
    };
    // The largest unit that fits is used and the rest is cut off: 119 seconds read as one minute
    // and 7260 as 2 hours. A count of one drops the number, while 0 keeps it and the plural.
    for (const auto& c : cases) EXPECT_EQ(RepetitionText(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
}
