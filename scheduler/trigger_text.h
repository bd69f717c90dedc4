#pragma once
// The one-line readable description of a trigger that the task list and the
// main window's scheduler page show.
#include "foundation/time_types.h"

#include <QString>

#include <cstdint>

namespace corvasta {

// The task service's trigger type numbers.
enum TServiceTriggerType : int {
    sttEvent = 0,
    sttTime = 1,
    sttDaily = 2,
    sttWeekly = 3,
    sttMonthly = 4,
    sttMonthlyDow = 5,
    sttIdle = 6,
    sttRegistration = 7,
    sttBoot = 8,
    sttLogon = 9,
    sttSessionStateChange = 11,
    sttCustom = 12,
};

// What the description needs of one trigger.
struct TTriggerTextValues {
    int Type = sttTime;
    TDateTime Start = 0;           // below 1.0: no start boundary
    int DaysInterval = 1;
    int WeeksInterval = 1;
    uint32_t DaysOfWeek = 0;       // bit 0 Sunday .. bit 6 Saturday
    uint32_t DaysOfMonth = 0;      // bit 0 day 1 .. bit 30 day 31, bit 31 last day
    uint32_t MonthsOfYear = 0;     // bit 0 January .. bit 11 December
    uint32_t WeeksOfMonth = 0;     // bit 0 first .. bit 3 fourth, bit 4 last week
    QString LogonUser;
    uint32_t RepetitionInterval = 0;  // seconds
    uint32_t RepetitionDuration = 0;  // seconds
};

QString TriggerDescription(const TTriggerTextValues& t);

// A length of time in its largest whole unit: "every day", "every %u hours" ...
QString RepetitionText(uint32_t seconds);

// The names of the set bits, joined by ", ".
QString DayNamesText(uint32_t daysOfWeek);
QString DayNumbersText(uint32_t daysOfMonth);
QString MonthNamesText(uint32_t months);
QString WeekNamesText(uint32_t weeks);

}  // namespace corvasta
