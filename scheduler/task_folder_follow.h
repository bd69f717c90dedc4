#pragma once
// Scheduled tasks name their task files by full path, in the store's
// definitions and in the units made from them: when the program's task
// folder moves, both follow it, and the service manager is told.
#include "foundation/task_folder_follower.h"
#include "scheduler/command_runner.h"

namespace corvasta {

// The action's argument text with each argument replaced by what rename
// makes of it (unchanged where it gives an empty text), in quotes where
// the new one needs them; the text as it is when nothing changes.
QString ArgumentsWithPathsRenamed(const QString& arguments, const TPathRename& rename);

// Rewrites the stored tasks' actions (program, arguments, working folder)
// in storeFolder and the program's service units in unitFolder that name
// a renamed path; when a unit changed, the user's service manager reloads
// them.
void FollowTaskFolderInSchedules(const QString& storeFolder, const QString& unitFolder, const TPathRename& rename,
                                 TCommandRunner& commands, TTakeOverResult& result);

// Installs the above for the user's own store and units as the take-over's
// folder follower (foundation/task_folder_follower.h).
void InstallScheduledTaskFollower();

}  // namespace corvasta
