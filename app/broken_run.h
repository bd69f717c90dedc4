#pragma once
// A backup that a crash broke off leaves its lock file in the settings
// folder. The starts that a person is there for (the logon start on a
// desktop, a start that opens the task editor) read it, remove it, and
// offer to catch that backup up.
#include "foundation/time_types.h"

#include <QString>

#include <functional>
#include <optional>

namespace corvasta {

struct TBrokenRun {
    QString TaskFile;
    TDateTime StartTime = 0;  // the lock file's time: when the run began
};

// The run the lock file left in the settings folder names; the file is
// removed. Empty when there is none, or a running backup holds it.
std::optional<TBrokenRun> TakeBrokenRun();

// A start that opens the task editor: a broken-off run is asked about
// (Ask gets the question, true for Yes) and, on Yes, run (Run gets its
// task file) before the editor opens.
void OfferToCatchUp(const std::function<bool(const QString& question)>& Ask,
                    const std::function<void(const QString& taskFile)>& Run);

}  // namespace corvasta
