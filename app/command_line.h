#pragma once
// The command line: task files to open or run and the options that choose
// the operation, the end action, folders, time selection, interaction and
// the look of the progress window. Long command lines can be moved into an
// option file named with "@".
//
// Grammar on this system:
// - An option begins with "-" or "/" ("--" reads as "-"). A parameter that
//   begins with "/" is a task file when the text before its first ":" holds
//   "/" or "." ("/home/me/daily.buj"); "/force" is an option. An option
//   without a name ("/", "-", "-:x") matches no keyword.
// - A flag option matches a keyword when, lower-cased, it is a prefix of the
//   keyword; a value option is "name:value" whose name is such a prefix.
//   Keywords are tested in a fixed order and the first match wins, so "s" is
//   sched, "e" edit, "p" portable, "d:" directory:, "t:" taskdir:, "e:" end:.
//   Value words of enumerated options follow the same rule in their order
//   (an empty value takes the first word).
// - "@name" reads the option file: one option or task file per line, ";"
//   starts a comment, lines are trimmed, task file names are written
//   without quotes. A relative name that does not exist in the current
//   folder is looked up in the program folder.
// - Any other parameter is a task file.
//
// Parsing never raises and never stops early: what cannot be understood is
// ignored as the option table says, and reported in the diagnostics. A
// missing or unreadable option file is an error there; the options around
// it still apply, and the caller decides (an unattended start must end with
// exit code 1 and a log entry rather than run as something else). An
// option or value that matches nothing is reported too; the start refuses
// to run on a guess of what it meant (app/headless_starts.h).
#include "foundation/program_vocabulary.h"
#include "foundation/time_types.h"
#include "platform/sys_errors.h"

#include <QString>
#include <QStringList>
#include <QThread>

#include "task/time_period.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace corvasta {

// The option fields of a start, with the values they have when an option
// does not set them.
struct TCommandLineOptions {
    // The task files as comma text: an entry holding a blank, a comma, a
    // double quote or a control character is quoted (inner quotes doubled);
    // read it back with CommandLineTasks. "#" stands for all automatic tasks.
    QString CmdTasks;
    bool IsPortable = false;
    QString IniName;   // settings file
    QString DirName;   // task folder
    QString LDir;      // log folder
    QString TDir;      // temporary folder
    QString AltZip;    // archive name replacing the task's
    QString SubDir;    // backup subfolder replacing the task's
    QString SDir;      // source folder to back up (with ForceTask)
    QString ReplSDrv;  // replacement source drive, as given
    bool TaskGate = false;  // taskgate: a scheduled task's service asks whether to run
    QString GateTask;       // the name of that task
    QString User;      // account for network connections of this run
    QString Pwd;
    TDownMode LogOffMode = dmNone;
    bool LockDown = false;
    TSuspendMode SuspendMode = smNone;
    QThread::Priority BuThPr = QThread::NormalPriority;
    bool BuThPrFromTask = false;  // no option: a window's start runs at the task file's priority
    int32_t StartDelay = 0;  // seconds
    // The time selection replacing the task's: the value of the last
    // timeslot: or gap: option as written, empty when none was given.
    QString TimePeriodText;
    bool TimePeriodGiven = false;
    TTimePeriod tp{tmOff};
    TStatusStyle StatusStyle = ssDefault;
    int32_t Wt = -1;  // wait time of automatic message boxes, -1 not given
    int32_t QxInstance = 0;
    int32_t BuM = 0;  // 1 full, 2 differential, 3 incremental
    int32_t Pm = -1;  // log mode, -1 not given
    bool AllowAction = true;
    uint32_t NoActionOnError = 0;
    bool DoEdit = false;
    TInteraction InterActiveMode = iaNone;
    bool NoSplash = false;
    bool SoundOn = true;
    bool UpdateCheck = true;
    bool StayRun = false;
    bool NoAutoMenu = false;
    bool BuParallel = false;
    // The operation; at most one is set, the last option given wins.
    bool StartTask = false;   // auto
    bool ProtTask = false;    // showlog
    bool ForceTask = false;   // force (and directory:)
    bool CleanTask = false;   // clean
    bool VerifyTask = false;  // verify
    bool RestTask = false;    // restore
    bool DelTemp = true;
    bool ResetForm = false;
    // Program-wide values the start copies: StartedBy (0 the user, 1 the
    // task scheduler, 2 to 4 the companion programs) and the marker that
    // windows skip their scaling to the monitor's pixel density.
    int StartedBy = 0;
    bool NoScale = false;
    // A run somebody started in a window of the program (the control panel,
    // the editor, the start question): its progress window stays on show
    // after a failure or a cancel until it is closed.
    bool KeepFailedOnShow = false;
};

