/*
 * Builds the program's number and date settings from the user's locale. Environment variables pick
 * one locale for numbers and one for dates; the separators are read out of the latter's short
 * patterns, and its patterns are then rewritten into the program's syntax using those separators.
 * The result is built once, at the first call of FormatSettings, and shared from then on through a
 * mutable reference. Day and month names can be replaced later for another language without
 * changing separators or patterns.
 */
#include "foundation/format_settings.h"

#include "foundation/language_names.h"

namespace corvasta {

namespace {

// The first character of a locale pattern that is neither a letter, a
// digit, a blank nor quoted text: the separator the pattern uses.
QChar PatternSeparator(const QString& pattern, QChar fallback)
{
    // Quote marks toggle the state, so a doubled quote switches it twice and leaves it as it was.
    // "dd.MM.yyyy" gives "."; a pattern of letters and blanks alone gives the fallback.
    bool quoted = false;
    for (const QChar c : pattern) {
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            continue;
        }
        if (quoted || c.isLetterOrNumber() || c.isSpace()) continue;
        return c;
    }
    return fallback;
}

bool IsAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

// Fills the four name arrays and nothing else, which lets UseLanguageNames change the language of
// an already filled TFormatSettings.
void TakeDayAndMonthNames(TFormatSettings& s, const QLocale& locale)
{
    for (int day = 0; day < 7; ++day) {
        // QLocale counts Monday as 1 and Sunday as 7.
        const int qtDay = day == 0 ? 7 : day;
        s.ShortDayNames[day] = locale.dayName(qtDay, QLocale::ShortFormat);
        s.LongDayNames[day] = locale.dayName(qtDay, QLocale::LongFormat);
    }
    for (int month = 0; month < 12; ++month) {
        s.ShortMonthNames[month] = locale.monthName(month + 1, QLocale::ShortFormat);
        s.LongMonthNames[month] = locale.monthName(month + 1, QLocale::LongFormat);
    }
}

// Asked directly, a locale answers from its tables; the system locale's
// answers go through a query layer of its own, which a start would load for
// these few questions alone.
QLocale CategoryLocale(const char* category)
{
    // The first variable that is not empty decides, as POSIX orders them; one set to an empty text
    // counts as unset. With LC_TIME=de_DE.UTF-8 and LANG=en_US.UTF-8, dates are German and numbers
    // American, unless LC_ALL is set.
    for (const char* name : {"LC_ALL", category, "LANG"}) {
        const QByteArray value = qgetenv(name);
        if (!value.isEmpty()) return QLocale(QString::fromLatin1(value));
    }
    return QLocale::c();
}

}  // namespace

QLocale SystemNumberLocale()
{
    return CategoryLocale("LC_NUMERIC");
}

QLocale SystemTimeLocale()
{
    return CategoryLocale("LC_TIME");
}

