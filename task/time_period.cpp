/*
 * Tests file times against a selection period: IsPeriodSelected picks the stamp by TmRef, and
 * IsTimeInPeriod compares it, by Mode, with the period's dates or with the context's today and
 * last backup.
 */
#include "task/time_period.h"

#include <cmath>

namespace corvasta {

TTimePeriod DefaultNewPeriod(TDateTime today)
{
    TTimePeriod p;
    p.Mode = tmAll;
    p.TmRef = trModify;
    p.Days = 7;
    p.DayTime = 6.0 / 24.0;
    p.Dat1 = std::trunc(today) - 1461;
    p.Dat2 = std::trunc(today);
    return p;
}

bool IsTimeInPeriod(TDateTime t, const TTimePeriod& period, const TSelectionContext& ctx)
{
    const double today = ctx.Heute;
    switch (period.Mode) {
    case tmAll: return true;
    case tmNewer: return t >= period.Dat1;
    case tmOlder: return t < period.Dat2;
    // Dat2 + 1 is the next midnight: for Dat2 = 45000 the time 45000.99 passes, 45001.0 does not.
    case tmSpan: return t >= period.Dat1 && t < period.Dat2 + 1;
    case tmToday: return t >= today + period.DayTime;
    // With today 45000 and Days 7, day 44993 still passes; tmPrevDays takes exactly the days
    // before it.
    case tmLastDays: return std::trunc(t) >= today - period.Days;
    case tmPrevDays: return std::trunc(t) < today - period.Days;
    case tmUpdate: return t > ctx.LastBackupTime;
    case tmOff:
    case tmError:
    case tmPrompt: return false;
    }
    return false;
}

bool IsPeriodSelected(const TTimePeriod& period, const TFileInfo& info, const TSelectionContext& ctx)
{
    if (period.TmRef != trCreate) {
        const bool modified = IsTimeInPeriod(info.DateTime, period, ctx);
        if (modified || period.TmRef == trModify) return modified;
    }
    return IsTimeInPeriod(info.CreationTime, period, ctx);
}

}  // namespace corvasta
