#pragma once
// The program start as the entry uses it: translation, the command line,
// the settings folder and the program's folders, and the batch starts that
// need no window.
#include "app/command_line.h"
#include "app/start_dispatcher.h"

#include <QStringList>

#include <functional>

namespace corvasta {

// Without a display the program must still start (from cron, systemd or
// ssh): the window system is then the offscreen platform.
bool HasDisplay();
void PrepareDisplay();

// Sets up translation, parses the command line and settles the settings
// folder, the temporary, log and task folders and the started-by value.
// WithWindows: the window system is loaded (its file dialogs keep their
// own settings, which then go to the settings folder too).
TParsedCommandLine StartProgram(const QStringList& params, bool withWindows);

// Whether this start found no settings file (the program's first start for
// the user); known once StartProgram ran.
bool IsFirstStart();

// "Corvasta (Version x.y.z)", known once the program has started.
QString ProgramTitle();

// /force, /directory:, /end: and /suspend: starts: runs the tasks, takes
// the end action, returns the exit code. SIGINT and SIGTERM cancel all
// remaining tasks (exit code 5), or stop the countdown before the end
// action. Runner runs each task (a window showing its progress); empty:
// DoBackupJob with the end-of-run display on standard output, error boxes
// on standard error and the countdown there too. ChooseDefaultTask asks
// for the default task a one-click backup lacks; empty: nobody is asked.
int RunBatchBackups(const TParsedCommandLine& command, const TBackupJobRunner& runner = {},
                    std::function<QString()> chooseDefaultTask = {});

// /restore starts: runs the restore task files, returns the exit code.
// SIGINT and SIGTERM cancel the run (exit code 5).
// Whether SIGINT or SIGTERM came while a run of this process was working:
// the run was cancelled, and the program is to end.
bool EndRequestedBySignal();
// A SIGINT or SIGTERM the program took itself (a program that waits for
// work): marks the end as requested, and a run working now is cancelled
// as its own canceller would do it (its countdown before an end action
// stopped); the program is to end after that run. False when no run works:
// the caller ends the program now.
bool PassSignalToRun();

int RunBatchRestores(const TParsedCommandLine& command);

// /verify starts: runs the verify task files, returns the exit code.
// SIGINT and SIGTERM cancel the run (exit code 5).
int RunBatchVerifies(const TParsedCommandLine& command);
// /clean starts: runs the clean-up task files, returns the exit code.
// SIGINT and SIGTERM cancel the run (exit code 5).
int RunBatchCleanups(const TParsedCommandLine& command);
// The tool start a command line asks for (/clean before /verify before
// /restore), as above; and the letter of its icon's frames.
int RunBatchTools(const TParsedCommandLine& command);
char BatchToolFrames(const TCommandLineOptions& options);

// A command line with errors (an option file that cannot be read): the
// errors on the error output, in the default log and the system log; the
// exit code (1).
int ReportCommandLineErrors(const TParsedCommandLine& command);

// Starts whose operation this program does not carry out yet (/auto).
int ReportUnavailableStart();

}  // namespace corvasta
