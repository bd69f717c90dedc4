/*
 * Checks the conversions between date values, calendar parts and text in both directions. A date
 * value is a floating-point number: whole days since 1899-12-30, with the time of day as the
 * fraction. A TFormatSettings supplies the separators, patterns, names and am/pm texts to
 * formatter and scanner alike, so text written with one set is read back with the same set.
 * Further tests turn Qt's locale patterns into the program's own, swap the day and month names,
 * and pick locales from environment variables. Those variables belong to the whole process, so the
 * test that changes them puts them back.
 */
#include "foundation/date_format.h"
#include "foundation/format_settings.h"
#include "foundation/language_names.h"

#include "foundation/qstring_print.h"

#include <gtest/gtest.h>

#include <QDate>

#include <array>
#include <cmath>
#include <optional>
#include <vector>

using namespace corvasta;

namespace {

// English names, "-" and "." as separators: every separator in a result
// shows whether it came from the pattern or from the settings.
TFormatSettings TestSettings()
{
    // The pattern codes fall back on these four patterns: "ddddd" is the short date, "dddddd" the
    // long date, "t" the short time, and "c" the short date with the long time. "/" and ":" inside
    // them are placeholders too, so "dd/mm/yyyy" comes out as "05.03.2024".
    TFormatSettings s;
    s.DateSeparator = QLatin1Char('.');
    s.TimeSeparator = QLatin1Char('-');
    s.DecimalSeparator = QLatin1Char(',');
    s.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    s.LongDateFormat = QStringLiteral("dddd, d mmmm yyyy");
    s.ShortTimeFormat = QStringLiteral("hh:nn");
    s.LongTimeFormat = QStringLiteral("hh:nn:ss");
    s.TimeAMString = QStringLiteral("vorm.");
    s.TimePMString = QStringLiteral("nachm.");
    return s;
}

TEST(DateFormatTest, CalendarConversions)
{
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
    EXPECT_EQ(EncodeDate(1970, 1, 1), UnixDateDelta);
    EXPECT_EQ(EncodeDate(1900, 1, 1), 2.0);
    // 219148 is the 2 days up to 1900-01-01, plus 600 years of 365 days, plus 146 leap days: 149
    // years after 1900 divide by 4, less 2100, 2200 and 2300.
    EXPECT_EQ(EncodeDate(2500, 1, 1), 219148.0);
    EXPECT_EQ(EncodeDate(1, 1, 1), MinDateTime);
    // MaxDateTime is the first value past the calendar, not the last one in it, which is why it
    // does not decode further down and formats as an empty text.
    EXPECT_EQ(EncodeDate(9999, 12, 31) + 1, MaxDateTime);
    TDateTime v = 0;
    EXPECT_FALSE(TryEncodeDate(2023, 2, 29, v));
    EXPECT_TRUE(TryEncodeDate(2024, 2, 29, v));
    // 1900 divides by 100 but not by 400, so it has no 29 February, while 2000 has one.
    EXPECT_FALSE(TryEncodeDate(1900, 2, 29, v));
    EXPECT_TRUE(TryEncodeDate(2000, 2, 29, v));
    EXPECT_FALSE(TryEncodeDate(0, 1, 1, v));
    EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, v));
    EXPECT_FALSE(TryEncodeTime(0, 60, 0, 0, v));
    EXPECT_THROW(EncodeDate(2024, 13, 1), EConvertError);

    // Every day of several centuries against Qt's calendar.
    const QDate start(1600, 1, 1);
    // The walk takes one day in seven from 1600 into 2147, which crosses the century years without
    // a leap day as well as 2000. The checks are ASSERTs, so the first mismatch ends the test
    // instead of repeating thousands of times.
    for (int i = 0; i < 200000; i += 7) {
        const QDate d = start.addDays(i);
        const TDateTime dt = EncodeDate(d.year(), d.month(), d.day());
        int y = 0, m = 0, day = 0;
        DecodeDate(dt, y, m, day);
        ASSERT_EQ(QDate(y, m, day), d);
        ASSERT_EQ(DayOfTheWeek(dt), d.dayOfWeek());
    }

    TDateTimeParts p;
    ASSERT_TRUE(DecodeDateTime(EncodeDateTime(2024, 12, 31, 23, 59, 59, 999), p));
    EXPECT_EQ(p.Year, 2024);
    EXPECT_EQ(p.MSec, 999);
    // Rounded to the millisecond first: 23:59:59.9996 is the next day.
    ASSERT_TRUE(DecodeDateTime(EncodeDate(2024, 12, 31) + (86400 - 0.0004) / 86400.0, p));
    // The value is 0.4 ms short of midnight. Rounding has to come before the split into parts, so
    // that the carry runs through the day and the month into the year.
    EXPECT_EQ(p.Year, 2025);
    EXPECT_EQ(p.Hour, 0);
    // A negative value: whole days before 1899-12-30, the fraction as time.
    ASSERT_TRUE(DecodeDateTime(-1.25, p));
    EXPECT_EQ(QDate(p.Year, p.Month, p.Day), QDate(1899, 12, 29));
    EXPECT_EQ(p.Hour, 6);
    // The fraction counts forward from the start of the day even below zero: -1.25 is 06:00 on the
    // 29th, not 18:00 on the 28th. Negative values therefore do not sort by time within a day, as
    // -1.25 is later than -1.0.
    EXPECT_EQ(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), -1.25);
    // DayOfWeek numbers a Saturday 7, whereas DayOfTheWeek agrees with Qt and numbers it 6; the
    // two cannot be exchanged.
    EXPECT_EQ(DayOfWeek(0), 7);  // 1899-12-30 was a Saturday

    EXPECT_FALSE(DecodeDateTime(MaxDateTime, p));
    // NaN compares false with both ends of the range, so a check that only asks "too small or too
    // large" would let it through.
    EXPECT_FALSE(DecodeDateTime(std::nan(""), p));
    EXPECT_FALSE(DecodeDateTime(-1e300, p));

    const QDateTime q(QDate(2024, 3, 5), QTime(7, 8, 9, 10), Qt::LocalTime);
    // This time of day has no exact binary fraction, so equality depends on the way back restoring
    // the whole millisecond.
    EXPECT_EQ(QDateTimeFromDateTime(DateTimeFromQDateTime(q)), q);
}

