#pragma once
// The programs a backup task runs before and after its backup: the
// placeholders of their command lines, how a command is started (a program
// from PATH or a path, a shell script through /bin/sh, a PowerShell script
// through pwsh, a desktop entry opened by the desktop; elevated through
// pkexec when asked), the wait with its time-out, and what the program's
// exit code means for the run.
//
// The command shown in logs and mails never carries a password: "%password%"
// is shown as "<password prompt>", and a task that hides its commands shows
// "Hidden command line" instead of the command.
#include "run/log_service.h"
#include "run/run_interfaces.h"
#include "task/external_prog.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace corvasta {

// Outcomes of RunExternalProgram.
enum TProgramKind : int {
    pkNotRun = 0,      // no command, or the program is not enabled
    pkSuccess = 1,     // ended with 0, an accepted error level or an accepted time-out
    pkIncomplete = 2,  // not run to its end: no password, not started, time-out not accepted
    pkErrorLevel = 3,  // ended with an error level that counts as an error
    pkNotFound = 4,    // the program was not found
};

// The values of a command's placeholders.
struct TProgramContext {
    QString TaskName;                               // %taskname%
    QString Dest;                                   // %dest%: the destination, volume labels resolved
    QString ZipName;                                // %zipname%: the archive of a zip layout, else empty
    QString SysDir = QStringLiteral("/usr/bin");    // %sysdir%
    QString TaskDir;                                // %taskdir%: the task folder, without trailing "/"
    QString ProgPath;                               // %progpath%: the program's folder, without trailing "/"
    QString UserName;                               // %username%
    QString LogFile;                                // %logfile%: the current log file
    int BackupCount = 0;                            // for the numbered cyclic placeholders
};

// "%taskname%", "%dest%", "%zipname%", "%sysdir%", "%taskdir%", "%progpath%",
// "%username%", "%password%" (as "<password prompt>"), "%logfile%" and
// "%status%" (statusText) replaced in that order without regard to case,
// then the date and time placeholders, then environment variables written
// between percent signs.
QString ExpandProgramPlaceholders(const QString& text, const QString& statusText, const TProgramContext& ctx);

// How a command line is started.
struct TProgramStart {
    bool Found = false;
    int Type = 0;              // 0 program, 1 shell script, 3 PowerShell script, 4 desktop entry
    QString Program;           // what is started, a full path
    QStringList Arguments;
    bool Elevated = false;     // through pkexec
    bool Console = false;      // the output goes to the program's console, else it is read and dropped
};

// The first token of the command (double quotes group) names the program: a
// path (relative ones to the task folder) or a name looked up in PATH, then
// in the task folder. ".sh" runs through /bin/sh, ".ps1" through pwsh,
// ".desktop" is opened by the desktop; Windows program kinds (".exe",
// ".bat", ".cmd", ".vbs", ".lnk") are not found.
TProgramStart PlanProgramStart(const QString& command, const QString& taskDir, bool elevate, bool showConsole);

struct TProgramEnv {
    TProgramContext Context;
    TLogService* Log = nullptr;              // required
    TRunInteraction* Interaction = nullptr;  // asked only when Prompts is set
    bool Prompts = false;                    // error boxes and questions allowed
    bool HideCommand = false;                // the task hides its commands
    TRunControl* Control = nullptr;          // stop-waiting (and cancel) end an untimed wait
    // Whether the program already runs with the rights elevation would give.
    std::function<bool()> IsElevated;
    // Starts the planned program in dir and waits (timeoutMs 0: until it
    // ends or the wait is stopped); the runner's result. Empty: the system's.
    std::function<SysError(const TProgramStart& start, const QString& dir, int timeoutMs)> Start;
};

struct TProgramResult {
    int Kind = pkNotRun;
    uint32_t ErrorLevel = 0;  // the exit code (kinds 1, 3) or the system error (kind 2; 258 a time-out)
    QString Shown;            // the command as logs and mails show it
};

// Runs a program before (status < 0) or after (status >= 0, also the value
// of "%status%") a backup and writes its lines to the log.
TProgramResult RunExternalProgram(const TExternalProg& prog, int status, const TProgramEnv& env);

// The command as logs and mails show it.
QString ShownProgramCommand(const TExternalProg& prog, const QString& statusText, const TProgramEnv& env);

// The label of the volume of the task's first source; empty when there is
// no source or the volume has none.
QString GetSourceVolume(const TTaskSettings& task);

}  // namespace corvasta
