/*
 * Converts between calendar fields and a TDateTime, a double that counts days from 1899-12-30 with
 * the time of day as its fraction, and writes and reads such values as text. Encoding checks the
 * fields and goes through day numbers counted from 1970; decoding rounds to whole milliseconds and
 * splits them into a TDateTimeParts. Formatting decodes the value once and walks a pattern, which
 * may pull in further patterns from the settings. Parsing moves a scanner over the text and
 * succeeds when nothing but blanks is left. The overloads without settings use FormatSettings().
 */
#include "foundation/date_format.h"

#include "foundation/exceptions.h"
#include "platform/translation.h"

#include <QDate>
#include <QTime>

#include <cmath>
#include <cstdint>

namespace corvasta {

namespace {

constexpr int64_t MSecsPerDay = 86'400'000;

// Days since 1970-01-01 of a proleptic Gregorian date (and back).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d)
{
    // The year is counted from March, so that a leap day falls at its end and the month lengths
    // follow one formula. January and February belong to the year before.
    y -= m <= 2;
    // An era is 400 years or 146097 days. The correction makes the division round down for
    // negative years as well.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // Day of the year from 1 March: March gives (0 + 2) / 5 = 0 and April (153 + 2) / 5 = 31 days
    // before the month.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 1970-01-01 has era 4 and day 135080 within it: 4 * 146097 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Takes out the leap days before dividing by 365. For day 0 doe is 135080, so (135080 - 92 + 3
    // - 0) / 365 gives year 369 of the era.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Month counted from March as 0. Day 306 of the year gives 1532 / 153 = 10, which becomes
    // January, and the year then moves on by one: 369 + 1600 + 1 = 1970.
    const int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

constexpr int64_t UnixDayOfDateZero = -25569;  // 1899-12-30

// Before day zero the time is subtracted, so that the whole part stays the date and the size of
// the fraction the time: day -1 at 06:00 is -1.25. DecodeDateTime relies on this.
TDateTime CombineDateTime(TDateTime date, TDateTime time)
{
    return date >= 0 ? date + time : date - time;
}

}  // namespace

bool IsLeapYear(int year)
{
    return (year % 4 == 0) && ((year % 100 != 0) || (year % 400 == 0));
}

int DaysInAMonth(int year, int month)
{
    static constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // A length of 0 makes TryEncodeDate refuse a month out of range whatever the day, so it needs
    // no month check of its own.
    if (month < 1 || month > 12) return 0;
    return (month == 2 && IsLeapYear(year)) ? 29 : days[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& date)
{
    if (year < 1 || year > 9999 || day < 1 || day > DaysInAMonth(year, month)) return false;
    date = static_cast<double>(DaysFromCivil(year, month, day) - UnixDayOfDateZero);
    return true;
}

// The result is at least 0 and below 1: 18:00 gives 64,800,000 / 86,400,000 = 0.75. Hour 24 and
// second 60 are refused, and time is then left unchanged.
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& time)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 || msec > 999)
        return false;
    const int64_t ms = ((hour * 60LL + minute) * 60 + second) * 1000 + msec;
    time = static_cast<double>(ms) / static_cast<double>(MSecsPerDay);
    return true;
}

bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec,
                       TDateTime& value)
{
    TDateTime date = 0, time = 0;
    // Both halves go to locals first, so value keeps its content when either is refused.
    if (!TryEncodeDate(year, month, day, date) || !TryEncodeTime(hour, minute, second, msec, time)) return false;
    value = CombineDateTime(date, time);
    return true;
}

TDateTime EncodeDate(int year, int month, int day)
{
    TDateTime v = 0;
    if (!TryEncodeDate(year, month, day, v)) throw EConvertError(Tr("Invalid argument to date encode"));
    return v;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec)
{
    TDateTime v = 0;
    if (!TryEncodeTime(hour, minute, second, msec, v)) throw EConvertError(Tr("Invalid argument to time encode"));
    return v;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec)
{
    return CombineDateTime(EncodeDate(year, month, day), EncodeTime(hour, minute, second, msec));
}

