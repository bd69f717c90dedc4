#pragma once
// The file-time selection of a source folder, or of one run when a period is
// given on the command line, and the tests that decide whether a file's time
// lies in it.
#include "foundation/file_times.h"
#include "foundation/time_types.h"

#include <cstdint>

namespace corvasta {

// Stored as ordinals. A source's own period holds tmAll to tmUpdate;
// tmOff (no period given), tmError (the given period could not be read)
// and tmPrompt (ask for one) occur only in the period of a run.
enum TTimeMode : uint8_t {
    tmAll,
    tmNewer,
    tmOlder,
    tmSpan,
    tmToday,
    tmLastDays,
    tmPrevDays,
    tmUpdate,
    tmOff,
    tmError,
    tmPrompt,
};
// Which time stamp is tested: last write, creation, or either.
enum TTimeRef : uint8_t { trModify, trCreate, trBoth };

struct TTimePeriod {
    TTimeMode Mode = tmAll;
    TTimeRef TmRef = trModify;
    int32_t Days = 1;
    TDateTime DayTime = 0;  // time of day, as a fraction of a day
    TDateTime Dat1 = 0;
    TDateTime Dat2 = 0;

    friend bool operator==(const TTimePeriod&, const TTimePeriod&) = default;
};

// What the time tests need besides the period: "today" (a date without
// time, set when a count or run starts), the start of the task's last
// backup, and the period of the run (Mode tmOff when none was given).
struct TSelectionContext {
    TDateTime Heute = 0;
    TDateTime LastBackupTime = 0;
    TTimePeriod CmdTmPeriod{tmOff};
};

// The period a new source starts with: everything selected, the dates the
// last four years up to today, 06:00, seven days.
TTimePeriod DefaultNewPeriod(TDateTime today);

// Whether a local time t passes the period (table of modes: tmSpan counts
// the end date as a whole day; tmOff, tmError and tmPrompt pass nothing).
bool IsTimeInPeriod(TDateTime t, const TTimePeriod& period, const TSelectionContext& ctx);

// The file's last-write time, its creation time, or either (trBoth), by
// TmRef. Both are local times of the record.
bool IsPeriodSelected(const TTimePeriod& period, const TFileInfo& info, const TSelectionContext& ctx);

}  // namespace corvasta
