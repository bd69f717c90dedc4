#pragma once
// The full / differential / incremental cycle of an automatic backup slot.
// The main window keeps one per slot and advances it on each automatic run.
#include <cstdint>

namespace corvasta {

// How the runs between full backups are made; the "2" modes put two of
// them into one cycle.
enum TSchedMode : uint8_t { smNormal, smDiff, smIncr, smDiff2, smIncr2 };

// LastZyk value that starts the cycle anew at the next automatic run.
inline constexpr int32_t SchedRestartCycle = 1000;

struct TSchedule {
    int32_t StepMode = 0;  // 0 none, 1 daily, 2 daily with weekly change, 3 weekly
    int32_t LastZyk = 0;   // step of the last automatic run; 1000 restart; 0 begin at once
    int32_t AktZyk = 0;    // current step, 1-based (weekday 1 = Monday in a week-based cycle)
    int32_t WeekZyk = 0;   // current week of a daily cycle of several weeks, 0-based
    int32_t NumZyk = 0;    // steps per cycle; doubled for smDiff2 and smIncr2
    int32_t FullZyk = 0;   // weekday of the full backup in a week-based cycle, 0 = Monday
    TSchedMode SchedMode = smNormal;

    // A daily cycle whose length is a whole number of weeks: its steps are
    // weekdays.
    bool IsWeekBased() const { return StepMode == 1 && NumZyk > 0 && NumZyk % 7 == 0; }

    friend bool operator==(const TSchedule&, const TSchedule&) = default;
};

}  // namespace corvasta
