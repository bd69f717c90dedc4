/*
 * Converts plain minute counts into a number and unit with spin limits for the window, turns such
 * a number back into minutes, and computes expiry dates as day counts whose fraction is the time
 * of day.
 */
#include "scheduler/advanced_settings.h"

#include "foundation/date_format.h"

#include <cmath>

namespace corvasta {

TUnitValue RepetitionUnitValue(int32_t minutes)
{
    if (minutes % 60 != 0) return {tuMinutes, minutes, 1439, 10};
    // 90 stays 90 minutes and 120 becomes 2 hours; 0 divides evenly and is raised to 1 hour.
    return {tuHours, std::max(1, minutes / 60), 167, 1};
}

TUnitValue LimitUnitValue(int32_t minutes)
{
    // 2880 becomes 2 days; from 10080 on a remainder is dropped, so 10100 shows 7 days.
    if (minutes % 1440 == 0 || minutes >= 10080) return {tuDays, std::max(1, minutes / 1440), 365, 1};
    if (minutes % 60 == 0 || minutes >= 1440) return {tuHours, minutes / 60, 167, 1};
    return {tuMinutes, minutes, 1439, 10};
}

TUnitValue RepetitionUnitReset(TTimeUnit unit)
{
    if (unit == tuMinutes) return {tuMinutes, 30, 1439, 10};
    return {tuHours, 1, 167, 1};
}

TUnitValue LimitUnitReset(TTimeUnit unit)
{
    switch (unit) {
    case tuDays: return {tuDays, 3, 3650, 1};
    case tuHours: return {tuHours, 6, 167, 1};
    default: return {tuMinutes, 30, 1439, 10};
    }
}

int32_t UnitValueMinutes(const TUnitValue& v)
{
    switch (v.Unit) {
    case tuDays: return v.Value * 1440;
    case tuHours: return v.Value * 60;
    default: return v.Value;
    }
}

TDateTime ProposedExpiry(TDateTime today)
{
    int y = 0, m = 0, d = 0;
    DecodeDate(today, y, m, d);
    return std::floor(today) + (IsLeapYear(y) ? 366 : 365) + 0.5;
}

TDateTime ExpiryFromPickers(TDateTime date, TDateTime time)
{
    int h = 0, n = 0, s = 0, ms = 0;
    DecodeTime(time, h, n, s, ms);
    return std::floor(date) + EncodeTime(h, n, 0, 0);
}

}  // namespace corvasta
