#pragma once
// The alternating cycle of an automatic slot as the "Schedule" dialog shows
// and takes it, and the summary the main window shows for the slot. The
// dialog's controls are a TScheduleView; each change of a control goes
// through one of the functions below, so the rules hold without a window.
//
// "today" is the weekday 1 = Monday ... 7 = Sunday.
#include "task/schedule.h"

#include <QString>

namespace corvasta {

// Recurrence rows of the dialog: the StepMode values.
enum TScheduleRecurrence : int32_t { srNever, srDaily, srWeekly, srOnePerWeek };

struct TScheduleView {
    int32_t Recurrence = srNever;  // rgSched
    int32_t Mode = smNormal;       // rgMode
    bool ModeEnabled = false;
    int32_t Steps = 7;             // reZyklus (the "2x" modes show half the stored steps)
    int32_t StepsMax = 31;
    bool StepsEnabled = false;
    int32_t Current = 1;           // reAktZyk, range 1 .. Steps
    bool CurrentEnabled = false;
    bool FullVisible = false;      // gbFull and gbStart
    int32_t FullDay = 0;           // cbFull, 0 = Monday
    bool Immediately = true;       // rbImmediate, else rbSched
    int32_t LastMode = srNever;    // recurrence last shown
    int32_t LastZyk = 0;           // what LastZyk becomes on OK
};

TScheduleView ShowSchedule(const TSchedule& sched, int today);
void ChangeRecurrence(TScheduleView& view, int recurrence, int today);
void ChangeSteps(TScheduleView& view, int steps, int today);
void ChangeMode(TScheduleView& view, int mode, int today);
// OK: the record as the dialog leaves it; fields the dialog does not show
// stay as in sched.
TSchedule TakeSchedule(const TScheduleView& view, const TSchedule& sched, int today);

// "On next " and the full-backup weekday.
QString StartOnNextText(int fullDay);

// Two or three lines joined by CR LF: the kind of backup between the full
// ones, the cycle and its current step; "No schedule configured!" without
// a cycle.
QString GetScheduleText(const TSchedule& sched);

}  // namespace corvasta
