#pragma once
// A console program run in the desktop's terminal. The terminal's own end
// says nothing of the program's: many terminals hand the window to a
// server and return at once. A shell in the terminal runs the program and
// keeps its own process number and then the program's exit status in a
// file of the private temporary folder; the wait follows that shell, takes
// the status from the file, and at a time-out or a cancel ends the shell
// with the program it runs.
#include "platform/sys_errors.h"

#include <QString>
#include <QStringList>
#include <QTemporaryFile>

#include <atomic>

namespace corvasta {

// How long a terminal that returned at once may take to start the shell in
// the window it handed to its server.
inline constexpr int TerminalHandOverMs = 30000;

class TTerminalRun {
public:
    // Makes the status file; false when it cannot be made (no private
    // temporary folder), and the terminal cannot be used.
    bool Open();

    // Runs program (its arguments, the program first) in terminal in dir
    // and waits until it ends, timeoutMs elapses (negative: no time-out) or
    // *cancel becomes true. The results are RunProcessCaptured's; a program
    // still running at the end of the wait is ended, whatever signals it
    // ignores, and so is one left running when its terminal's window was
    // closed (the shell ended by the hang-up, the program ignoring it).
    SysError Run(const QString& terminal, const QStringList& program, const QString& dir, int timeoutMs,
                 const std::atomic<bool>* cancel, bool exitCodeAfterTimeout);

private:
    QTemporaryFile statusFile_;
};

}  // namespace corvasta