TEST(DateFormatTest, FormatDateTime)
{
    const TFormatSettings s = TestSettings();
    // Month, day, hour, minute and second all have one digit and differ from each other, so a lost
    // zero or a swapped part shows in the result.
    const TDateTime morning = EncodeDateTime(2024, 3, 5, 7, 8, 9, 45);   // a Tuesday
    const TDateTime evening = EncodeDateTime(2024, 12, 31, 19, 30, 0, 0);
    // Midnight and noon are the turning points of the 12-hour clock: both show as 12, the first
    // with am, the second with pm. Midnight also has a zero fraction, for which "c" leaves out the
    // time.
    const TDateTime midnight = EncodeDate(2024, 1, 1);
    const TDateTime noon = EncodeDateTime(2024, 1, 1, 12, 0, 0, 0);
    struct Case {
        const char* format;
        TDateTime value;
        const char* expected;
    };
    // In "yyyy-mm-dd hh:nn:ss" the date's "-" is plain text, while the time's "-" in the result
    // replaces ":". An "m" is the month unless an hour came before it, so "mm/dd hh" starts with
    // the month. "AM/PM" and "a/p" write their marker as spelled in the pattern, but "ampm" takes
    // the text of the settings, "nachm." here.
    const Case cases[] = {
        {"yyyy-mm-dd hh:nn:ss", morning, "2024-03-05 07-08-09"},
        {"yyyy-mm-dd-hh-nn", evening, "2024-12-31-19-30"},
        {"hhnnss", morning, "070809"},
        {"yy/m/d", morning, "24.3.5"},                // "/" is the settings' date separator
        {"hh:nn:ss.zzz", morning, "07-08-09.045"},    // ":" the time separator
        {"h:mm", morning, "7-08"},                    // m right after an hour is the minute
        {"hh 'h' mm", morning, "07 h 08"},            // ... also with quoted text between
        {"mm/dd hh", morning, "03.05 07"},
        {"hh:nn am/pm", evening, "07-30 pm"},
        {"hh:nn AM/PM", morning, "07-08 AM"},
        {"h:nn:ss am/pm", midnight, "12-00-00 am"},
        {"h am/pm", noon, "12 pm"},
        {"h a/p", evening, "7 p"},
        {"hh:nn ampm", evening, "07-30 nachm."},
        {"hh", evening, "19"},                        // no am/pm: 24 hours
        {"ddd dddd", morning, "Tue Tuesday"},
        {"mmm mmmm", morning, "Mar March"},
        {"\"yyyy\" 'mm' yyyy", morning, "yyyy mm 2024"},
        {"'unterminated", morning, "unterminated"},
        {"d.m.yyyy", morning, "5.3.2024"},            // "." is plain text
        {"z", morning, "45"},
        {"ddddd", morning, "05.03.2024"},
        {"dddddd", morning, "Tuesday, 5 March 2024"},
        {"c", morning, "05.03.2024 07-08-09"},
        {"c", midnight, "01.01.2024"},
        {"t", evening, "19-30"},
        {"yyyy-mm-dd", -1.25, "1899-12-29"},
        {"yyyy-mm-dd hh:nn", -1.25, "1899-12-29 06-00"},
        {"yyyy-mm-dd", MinDateTime, "0001-01-01"},
        {"yyyy-mm-dd", MaxDateTime, ""},              // outside the calendar
        {"", morning, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatDateTime(QString::fromUtf8(c.format), c.value, s), QString::fromUtf8(c.expected)) << c.format;

    EXPECT_EQ(DateToStr(morning, s), QStringLiteral("05.03.2024"));
    // TimeToStr uses the long time pattern, hence the seconds; DateTimeToStr joins the short date
    // and the long time with a blank.
    EXPECT_EQ(TimeToStr(morning, s), QStringLiteral("07-08-09"));
    EXPECT_EQ(DateTimeToStr(evening, s), QStringLiteral("31.12.2024 19-30-00"));
}

TEST(DateFormatTest, ParseDatesAndTimes)
{
    // The order of day, month and year is read from the short date pattern: "3/5/2024" is 5 March
    // under mdy because that pattern begins with the month.
    TFormatSettings dmy = TestSettings();
    TFormatSettings mdy = TestSettings();
    mdy.ShortDateFormat = QStringLiteral("m/d/yyyy");
    mdy.DateSeparator = QLatin1Char('/');
    mdy.TimeSeparator = QLatin1Char(':');
    TFormatSettings ymd = TestSettings();
    ymd.ShortDateFormat = QStringLiteral("yyyy-mm-dd");
    ymd.DateSeparator = QLatin1Char('-');
    ymd.TimeSeparator = QLatin1Char(':');
    ymd.DecimalSeparator = QLatin1Char('.');

    struct DateCase {
        const TFormatSettings* s;
        const char* text;
        bool ok;
        int y, m, d;
    };
    const int thisYear = QDate::currentDate().year();
    // Blanks around the parts and one separator at the end are accepted, and a missing year is the
    // current one. A wrong separator, left-over text or a day the month does not have refuses the
    // whole text.
    const DateCase dates[] = {
        {&dmy, "05.03.2024", true, 2024, 3, 5},
        {&dmy, " 5 . 3 . 2024 ", true, 2024, 3, 5},
        {&dmy, "5.3.2024.", true, 2024, 3, 5},
        {&dmy, "5.3", true, thisYear, 3, 5},
        {&dmy, "31.02.2024", false, 0, 0, 0},
        {&dmy, "05/03/2024", false, 0, 0, 0},
        {&dmy, "5.3.2024 x", false, 0, 0, 0},
        {&dmy, "", false, 0, 0, 0},
        {&mdy, "3/5/2024", true, 2024, 3, 5},
        {&mdy, "12/31/2024", true, 2024, 12, 31},
        {&ymd, "2024-03-05", true, 2024, 3, 5},
        {&ymd, "2024-3-5", true, 2024, 3, 5},
    };
    for (const DateCase& c : dates) {
        // The start value of -1 equals none of the expected dates, so a success that stored
        // nothing would be noticed.
        TDateTime v = -1;
        EXPECT_EQ(TryStrToDate(QString::fromUtf8(c.text), v, *c.s), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, EncodeDate(c.y, c.m, c.d)) << c.text;
        }
    }
    // Two-digit years lie within 50 years before this year and 49 after.
    TDateTime v = 0;
    ASSERT_TRUE(TryStrToDate(QStringLiteral("1.1.") + QString::number((thisYear + 10) % 100), v, dmy));
    EXPECT_EQ(v, EncodeDate(thisYear + 10, 1, 1));
    // In 2024 this builds "1.1.64". 1964 lies 60 years back, outside the window, so the text means
    // 2064, which is 40 years ahead.
    ASSERT_TRUE(TryStrToDate(QStringLiteral("1.1.") + QString::number((thisYear - 60 + 100) % 100), v, dmy));
    EXPECT_EQ(v, EncodeDate(thisYear + 40, 1, 1));

    struct TimeCase {
        const TFormatSettings* s;
        const char* text;
        bool ok;
        int h, n, sec, ms;
    };
    // English am and pm are understood even though these settings name the markers "vorm." and
    // "nachm.", and the marker may stand in front. With a marker the hour must be 1 to 12, so
    // "13:00 pm" and "0:10 am" fail. Digits after the decimal separator are a number of
    // milliseconds, not a decimal fraction: ",5" is 5 ms, not 500. Unlike a date, a time may not
    // end in its separator.
    const TimeCase times[] = {
        {&ymd, "19:30", true, 19, 30, 0, 0},
        {&ymd, "19:30:15", true, 19, 30, 15, 0},
        {&ymd, "19:30:15.250", true, 19, 30, 15, 250},
        {&ymd, "7", true, 7, 0, 0, 0},
        {&ymd, "7:30 PM", true, 19, 30, 0, 0},
        {&ymd, "pm 7:30", true, 19, 30, 0, 0},
        {&ymd, "12:00 am", true, 0, 0, 0, 0},
        {&ymd, "12:00 pm", true, 12, 0, 0, 0},
        {&ymd, "13:00 pm", false, 0, 0, 0, 0},
        {&ymd, "0:10 am", false, 0, 0, 0, 0},
        {&ymd, "24:00", false, 0, 0, 0, 0},
        {&ymd, "7:", false, 0, 0, 0, 0},
        {&ymd, "7:30x", false, 0, 0, 0, 0},
        {&dmy, "19-30-15", true, 19, 30, 15, 0},
        {&dmy, "7-30 nachm.", true, 19, 30, 0, 0},
        {&dmy, "7-30-00,5", true, 7, 30, 0, 5},
    };
    for (const TimeCase& c : times) {
        TDateTime t = -1;
        EXPECT_EQ(TryStrToTime(QString::fromUtf8(c.text), t, *c.s), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(t, EncodeTime(c.h, c.n, c.sec, c.ms)) << c.text;
        }
    }

    ASSERT_TRUE(TryStrToDateTime(QStringLiteral("2024-03-05 07:08:09"), v, ymd));
    EXPECT_EQ(v, EncodeDateTime(2024, 3, 5, 7, 8, 9, 0));
    ASSERT_TRUE(TryStrToDateTime(QStringLiteral("2024-03-05"), v, ymd));
    EXPECT_EQ(v, EncodeDate(2024, 3, 5));
    // A time alone yields just the fraction, on day 0, and a date alone yields midnight.
    ASSERT_TRUE(TryStrToDateTime(QStringLiteral("07:08"), v, ymd));
    EXPECT_EQ(v, EncodeTime(7, 8, 0, 0));
    ASSERT_TRUE(TryStrToDateTime(QStringLiteral("1899-12-29 06:00"), v, ymd));
    EXPECT_EQ(v, -1.25);
    EXPECT_FALSE(TryStrToDateTime(QStringLiteral("2024-03-05 07:08 tomorrow"), v, ymd));

    // What the formatter writes, the scanner reads.
    const TDateTime stamp = EncodeDateTime(2031, 10, 9, 21, 5, 4, 0);
    // The stamp has no milliseconds because the long time pattern would drop them. Day 9 and month
    // 10 could each be the other, so a swapped order would give a wrong value here.
    ASSERT_TRUE(TryStrToDateTime(DateTimeToStr(stamp, dmy), v, dmy));
    EXPECT_EQ(v, stamp);
}

