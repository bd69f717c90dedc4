#pragma once
// The separators and names used when numbers and dates are turned into text.
// They come from the user's locale; tests and file formats that need fixed
// values set their own.
#include <QChar>
#include <QString>
#include <QStringList>

namespace corvasta {

struct TFormatSettings {
    QChar DecimalSeparator = QLatin1Char('.');
    QChar ThousandSeparator = QLatin1Char(',');

    // The settings of the user's locale (LC_ALL, LC_NUMERIC, LANG ...).
    static TFormatSettings FromSystemLocale();
};

// The program-wide settings, taken from the locale at first use.
TFormatSettings& FormatSettings();

}  // namespace corvasta
