/*
 * Starts child programs with posix_spawn, collects their output and exit status, and can end a
 * whole process group. Start checks the request, prepares the pipes, spawns, and hands back an
 * object that owns the pid, a process descriptor and the read end of the output pipe. Wait then
 * loops over three steps: try to reap, check cancel and deadline, and sleep in poll while draining
 * output. A child still running when its object is destroyed goes to a mutex-guarded list, which
 * the next Start goes through. Detached starts go through QProcess instead and leave no object
 * behind.
 */
#include "platform/process.h"

#include "platform/posix_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace corvasta {

namespace {

// Children whose owner went away while they still ran: reaped whenever a new
// child starts, so that none stays a zombie for long.
std::mutex abandonedLock;
std::vector<pid_t> abandoned;

void ReapAbandoned()
{
    std::lock_guard guard(abandonedLock);
    std::erase_if(abandoned, [](pid_t pid) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        // A result of 0 means still running, so the pid stays listed. ECHILD means there is
        // nothing left to collect; without that case the entry would stay in the list for good.
        return r == pid || (r < 0 && errno == ECHILD);
    });
}

void Abandon(pid_t pid)
{
    std::lock_guard guard(abandonedLock);
    abandoned.push_back(pid);
}

// Gives a descriptor that poll reports readable once the process ends, so Wait can wake at that
// moment. On -1 (no such call in the headers or the kernel) Wait falls back to short sleeps.
int OpenPidFd(pid_t pid)
{
#ifdef SYS_pidfd_open
    const long fd = syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
        return static_cast<int>(fd);
    }
#endif
    return -1;
}

// Signals whose "ignored" setting would otherwise pass to the child.
void ResetSignals(posix_spawnattr_t& attr)
{
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGCHLD, SIGUSR1, SIGUSR2, SIGALRM})
        sigaddset(&defaults, sig);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    sigset_t none;
    sigemptyset(&none);
    // The signal mask is inherited too: a signal blocked in the calling thread would otherwise
    // stay blocked in the child.
    posix_spawnattr_setsigmask(&attr, &none);
}

// The caller must keep the returned vector alive and unchanged while it uses pointers into it, as
// Start does for argv.
std::vector<QByteArray> EncodeArguments(const QStringList& arguments)
{
    std::vector<QByteArray> encoded;
    encoded.reserve(static_cast<size_t>(arguments.size()));
    // An argument may name a file whose name is not UTF-8: it is passed as
    // the name's bytes. Text that has no such form goes as the locale has it.
    for (const QString& a : arguments) {
        const QByteArray raw = EncodeFileName(a);
        encoded.push_back(raw.isEmpty() ? a.toLocal8Bit() : raw);
    }
    return encoded;
}

}  // namespace

QString FindProgram(const QString& name)
{
    if (name.isEmpty()) return QString();
    // A name with "/" is tested for existence alone, not for being executable. It is made absolute
    // against the caller's current folder, so the child's change to workingDir cannot make it mean
    // another file.
    if (name.contains(QLatin1Char('/'))) {
        const QFileInfo info(name);
        return info.exists() ? info.absoluteFilePath() : QString();
    }
    return QStandardPaths::findExecutable(name);
}

