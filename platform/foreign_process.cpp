#include "platform/foreign_process.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace corvasta {

namespace {

// The parent of a process (field 4 of /proc/<pid>/stat); 0 when it is gone.
pid_t ParentOf(pid_t pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray stat = f.readAll();
    // The name in parentheses may hold blanks; the fields count from after it.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0) return 0;
    return static_cast<pid_t>(stat.mid(close + 2).split(' ').value(1).toInt());
}

// Every process whose parent is one of parents.
std::vector<pid_t> ChildrenOf(const std::vector<pid_t>& parents)
{
    std::vector<pid_t> children;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const auto pid = static_cast<pid_t>(entry.toInt(&number));
        if (!number || pid <= 0) continue;
        const pid_t parent = ParentOf(pid);
        if (parent > 0 && std::find(parents.begin(), parents.end(), parent) != parents.end())
            children.push_back(pid);
    }
    return children;
}

}  // namespace

std::unique_ptr<ForeignProcess> ForeignProcess::Attach(pid_t pid)
{
    if (pid <= 1 || pid == getpid()) return nullptr;
    std::unique_ptr<ForeignProcess> process(new ForeignProcess);
    process->pid_ = pid;
    process->leadsGroup_ = getpgid(pid) == pid;
#ifdef SYS_pidfd_open
    const long fd = syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
        process->pidFd_ = static_cast<int>(fd);
        return process;
    }
    if (errno == ESRCH) return nullptr;
#endif
    // An older kernel: the number alone, checked by a null signal.
    if (kill(pid, 0) != 0 && errno == ESRCH) return nullptr;
    return process;
}

ForeignProcess::~ForeignProcess()
{
    if (pidFd_ >= 0) close(pidFd_);
}

bool ForeignProcess::HasEnded() const
{
    if (pidFd_ >= 0) {
        pollfd fd{pidFd_, POLLIN, 0};
        return poll(&fd, 1, 0) > 0;
    }
    if (kill(pid_, 0) != 0 && errno == ESRCH) return true;
    // A process that has ended and not yet been reaped by its parent.
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid_));
    if (!f.open(QIODevice::ReadOnly)) return true;
    const QByteArray stat = f.readAll();
    const qsizetype close = stat.lastIndexOf(')');
    return close < 0 || stat.mid(close + 2, 1) == "Z";
}

bool ForeignProcess::Signal(int sig) const
{
#ifdef SYS_pidfd_send_signal
    if (pidFd_ >= 0) return syscall(SYS_pidfd_send_signal, pidFd_, sig, nullptr, 0) == 0;
#endif
    return kill(pid_, sig) == 0;
}

void ForeignProcess::KillTree()
{
    if (HasEnded() || !Signal(SIGSTOP)) return;
    std::vector<pid_t> below;
    std::vector<pid_t> level{pid_};
    // A process stopped cannot start another; a level is done when no
    // process of it has a child not yet seen.
    while (!level.empty()) {
        std::vector<pid_t> next;
        for (pid_t child : ChildrenOf(level)) {
            if (std::find(below.begin(), below.end(), child) != below.end()) continue;
            kill(child, SIGSTOP);
            below.push_back(child);
            next.push_back(child);
        }
        level = std::move(next);
    }
    for (pid_t pid : below) kill(pid, SIGKILL);
    Signal(SIGKILL);
}

void ForeignProcess::KillGroup()
{
    if (leadsGroup_) kill(-pid_, SIGKILL);
}

}  // namespace corvasta
