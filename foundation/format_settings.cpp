#include "foundation/format_settings.h"

#include <QLocale>

namespace corvasta {

TFormatSettings TFormatSettings::FromSystemLocale()
{
    TFormatSettings s;
    const QLocale locale = QLocale::system();
    const QString dec = locale.decimalPoint();
    const QString group = locale.groupSeparator();
    if (dec.size() == 1) s.DecimalSeparator = dec.front();
    if (group.size() == 1) s.ThousandSeparator = group.front();
    return s;
}

TFormatSettings& FormatSettings()
{
    static TFormatSettings settings = TFormatSettings::FromSystemLocale();
    return settings;
}

}  // namespace corvasta
