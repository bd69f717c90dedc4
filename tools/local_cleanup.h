#pragma once
// A clean-up of a backup in a local or network folder, from the checks of
// the folder and the synchronisation roots to the outcome in the log, the
// mail report and the exit status; the unattended start of a clean-up task
// file; and the run of a list of task files as the command line gives them.
// Nothing here asks anybody: a window drives the same run with its own
// observer and control.
#include "tools/cleanup_task.h"
#include "tools/local_restore.h"

#include <QString>
#include <QStringList>

namespace corvasta {

// The services of a clean-up are those of a restore.
using TCleanupServices = TRestoreServices;

// A run that could not start returns brError with the reason in
// notStarted and the exit status set (3 folder or source not reachable,
// 5 cancelled during the scan, 6 invalid settings); nothing was deleted.
// Otherwise the run has logged and mailed its own report; an unattended
// run may have deleted the files of the folders scanned first by then, and
// is stopped by a cancel during its scan as by one during its deletion.
TBuResult RunLocalCleanup(const TCleanupTask& task, const QString& taskFile, TInteraction interaction,
                          const TCleanupServices& services, QString& notStarted);

// Runs a clean-up task as it stands (a window's, or one read from a file):
// the task's refusals, the server copy of an FTP folder, the run. The log
// is open already. A run that could not start leaves the reason in msg and
// the exit status set; the caller tells it.
TBuResult RunCleanupTask(const TCleanupTask& task, const QString& taskFile, TInteraction interaction,
                         const TCleanupServices& services, QString& msg);

// Runs a clean-up task file unattended: the task's log, the run, and for a
// run that could not start the reason in the log, the mail report and the
// exit status.
TBuResult StartClean(const QString& taskFile, int endAction, TInteraction interaction,
                     const TCleanupServices& services);

// Task files of the command line, run one after another until one fails to
// run; each made a full name with "cuj". A missing file goes to the system
// log. The result of the last task run.
TBuResult RunCleanupTasks(const QStringList& taskList, int endAction, TInteraction interaction,
                          const TCleanupServices& services);

}  // namespace corvasta