enum class TCmdDiagKind : uint8_t {
    cdOptionFileMissing,     // error
    cdOptionFileUnreadable,  // error
    cdEmptyOption,           // "/" or "-" without a name
    cdUnknownOption,
    cdUnknownValue,          // an enumerated value that matches no value word
    cdBadNumber,             // the default of the option was used
    cdBadDelay,
    cdBadTimePeriod,
};

struct TCommandLineDiagnostic {
    TCmdDiagKind Kind = TCmdDiagKind::cdUnknownOption;
    bool IsError = false;
    // The option file (as resolved) or the option's name; never a value
    // that may hold a password.
    QString Subject;
    SysError Code = ERROR_SUCCESS;  // option files: the system error
    // The translated text. For a missing option file it is the message the
    // user is shown: "File", the name in double quotes and "not found!" on
    // three lines.
    QString Message;
};

using TCommandLineDiagnostics = std::vector<TCommandLineDiagnostic>;

struct TParsedCommandLine {
    TCommandLineOptions Options;
    TCommandLineDiagnostics Diagnostics;

    // An option file could not be read.
    bool HasErrors() const;
    // The texts of the errors, one line each (for the log and syslog).
    QStringList ErrorLines() const;
};

// What parsing needs from the running program.
struct TCommandLineContext {
    QString ProgramFolder;  // with trailing "/": option files and "portable"
    QString CurrentDir;     // relative option file names
    QString ProgramBaseName;  // "portable": the settings file's base name
    TDateTime Today = 0;    // the date time periods count from
    // A random whole number from 1 to n (n >= 1), for random delays.
    std::function<int32_t(int32_t n)> RandomUpTo;
};

// The running program's folders, today's date and the system's random
// numbers.
TCommandLineContext CurrentCommandLineContext();

// --- The entry --------------------------------------------------------------

// Parses the parameters of a start (without the program name). Never
// raises.
TParsedCommandLine ParseCommandLine(const QStringList& params, const TCommandLineContext& context);
TParsedCommandLine ParseCommandLine(const QStringList& params);

// --- The steps, for callers that classify the same items (the
// single-instance check, the language pre-scan) --------------------------

// The parameters with every "@" parameter replaced by the entries of its
// option file, in order. Entries of an option file are not expanded again:
// pass the items to ParseOption, not back to ParseCommandLine.
struct TCommandLineItems {
    QStringList Items;
    TCommandLineDiagnostics Diagnostics;
};
TCommandLineItems ExpandOptionFiles(const QStringList& params, const TCommandLineContext& context);

// Parses items that ExpandOptionFiles gave, with its diagnostics, so that a
// start which also classifies the items reads each option file only once.
TParsedCommandLine ParseCommandLineItems(const TCommandLineItems& items, const TCommandLineContext& context);

// One option or task file.
void ParseOption(const QString& param, TCommandLineOptions& options, const TCommandLineContext& context,
                 TCommandLineDiagnostics& diagnostics);

struct TOptionFile {
    QString FileName;  // the file that was read (or looked for last)
    QStringList Entries;
    SysError Error = ERROR_SUCCESS;  // ERROR_FILE_NOT_FOUND, or why reading failed
};

// Reads an option file. Its bytes are UTF-8 (with or without byte-order
// mark), UTF-16 with byte-order mark, or, when not valid UTF-8, Windows-1252.
// Lines end with LF, CR LF or CR.
TOptionFile ReadOptionFile(const QString& name, const TCommandLineContext& context);

// The entries of CmdTasks.
QStringList CommandLineTasks(const QString& cmdTasks);

// --- Value parsers ------------------------------------------------------------

// "yyyymmdd" at the start of text: true when the three numbers form a valid
// date. The first 8 characters are removed from text in every case.
bool ParseDate8(QString& text, TDateTime& date);

// A delay in seconds: digits alone are seconds; an "M" among the two
// characters after the digits makes them minutes, an "R" a random delay
// from 1 to that many seconds ("90", "5M", "10MR", "30R"; "0R" is 1). When
// understood is given it tells whether the text followed these rules (an
// empty text counts as 0 seconds); a number too large for the delay gives 0.
int32_t ParseDelay(const QString& text, const std::function<int32_t(int32_t)>& randomUpTo,
                   bool* understood = nullptr);

// A time period of the command line (start values: tmOff, trModify, 1 day,
// 06:00, Dat1 yesterday, Dat2 today):
//   yyyymmdd[?yyyymmdd]  files dated within the span (one date: that day)
//   +yyyymmdd            newer than the date
//   -yyyymmdd            older than the date
//   Dn / On              the last n days / the n days before today
//   Tyyyymmdd            mode tmToday with the date in Dat1
//   U                    update
// preceded by "C" to test the creation time or "B" to test both times; any
// other letter asks for a period. Mode tmError when the text cannot be read;
// empty text gives tmOff.
TTimePeriod ParseTimePeriod(const QString& text, TDateTime today);

}  // namespace corvasta
