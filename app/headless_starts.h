#pragma once
// Starts that show no window, and what a start without a display tells the
// user instead of showing it: the message boxes of a start go to standard
// error, the end-of-run display to standard output, in the user's language.
#include "app/command_line.h"
#include "run/log_service.h"
#include "run/run_interfaces.h"

#include <QString>

#include <functional>

namespace corvasta {

// A message box of a start: standard error, one line per line of the text.
void PrintError(const QString& text);
// A line of the end-of-run display: standard output, at once.
void PrintLine(const QString& text);

// What the end-of-run display shows of a run: its heading and status with
// the counts, a report mail that was not sent, and the log file (empty:
// none was written); a task that did not get as far as running shows no
// end line. A run that failed (exitCode not 0) adds the error lines its log
// got on standard error.
void PrintRunEnd(const TRunOutcome& outcome, const QString& mailError, TLogService& log, int exitCode);
// The same for a restore, verify or clean-up: its end line as it stands.
void PrintToolRunEnd(const QString& endLine, TLogService& log, int exitCode);

// Error boxes of the runs on standard error; every question is answered as
// the quiet modes do.
class TConsoleInteraction : public TNonInteractive {
public:
    void ShowError(const QString& text) override { PrintError(text); }
    void ShowWarning(const QString& text) override { PrintError(text); }
};

// The command line's notes (a value that could not be read and was
// replaced) on standard error.
void PrintCommandLineNotes(const TParsedCommandLine& command);

// An option or value the program does not know, or an option it cannot
// carry out yet, cannot act: such a command line runs nothing.
bool CommandLineRefused(const TParsedCommandLine& command);
// The refusal on standard error, in the default log and the system log;
// returns the exit code (6).
int RefuseCommandLine(const TParsedCommandLine& command);

// /showlog: the log named by the first task entry (in the log folder,
// ".log" added; a backup task file names its own log; none: the default
// log) on standard output. Exit code 1 when it does not exist. A start with
// windows passes Show, which shows the log (false: nothing was shown).
int ShowLogStart(const TCommandLineOptions& options,
                 const std::function<bool(const QString& logName)>& Show = {});

// A start that would ask the user what to do with its task file. Without a
// display that cannot be asked: the message and exit code 4.
int InteractiveTaskStart(const TCommandLineOptions& options, bool displayAvailable);

}  // namespace corvasta