bool DecodeDateTime(TDateTime value, TDateTimeParts& parts)
{
    parts = TDateTimeParts{};
    // Tested before the conversion to an integer, which is undefined for a NaN or a double too
    // large. The time of a negative value reaches below its day number, so the lower bound leaves
    // one day of room; days is checked exactly further down.
    if (!std::isfinite(value) || value < MinDateTime - 1 || value >= MaxDateTime) return false;
    // Rounded to the millisecond first, so 23:59:59.9996 is the next day.
    const int64_t total = static_cast<int64_t>(std::nearbyint(value * static_cast<double>(MSecsPerDay)));
    const int64_t days = total / MSecsPerDay;  // towards zero: the time of a negative value counts forwards
    int64_t ms = total % MSecsPerDay;
    if (ms < 0) ms = -ms;
    // Needed again after the rounding, which can carry a value just below the upper bound into the
    // next day.
    if (days < static_cast<int64_t>(MinDateTime) || days >= static_cast<int64_t>(MaxDateTime)) return false;
    const int64_t unixDays = days + UnixDayOfDateZero;
    CivilFromDays(unixDays, parts.Year, parts.Month, parts.Day);
    // 1 is Sunday. Day 0, a Thursday, gives 4 + 1 = 5; adding 7 and taking the remainder again
    // keeps dates before 1970 from going negative.
    parts.DayOfWeek = static_cast<int>(((unixDays + 4) % 7 + 7) % 7) + 1;
    parts.MSec = static_cast<int>(ms % 1000);
    ms /= 1000;
    parts.Second = static_cast<int>(ms % 60);
    ms /= 60;
    parts.Minute = static_cast<int>(ms % 60);
    parts.Hour = static_cast<int>(ms / 60);
    return true;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day)
{
    TDateTimeParts p;
    // A value that cannot be decoded is not reported: the caller gets the fields of a fresh
    // TDateTimeParts.
    DecodeDateTime(value, p);
    year = p.Year;
    month = p.Month;
    day = p.Day;
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec)
{
    TDateTimeParts p;
    DecodeDateTime(value, p);
    hour = p.Hour;
    minute = p.Minute;
    second = p.Second;
    msec = p.MSec;
}

int DayOfWeek(TDateTime value)
{
    TDateTimeParts p;
    DecodeDateTime(value, p);
    return p.DayOfWeek;
}

int DayOfTheWeek(TDateTime value)
{
    const int d = DayOfWeek(value);
    // Renumbers from Sunday as 1 to Monday as 1: Monday 2 becomes 1 and Sunday 1 becomes 7. A 0 is
    // passed through.
    return d == 0 ? 0 : (d == 1 ? 7 : d - 1);
}

TDateTime DateTimeFromQDateTime(const QDateTime& value)
{
    const QDateTime local = value.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    TDateTime result = 0;
    // An invalid QDateTime has no valid year and ends here as 0, which is also the value of
    // 1899-12-30 at midnight, so the caller cannot tell the two apart.
    if (!TryEncodeDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec(), result)) return 0;
    return result;
}

QDateTime QDateTimeFromDateTime(TDateTime value)
{
    TDateTimeParts p;
    if (!DecodeDateTime(value, p)) return {};
    return QDateTime(QDate(p.Year, p.Month, p.Day), QTime(p.Hour, p.Minute, p.Second, p.MSec), Qt::LocalTime);
}

TDateTime Now()
{
    return DateTimeFromQDateTime(QDateTime::currentDateTime());
}

namespace {

// Keeps references to the settings and the parts, so both must outlive it. The output is collected
// in out_, to which nested patterns append as well.
class DateFormatter {
public:
    DateFormatter(const TFormatSettings& s, const TDateTimeParts& p) : s_(s), p_(p) {}

