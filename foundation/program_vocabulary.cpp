/*
 * Holds the program-wide variables and fits the date and time formats to the user's locale.
 * InitDateTimeFormats passes the locale to two probes, which read the clock and the date order
 * from its short patterns; DateTimeFormatsFor turns their answers into one set of formats, which
 * is then copied into the variables. A probe that can't tell returns nullopt, and the default is
 * chosen in DateTimeFormatsFor alone. The variables have no lock, so they must be set before other
 * threads read them.
 */
#include "foundation/program_vocabulary.h"

#include "foundation/format_settings.h"

namespace corvasta {

TQxSettings ProgramSettings;
QString SettingsDir;
QString SettingsFile;
QString ProgramSettingsFile;
QString ProgramTempDir;
QString WorkTempDir;
QString DocumentsDir;
QString TaskFolder;
QString ProgramLogFile;
QString CurrentUser;
int StartedBy = 0;
int ExitStatus = 0;
bool EventSourceRegistered = false;
bool SchedulerAvailable = false;
bool OsIs64Bit = sizeof(void*) == 8;
bool ProcessIs64Bit = sizeof(void*) == 8;
bool OsWin2000 = true;
bool OsVista = true;
bool OsWin7 = true;
bool OsWin8 = true;
bool OsWin10 = true;
QString DateFormat = QStringLiteral("yyyy-mm-dd");
QString LongTimeFormat = QStringLiteral("hh:nn:ss");
QString ShortTimeFormat = QStringLiteral("hh:nn");
QString PickerDateFormat = QStringLiteral("yyyy-MM-dd");
QString PickerTimeFormat = QStringLiteral("HH:mm");

TDateTimeFormats DateTimeFormatsFor(std::optional<bool> clock24, std::optional<int> dateOrder)
{
    TDateTimeFormats formats;
    if (clock24.value_or(true)) {
        formats.PickerTimeFormat = QStringLiteral("HH:mm");
        formats.ShortTimeFormat = QStringLiteral("hh:nn");
        formats.LongTimeFormat = QStringLiteral("hh:nn:ss");
    } else {
        formats.PickerTimeFormat = QStringLiteral("hh:mm tt");
        formats.ShortTimeFormat = QStringLiteral("hh:nn am/pm");
        formats.LongTimeFormat = QStringLiteral("hh:nn:ss am/pm");
    }
    // Only the order follows the locale, not its separators: a British dd/MM/yyyy arrives as 1 and
    // becomes dd.MM.yyyy.
    switch (dateOrder.value_or(2)) {
    case 0: formats.PickerDateFormat = QStringLiteral("MM/dd/yyyy"); break;
    case 1: formats.PickerDateFormat = QStringLiteral("dd.MM.yyyy"); break;
    default: formats.PickerDateFormat = QStringLiteral("yyyy-MM-dd"); break;
    }
    // Dates share one pattern with the picker, while the times above need two spellings: minutes
    // are "nn" in the program's formats and "mm" in the picker's.
    formats.DateFormat = formats.PickerDateFormat;
    return formats;
}

namespace {

// A locale's format pattern without its quoted literal texts.
QString WithoutLiterals(const QString& format)
{
    // Each quote flips the state and is dropped itself, so "HH 'Uhr' mm" keeps only its fields.
    // Otherwise letters in literal words would be mistaken for fields by the probes.
    QString out;
    bool literal = false;
    for (QChar c : format) {
        if (c == QLatin1Char('\'')) literal = !literal;
        else if (!literal) out += c;
    }
    return out;
}

}  // namespace

std::optional<bool> LocaleUses24HourClock(const QLocale& locale)
{
    const QString format = WithoutLiterals(locale.timeFormat(QLocale::ShortFormat));
    if (format.isEmpty()) return std::nullopt;
    // The letter a, in either case, marks am/pm in Qt patterns: "h:mm AP" gives false, "HH:mm"
    // true.
    return !format.contains(QLatin1Char('a'), Qt::CaseInsensitive);
}

std::optional<int> LocaleDateOrder(const QLocale& locale)
{
    const QString format = WithoutLiterals(locale.dateFormat(QLocale::ShortFormat));
    const qsizetype day = format.indexOf(QLatin1Char('d'));
    const qsizetype month = format.indexOf(QLatin1Char('M'));
    const qsizetype year = format.indexOf(QLatin1Char('y'));
    // A missing field has index -1 and would otherwise compare as the earliest. "M/d/yy" has month
    // 0, day 2, year 4 and gives 0; "dd.MM.yy" gives 1.
    if (day < 0 || month < 0 || year < 0) return std::nullopt;
    if (month < day && day < year) return 0;
    if (day < month && month < year) return 1;
    return 2;
}

void InitDateTimeFormats()
{
    const QLocale locale = SystemTimeLocale();
    const TDateTimeFormats formats = DateTimeFormatsFor(LocaleUses24HourClock(locale), LocaleDateOrder(locale));
    DateFormat = formats.DateFormat;
    LongTimeFormat = formats.LongTimeFormat;
    ShortTimeFormat = formats.ShortTimeFormat;
    PickerDateFormat = formats.PickerDateFormat;
    PickerTimeFormat = formats.PickerTimeFormat;
}

QString GetLongDayName(int Day)
{
    // The remainder alone would not protect the array: -1 % 7 is -1 in C++, and 8 would pass as
    // Monday.
    if (Day < 1 || Day > 7) return QString();
    // Monday is 1 here, Sunday the first of the names.
    return FormatSettings().LongDayNames[Day % 7];
}

QString GetShortDayName(int Day)
{
    if (Day < 1 || Day > 7) return QString();
    return FormatSettings().ShortDayNames[Day % 7];
}

}  // namespace corvasta
