#pragma once
// The program-wide log service: one log file per operation (backup,
// restore, verify, clean-up), appended to across runs, written at a chosen
// level of detail, with numbered errors for a summary, a temporary copy for
// the mail report or printing, and a record of failed runs in
// "QxErrors.log". One operation's log is open at a time; the run calls it
// from the thread the run works on.
#include "foundation/log_names.h"
#include "foundation/program_vocabulary.h"
#include "foundation/time_types.h"
#include "platform/sys_errors.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <functional>
#include <memory>

namespace corvasta {

// Message levels of WriteToLog / WriteErrorToLog.
enum : int {
    lmShort = 1,
    lmLong = 2,
    lmVerbose = 3,
    lmWarning = 6,  // long, and short logs whose mode has the warning bit
};

// What the service needs from the program around it; tests set their own.
struct TLogEnvironment {
    QString LogDir;          // the log folder, with a trailing "/"
    QString TempDir;         // the program's temp folder, with a trailing "/"
    QString DefaultLogName;  // full name of the default log
    int LogSize = 1000;      // maximum size in units of 1024 (1000 with DecimalSizes)
    bool DecimalSizes = false;
    QString MailLogPrefix = QStringLiteral("Mail");
    bool IsPortable = false;
    // The program-wide exit status read when the log is closed.
    std::function<int()> ExitStatus;
    // Unattended report of a log that cannot be opened (event 0xC000000D).
    std::function<void(uint32_t eventId)> ReportEvent;
    // Interactive report of a log that cannot be opened.
    std::function<void(const QString& text)> ShowError;
    // Prints a finished log (print bit of the task's mode); left empty, the
    // program's log printer prints it (see SetLogPrinter).
    std::function<void(const QString& fileName)> PrintFile;
    // Local time now; injectable for tests.
    std::function<TDateTime()> Now;
    // Waits between the attempts to append to "QxErrors.log"; injectable so
    // that tests need not sleep.
    std::function<void(int milliseconds)> Sleep;

    // Hooks left empty take the program's own: the clock, a real pause, the
    // program-wide exit status, the system log for ReportEvent; without
    // ShowError an interactive report goes to the system log too, and
    // without PrintFile the program's log printer prints. PrintFile must be
    // done with the file when it returns: the file is deleted right after.

    // The folders, the default log and the log settings of the running
    // program (the program settings and folders at the time of the call);
    // the hooks are left empty. IsPortable is the main window's to set.
    static TLogEnvironment FromProgramSettings();
    // Takes the current program settings and folders again, keeping the
    // hooks and IsPortable (after the settings were changed).
    void TakeProgramSettings();
};

// The program's printer for finished logs: true when the file was printed,
// else false with Error saying why. The windows module sets it; without it
// (no display) a log to be printed is refused on stderr.
using TLogPrinter = std::function<bool(const QString& fileName, QString& error)>;
void SetLogPrinter(TLogPrinter printer);
// Prints a finished log with the program's log printer; a log that cannot
// be printed is told on stderr (the run's outcome stands). False then.
bool PrintLogWithProgramPrinter(const QString& fileName);

// The end of a log's error line whose file was not found (a verified file
// without its reference): a run counts these apart from its errors.
inline constexpr QLatin1StringView NotFoundMark{" (N)"};
// The end of a verify's line whose copy does not match its reference (its
// content, or the copy could not be read back).
inline constexpr QLatin1StringView DifferenceMark{" (D)"};

// The error lines ("***") of a log with their detail lines ("=>") joined
// into one row each, "error (cause; cause)"; past MaxRows rows the rest is
// counted in last rows, the errors apart from the files not found (error
// lines ending in NotFoundMark). Heading, when given, rewrites each error
// line's text before its row is made.
QStringList FailureRecordRows(const QStringList& LogLines, int MaxRows,
                              const std::function<QString(const QString&)>& Heading = {});

class TLogService {
public:
    explicit TLogService(TLogEnvironment env);
    ~TLogService();
    TLogService(const TLogService&) = delete;
    TLogService& operator=(const TLogService&) = delete;

    TLogEnvironment& Environment();

