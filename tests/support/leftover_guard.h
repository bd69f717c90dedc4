#pragma once
// Whatever a test program starts or makes goes with it, also when ctest
// kills it at its time-out: ctest kills only the processes it finds below
// the program, not those that left its tree (a server in a session of its
// own, a daemon a private bus started), and nothing of what they made.
// A guardian outside the program's tree waits for its end, then ends every
// process still carrying the program's home in its environment (whatever
// the program started, and what those started in turn), runs the commands
// tests left in the home's leftovers folder (a server's system account and
// its login service), and removes the home.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace corvasta::testing {

// The folder below a test program's home where a test leaves a shell
// command that undoes what cannot go with the home (one file per command,
// removed by the test once it undid it itself).
inline constexpr const char* kLeftoversFolder = "/.leftovers";

namespace leftover_guard_detail {

// The processes whose environment holds entry, the guardian itself aside.
inline std::vector<pid_t> Carrying(const std::string& entry)
{
    std::vector<pid_t> found;
    DIR* proc = opendir("/proc");
    if (!proc) return found;
    while (const dirent* e = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        if (*end || pid <= 0 || pid == getpid()) continue;
        const std::string path = std::string("/proc/") + e->d_name + "/environ";
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        std::string environment;
        char buffer[8192];
        for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) environment.append(buffer, static_cast<size_t>(n));
        close(fd);
        const std::string::size_type at = environment.find(entry);
        if (at != std::string::npos && (at == 0 || environment[at - 1] == '\0')) found.push_back(static_cast<pid_t>(pid));
    }
    closedir(proc);
    return found;
}

inline void CleanUp(const std::string& marker, const std::string& home)
{
    const std::string entry = marker + "=" + home + std::string(1, '\0');
    // A process may start another while it is ended: look again until none
    // is left (a zombie shows no environment).
    for (int round = 0; round < 200; ++round) {
        const std::vector<pid_t> left = Carrying(entry);
        if (left.empty()) break;
        for (const pid_t pid : left) kill(pid, SIGKILL);
        usleep(10000);
    }
    std::error_code error;
    const std::string leftovers = home + kLeftoversFolder;
    for (const auto& command : std::filesystem::directory_iterator(leftovers, error)) {
        const pid_t pid = fork();
        if (pid == 0) {
            execl("/bin/sh", "sh", command.path().c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        if (pid > 0) waitpid(pid, nullptr, 0);
    }
    std::filesystem::remove_all(home, error);
}

}  // namespace leftover_guard_detail

// Starts the guardian of the test program's home (named by the environment
// variable marker). Call before any thread starts.
inline void GuardLeftovers(const char* marker, const std::string& home)
{
    const int program = static_cast<int>(syscall(SYS_pidfd_open, getpid(), 0));
    if (program < 0) {
        std::perror("the guardian of the test's leftovers");
        std::exit(2);
    }
    const pid_t starter = fork();
    if (starter == 0) {
        // The starter ends at once: the guardian is then no child of the
        // program, which ctest kills with its children.
        if (fork() != 0) _exit(0);
        setsid();
        const int null = open("/dev/null", O_RDWR);
        for (int fd = 0; fd < 3; ++fd) dup2(null, fd);
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != program) close(fd);
        pollfd ended{program, POLLIN, 0};
        while (poll(&ended, 1, -1) < 0) {
        }
        leftover_guard_detail::CleanUp(marker, home);
        _exit(0);
    }
    if (starter < 0) {
        std::perror("the guardian of the test's leftovers");
        std::exit(2);
    }
    waitpid(starter, nullptr, 0);
    close(program);
}

}  // namespace corvasta::testing
