#include "app/broken_run.h"

#include "foundation/lock_file.h"
#include "foundation/program_vocabulary.h"

namespace corvasta {

std::optional<TBrokenRun> TakeBrokenRun()
{
    TBrokenRun run;
    if (!ReadLockFile(SettingsDir, run.TaskFile, run.StartTime)) return std::nullopt;
    return run;
}

}  // namespace corvasta
