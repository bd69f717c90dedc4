#pragma once
// The rules of the automatic-backup slots that need no run: on which day a
// slot is next due, and the bookkeeping of its full / differential /
// incremental cycle between runs. Dates are local wall-clock TDateTime
// values (days since 1899-12-30), so a day is always 1.0 whatever the
// clock did that night: a change to or from summer time moves no slot.
#include "app/program_settings.h"

#include <cstdint>

namespace corvasta {

inline constexpr TDateTime OneSecond = 1.0 / 86400;

// Step codes passed between the cycle routines: -1 the cycle allows no run
// now, 0 the slot has no cycle, 1 to 4095 the step after the current one,
// CycleSetStep + n: make n the current step before the run.
inline constexpr int32_t CycleNoRun = -1;
inline constexpr int32_t CycleSetStep = 4096;

TDateTime DateOf(TDateTime value);
TDateTime TimeOf(TDateTime value);

// The weekday (1 Monday ... 7 Sunday) of Date is selected in the slot.
bool WeekdayInSchedule(const TAutoTask& slot, TDateTime date);

// The first day selected in Weekdays from ADate's day on (IncludeToday) or
// from the day after, at ADate's time of day; an empty mask gives 7 or 8
// days later.
TDateTime NextScheduledDay(TDateTime aDate, uint32_t weekdays, bool includeToday);

// The step code of a run of the slot on the date ADate, started as AKind
// (on request and at logon: asLogon). May begin a new week of a
// weekday-bound cycle (WeekZyk).
int32_t GetCycleStep(TAutoTask& slot, TDateTime aDate, TAutoStart aKind);
// Makes the code's step current before the run; the code the run's
// AdvanceCycle then takes.
int32_t ApplyCycleStep(TAutoTask& slot, int32_t code);
// After a run that did not fail.
void AdvanceCycle(TAutoTask& slot, int32_t code);

// An alternating cycle passed its full step since the last run without
// running it: one full backup is owed before the run of ADate.
bool FullBackupMissed(const TAutoTask& slot, TDateTime aDate);
// The step of that full backup.
int32_t FullBackupStep(const TAutoTask& slot, TDateTime aDate);

}  // namespace corvasta
