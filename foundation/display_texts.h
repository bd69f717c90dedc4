#pragma once
// How the windows and the log write sizes, time stamps, weekday sets, copy
// progress, counts, ordinals, filters, copy actions and run errors; the
// options appended to command lines; a few predicates on the program's
// enumerations. Every user-visible text is looked up in the program's
// catalogue when it is made; none of these routines raises.
#include "foundation/program_vocabulary.h"
#include "foundation/text_filter.h"
#include "foundation/time_types.h"

#include <QString>

#include <cstdint>

namespace corvasta {

// --- Sizes, dates and counts ---------------------------------------------------

// A byte count in the units the settings choose (DecimalSizes: kB, MB, GB in
// steps of 1000; otherwise KiB, MiB, GiB), with the locale's decimal separator.
QString SizeStr(int64_t Bytes, bool DropDecimals = false);

// "yyyy-mm-dd hh:nn:ss"; "Invalid timestamp" before 1899-12-31 (Time < 1.0)
// or from 2500-01-01 on (Time >= 219148.0).
QString TimeStampText(TDateTime Time);

// " ; yyyy-mm-dd" for a date above 0, else empty: the comment behind date
// values written to ini files.
QString DateCommentText(TDateTime Date);

// The locale's short day names of the set bits 0 (Monday) to 6 (Sunday),
// joined by "," without blanks.
QString WeekdaysText(int Mask);

// What an automatic slot's start mode says of its next run: "Always on
// logon", "At 03:00 on Mo,Tu", ... "Deactivated"; times of NextTime in
// TimeFormat, weekdays of WeekDay as WeekdaysText gives them.
QString AutoStartText(TAutoStart StartMode, TDateTime NextTime, int WeekDay, const QString& TimeFormat);

// "%u of %u files copied (%s of %s)"; counts above 9999 with digit grouping.
QString CopiedFilesText(int Done, int Total, int64_t DoneBytes, int64_t TotalBytes);

// "No files", "1 file", "%u files" (grouped above 9999); with InParentheses
// enclosed in " (" and ")".
QString FileCountText(int Count, bool InParentheses = false);

// "no ", "1st ", "2nd ", "3rd ", else the number and "th " (11th, 21th ...).
QString OrdinalText(int N);

// -1, 0 or 1 comparing two date-and-time texts in the program's format; a text
// that cannot be read counts as 0.0.
int CompareDateTimeText(const QString& A, const QString& B);

// --- Filters, actions and errors ---------------------------------------------------

// "only %s" / "all except %s" with the filter text ("RE: " before a regular
// expression); "All files" for a filter that is off.
QString FilterText(const TTextFilter& Filter);

// The action word ("Copying", "Compressing and encrypting", "Decrypting" ...)
// followed by " of "%s" (%s) to "%s"" for the caller to fill in.
QString CopyActionText(bool Restore, bool Compressed, bool Encrypted);

// "Directory "%s" not found!" for the errors 2 and 3, else "Error accessing
// directory: "%s"".
QString DirErrorText(int ErrorCode);

// The text of a run's exit status (1 to 7, "Unexpected error" otherwise)
// followed by "!".
QString BackupErrorText(int Code);
// BackupErrorText, with the errors (4) of a restore, verify or clean-up
// told in that run's own words.
QString RunErrorText(int Code, TRunKind Kind);

// "<ohne>" for an empty extension or "."; otherwise without its leading ".".
QString ExtDisplayText(const QString& Ext);

// --- Program identity ---------------------------------------------------------------

// "User name: " and CurrentUser.
QString UserNameText();
// " - 64-bit" or " - 32-bit" by the running process.
QString BitnessText();
// The program's internal name and BitnessText; WithVersion adds
// " (Version x.y.z)".
QString ProgramNameText(bool WithVersion);
// Every window's title: ProgramNameText, " - " and Part, then Detail (the
// user, a task) in parentheses when given. A Part that is a program title
// already (a caller's window title handed on) keeps only what follows the
// program's name, so no title names the program or its version twice.
QString ProgramWindowTitle(const QString& Part, const QString& Detail = QString(), bool WithVersion = true);
// The progress window's: the name and bitness, " => " and what runs (a
// program title handed on as what runs without its program part).
QString RunWindowTitle(const QString& Task);

// --- Command lines -------------------------------------------------------------------

// " /Name".
QString CmdOption(const QString& Name);
// " /Name:Value"; the option (without the leading blank) in double quotes,
// inner quotes doubled, when it contains a blank.
QString CmdOptionStr(const QString& Name, const QString& Value);
QString CmdOptionInt(const QString& Name, int Value);

// --- Enumeration predicates ------------------------------------------------------------

// iaQuiet and iaQuietError.
bool IsQuietMode(TInteraction Mode);
// The modes in which an error is shown in a message box: iaPrompt,
// iaErrorPrompt, iaQuietError.
bool PromptsOnError(TInteraction Mode);
// 0 without password, 1 (AES-128) below 16 characters, 3 (AES-256) from 16 on.
int KeyModeFromPassword(const QString& Password);

// --- Waiting ----------------------------------------------------------------------------------

// Waits Seconds x 10 steps of 100 ms, processing the events of the calling
// thread after each step; returns at once for 0 or less.
void WaitSeconds(int Seconds);

}  // namespace corvasta
