#pragma once
// Stand-in for process creation and waiting. A child's captured output is
// read while the caller waits, so a child that writes more than a pipe holds
// never blocks; every child runs in a process group of its own, so that
// ending it also ends what it started.
#include "platform/sys_errors.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

#include <sys/types.h>

namespace corvasta {

enum class ChildOutput {
    Null,     // /dev/null
    Inherit,  // the caller's own stream
    Capture,  // the output pipe (standard error: the same pipe as standard output)
};

struct SpawnRequest {
    // The program first; a name without "/" is looked up in PATH.
    QStringList arguments;
    // Empty: the caller's current folder.
    QString workingDir;
    ChildOutput standardOutput = ChildOutput::Null;
    ChildOutput standardError = ChildOutput::Null;
    // Given to the child as its standard input, which then ends; empty: the
    // input is /dev/null. Secrets go this way, never on the command line,
    // where every user can read them. At most what a pipe holds (64 KiB).
    QByteArray standardInput;
};

class ChildProcess {
public:
    enum class WaitResult { Exited, TimedOut, Cancelled };

    // Starts the program. Without success: nullptr, and error holds why
    // (2 program not found, 5 not executable, 267 no such working folder ...);
    // pipeFailed tells whether the output pipe could not be made.
    static std::unique_ptr<ChildProcess> Start(const SpawnRequest& request, SysError& error,
                                               bool* pipeFailed = nullptr);

    // A child still running is left alone; it is reaped once it ends.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Waits until the child ends, the time-out (milliseconds; negative: none)
    // elapses or *cancel becomes true (tested at least every 100 ms), reading
    // the captured output all the while.
    WaitResult Wait(int timeoutMs, const std::atomic<bool>* cancel = nullptr);

    // Whether the child has ended (does not block).
    bool HasExited();

    // After the end: the exit code, or 128 + the signal number when a signal
    // ended the child.
    int ExitCode() const { return exitCode_; }
    bool Signalled() const { return signalled_; }

    pid_t Pid() const { return pid_; }

    // Ends the child and its process group at once (SIGKILL).
    void Kill();

    // The output read so far; the buffer is emptied.
    QByteArray TakeOutput();

private:
    ChildProcess() = default;
    void ReadAvailable();
    void CloseOutput();
    bool Reap(int flags);

    pid_t pid_ = -1;
    int pidFd_ = -1;
    int outputFd_ = -1;
    bool exited_ = false;
    bool signalled_ = false;
    int exitCode_ = 0;
    QByteArray output_;
};

// Starts a program without waiting for it (it is not the caller's child).
// 0 or why it could not be started.
SysError StartDetachedProcess(const QStringList& arguments, const QString& workingDir);

// The command line this process was started with (program first), read
// from the kernel, so that it is known before any application object exists.
QStringList ProcessArguments();

// The full name of an executable program: a name with "/" as it is, another
// looked up in PATH. Empty when there is none.
QString FindProgram(const QString& name);

}  // namespace corvasta