    void Append(const QString& f, int level)
    {
        // The caller's format is level 0. A ShortDateFormat of "ddddd" would call itself without
        // end; here it stops at level 3 and adds nothing.
        if (level >= 3) return;  // patterns of the settings that refer to each other
        const qsizetype n = f.size();
        qsizetype i = 0;
        // These two belong to one pattern: a nested one starts afresh and hands nothing back.
        QChar lastToken;
        bool use12Hour = false;
        while (i < n) {
            const QChar starter = f.at(i);
            QChar token = starter.toUpper();
            if (token.unicode() >= 'A' && token.unicode() <= 'Z') {
                // After an hour "m" means minutes. Separators do not touch lastToken, but the N
                // set here does: in "hh:mm dd.mm" the first "mm" is the minute and the second the
                // month.
                if (token == QLatin1Char('M') && lastToken == QLatin1Char('H')) token = QLatin1Char('N');
                lastToken = token;
            } else {
                token = starter;
            }
            // Cases that call takeRun use the length of the run to choose the form; a run ends
            // where the letter's case changes. The others take one character or set count
            // themselves.
            qsizetype count = 1;
            auto takeRun = [&] {
                while (i + count < n && f.at(i + count) == starter) ++count;
            };
            switch (token.unicode()) {
            case 'Y':
                takeRun();
                out_ += count <= 2 ? Number(p_.Year % 100, 2) : Number(p_.Year, 4);
                break;
            case 'M':
                takeRun();
                if (count <= 2) out_ += Number(p_.Month, static_cast<int>(count));
                else out_ += MonthName(count == 3);
                break;
            case 'D':
                takeRun();
                if (count <= 2) out_ += Number(p_.Day, static_cast<int>(count));
                else if (count == 3) out_ += DayName(true);
                else if (count == 4) out_ += DayName(false);
                else if (count == 5) Append(s_.ShortDateFormat, level + 1);
                else Append(s_.LongDateFormat, level + 1);
                break;
            case 'H': {
                takeRun();
                // Once an am/pm marker is found, before or after the hour, the later hours of this
                // pattern keep the 12-hour clock. Hour 0 then shows as 12 and 13 as 1.
                if (!use12Hour) use12Hour = AmPmFollows(f, i + count);
                int h = p_.Hour;
                if (use12Hour) {
                    if (h == 0) h = 12;
                    else if (h > 12) h -= 12;
                }
                out_ += Number(h, static_cast<int>(std::min<qsizetype>(count, 2)));
                break;
            }
            case 'N':
                takeRun();
                out_ += Number(p_.Minute, static_cast<int>(std::min<qsizetype>(count, 2)));
                break;
            case 'S':
                takeRun();
                out_ += Number(p_.Second, static_cast<int>(std::min<qsizetype>(count, 2)));
                break;
            case 'Z':
                takeRun();
                out_ += Number(p_.MSec, static_cast<int>(std::min<qsizetype>(count, 3)));
                break;
            case 'T':
                takeRun();
                Append(count == 1 ? s_.ShortTimeFormat : s_.LongTimeFormat, level + 1);
                break;
            case 'C':
                takeRun();
                Append(s_.ShortDateFormat, level + 1);
                // Milliseconds do not count here: half a second past midnight shows the date
                // alone.
                if (p_.Hour != 0 || p_.Minute != 0 || p_.Second != 0) {
                    out_ += QLatin1Char(' ');
                    Append(s_.LongTimeFormat, level + 1);
                }
                break;
            case 'A': {
                const QStringView rest = QStringView(f).mid(i);
                if (rest.startsWith(QLatin1String("am/pm"), Qt::CaseInsensitive)) {
                    // Cut from the pattern itself, so the marker keeps its case: in "AM/PM"
                    // position 3 gives "PM". Only "ampm" takes the strings of the settings.
                    out_ += rest.mid(p_.Hour >= 12 ? 3 : 0, 2);
                    count = 5;
                } else if (rest.startsWith(QLatin1String("a/p"), Qt::CaseInsensitive)) {
                    out_ += rest.mid(p_.Hour >= 12 ? 2 : 0, 1);
                    count = 3;
                } else if (rest.startsWith(QLatin1String("ampm"), Qt::CaseInsensitive)) {
                    out_ += p_.Hour < 12 ? s_.TimeAMString : s_.TimePMString;
                    count = 4;
                } else {
                    out_ += starter;
                }
                // A count above 1 means that a marker was recognised; a lone "a" is plain text and
                // leaves the clock as it was.
                use12Hour = use12Hour || count > 1;
                break;
            }
            case '/':
                if (!s_.DateSeparator.isNull()) out_ += s_.DateSeparator;
                break;
            case ':':
                if (!s_.TimeSeparator.isNull()) out_ += s_.TimeSeparator;
                break;
            case '"':
            case '\'': {
                qsizetype end = f.indexOf(starter, i + 1);
                // Without a closing quote the rest of the pattern is literal. Otherwise count
                // spans both quotes: 4 for a quoted "at".
                if (end < 0) end = n;
                out_ += QStringView(f).mid(i + 1, end - i - 1);
                count = end - i + (end < n ? 1 : 0);
                break;
            }
            default:
                out_ += starter;
            }
            i += count;
        }
    }

