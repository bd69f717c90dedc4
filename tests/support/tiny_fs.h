#pragma once
// Runs a test body in a child process that sees a small tmpfs mounted on a
// folder: a real file system that fills up, gone with the child.
#include <QFile>
#include <QProcessEnvironment>
#include <QString>

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace corvasta::testing {

inline bool WriteProcText(const char* path, const std::string& text)
{
    const int fd = open(path, O_WRONLY);
    if (fd < 0) return false;
    const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return ok;
}

// The child's exit code (body's result), or -1 when no such mount can be
// made here (no privileges, no user namespaces): skip the test then.
inline int InTinyFileSystem(const QString& dir, int sizeKiB, const std::function<int()>& body)
{
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (unshare(CLONE_NEWNS) != 0) {
            const uid_t uid = getuid();
            const gid_t gid = getgid();
            if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) _exit(200);
            WriteProcText("/proc/self/setgroups", "deny");
            if (!WriteProcText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
                !WriteProcText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
                _exit(200);
        }
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(200);
        const std::string options = "size=" + std::to_string(sizeKiB) + "k";
        if (mount("tmpfs", QFile::encodeName(dir).constData(), "tmpfs", 0, options.c_str()) != 0) _exit(200);
        _exit(body());
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -2;
    return WEXITSTATUS(status) == 200 ? -1 : WEXITSTATUS(status);
}

// A program run in the child that sees the small file system: started
// without threads of the test's own (no QProcess after the fork). Its exit
// code, or -1.
inline int SpawnProgram(const std::vector<std::string>& argv, const QProcessEnvironment& environment)
{
    std::vector<std::string> env;
    for (const QString& v : environment.toStringList()) env.push_back(v.toStdString());
    std::vector<char*> a, e;
    for (const std::string& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    for (const std::string& s : env) e.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    e.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, a[0], nullptr, nullptr, a.data(), e.data()) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace corvasta::testing
