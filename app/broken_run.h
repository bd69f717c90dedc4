#pragma once
// A backup that a crash broke off leaves its lock file in the settings
// folder; the logon start reads it, removes it, and offers to catch that
// backup up.
#include "foundation/time_types.h"

#include <QString>

#include <optional>

namespace corvasta {

struct TBrokenRun {
    QString TaskFile;
    TDateTime StartTime = 0;  // the lock file's time: when the run began
};

// The run the lock file left in the settings folder names; the file is
// removed. Empty when there is none, or a running backup holds it.
std::optional<TBrokenRun> TakeBrokenRun();

}  // namespace corvasta
