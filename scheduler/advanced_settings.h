#pragma once
// The advanced settings of one schedule (expiry, repetition, time limit,
// re-run) and the units in which the advanced-schedule window shows them.
#include "foundation/time_types.h"

#include <cstdint>

namespace corvasta {

struct TAdvancedSettings {
    bool UseEndDate = false;
    bool RepeatTask = false;
    bool StopEndDuration = false;
    bool UseLimit = false;
    bool ReRun = false;
    TDateTime EndDate = 0;
    int32_t MinutesLimit = 0;
    int32_t MinutesInterval = 0;
    int32_t MinutesDuration = 0;
};

enum TTimeUnit : int { tuDays, tuHours, tuMinutes, tuSeconds };

// A number in a unit with the up-down's limits.
struct TUnitValue {
    TTimeUnit Unit = tuHours;
    int Value = 1;
    int Max = 167;
    int Step = 1;
};

// Repetition interval or duration: minutes unless a whole number of hours.
TUnitValue RepetitionUnitValue(int32_t minutes);
// Time limit: days for whole days or a week and more, hours for whole hours
// or a day and more, else minutes.
TUnitValue LimitUnitValue(int32_t minutes);
// What choosing a unit resets its up-down to.
TUnitValue RepetitionUnitReset(TTimeUnit unit);
TUnitValue LimitUnitReset(TTimeUnit unit);
// Minutes of a number in a unit.
int32_t UnitValueMinutes(const TUnitValue& v);

// The expiry proposed when there is no end date: a year from today at 12:00.
TDateTime ProposedExpiry(TDateTime today);
// The expiry the window stores: date plus time, cut to whole minutes.
TDateTime ExpiryFromPickers(TDateTime date, TDateTime time);

}  // namespace corvasta
