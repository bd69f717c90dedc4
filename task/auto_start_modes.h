#pragma once
// What a start mode of an automatic backup shows and proposes when it is
// chosen anew: the slot page of the main window and the new-task wizard
// offer the same modes with the same fields.
#include "foundation/program_vocabulary.h"
#include "foundation/time_types.h"

#include <cstdint>

namespace corvasta {

struct TSlotModeDefaults {
    bool ShowsTime = false;   // the time picker is shown
    int MinuteOfDay = 0;      // its proposed time
    bool ShowsWeekdays = false;
    uint32_t WeekDay = 1;     // the proposed days
    bool ShowsRunIfMissed = false;
    bool RunIfMissed = false;
    TInteraction AutoEnd = iaPrompt;
};
TSlotModeDefaults SlotModeDefaults(TAutoStart mode, TDateTime now);
// The weekday list and the catch-up box are shown for the mode.
bool ModeShowsWeekdays(TAutoStart mode);
bool ModeShowsTime(TAutoStart mode);

}  // namespace corvasta