std::unique_ptr<ChildProcess> ChildProcess::Start(const SpawnRequest& request, SysError& error, bool* pipeFailed)
{
    error = ERROR_SUCCESS;
    if (pipeFailed) *pipeFailed = false;
    ReapAbandoned();
    if (request.arguments.isEmpty() || request.arguments.front().isEmpty()) {
        error = ERROR_FILE_NOT_FOUND;
        return nullptr;
    }
    const QString program = FindProgram(request.arguments.front());
    if (program.isEmpty()) {
        error = ERROR_FILE_NOT_FOUND;
        return nullptr;
    }
    if (QFileInfo(program).isDir()) {
        error = ERROR_ACCESS_DENIED;
        return nullptr;
    }
    // Checked before the spawn because a failed folder change in the child would come back as a
    // plain errno, not to be told from a missing program.
    if (!request.workingDir.isEmpty() && !QFileInfo(request.workingDir).isDir()) {
        error = ERROR_DIRECTORY;
        return nullptr;
    }

    const bool capture = request.standardOutput == ChildOutput::Capture;
    int pipeFds[2] = {-1, -1};
    // With O_CLOEXEC the pipe's ends do not leak into children that other threads start meanwhile;
    // a stray write end would keep the output from ever reaching its end.
    if (capture && pipe2(pipeFds, O_CLOEXEC) != 0) {
        error = LastSysError();
        if (pipeFailed) *pipeFailed = true;
        return nullptr;
    }

    // The whole input is in the pipe before the child starts, so nobody
    // has to feed it while the child runs.
    int inputFds[2] = {-1, -1};
    if (!request.standardInput.isEmpty()) {
        // The size limit comes first: nobody reads the pipe yet, so a write beyond its capacity
        // would block here for good.
        if (request.standardInput.size() > 65536 || pipe2(inputFds, O_CLOEXEC) != 0) {
            error = request.standardInput.size() > 65536 ? ERROR_INVALID_PARAMETER : LastSysError();
            if (capture) {
                close(pipeFds[0]);
                close(pipeFds[1]);
            }
            return nullptr;
        }
        int64_t done = 0;
        const bool written = PosixWriteFully(inputFds[1], request.standardInput.constData(),
                                             request.standardInput.size(), done) == ERROR_SUCCESS;
        // The child sees the end of its input after the last byte because no write end stays open.
        close(inputFds[1]);
        if (!written) {
            close(inputFds[0]);
            if (capture) {
                close(pipeFds[0]);
                close(pipeFds[1]);
            }
            error = ERROR_BROKEN_PIPE;
            return nullptr;
        }
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (inputFds[0] >= 0) posix_spawn_file_actions_adddup2(&actions, inputFds[0], STDIN_FILENO);
    else posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Standard error set to Capture shares the pipe that standard output made. When standard
    // output is not captured there is no pipe, and standard error goes to /dev/null.
    auto route = [&](ChildOutput mode, int fd) {
        switch (mode) {
        case ChildOutput::Null: posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_WRONLY, 0); break;
        case ChildOutput::Inherit: break;
        case ChildOutput::Capture:
            if (capture) posix_spawn_file_actions_adddup2(&actions, pipeFds[1], fd);
            else posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_WRONLY, 0);
            break;
        }
    };
    route(request.standardOutput, STDOUT_FILENO);
    route(request.standardError, STDERR_FILENO);
    const QByteArray dir = EncodeFileName(request.workingDir);
    if (!dir.isEmpty()) posix_spawn_file_actions_addchdir_np(&actions, dir.constData());

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // Group 0 makes the child's own pid its group number; Kill relies on this when it signals
    // -pid_.
    posix_spawnattr_setpgroup(&attr, 0);
    ResetSignals(attr);

    const QByteArray path = EncodeFileName(program);
    const auto encoded = EncodeArguments(request.arguments);
    std::vector<char*> argv;
    // These pointers borrow from encoded. argv[0] stays the name as requested, while path holds
    // the program that was found.
    for (const auto& a : encoded) argv.push_back(const_cast<char*>(a.constData()));
    argv.push_back(nullptr);

    pid_t pid = -1;
    const int rc = posix_spawn(&pid, path.constData(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // The parent's copy of the write end has to go, or read would never report the end of data
    // after the child has closed its own.
    if (capture) close(pipeFds[1]);
    if (inputFds[0] >= 0) close(inputFds[0]);
    if (rc != 0) {
        if (capture) close(pipeFds[0]);
        error = ErrnoToSysError(rc);
        return nullptr;
    }

    std::unique_ptr<ChildProcess> child(new ChildProcess);
    child->pid_ = pid;
    child->pidFd_ = OpenPidFd(pid);
    if (capture) {
        child->outputFd_ = pipeFds[0];
        // ReadAvailable reads until EAGAIN, so a blocking descriptor would hang it. The child's
        // write end is a separate open file and stays blocking.
        fcntl(child->outputFd_, F_SETFL, fcntl(child->outputFd_, F_GETFL) | O_NONBLOCK);
    }
    return child;
}

ChildProcess::~ChildProcess()
{
    CloseOutput();
    if (pidFd_ >= 0) close(pidFd_);
    // One last try without blocking; a child that has not ended is passed on for a later Start to
    // reap.
    if (pid_ > 0 && !exited_ && !Reap(WNOHANG)) Abandon(pid_);
}

// Collects the status at most once. After that the system may give the pid to another process, so
// exited_ also keeps Kill from signalling it.
bool ChildProcess::Reap(int flags)
{
    if (exited_) return true;
    int status = 0;
    pid_t r;
    do {
        r = waitpid(pid_, &status, flags);
    } while (r < 0 && errno == EINTR);
    if (r == 0) return false;
    exited_ = true;
    if (r < 0) {
        // Someone else reaped it (SIGCHLD ignored by the host program): the
        // status is lost, which must not read as success.
        signalled_ = false;
        exitCode_ = 255;
    } else if (WIFSIGNALED(status)) {
        signalled_ = true;
        // SIGKILL (9) gives 137. A program that itself exits with 137 gives the same code, and
        // signalled_ tells the two apart.
        exitCode_ = 128 + WTERMSIG(status);
    } else {
        exitCode_ = WEXITSTATUS(status);
    }
    return true;
}

bool ChildProcess::HasExited()
{
    return Reap(WNOHANG);
}

void ChildProcess::ReadAvailable()
{
    if (outputFd_ < 0) return;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(outputFd_, buffer, sizeof buffer);
        if (n > 0) {
            output_.append(buffer, static_cast<qsizetype>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        // Setting outputFd_ to -1 also takes the pipe out of Wait's poll set, where an ended pipe
        // would report at once each time and make the loop spin.
        CloseOutput();  // end of data or a broken pipe
        return;
    }
}

void ChildProcess::CloseOutput()
{
    if (outputFd_ >= 0) close(outputFd_);
    outputFd_ = -1;
}

ChildProcess::WaitResult ChildProcess::Wait(int timeoutMs, const std::atomic<bool>* cancel)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        // Tested before cancel and deadline, so a child that has already ended counts as Exited
        // even when *cancel is set or the time-out is 0.
        if (HasExited()) {
            // What the child wrote before it ended is in the pipe now; a
            // grandchild that keeps the pipe open is not waited for.
            ReadAvailable();
            return WaitResult::Exited;
        }
        if (cancel && cancel->load()) {
            // What it wrote before the cancel is kept, as after a time-out.
            ReadAvailable();
            return WaitResult::Cancelled;
        }
        // Without a process descriptor the end is found by polling.
        int slice = pidFd_ >= 0 ? 100 : 20;
        if (timeoutMs >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) {
                ReadAvailable();
                return HasExited() ? WaitResult::Exited : WaitResult::TimedOut;
            }
            // With a process descriptor and a time-out of 250 ms, a silent child is polled for
            // about 100, 100 and 50 ms.
            slice = static_cast<int>(std::min<long long>(slice, left));
        }
        pollfd fds[2];
        nfds_t count = 0;
        if (outputFd_ >= 0) fds[count++] = {outputFd_, POLLIN, 0};
        if (pidFd_ >= 0) fds[count++] = {pidFd_, POLLIN, 0};
        const int ready = poll(fds, count, slice);
        // The output pipe is added first, so fds[0] is the pipe whenever outputFd_ is open. The
        // process descriptor needs no check: its wake-up leads to HasExited in the next round, as
        // does an interrupted poll.
        if (ready > 0 && outputFd_ >= 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) ReadAvailable();
    }
}