TEST(DateFormatTest, LocalePatternsBecomeProgramPatterns)
{
    struct Case {
        const char* qt;
        char dateSep;
        char timeSep;
        const char* expected;
    };
    // Qt's "M" is the month and "m" the minute; the program writes "m" and "n" for them. The
    // locale's own separators become the placeholders "/" and ":", so "dd.MM.yy" turns into
    // "dd/mm/yy". The time zone "t" goes together with the blank before it, and quoted text
    // changes to double quotes.
    const Case cases[] = {
        {"M/d/yy", '/', ':', "m/d/yy"},
        {"dd.MM.yy", '.', ':', "dd/mm/yy"},
        {"yyyy-MM-dd", '-', ':', "yyyy/mm/dd"},
        {"h:mm AP", '/', ':', "h:nn ampm"},
        {"HH:mm:ss t", '/', ':', "hh:nn:ss"},
        {"dddd, d. MMMM yyyy", '.', ':', "dddd, d/ mmmm yyyy"},
        {"d 'de' MMMM", '/', ':', "d \"de\" mmmm"},
        {"H'h'mm", '/', ':', "h\"h\"nn"},
        {"yyyy\u5E74M\u6708d\u65E5", '/', ':', "yyyy\u5E74m\u6708d\u65E5"},
        {"d/M/yyyy", '-', ':', "d\"/\"m\"/\"yyyy"},   // a "/" that is not the separator stays a "/"
    };
    for (const Case& c : cases)
        EXPECT_EQ(LocalePatternToFormat(QString::fromUtf8(c.qt), QChar::fromLatin1(c.dateSep), QChar::fromLatin1(c.timeSep)),
                  QString::fromUtf8(c.expected))
            << c.qt;

    // A pattern taken from a locale formats what that locale shows.
    TFormatSettings s;
    // The time separator and the PM text stay at the defaults of TFormatSettings, which the
    // results below show as ":" and "PM".
    s.DateSeparator = QLatin1Char('.');
    const TDateTime d = EncodeDateTime(2024, 3, 5, 14, 7, 0, 0);
    EXPECT_EQ(FormatDateTime(LocalePatternToFormat(QStringLiteral("dd.MM.yyyy HH:mm"), QLatin1Char('.'), QLatin1Char(':')), d, s),
              QStringLiteral("05.03.2024 14:07"));
    EXPECT_EQ(FormatDateTime(LocalePatternToFormat(QStringLiteral("h:mm AP"), QLatin1Char('.'), QLatin1Char(':')), d, s),
              QStringLiteral("2:07 PM"));
}

}  // namespace