    const QString& Result() const { return out_; }

private:
    static QString Number(int value, int digits)
    {
        // The digits are a minimum and cut nothing off: 45 with one digit stays "45", with three
        // it becomes "045".
        return QStringLiteral("%1").arg(value, digits, 10, QLatin1Char('0'));
    }

    QString MonthName(bool shortName) const
    {
        if (p_.Month < 1 || p_.Month > 12) return {};
        return shortName ? s_.ShortMonthNames[p_.Month - 1] : s_.LongMonthNames[p_.Month - 1];
    }

    QString DayName(bool shortName) const
    {
        if (p_.DayOfWeek < 1 || p_.DayOfWeek > 7) return {};
        return shortName ? s_.ShortDayNames[p_.DayOfWeek - 1] : s_.LongDayNames[p_.DayOfWeek - 1];
    }

    // Whether the hour is shown on a 12-hour clock: an am/pm specifier
    // follows before the next hour (quoted text is skipped).
    static bool AmPmFollows(const QString& f, qsizetype from)
    {
        QChar quote;
        for (qsizetype j = from; j < f.size(); ++j) {
            const QChar c = f.at(j);
            if (!quote.isNull()) {
                if (c == quote) quote = QChar();
                continue;
            }
            if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                quote = c;
            } else if (c == QLatin1Char('a') || c == QLatin1Char('A')) {
                const QStringView rest = QStringView(f).mid(j);
                return rest.startsWith(QLatin1String("am/pm"), Qt::CaseInsensitive) ||
                       rest.startsWith(QLatin1String("a/p"), Qt::CaseInsensitive) ||
                       rest.startsWith(QLatin1String("ampm"), Qt::CaseInsensitive);
            } else if (c == QLatin1Char('h') || c == QLatin1Char('H')) {
                return false;
            }
        }
        return false;
    }

    const TFormatSettings& s_;
    const TDateTimeParts& p_;
    QString out_;
};

// The scanner behind the Try...ToDate/Time routines; positions are 0-based.
class DateScanner {
public:
    // The text and settings are held by reference and must outlive the scanner. pos_ is the one
    // state: a successful scan leaves it behind what was read, a failed one puts it back.
    DateScanner(const QString& text, const TFormatSettings& s) : t_(text), s_(s) {}

    // Moves pos_ past the blanks, so it is more than a query.
    bool AtEnd()
    {
        SkipBlanks();
        return pos_ >= t_.size();
    }

