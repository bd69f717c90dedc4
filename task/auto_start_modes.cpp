/*
 * Works out which fields a start mode shows and what they propose, from the mode and, for
 * asDailyAt, the current time.
 */
#include "task/auto_start_modes.h"

#include <cmath>

namespace corvasta {

bool ModeShowsWeekdays(TAutoStart mode)
{
    return mode == asDailyAt || mode == asWeekly || mode == asWeekDay || mode == asByRequest;
}

bool ModeShowsTime(TAutoStart mode)
{
    return mode == asDailyAt || mode == asLogoff;
}

TSlotModeDefaults SlotModeDefaults(TAutoStart mode, TDateTime now)
{
    TSlotModeDefaults d;
    d.ShowsTime = ModeShowsTime(mode);
    // The fraction of the day becomes minutes: 0.75 gives 1080, or 18:00. The small addend keeps a
    // rounding error such as 1079.9999999 from dropping to 1079.
    if (mode == asDailyAt) d.MinuteOfDay = static_cast<int>(std::floor((now - std::floor(now)) * 1440 + 1e-6));
    if (mode == asLogoff) d.MinuteOfDay = 8 * 60;
    d.ShowsWeekdays = ModeShowsWeekdays(mode);
    d.WeekDay = mode == asDailyAt || mode == asByRequest ? 127 : 1;
    d.ShowsRunIfMissed = d.ShowsWeekdays && mode != asByRequest;
    d.RunIfMissed = d.ShowsRunIfMissed;
    d.AutoEnd = mode == asDailyAt || mode == asLogoff || mode == asWeekDay ? iaDelay : iaPrompt;
    return d;
}

}  // namespace corvasta
