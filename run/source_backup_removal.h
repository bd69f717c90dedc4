#pragma once
// Removing a source from a task may take its backup along: in the layouts
// that keep each source's files in a folder of their own, the editor knows
// that folder and offers to delete it. The offer is made only where that
// folder holds this source's backup and nothing else: never the whole
// destination, never a folder another source's backup shares, contains or
// lies in, never one inside the source itself. Before anything is deleted
// the folder is looked at again where it is (the destination mounted and
// readable, no link or other volume on the way), since the question may
// have been answered long after the plan was made.
#include "foundation/destinations.h"
#include "services/ftp_connection.h"
#include "task/source_backup_offer.h"
#include "task/task_settings.h"

#include <QString>

namespace corvasta {

// The backup folder of the source at index, and whether deleting it may be
// offered. A destination on a medium found by its label is looked for
// (env's prompts may ask for it); nothing else is touched.
TSourceBackup FindSourceBackup(const TTaskSettings& task, int index, const TDestinationEnv& env);

// Deletes the folder of a plan that offered it, on the local file system
// (after making a share or medium ready through env) or on the FTP server
// (passwords not stored in the task are asked through env's prompts).
TRemovalResult DeleteSourceBackup(const TTaskSettings& task, const TSourceBackup& backup, const TDestinationEnv& env);

}  // namespace corvasta