// Sends the signal without waiting; the status is still to be collected by Wait or HasExited.
void ChildProcess::Kill()
{
    if (pid_ <= 0 || exited_) return;
    // The child leads its own group; a zombie keeps the group's number taken.
    if (kill(-pid_, SIGKILL) != 0) kill(pid_, SIGKILL);
}

QByteArray ChildProcess::TakeOutput()
{
    QByteArray out;
    out.swap(output_);
    return out;
}

QStringList ProcessArguments()
{
    QFile file(QStringLiteral("/proc/self/cmdline"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QByteArray data = file.readAll();
    // Each argument ends with a NUL, so just one is dropped: a program started with one empty
    // argument reads as "prog\0\0" and still gives two entries.
    if (data.endsWith('\0')) data.chop(1);
    QStringList arguments;
    if (data.isEmpty()) return arguments;
    for (const QByteArray& part : data.split('\0')) arguments << QString::fromLocal8Bit(part);
    return arguments;
}

SysError StartDetachedProcess(const QStringList& arguments, const QString& workingDir)
{
    if (arguments.isEmpty()) return ERROR_FILE_NOT_FOUND;
    const QString program = FindProgram(arguments.front());
    if (program.isEmpty()) return ERROR_FILE_NOT_FOUND;
    if (!workingDir.isEmpty() && !QFileInfo(workingDir).isDir()) return ERROR_DIRECTORY;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments.mid(1));
    if (!workingDir.isEmpty()) process.setWorkingDirectory(workingDir);
    process.setStandardInputFile(QProcess::nullDevice());
    // FindProgram accepts a path that merely exists, so a file without execute permission gets
    // this far and is told apart here.
    if (!process.startDetached()) return QFileInfo(program).isExecutable() ? ERROR_INVALID_FUNCTION : ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
}

}  // namespace corvasta