// Walks the pattern once, handling either a quoted stretch or a run of one repeated character at a
// time. With "." as dateSep, "dd.MM.yyyy" becomes "dd/mm/yyyy"; "d 'de' MMMM" becomes d "de" mmmm.
QString LocalePatternToFormat(const QString& p, QChar dateSep, QChar timeSep)
{
    QString out;
    const qsizetype n = p.size();
    qsizetype i = 0;
    // Writes text that must appear as it stands. It is put in double quotes, or in single quotes
    // when it holds a double quote itself.
    auto literal = [&out](const QString& text) {
        if (text.isEmpty()) return;
        const QChar quote = text.contains(QLatin1Char('"')) ? QLatin1Char('\'') : QLatin1Char('"');
        out += quote + text + quote;
    };
    while (i < n) {
        const QChar c = p.at(i);
        if (c == QLatin1Char('\'')) {
            // Quoted text; two quotes in a row stand for one quote.
            QString text;
            ++i;
            if (i < n && p.at(i) == QLatin1Char('\'')) {
                literal(QStringLiteral("'"));
                ++i;
                continue;
            }
            while (i < n) {
                if (p.at(i) == QLatin1Char('\'')) {
                    // A doubled quote inside quoted text is one quote and does not end it:
                    // 'o''clock' yields the text o'clock. If the closing quote is missing, the
                    // rest of the pattern is taken as text.
                    if (i + 1 < n && p.at(i + 1) == QLatin1Char('\'')) {
                        text += QLatin1Char('\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                text += p.at(i++);
            }
            literal(text);
            continue;
        }
        qsizetype run = 1;
        while (i + run < n && p.at(i + run) == c) ++run;
        // Zero stands for anything but an ASCII letter and leads to the default branch, where
        // separators are told from plain characters.
        const char ch = IsAsciiLetter(c) ? static_cast<char>(c.toLatin1()) : '\0';
        switch (ch) {
        case 'd': out += QString(run, QLatin1Char('d')); break;
        case 'M': out += QString(run, QLatin1Char('m')); break;
        case 'y': out += run <= 2 ? QStringLiteral("yy") : QStringLiteral("yyyy"); break;
        case 'h':
        case 'H': out += QString(std::min<qsizetype>(run, 2), QLatin1Char('h')); break;
        // Minutes become "n" because "m" already means the month in the program's syntax. Runs
        // longer than two are consumed whole but written as two.
        case 'm': out += QString(std::min<qsizetype>(run, 2), QLatin1Char('n')); break;
        case 's': out += QString(std::min<qsizetype>(run, 2), QLatin1Char('s')); break;
        case 'z': out += run >= 3 ? QStringLiteral("zzz") : QStringLiteral("z"); break;
        case 'A':
        case 'a':
            out += QStringLiteral("ampm");
            // "AP" is one marker made of two different letters, so the run of "A" alone would
            // leave the "P" behind to be written as text.
            if (i + run < n && (p.at(i + run) == QLatin1Char('P') || p.at(i + run) == QLatin1Char('p'))) ++run;
            break;
        case 't':
            // The time zone has no place in the program's patterns.
            while (out.endsWith(QLatin1Char(' '))) out.chop(1);
            break;
        default:
            if (ch != '\0') {
                // A letter without a meaning here is quoted, or the program's syntax could read it
                // as a field.
                literal(p.mid(i, run));
            } else if (c == dateSep && !dateSep.isNull()) {
                out += QString(run, QLatin1Char('/'));
            } else if (c == timeSep && !timeSep.isNull()) {
                out += QString(run, QLatin1Char(':'));
            } else if (c == QLatin1Char('/') || c == QLatin1Char(':') || c == QLatin1Char('"')) {
                // These characters are special in the program's syntax. Left bare, "/" and ":"
                // would be replaced by the separators and a double quote would open quoted text.
                literal(p.mid(i, run));
            } else {
                out += p.mid(i, run);
            }
        }
        i += run;
    }
    return out;
}

TFormatSettings TFormatSettings::FromSystemLocale()
{
    TFormatSettings s;
    const QLocale numbers = SystemNumberLocale();
    const QString dec = numbers.decimalPoint();
    const QString group = numbers.groupSeparator();
    const QLocale locale = SystemTimeLocale();
    // Each separator field holds one QChar, so an empty or longer text from the locale leaves the
    // default in place.
    if (dec.size() == 1) s.DecimalSeparator = dec.front();
    if (group.size() == 1) s.ThousandSeparator = group.front();

    const QString shortDate = locale.dateFormat(QLocale::ShortFormat);
    const QString shortTime = locale.timeFormat(QLocale::ShortFormat);
    // Both separators must be known before any pattern is converted, since the conversion turns
    // exactly these characters into "/" and ":".
    s.DateSeparator = PatternSeparator(shortDate, s.DateSeparator);
    s.TimeSeparator = PatternSeparator(shortTime, s.TimeSeparator);
    s.ShortDateFormat = LocalePatternToFormat(shortDate, s.DateSeparator, s.TimeSeparator);
    s.LongDateFormat = LocalePatternToFormat(locale.dateFormat(QLocale::LongFormat), s.DateSeparator, s.TimeSeparator);
    s.ShortTimeFormat = LocalePatternToFormat(shortTime, s.DateSeparator, s.TimeSeparator);
    s.LongTimeFormat = LocalePatternToFormat(locale.timeFormat(QLocale::LongFormat), s.DateSeparator, s.TimeSeparator);
    if (!locale.amText().isEmpty()) s.TimeAMString = locale.amText();
    if (!locale.pmText().isEmpty()) s.TimePMString = locale.pmText();
    TakeDayAndMonthNames(s, locale);
    return s;
}

void UseLanguageNames(TFormatSettings& s, const QString& langCode)
{
    const QLocale locale = langCode.isEmpty() ? SystemTimeLocale() : QLocale(langCode);
    // QLocale falls back to C for a code it does not know; the names already in s then stay.
    if (locale.language() == QLocale::C) return;
    TakeDayAndMonthNames(s, locale);
}

TFormatSettings& FormatSettings()
{
    // Initialised once, even with several threads calling; later changes to the environment are
    // not picked up. Callers share this one object, so a change made through the reference is seen
    // by all of them.
    static TFormatSettings settings = TFormatSettings::FromSystemLocale();
    return settings;
}

}  // namespace corvasta
