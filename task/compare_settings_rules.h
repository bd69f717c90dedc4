#pragma once
// What the compare settings dialog offers: the compare modes (task key
// CompareMode), the tolerance of time stamps in seconds (Timespan of a
// backup, DeltaTime of a restore) and the daylight-saving allowance
// (IgnoreDst: 0 off, 1 on, 2 automatic; a restore's DstIgnore is on or off).
#include "task/task_settings.h"

namespace corvasta {

inline constexpr int MinTimeTolerance = 1;
inline constexpr int MaxTimeTolerance = 7200;

// The mode a stored value stands for: a value out of range compares by
// newer time stamps.
TCompareMode CompareModeOf(int Value);
// The modes that compare sizes are not offered where the destination's
// sizes say nothing (NoSizeCompare: an FTP destination with compression or
// encryption); a stored one of them is kept as it is.
bool CompareModeOffered(TCompareMode Mode, bool NoSizeCompare);

}  // namespace corvasta