// Days and months are named in the program's language, whatever the
// system's locale says: a German window never shows "Tuesday".
TEST(DateFormatTest, DayAndMonthNamesFollowTheProgramsLanguage)
{
    TFormatSettings settings = TFormatSettings::FromSystemLocale();
    const TDateTime tuesday = EncodeDate(2026, 12, 15);
    struct Case {
        const char* code;
        const char* text;
    };
    for (const Case& c : {Case{"de", "Dienstag, 15. Dezember"}, Case{"en", "Tuesday, 15. December"}}) {
        // The same settings serve both rounds, so the English names have to replace the German
        // ones completely. The pattern is fixed, so nothing but the names can differ.
        UseLanguageNames(settings, QString::fromLatin1(c.code));
        EXPECT_EQ(FormatDateTime(QStringLiteral("dddd, d. mmmm"), tuesday, settings), QString::fromUtf8(c.text))
            << c.code;
    }
}

// Each category's locale as the C library picks it: LC_ALL over the
// category's own variable over LANG, C when none is set (an empty one is
// unset).
TEST(SystemLocales, EachCategoryAsTheCLibraryPicksIt)
{
    // The order matters: values in each case and the saved copies are matched to these names by
    // index.
    const char* const names[] = {"LC_ALL", "LC_NUMERIC", "LC_TIME", "LANG"};
    std::vector<std::optional<QByteArray>> saved;
    // An optional keeps an unset variable apart from one set to an empty text, so that each
    // returns to the state it had.
    for (const char* name : names) saved.push_back(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
    struct Case {
        std::array<const char*, 4> values;  // as names; nullptr: unset
        QLocale::Language numbers;
        QLocale::Language times;
    };
    const Case cases[] = {
        {{nullptr, nullptr, nullptr, nullptr}, QLocale::C, QLocale::C},
        {{nullptr, nullptr, nullptr, "de_DE.UTF-8"}, QLocale::German, QLocale::German},
        {{nullptr, "sv_SE.UTF-8", "fr_FR.UTF-8", "de_DE.UTF-8"}, QLocale::Swedish, QLocale::French},
        {{"en_GB.UTF-8", "sv_SE", "fr_FR", "de_DE"}, QLocale::English, QLocale::English},
        {{"", "", "C.UTF-8", "de_DE"}, QLocale::German, QLocale::C},
    };
    // Each round sets or unsets all four variables, so nothing is carried over from the case
    // before. The checks are EXPECTs, so a mismatch does not skip the restoring loop below.
    for (const Case& c : cases) {
        for (size_t i = 0; i < c.values.size(); ++i) {
            if (c.values[i]) qputenv(names[i], c.values[i]);
            else qunsetenv(names[i]);
        }
        EXPECT_EQ(SystemNumberLocale().language(), c.numbers) << c.values[1];
        EXPECT_EQ(SystemTimeLocale().language(), c.times) << c.values[2];
    }
    for (size_t i = 0; i < saved.size(); ++i) {
        if (saved[i]) qputenv(names[i], *saved[i]);
        else qunsetenv(names[i]);
    }
}

// In the test's own environment they answer what the system locale answers.
TEST(SystemLocales, AnswerAsTheSystemLocale)
{
    // The comparison needs the environment as the process started with it, so it relies on the
    // test above having restored the variables.
    const QLocale system = QLocale::system();
    const QLocale numbers = SystemNumberLocale();
    const QLocale times = SystemTimeLocale();
    EXPECT_EQ(numbers.decimalPoint(), system.decimalPoint());
    EXPECT_EQ(numbers.groupSeparator(), system.groupSeparator());
    for (const QLocale::FormatType f : {QLocale::ShortFormat, QLocale::LongFormat}) {
        EXPECT_EQ(times.dateFormat(f), system.dateFormat(f));
        EXPECT_EQ(times.timeFormat(f), system.timeFormat(f));
        // Qt counts days from Monday as 1 and months from January as 1, so these are Tuesday and
        // December.
        EXPECT_EQ(times.dayName(2, f), system.dayName(2, f));
        EXPECT_EQ(times.monthName(12, f), system.monthName(12, f));
    }
    EXPECT_EQ(times.amText(), system.amText());
    EXPECT_EQ(times.pmText(), system.pmText());
}
