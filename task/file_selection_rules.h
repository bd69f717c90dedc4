#pragma once
// What the file selection of a source (attribute rules, size limits and
// time slot) does on the editor's "Files" tab, without the window: the
// rule an attribute's two boxes give, reading the size limits typed, the
// time slots of the list and which controls each choice shows.
#include "task/source_folder.h"

#include <QString>

namespace corvasta {

// The rule of one attribute from its boxes "Only" and "Not".
TAttrMode AttrModeOf(bool include, bool exclude);

// The size edits as typed; a text equal to the one shown for the stored
// value keeps that value exactly (the size text is rounded).
struct TSizeTexts {
    QString Min, Max;            // typed
    QString ShownMin, ShownMax;  // shown for the stored values
};

// Reads the limits the mode uses into limits: with flag 2 the maximum
// ("Smaller than", "Between"), then with flag 1 the minimum ("Larger
// than", "Between"). 0 when every read limit was valid; 2 (maximum) or 1
// (minimum) for the first one that was not, which then keeps its value.
int ApplySizeLimits(int flags, const TSizeTexts& texts, TSizeLimits& limits);

// The size text shown for a limit.
QString SizeLimitText(int64_t bytes);

// The items of the time-slot list are the modes tmAll to tmUpdate in
// order; any other index is tmAll.
TTimeMode TimeSlotMode(int index);

// The controls the size mode shows: the edits and the word "and", and the
// row (0 "All" to 3 "Between") each edit is placed on.
struct TSizeLayout {
    bool Min = false, Max = false, And = false;
    int MinRow = 0, MaxRow = 0;
};
TSizeLayout SizeLayoutOf(TSizeMode mode);

// The controls the time slot shows.
struct TTimeSlotLayout {
    bool FromDate = false;  // the start date, or the time of day for tmToday
    bool FromTime = false;  // FromDate shows a time of day
    bool ToDate = false;
    bool FromTo = false;    // the labels "from:" and "to:"
    bool Days = false;
    bool Since = false;     // the last backup's time
    bool Apply = false;
    bool Reference = false; // "Timestamp": which time is tested
};
TTimeSlotLayout TimeSlotLayoutOf(TTimeMode mode);

// The name filter as the tab shows it: "only %s", "all except %s" or
// "All files"; its hint is the filter with one mask a line.
QString FileFilterText(const TTextFilter& filter);
QString FileFilterHint(const TTextFilter& filter);

// The time of day of "Today from", to the minute.
TDateTime DayTimeOf(int hour, int minute);

}  // namespace corvasta
