/*
 * Turns trigger values into the sentences shown to the user. TriggerDescription picks a translated
 * pattern by trigger type and fills it with the start time and date, the names JoinBits gathers
 * from the bit masks, and repetition texts. Kinds whose start is optional get it through
 * StartSuffix, which adds nothing when there is none. Day and month names and the time separator
 * come from FormatSettings, so the result follows those settings as well as the translation.
 */
#include "scheduler/trigger_text.h"

#include "foundation/date_format.h"
#include "foundation/format_settings.h"
#include "foundation/safe_format.h"
#include "platform/translation.h"

#include <cmath>

namespace corvasta {

namespace {

// Names come out lowest bit first, joined by commas. Bits at count and above are ignored, and an
// empty mask gives an empty string. The unsigned 1u keeps the shift valid up to bit 31, which
// DayNumbersText needs.
QString JoinBits(uint32_t mask, int count, const auto& nameOf)
{
    QStringList names;
    for (int i = 0; i < count; ++i)
        if (mask & (1u << i)) names << nameOf(i);
    return names.join(QStringLiteral(", "));
}

QString StartDateText(TDateTime start)
{
    return DateToStr(std::floor(start));
}

QString StartTimeText(TDateTime start)
{
    // Seconds are decoded but left out, so 09:05:50 reads 09:05.
    int h = 0, m = 0, s = 0, ms = 0;
    DecodeTime(start, h, m, s, ms);
    return QString::asprintf("%02d", h) + FormatSettings().TimeSeparator + QString::asprintf("%02d", m);
}

QString StartSuffix(TDateTime start)
{
    // Below 1.0 there is no start date to name.
    if (start < 1.0) return {};
    return SafeFormat(Tr(", starting at %0:s on %1:s"), StartTimeText(start), StartDateText(start));
}

// The count and unit of a repetition text without its leading word
// ("every 2 hours" -> "2 hours"), for the sentence that says "every" itself.
QString WithoutFirstWord(const QString& s)
{
    // Relies on the translated text also beginning with one separate word; a text without a blank
    // is returned whole.
    const qsizetype blank = s.indexOf(QLatin1Char(' '));
    return blank < 0 ? s : s.mid(blank + 1);
}

}  // namespace

// Uses the largest unit that fits and drops the remainder: 172800 gives "every 2 days", 5400 gives
// "every hour". The singular has its own text in each unit.
QString RepetitionText(uint32_t seconds)
{
    if (seconds >= 86400) {
        const uint32_t n = seconds / 86400;
        return n == 1 ? Tr("every day") : SafeFormat(Tr("every %u days"), n);
    }
    if (seconds >= 3600) {
        const uint32_t n = seconds / 3600;
        return n == 1 ? Tr("every hour") : SafeFormat(Tr("every %u hours"), n);
    }
    if (seconds >= 60) {
        const uint32_t n = seconds / 60;
        return n == 1 ? Tr("every minute") : SafeFormat(Tr("every %u minutes"), n);
    }
    return seconds == 1 ? Tr("every second") : SafeFormat(Tr("every %u seconds"), seconds);
}

QString DayNamesText(uint32_t daysOfWeek)
{
    // Bit i picks entry i of LongDayNames, so this takes the trigger's own mask and not the
    // dialog's weekday list, which starts at Monday.
    return JoinBits(daysOfWeek, 7, [](int i) { return FormatSettings().LongDayNames[static_cast<size_t>(i)]; });
}

QString DayNumbersText(uint32_t daysOfMonth)
{
    // Bits 0 to 30 are days 1 to 31: 0x80000001 gives "1, Last".
    return JoinBits(daysOfMonth, 32, [](int i) { return i == 31 ? Tr("Last") : QString::number(i + 1); });
}

QString MonthNamesText(uint32_t months)
{
    return JoinBits(months, 12, [](int i) { return FormatSettings().LongMonthNames[static_cast<size_t>(i)]; });
}

QString WeekNamesText(uint32_t weeks)
{
    return JoinBits(weeks, 5, [](int i) {
        // N_ only marks the words for translation; Tr looks them up on each call, not once when
        // the static array is set up.
        static const char* const names[] = {N_("First"), N_("Second"), N_("Third"), N_("Fourth"), N_("Last")};
        return Tr(names[i]);
    });
}

QString TriggerDescription(const TTriggerTextValues& t)
{
    const QString time = StartTimeText(t.Start);
    const QString date = StartDateText(t.Start);
    switch (t.Type) {
    case sttEvent:
        return Tr("On an event") + StartSuffix(t.Start);
    case sttTime:
        return SafeFormat(Tr("At %0:s on %1:s"), time, date);
    case sttDaily: {
        // An interval of 0 reads as every day, the same as 1.
        if (t.DaysInterval <= 1) return SafeFormat(Tr("At %s every day"), time);
        // The cast matches the unsigned %u placeholder.
        QString s = SafeFormat(Tr("At %0:s every %1:u days"), time, static_cast<uint32_t>(t.DaysInterval));
        if (t.RepetitionInterval > 0)
            s += SafeFormat(Tr(" - After triggered, repeat every %0:s for a duration of %1:s"),
                            WithoutFirstWord(RepetitionText(t.RepetitionInterval)),
                            WithoutFirstWord(RepetitionText(t.RepetitionDuration)));
        return s;
    }
    case sttWeekly:
        if (t.WeeksInterval <= 1)
            return SafeFormat(Tr("At %0:s every %1:s of every week, starting %2:s"), time, DayNamesText(t.DaysOfWeek),
                              date);
        return SafeFormat(Tr("At %0:s every %1:s of every %2:u weeks, starting %3:s"), time,
                          DayNamesText(t.DaysOfWeek), static_cast<uint32_t>(t.WeeksInterval), date);
    case sttMonthly:
        return SafeFormat(Tr("At %0:s on %1:s of %2:s, starting %3:s"), time, DayNumbersText(t.DaysOfMonth),
                          MonthNamesText(t.MonthsOfYear), date);
    case sttMonthlyDow:
        return SafeFormat(Tr("Runs on the %0:s %1:s, each %2:s starting %3:s"), WeekNamesText(t.WeeksOfMonth),
                          DayNamesText(t.DaysOfWeek), MonthNamesText(t.MonthsOfYear), date);
    case sttIdle:
        return Tr("When computer is idle");
    case sttRegistration:
        return Tr("When task is created or modified");
    case sttBoot:
        return Tr("At system startup") + StartSuffix(t.Start);
    case sttLogon:
        // An empty user name stands for any user.
        return (t.LogonUser.isEmpty() ? Tr("At logon of any user") : SafeFormat(Tr("At logon of %s"), t.LogonUser)) +
               StartSuffix(t.Start);
    default:
        return Tr("Unknown");
    }
}

}  // namespace corvasta