    // Returns 0 or the error code of the failed step; the log is then off.
    // A named log (ALogName) that exists but is no log of this program (a
    // configuration file, a document) is never written, trimmed or
    // rotated: the default log is opened instead and RefusedLogName says
    // which file was refused.
    SysError OpenLogFile(int APm, const QString& ALogName, bool MailLog);
    // Reports an opening error, and a refused log name (RefusedLogName),
    // on the error output (or in a box with Prompt).
    void CheckLogError(SysError ErrorCode, bool Prompt);
    void InitLog(const QString& Action);
    void BeginLog(TDateTime dt, const QString& Desc);

    void WriteToLog(int Mode, const QString& AMsg);
    void WriteToLog(const QString& AMsg) { WriteToLog(lmShort, AMsg); }
    void WriteToLog() { WriteToLog(lmShort, QString()); }
    // A line that tells of no failure (it starts neither with "***" nor
    // with "=>"), made only when a log takes it: a run writes one per file
    // copied, and most logs leave them out.
    void WriteRoutineLine(int Mode, const std::function<QString()>& make);
    // Whether a line of Mode would be written anywhere: what such a line
    // needs is gathered only then.
    bool Takes(int Mode) const;

    void WriteErrorToLog(int Mode, const QString& GMsg, const QString& AMsg, const QString& EMsg1,
                         const QString& EMsg2 = QString());
    void WriteErrorToLog(const QString& GMsg, const QString& AMsg, const QString& EMsg1,
                         const QString& EMsg2 = QString())
    {
        WriteErrorToLog(lmShort, GMsg, AMsg, EMsg1, EMsg2);
    }
    // With a system error code: "System error: %s" as the first detail.
    void WriteErrorToLog(int Mode, const QString& GMsg, const QString& AMsg, SysError ErrCode);
    void WriteErrorToLog(const QString& GMsg, const QString& AMsg, SysError ErrCode)
    {
        WriteErrorToLog(lmShort, GMsg, AMsg, ErrCode);
    }
    void WriteErrorToLog(int Mode, const QString& GMsg, const QString& AMsg)
    {
        WriteErrorToLog(Mode, GMsg, AMsg, QString(), QString());
    }
    void WriteErrorToLog(const QString& GMsg, const QString& AMsg) { WriteErrorToLog(lmShort, GMsg, AMsg); }

    void WriteErrorSummary();
    // Closes the temporary log (the mail report's send step does this).
    void CloseTempLog();
    void CloseLogFile(bool ErrorLog);
    // What the error log says of this run in place of its exit code's text:
    // a run that broke off on its own is not one the user cancelled.
    void SetEndStatusText(const QString& Text);
    bool HasEndStatusText() const;
    // What the run does, for the error log's words of its exit status
    // (a backup unless said otherwise).
    void SetRunKind(TRunKind Kind);

    void FlushLogFile(int Mode);
    void ReleaseLogFile(int Mode);
    void ReopenLogFile(int Mode);

    int CurrentLogMode() const;  // 0-3

    // State the run and the viewer read or set.
    QString LastLogFile;
    QString LogHeader;
    QString LogBegin;
    QString TempLogName;
    QString TaskLogName;
    // The named log file the last OpenLogFile refused; empty when none.
    QString RefusedLogName;
    int TaskProtMode = 0;
    int CmdProtMode = -1;
    bool LogTime = false;

    // Number of errors numbered so far in this operation.
    int ErrorCount() const;

    // The error lines ("***") written since the last call, each with the
    // detail lines ("=>") that follow it, whatever the log level lets into
    // the file: what a run without a window tells on standard error.
    QStringList TakeFailureLines();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Whether a file may be written as a log: it is missing, holds nothing
// but the byte-order mark and blank lines, or carries the header line this
// program (or an earlier version of it) writes at the top of each run.
bool IsProgramLogFile(const QString& fileName);

// How much of a file's beginning the header is looked for in.
inline constexpr qint64 LogHeadBytes = 64 * 1024;
// Whether the beginning of a file holds the header line of a run of this
// program: the mark that the program wrote the file, not merely that it
// may write it (an empty file proves nothing).
bool HasProgramLogHeader(const QByteArray& head);

// The text that tells why a named log was refused and where the log went.
QString RefusedLogText(const QString& refused, const QString& used);

// "Off", "Short", "Long", "Verbose" with the flag letters (W, E, P).
QString ShowProtMode(int AMode);

}  // namespace corvasta