    bool ScanDate(TDateTime& date)
    {
        const qsizetype start = pos_;
        int n1 = 0, n2 = 0, n3 = 0, l1 = 0, l2 = 0, l3 = 0;
        if (!(Number(n1, l1) && Char(s_.DateSeparator) && Number(n2, l2))) {
            pos_ = start;
            return false;
        }
        int y = 0, m = 0, d = 0;
        const Order order = DateOrder();
        // A separator after the second number calls for a third; without it the date has no year.
        if (Char(s_.DateSeparator)) {
            if (!Number(n3, l3)) {
                pos_ = start;
                return false;
            }
            int yearLen = l3;
            switch (order) {
            case Order::MDY: y = n3; m = n1; d = n2; break;
            case Order::DMY: y = n3; m = n2; d = n1; break;
            case Order::YMD: y = n1; m = n2; d = n3; yearLen = l1; break;
            }
            // The digits typed decide, not the value: "0005" is the year 5. Two-digit years fall
            // in the hundred years that begin 50 years before the current one: in 2024 the base is
            // 1974, so 80 gives 1980, while 30 gives 1930 and then 2030.
            if (yearLen <= 2) {
                const int centuryBase = QDate::currentDate().year() - 50;
                y += centuryBase / 100 * 100;
                if (y < centuryBase) y += 100;
            }
        } else {
            // Without a year the current one is taken, and a year-first order is read as month and
            // day.
            y = QDate::currentDate().year();
            if (order == Order::DMY) {
                d = n1;
                m = n2;
            } else {
                m = n1;
                d = n2;
            }
        }
        Char(s_.DateSeparator);  // a trailing separator is allowed
        if (!TryEncodeDate(y, m, d, date)) {
            pos_ = start;
            return false;
        }
        return true;
    }

    bool ScanTime(TDateTime& time)
    {
        const qsizetype start = pos_;
        // The marker may stand before or after the time; the second place is tried only when the
        // first had none.
        int base = AmPm();
        int hour = 0, minute = 0, second = 0, msec = 0, len = 0;
        if (!Number(hour, len)) {
            pos_ = start;
            return false;
        }
        // Minutes and seconds may be missing, so "7" alone is 07:00, but a separator must be
        // followed by its number.
        if (Char(s_.TimeSeparator)) {
            if (!Number(minute, len)) return Fail(start);
            if (Char(s_.TimeSeparator)) {
                if (!Number(second, len)) return Fail(start);
                // The digits are whole milliseconds, not a decimal fraction: 5 behind the
                // separator means 5 ms.
                if (Char(s_.DecimalSeparator) && !Number(msec, len)) return Fail(start);
            }
        }
        if (base < 0) base = AmPm();
        if (base >= 0) {
            // With a marker the hour must be 1 to 12. Twelve becomes 0 before the base is added:
            // 12 AM is 0, 12 PM is 12 and 7 PM is 19.
            if (hour == 0 || hour > 12) return Fail(start);
            if (hour == 12) hour = 0;
            hour += base;
        }
        if (!TryEncodeTime(hour, minute, second, msec, time)) return Fail(start);
        return true;
    }

private:
    enum class Order { MDY, DMY, YMD };

    bool Fail(qsizetype start)
    {
        pos_ = start;
        return false;
    }

    // The first year, month or day letter in ShortDateFormat decides: "dd.MM.yyyy" gives DMY.
    // Month first is the fallback.
    Order DateOrder() const
    {
        for (const QChar c : s_.ShortDateFormat) {
            const QChar u = c.toUpper();
            if (u == QLatin1Char('Y')) return Order::YMD;
            if (u == QLatin1Char('M')) return Order::MDY;
            if (u == QLatin1Char('D')) return Order::DMY;
        }
        return Order::MDY;
    }

    void SkipBlanks()
    {
        while (pos_ < t_.size() && t_.at(pos_) == QLatin1Char(' ')) ++pos_;
    }

    // Up to four digits.
    bool Number(int& value, int& length)
    {
        SkipBlanks();
        value = 0;
        length = 0;
        // The limit of four also keeps value from overflowing. Of "12345" it takes 1234 and leaves
        // the 5 to the next step.
        while (pos_ < t_.size() && length < 4 && t_.at(pos_) >= QLatin1Char('0') && t_.at(pos_) <= QLatin1Char('9')) {
            value = value * 10 + t_.at(pos_).digitValue();
            ++length;
            ++pos_;
        }
        return length > 0;
    }

