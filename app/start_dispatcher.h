#pragma once
// The start dispatcher of batch starts: unattended backups of task files
// (/force, /directory:, /end:, /suspend:) run one after another or in
// processes of their own, the program's exit status, and the end action
// that follows them.
#include "app/command_line.h"
#include "run/backup_job.h"

#include <functional>

namespace corvasta {

class TPowerService;

// Runs one task: DoBackupJob, or a runner that shows the run in a window.
using TBackupJobRunner = std::function<TBackupJobResult(int Nr, TInteraction InterAct, TThreadPriority Priority,
                                                        const QString& TaskPath, const TBackupJobEnv& Env)>;

struct TDispatchServices {
    TBackupJobRunner Runner;       // empty: DoBackupJob
    TLogService* Log = nullptr;    // required
    TRunControl* Control = nullptr;  // cancel from outside (signals); may be empty
    // Another start asked this one to close: the run in flight finishes,
    // no further task runs and no end action follows. Empty: never.
    std::function<bool()> Closing;
    // Entries for the system log; empty: the program's event log.
    std::function<void(uint32_t eventId, const QStringList& strings)> ReportEvent;
    // Carries the end actions out; null: logind.
    TPowerService* Power = nullptr;
    // The wait before an end action, as long as the end-of-run display
    // waits; true when it ran out. Empty: none (a window has shown it).
    std::function<bool(const QString& what, int seconds)> Countdown;
    // An error box of an end action; empty: none.
    std::function<void(const QString& text)> ShowError;
    // Standard error of a start without windows: what an end action could
    // not do, in every interaction mode; empty: none.
    std::function<void(const QString& text)> Console;
    // The end line of each restore, verify or clean-up task; empty: none.
    std::function<void(const QString& endLine)> ToolRunEnd;
    // The wait of delay:; empty: the thread sleeps.
    std::function<void(int ms)> Sleep;
    // The program the children of a parallel start run; empty: this one.
    QString Program;
    // A one-click backup without a usable default task asks the user for
    // one: the task file chosen, empty when nobody can be asked or none was
    // chosen. Empty: nobody is asked.
    std::function<QString()> ChooseDefaultTask;
};

// A start that cannot run is still reported where an unattended user
// looks: the default log and the system log; ExitStatus := exitCode.
void ReportStartFailure(const TDispatchServices& services, uint32_t eventId, const QString& text, int exitCode);

// ExitStatus := code; FailedTask := slot.
void SetExitCode(int code, int slot);

// False when the erractions: mask names the exit status (5 never does),
// and after a start that found its task already running.
bool EndActionAllowed(int exitStatus, uint32_t noActionOnError);

// The task files of a task list, each made a full name (a relative name is
// taken from the current folder when it is there, else from the task
// folder) with "buj" added when it has no extension of that name.
QStringList TaskListFiles(const QString& cmdTasks);

// The run of a task list (the "#" forms need the automatic-backup slots of
// the program settings), each run with the end action buAction preselected.
// Returns the end action the first run that chose one chose; stops after a
// task that was cancelled, whose choice is not taken.
TBuResult RunBackupTaskList(const TCommandLineOptions& options, const TDispatchServices& services,
                            int buAction = 0);

// A /force, /directory:, /end: or /suspend: start: waits the delay, runs
// the tasks, takes the end action and returns the exit code of the process.
int DispatchBackupStart(const TParsedCommandLine& command, const TDispatchServices& services);

// A /restore start: runs the restore task files in turn; the exit code.
int DispatchRestoreStart(const TParsedCommandLine& command, const TDispatchServices& services);

// A /verify start: runs the verify task files in turn; the exit code.
int DispatchVerifyStart(const TParsedCommandLine& command, const TDispatchServices& services);
// A /clean start: runs the clean-up task files in turn; the exit code.
int DispatchCleanStart(const TParsedCommandLine& command, const TDispatchServices& services);

// The converted thread priority of the command line.
TThreadPriority ThreadPriorityOf(QThread::Priority priority);

// A start from a window (the editor's start, the main window's start of a
// task): the task file run as a batch start would, its copies at the
// task's own priority (task key Priority), into the archive named zipName
// when one was given for this run.
TParsedCommandLine WindowStartCommand(const QString& taskFile, const QString& zipName = QString());

}  // namespace corvasta
