#pragma once
// Dates and times as the program shows, stores and reads them: the
// conversions between TDateTime and calendar values, and text patterns in
// the classic syntax every log line, placeholder and task file uses.
//
// Pattern letters (case does not matter, except where noted):
//   y, yy          year, two digits          yyy, yyyy   year, four digits
//   m, mm          month (1, 01)             mmm, mmmm   short, long month name
//   d, dd          day (1, 01)               ddd, dddd   short, long day name
//   ddddd          ShortDateFormat           dddddd      LongDateFormat
//   h, hh          hour (0-23, or 1-12 when an am/pm specifier follows)
//   n, nn          minute; m or mm right after an hour also means minute
//   s, ss          second                    z, zzz      millisecond (0, 000)
//   am/pm, a/p     "am"/"pm", "a"/"p", in the case written in the pattern
//   ampm           TimeAMString / TimePMString of the settings
//   c              ShortDateFormat, then " " and LongTimeFormat unless the
//                  time is midnight
//   t, tt          ShortTimeFormat, LongTimeFormat
//   /              DateSeparator              :          TimeSeparator
//   "text" 'text'  copied as written; every other character is copied too.
#include "foundation/exceptions.h"
#include "foundation/format_settings.h"
#include "foundation/time_types.h"

#include <QDateTime>
#include <QString>

namespace corvasta {

// TDateTime range that has a calendar date: 0001-01-01 to 9999-12-31.
inline constexpr double MinDateTime = -693593.0;
inline constexpr double MaxDateTime = 2958466.0;  // exclusive

bool IsLeapYear(int year);
// 0 for a month outside 1-12.
int DaysInAMonth(int year, int month);

bool TryEncodeDate(int year, int month, int day, TDateTime& date);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& time);
bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec,
                       TDateTime& value);
// The same; an invalid date or time raises EConvertError.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int msec);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec);

struct TDateTimeParts {
    int Year = 0, Month = 0, Day = 0;
    int Hour = 0, Minute = 0, Second = 0, MSec = 0;
    int DayOfWeek = 0;  // 1 = Sunday ... 7 = Saturday
};

// Splits a value into its calendar parts, rounded to the millisecond. A
// negative value counts its whole days before 1899-12-30 and its fraction
// as the time of that day (-1.25 is 1899-12-29 06:00). False, with all
// parts 0, for a value outside the calendar range or not a number.
bool DecodeDateTime(TDateTime value, TDateTimeParts& parts);
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec);

// 1 = Sunday ... 7 = Saturday; 0 outside the calendar range.
int DayOfWeek(TDateTime value);
// 1 = Monday ... 7 = Sunday; 0 outside the calendar range.
int DayOfTheWeek(TDateTime value);

// The local clock.
TDateTime Now();
// Local calendar values of a QDateTime and back (invalid outside the range).
TDateTime DateTimeFromQDateTime(const QDateTime& value);
QDateTime QDateTimeFromDateTime(TDateTime value);

// Never raises: a value outside the calendar range gives an empty text.
QString FormatDateTime(const QString& format, TDateTime value);
QString FormatDateTime(const QString& format, TDateTime value, const TFormatSettings& settings);

// ShortDateFormat, LongTimeFormat, and "c" of the settings.
QString DateToStr(TDateTime value);
QString DateToStr(TDateTime value, const TFormatSettings& settings);
QString TimeToStr(TDateTime value);
QString TimeToStr(TDateTime value, const TFormatSettings& settings);
QString DateTimeToStr(TDateTime value);
QString DateTimeToStr(TDateTime value, const TFormatSettings& settings);

// Reading dates and times typed or stored in the settings' form: a date is
// two or three numbers joined by DateSeparator, in the order of
// ShortDateFormat (year-month-day, month-day-year or day-month-year); a
// missing year is this year, a year of one or two digits lies within 50
// years before this year or 49 after. A time is an hour, optionally minutes,
// seconds and (after DecimalSeparator) milliseconds joined by TimeSeparator,
// optionally with TimeAMString/TimePMString or "AM"/"PM" before or after.
// Blanks around the parts are allowed; anything else left over fails.
bool TryStrToDate(const QString& text, TDateTime& value);
bool TryStrToDate(const QString& text, TDateTime& value, const TFormatSettings& settings);
bool TryStrToTime(const QString& text, TDateTime& value);
bool TryStrToTime(const QString& text, TDateTime& value, const TFormatSettings& settings);
// A date, optionally followed by a time; or a time alone.
bool TryStrToDateTime(const QString& text, TDateTime& value);
bool TryStrToDateTime(const QString& text, TDateTime& value, const TFormatSettings& settings);

}  // namespace corvasta
