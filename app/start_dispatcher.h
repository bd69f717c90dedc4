#pragma once
// The start dispatcher of batch starts: unattended backups of task files
// (/force, /directory:) run one after another, the program's exit status,
// and whether the end action may follow it.
#include "app/command_line.h"
#include "run/backup_job.h"

#include <functional>

namespace corvasta {

// Runs one task: DoBackupJob, or a runner that shows the run in a window.
using TBackupJobRunner = std::function<TBackupJobResult(int Nr, TInteraction InterAct, TThreadPriority Priority,
                                                        const QString& TaskPath, const TBackupJobEnv& Env)>;

struct TDispatchServices {
    TBackupJobRunner Runner;       // empty: DoBackupJob
    TLogService* Log = nullptr;    // required
    TRunControl* Control = nullptr;  // cancel from outside (signals); may be empty
    // Entries for the system log; empty: the program's event log.
    std::function<void(uint32_t eventId, const QStringList& strings)> ReportEvent;
};

// ExitStatus := code; FailedTask := slot.
void SetExitCode(int code, int slot);

// False when the erractions: mask names the exit status (5 never does).
bool EndActionAllowed(int exitStatus, uint32_t noActionOnError);

// The task files of a task list, each made a full name (a relative name is
// taken from the current folder when it is there, else from the task
// folder) with "buj" added when it has no extension of that name.
QStringList TaskListFiles(const QString& cmdTasks);

// The run of a task list (the "#" forms need the automatic-backup slots of
// the program settings). Returns the result of the last task run; stops
// after a task that was cancelled.
TBuResult RunBackupTaskList(const TCommandLineOptions& options, const TDispatchServices& services);

// A /force or /directory: start: runs the tasks and returns the exit code
// of the process.
int DispatchBackupStart(const TParsedCommandLine& command, const TDispatchServices& services);

// A /restore start: runs the restore task files in turn; the exit code.
int DispatchRestoreStart(const TParsedCommandLine& command, const TDispatchServices& services);

// A /clean start: runs the clean-up task files in turn; the exit code.
int DispatchCleanStart(const TParsedCommandLine& command, const TDispatchServices& services);

// The converted thread priority of the command line.
TThreadPriority ThreadPriorityOf(QThread::Priority priority);

}  // namespace corvasta
