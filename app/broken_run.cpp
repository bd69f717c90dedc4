/*
 * Picks up the lock file of a broken-off backup: what it names becomes a task file and a start
 * time, and only a Yes to the question built from them starts Run.
 */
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

void OfferToCatchUp(const std::function<bool(const QString& question)>& Ask,
                    const std::function<void(const QString& taskFile)>& Run)
{
    const std::optional<TBrokenRun> broken = TakeBrokenRun();
    if (broken && Ask(CatchUpQuestion(broken->TaskFile, broken->StartTime))) Run(broken->TaskFile);
}

}  // namespace corvasta
