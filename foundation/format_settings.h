#pragma once
// The separators and names used when numbers and dates are turned into text.
// They come from the user's locale; tests and file formats that need fixed
// values set their own.
#include <QChar>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <array>

namespace corvasta {

struct TFormatSettings {
    QChar DecimalSeparator = QLatin1Char('.');
    QChar ThousandSeparator = QLatin1Char(',');

    // Date and time patterns in the program's own pattern syntax (see
    // foundation/date_format.h): "/" stands for DateSeparator, ":" for
    // TimeSeparator.
    QChar DateSeparator = QLatin1Char('/');
    QChar TimeSeparator = QLatin1Char(':');
    QString ShortDateFormat = QStringLiteral("m/d/yyyy");
    QString LongDateFormat = QStringLiteral("dddd, mmmm d, yyyy");
    QString ShortTimeFormat = QStringLiteral("h:nn ampm");
    QString LongTimeFormat = QStringLiteral("h:nn:ss ampm");
    QString TimeAMString = QStringLiteral("AM");
    QString TimePMString = QStringLiteral("PM");
    // Day names start with Sunday (index 0); month names with January.
    std::array<QString, 7> ShortDayNames{
        QStringLiteral("Sun"), QStringLiteral("Mon"), QStringLiteral("Tue"), QStringLiteral("Wed"),
        QStringLiteral("Thu"), QStringLiteral("Fri"), QStringLiteral("Sat")};
    std::array<QString, 7> LongDayNames{
        QStringLiteral("Sunday"), QStringLiteral("Monday"), QStringLiteral("Tuesday"), QStringLiteral("Wednesday"),
        QStringLiteral("Thursday"), QStringLiteral("Friday"), QStringLiteral("Saturday")};
    std::array<QString, 12> ShortMonthNames{
        QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mar"), QStringLiteral("Apr"),
        QStringLiteral("May"), QStringLiteral("Jun"), QStringLiteral("Jul"), QStringLiteral("Aug"),
        QStringLiteral("Sep"), QStringLiteral("Oct"), QStringLiteral("Nov"), QStringLiteral("Dec")};
    std::array<QString, 12> LongMonthNames{
        QStringLiteral("January"), QStringLiteral("February"), QStringLiteral("March"), QStringLiteral("April"),
        QStringLiteral("May"), QStringLiteral("June"), QStringLiteral("July"), QStringLiteral("August"),
        QStringLiteral("September"), QStringLiteral("October"), QStringLiteral("November"),
        QStringLiteral("December")};

    // The settings of the user's locale (LC_ALL, LC_NUMERIC, LANG ...).
    static TFormatSettings FromSystemLocale();
};

// The program-wide settings, taken from the locale at first use.
TFormatSettings& FormatSettings();

// The user's locale for numbers (LC_NUMERIC) and for dates and times
// (LC_TIME): LC_ALL, else the category's variable, else LANG, else C; what
// QLocale::system() answers for those categories on this system.
QLocale SystemNumberLocale();
QLocale SystemTimeLocale();

// Turns a date or time pattern of the locale (d, M, y, h, H, m, s, z, AP
// and quoted text) into the program's pattern syntax, with dateSep and
// timeSep written as "/" and ":".
QString LocalePatternToFormat(const QString& localePattern, QChar dateSep, QChar timeSep);

}  // namespace corvasta
