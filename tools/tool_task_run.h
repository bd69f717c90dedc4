#pragma once
// What the unattended starts of the tools (restore, verify, clean-up) have
// in common: the task's own log, the report of a run that could not start,
// and the task files of the command line.
#include "run/log_service.h"
#include "run/run_interfaces.h"
#include "tools/tool_progress.h"
#include "tools/tool_task_file.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace corvasta {

// Entries for the system log; empty: the program's event log.
using TEventReporter = std::function<void(uint32_t eventId, const QStringList& strings)>;

// Opens the log the task asks for and begins it with the kind of run.
void OpenToolLog(TLogService& log, int protMode, const QString& logName, bool mailOn, const QString& caption);

// A run whose log could not go where the task named it (the file there is
// no log of this program) did not do all it was asked: exit status 4 unless
// a worse one is set. Call before closing the log.
void MarkRefusedLog(const TLogService& log);

// The console of a start without windows (see TRestoreServices::Console),
// standard error when there is none.
void TellConsole(const std::function<void(const QString& text)>& console, const QString& text);

// The warnings of reading the task file: in the log, and named with the
// file to `warning` when there is one.
void LogReadWarnings(TLogService& log, const QStringList& warnings, const QString& taskFile,
                     const std::function<void(const QString& text)>& warning);

struct TNotStartedReport {
    QString Caption;    // the kind of run, as the log and the mail name it
    QString LogTitle;   // the heading of the log entry
    QString MailTitle;  // the heading of the mail report
    TMailMode MailMode = mmNone;
    TMailData MailData;
    QString MailSubject;  // the operation in the default subject ("Restore on ")
};

// Why a run could not start, in the log and in a mail report. A mail that
// cannot be sent changes nothing: the log holds the reason already.
void ReportNotStarted(TLogService& log, IRunMailReport* mail, TDateTime when, const TNotStartedReport& report,
                      const QString& taskFile, const QString& msg, TInteraction interaction);

// The mail report of a run that ended; a mail that cannot be sent is
// written to the log.
void SendRunReport(IRunMailReport& mail, TLogService& log, TMailMode mailMode, const TMailData& mailData,
                   TDateTime start, TDateTime end, const QString& taskFile, const QString& subject,
                   const QString& lastLine, const QString& status, bool failed, TInteraction interaction);

// What an unattended start learns of the task file it read.
struct TToolStartTask {
    TToolFileResult Read;
    int ProtMode = 0;
    QString LogName;
    TMailMode MailMode = mmNone;
    TMailData MailData;
};

struct TToolStart {
    QString Caption;            // the kind of run, as the log and the mail name it
    QString TaskKind;           // the heading of the end line and of the report ("Verify task")
    QString ReadFailure;        // put before why the task file could not be read
    bool MailNamesPath = false; // the mail report names the file with its folder
    bool ErrorLog = false;      // a failed run is noted in the program's error log
    TLogService* Log = nullptr; // required
    IRunMailReport* Mail = nullptr;
    std::function<TDateTime()> Now;                          // empty: the clock
    std::function<void(const QString& text)> Console;        // see TellConsole
    std::function<void(const QString& endLine)> RunEnd;     // empty: none
    QString MailSubject;        // the operation in the default subject ("Verified on ")
    TRunKind Kind = TRunKind::rkBackup;  // the words of the error log for its exit status
};

// The start of a tool's task file without a window: reads it (read), opens
// the task's log, tells what the file holds that the run goes on without,
// runs it (run: the run-end receiver to give the run, the reason it could
// not start) and reports a run that could not start in the log and the
// mail. RunEnd gets the run's end line, or the task with the reason.
TBuResult StartToolTask(
    const QString& taskFile, TInteraction interaction, const TToolStart& start,
    const std::function<TToolStartTask()>& read,
    const std::function<TBuResult(const std::function<void(const QString& endLine)>& runEnd, QString& msg)>& run);

// The full name of a task file the command line gives: one in the current
// folder when it is there, else the one in the program's task folder.
QString CommandLineTaskFile(const QString& entry, const QString& ext);

// False for a task file that is not there, after telling the system log
// (eventId) and the error output.
bool TaskFilePresent(const QString& file, uint32_t eventId, const TEventReporter& report);

// Runs the task files of a command line in turn (run gives a run's result;
// a run sets ExitStatus afresh) until one ends with brError. The exit
// status left is the most severe of all runs, a missing task file's 1
// included: a later run that went well never hides an earlier failure.
// Each run keeps the system awake; a task another start is running is not
// run again beside it (ExitAlreadyRunning, said on standard error, in the
// default log when log is given, and in the system log).
TBuResult RunToolTaskList(const QStringList& taskList, const QString& ext, uint32_t missingEvent,
                          const TEventReporter& report, const std::function<TBuResult(const QString& file)>& run,
                          TLogService* log = nullptr);

// The closing display show, which while it waits to be closed tells a
// second start of the task (by its guard) that the run has ended, not that
// it runs. An empty show stays empty.
std::function<void(const TToolEnd& end)> EndShownAsEnded(std::function<void(const TToolEnd& end)> show,
                                                          const QString& taskFile);

}  // namespace corvasta
