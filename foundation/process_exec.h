#pragma once
// Starting other programs: console programs whose output is captured (the
// programs run before and after a backup), plain processes the caller waits
// for, documents and programs opened through the desktop ("open", with
// xdg-open) or run as administrator ("runas", with pkexec).
//
// Result codes of the waiting routines:
//   0                      the program ended with exit code 0 (or none was asked for)
//   258                    the time-out elapsed, or the untimed wait was cancelled
//   0x20000000 | code      the program ended with a non-zero exit code; a program
//                          ended by a signal counts as failed with 128 + the signal
//   0x10000000 | ...       the desktop's terminal failed; the program never ran
//   anything else          a system error code (2: no such program ...)
#include "foundation/exceptions.h"
#include "platform/sys_errors.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace corvasta {

class ChildProcess;

// Raised when a process cannot be started.
class EProcessError : public Exception {
public:
    using Exception::Exception;
};

inline constexpr SysError ProcessExitFlag = 0x20000000;
// The desktop's terminal failed before it ran the program (which never
// started): with the terminal's own exit code in the low 16 bits (128 + the
// signal for one ended by a signal), or ErrorTerminalNoShell when it
// returned without failing but started no shell within the wait for one.
inline constexpr SysError TerminalFailedFlag = 0x10000000;
inline constexpr SysError ErrorTerminalNoShell = TerminalFailedFlag | 0x8000;
inline constexpr SysError ProcessStillActive = 259;
inline constexpr SysError ErrorPipeCreation = 535;

// Flag bits of RunProcessCaptured.
inline constexpr uint8_t rpCapture = 0x01;      // collect standard output
inline constexpr uint8_t rpStdErr = 0x02;       // with rpCapture: standard error into the same text
inline constexpr uint8_t rpConsole = 0x04;      // with rpCapture: output goes to a console of the
                                                // program's own instead; ended after the wait
inline constexpr uint8_t rpShowOutput = 0x08;   // with rpCapture: show the text when there is no receiver
inline constexpr uint8_t rpErrorBoxes = 0x10;   // report pipe failures in a box

// What shows collected output and error boxes; the windows install them.
// Without them nothing is shown.
using ProcessTextViewer = std::function<void(const QString& title, const QString& text)>;
using ProcessErrorBox = std::function<void(const QString& caption, const QString& text)>;
void SetProcessTextViewer(ProcessTextViewer viewer);
void SetProcessErrorBox(ProcessErrorBox box);

// Where a program with a console of its own (rpConsole) is seen in a start
// with windows: the desktop's terminal (x-terminal-emulator) runs it when
// there is a display and a terminal; otherwise its output (with standard
// error) is collected and handed to this window, which shows it without
// holding up the caller. Without it (a start without windows) the program
// writes to the program's own standard output.
void SetProcessConsoleWindow(ProcessTextViewer window);

// The terminal that runs a console program in a start with windows: the
// desktop's x-terminal-emulator when a display is named in the environment;
// empty otherwise.
QString ConsoleTerminal();

// A started process the caller owns; closed by resetting it.
using TProcessHandle = std::shared_ptr<ChildProcess>;

// RunProcessCaptured with no application name, the low 8 bits of Flags and
// code page 850 for output that is not UTF-8.
SysError RunConsoleProcess(const QString& CommandLine, const QString& Dir, uint8_t Flags, int Timeout,
                           bool ExitCodeAfterTimeout, QStringList* Receiver);

// Runs a program and waits for it (Timeout in milliseconds, 0: until it ends
// or CancelProcessWait is called, tested every 100 ms). The command line is
// split into arguments as the program's command lines are written (blanks
// separate, double quotes group); ApplicationName, when given, is the program
// and the command line's first argument is skipped. The output is read while
// the program runs; it is kept when the program ended or ExitCodeAfterTimeout
// is set, and dropped after a time-out. Receiver gets one line per output line.
SysError RunProcessCaptured(const QString& ApplicationName, const QString& CommandLine, const QString& Dir,
                            uint8_t Flags, int Timeout, bool ExitCodeAfterTimeout, QStringList* Receiver,
                            int CodePage);

// What a result of the routines here says, for the log and the user: a
// terminal's failure names the terminal, anything else is
// SystemErrorMessage's text.
QString ProcessResultText(SysError result);

// Ends the untimed wait of RunProcessCaptured (from any thread). Asked for
// before the call, the call starts nothing and reports the cancel; the
// request is used up by the wait it ends.
void CancelProcessWait();

// Takes back a cancel nobody used, so that it cannot end a later wait.
void WithdrawProcessWaitCancel();

// Console output as text: UTF-8 when it is valid UTF-8, else the bytes in
// the given single-byte code page (850 and 437 built in, others through the
// system's converters, Latin-1 when unknown). NUL bytes are dropped.
QString DecodeConsoleOutput(const QByteArray& Bytes, int CodePage);

// Starts a process without waiting; raises EProcessError with the system's
// text when it cannot be started.
TProcessHandle StartProcess(const QString& CommandLine, const QString& Dir);

// Starts a process under another account of this machine (Domain empty,
// "." or the machine's name) once its password is checked, with the
// account's groups, home and session; the password never reaches a command
// line. Raises EProcessError with the system's text and code when the
// account or password is wrong (1326) or the program cannot be started.
TProcessHandle StartProcessAsUser(const QString& UserName, const QString& Domain, const QString& Password,
                                  const QString& CommandLine, const QString& Dir);

// Timeout 0 waits until the process ends; else at most Timeout ms. After a
// time-out without ExitCodeAfterTimeout the result is 258 and the handle
// stays open; otherwise the handle is closed.
SysError WaitForProcess(TProcessHandle& Handle, int Timeout, bool ExitCodeAfterTimeout);

// Opens FileName: "runas" (RunAsAdmin) through pkexec, "open" runs a program
// directly and hands anything else to xdg-open. The wait and result are those
// of WaitForProcess; a negative Timeout counts as its absolute value. A
// dismissed authentication gives 1223, a refused one 5.
SysError ShellExecuteWait(const QString& FileName, const QString& Params, const QString& Dir, bool RunAsAdmin,
                          int Timeout, bool ExitCodeAfterTimeout);

// Starts FileName elevated (pkexec) in the current folder without waiting;
// false when the process already runs elevated or nothing could be started.
bool RunElevated(const QString& FileName, const QString& Params);
// The same with each parameter passed as it is, never split at its blanks.
bool RunElevated(const QString& FileName, const QStringList& Params);

}  // namespace corvasta
