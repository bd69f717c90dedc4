#pragma once
// The values of the trigger pages of the scheduled-task dialog, and the
// mapping between them and a stored trigger.
#include "scheduler/advanced_settings.h"
#include "scheduler/task_model.h"

#include <QString>

namespace corvasta {

enum TCycle : int { cyDaily, cyWeekly, cyMonthly, cyOneTime, cyLogon, cyWakeUp };

struct TTriggerPages {
    bool Enabled = true;
    int Cycle = cyDaily;
    TDateTime Date = 0;  // the date pickers (kept alike)
    TDateTime Time = 0;  // the time pickers (kept alike)
    // Daily.
    bool EveryDay = true;
    int DayCount = 2;
    // Weekly.
    int WeekCount = 1;
    uint32_t DaysOfWeek = 2;  // bit 0 Sunday, as the trigger holds them
    // Monthly.
    bool ByDays = true;
    uint32_t DaysSelection = 0;     // bit 0 day 1 .. bit 30 day 31, bit 31 last
    uint32_t WeeksSelection = 1;    // bit 0 first .. bit 4 last
    uint32_t WeekdaySelection = 1;  // bit 0 Monday .. bit 6 Sunday
    uint32_t Months = 0xFFF;
    // One time.
    bool RandomOn = false;
    TUnitValue RandomDelay{tuSeconds, 30, 599, 10};
    // Logon and wake-up.
    bool Activate = false;
    bool DelayOn = false;
    TUnitValue Delay{tuSeconds, 30, 599, 10};
    QString LogonUser;
    TAdvancedSettings AdvSet;
};

// The defaults of every fill of the wizard at time t.
void ResetSchedule(TTriggerPages& p, TDateTime t);

// Seconds shown as a number and unit, and back (0 when the option is off).
TUnitValue ShowDuration(uint32_t seconds);
uint32_t GetDuration(bool on, const TUnitValue& v);
// What choosing a unit of a delay resets it to.
TUnitValue DelayUnitReset(TTimeUnit unit);

// Days-of-week mask (bit 0 Sunday) to the weekday list (bit 0 Monday,
// bit 6 Sunday) and back.
uint32_t WeekdaysToSelection(uint32_t daysOfWeek);
uint32_t SelectionToWeekdays(uint32_t selection);

// The trigger kind the chosen cycle writes.
TTaskTriggerType CycleTriggerType(const TTriggerPages& p);

// Shows a stored trigger in the pages. False, with the error text, for a
// trigger the pages cannot show.
bool ReadTrigger(const TTriggerData& t, TDateTime registrationDate, TDateTime now, TTriggerPages& p,
                 QString& error);

// Writes the pages into the trigger at index (-1: a new one). A change of
// kind replaces the trigger by a new one at the end. Returns the index of
// the trigger written.
int WriteTrigger(const TTriggerPages& p, TTaskDefinitionData& task, int index, TDateTime now);

}  // namespace corvasta