    bool Char(QChar c)
    {
        SkipBlanks();
        // A null separator matches nothing, so a date cannot be read when the settings have none.
        if (c.isNull() || pos_ >= t_.size() || t_.at(pos_) != c) return false;
        ++pos_;
        return true;
    }

    bool Text(const QString& word)
    {
        SkipBlanks();
        // An empty word would match everywhere and turn every time into a morning or afternoon
        // one.
        if (word.isEmpty() || !QStringView(t_).mid(pos_).startsWith(word, Qt::CaseInsensitive)) return false;
        pos_ += word.size();
        return true;
    }

    // 0 for a morning marker, 12 for an afternoon marker, -1 for none.
    int AmPm()
    {
        if (Text(s_.TimeAMString) || Text(QStringLiteral("AM"))) return 0;
        if (Text(s_.TimePMString) || Text(QStringLiteral("PM"))) return 12;
        return -1;
    }

    const QString& t_;
    const TFormatSettings& s_;
    qsizetype pos_ = 0;
};

}  // namespace

QString FormatDateTime(const QString& format, TDateTime value, const TFormatSettings& settings)
{
    TDateTimeParts parts;
    // A value out of range gives an empty string, not an error.
    if (!DecodeDateTime(value, parts)) return {};
    DateFormatter formatter(settings, parts);
    formatter.Append(format, 0);
    return formatter.Result();
}

QString FormatDateTime(const QString& format, TDateTime value)
{
    return FormatDateTime(format, value, FormatSettings());
}

QString DateToStr(TDateTime value, const TFormatSettings& settings)
{
    // Five "d" stand for ShortDateFormat of the settings.
    return FormatDateTime(QStringLiteral("ddddd"), value, settings);
}

QString DateToStr(TDateTime value)
{
    return DateToStr(value, FormatSettings());
}

QString TimeToStr(TDateTime value, const TFormatSettings& settings)
{
    return FormatDateTime(QStringLiteral("tt"), value, settings);
}

QString TimeToStr(TDateTime value)
{
    return TimeToStr(value, FormatSettings());
}

QString DateTimeToStr(TDateTime value, const TFormatSettings& settings)
{
    return FormatDateTime(QStringLiteral("c"), value, settings);
}

QString DateTimeToStr(TDateTime value)
{
    return DateTimeToStr(value, FormatSettings());
}

bool TryStrToDate(const QString& text, TDateTime& value, const TFormatSettings& settings)
{
    DateScanner scanner(text, settings);
    TDateTime date = 0;
    // The whole text must be used up, and value is written only after that, so a failure leaves it
    // unchanged.
    if (!scanner.ScanDate(date) || !scanner.AtEnd()) return false;
    value = date;
    return true;
}

bool TryStrToDate(const QString& text, TDateTime& value)
{
    return TryStrToDate(text, value, FormatSettings());
}

bool TryStrToTime(const QString& text, TDateTime& value, const TFormatSettings& settings)
{
    DateScanner scanner(text, settings);
    TDateTime time = 0;
    if (!scanner.ScanTime(time) || !scanner.AtEnd()) return false;
    value = time;
    return true;
}

bool TryStrToTime(const QString& text, TDateTime& value)
{
    return TryStrToTime(text, value, FormatSettings());
}

bool TryStrToDateTime(const QString& text, TDateTime& value, const TFormatSettings& settings)
{
    DateScanner scanner(text, settings);
    TDateTime date = 0, time = 0;
    if (scanner.ScanDate(date)) {
        // A date alone is enough; time is then still 0.
        if (scanner.AtEnd() || (scanner.ScanTime(time) && scanner.AtEnd())) {
            value = CombineDateTime(date, time);
            return true;
        }
    }
    // Starts again from the beginning of the text, as a time only. Such a value carries day 0,
    // 1899-12-30.
    return TryStrToTime(text, value, settings);
}

bool TryStrToDateTime(const QString& text, TDateTime& value)
{
    return TryStrToDateTime(text, value, FormatSettings());
}

}  // namespace corvasta
