#pragma once
// The unattended entry of a backup: one task file run from the command line
// or by an automatic slot. It loads the task file, opens the task's log,
// runs the backup with no window, writes the counters and the last-backup
// time back into the task file when the run succeeded, and closes the log.
//
// The command line's options map onto the job as follows (the caller, the
// start dispatcher, does that):
//   /mode: (BuM)            Cmd.SpecMode
//   /timeslot: /gap: (tp)   Cmd.CmdTmPeriod when TimePeriodGiven
//   /directory: ... (SubDir)Cmd.BuDir
//   /zipname: (AltZip)      Cmd.CmdZip
//   /dir: (SDir)            Cmd.ReplSourceDir
//   /end: /suspend:         Cmd.BuAction (1 shutdown, 2 log off, 3 standby, 4 hibernate)
//   /logmode: (Pm)          CmdProtMode
//   /user: (User, Pwd)      CmdUser, CmdPassword
//   /prompt: (InterActiveMode), /priority (BuThPr): the arguments of DoBackupJob
//   DelTemp, StartedBy      Ctx.DelTemp, Ctx.StartedBy
#include "run/backup_run.h"
#include "task/task_file.h"

#include <QString>

#include <optional>

namespace corvasta {

struct TBackupJobEnv {
    TRunContext Ctx;                  // ExitStatusSoFar is taken from the program's ExitStatus
    TRunOverrides Cmd;
    int CmdProtMode = -1;             // log mode from the command line; -1 the task's
    QString CmdUser;                  // account for network connections of this run
    QString CmdPassword;
    std::optional<TTaskFileEnv> TaskFileEnv;  // empty: the running system's
    TRunServices Services;            // Services.Log is required
};

struct TBackupJobResult {
    TBuResult Result = brError;
    int ExitCode = 0;                 // also stored in the program's ExitStatus
    bool TaskUpdated = false;         // the task file got the new counters and last-backup time
    TRunOutcome Outcome;
};

// Exit codes: 0 success; 1 task file missing or unreadable; 2 destination
// not available; 3 a source folder not available; 4 errors or warnings; 5
// cancelled (user, full volume, the password prompt); 6 invalid task, a
// password that an unattended run needs missing or unreadable; 7 another
// start is running the task (nothing was run).
TBackupJobResult DoBackupJob(int Nr, TInteraction InterAct, TThreadPriority Priority, const QString& ATaskPath,
                             const TBackupJobEnv& env);

// The run context of the running program: its settings, settings folder,
// temporary and task folders and the started-by indicator.
TRunContext CurrentRunContext();

// The destination text with its name placeholders expanded; empty for an
// FTP destination.
QString ExpandedDestination(const TTaskSettings& task);

}  // namespace corvasta
