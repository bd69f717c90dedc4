#pragma once
// The backup mode of a run and the full / differential / incremental cycle
// of an automatic slot: which mode a cycle step runs, the subfolder it
// writes into, the text shown after the destination, and the "%mode%"
// placeholder of destination names.
#include "task/schedule.h"

#include <QString>

namespace corvasta {

// Backup-mode indexes: 0 update, 1 full, 2 differential, 3 incremental.
inline constexpr int bmUpdate = 0;
inline constexpr int bmFull = 1;
inline constexpr int bmDiff = 2;
inline constexpr int bmIncr = 3;

// The slot runs a full / differential / incremental cycle.
bool HasBackupCycle(const TSchedule& s);

// The mode of the slot's current step (1, 2 or 3); 0 without a cycle.
int CycleBackupMode(const TSchedule& s);

// "BD" (daily) or "BW" (weekly kinds), the step with two digits (three for
// cycles of 100 steps and more), and "F", "D" or "I" for the mode when the
// slot runs a cycle. Empty when the slot has no steps.
QString CycleSubFolder(const TSchedule& s);

// " (week n)", " (day n)", " (<weekday>)" or " (<n>. <weekday>)"; empty
// when the slot has no steps.
QString CycleText(const TSchedule& s);

// "%mode%" (any case) replaced by "Updt", "Full", "Diff" or "Incr".
QString ReplaceModePlaceholder(const QString& text, int modeIndex);

}  // namespace corvasta
