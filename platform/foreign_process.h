#pragma once
// A process the program did not start itself, such as the shell a desktop
// terminal runs on its behalf: the terminal may hand its window to a server
// and return at once, so the program follows that shell instead. It is held
// by a process descriptor, so that a later process that is given the same
// number is never taken for it.
#include <memory>

#include <sys/types.h>

namespace corvasta {

class ForeignProcess {
public:
    // Nullptr when there is no such process (any more).
    static std::unique_ptr<ForeignProcess> Attach(pid_t pid);

    ~ForeignProcess();
    ForeignProcess(const ForeignProcess&) = delete;
    ForeignProcess& operator=(const ForeignProcess&) = delete;

    // Whether it has ended (does not block).
    bool HasEnded() const;

    // Ends it and every process below it (SIGKILL, which no program can
    // ignore). The tree is stopped first, so that none of them starts
    // another one meanwhile.
    void KillTree();

    // Ends what is left of the process group it led when it was attached
    // (SIGKILL), also once it has ended itself: a program it ran that
    // ignored the hang-up which ended it. Nothing when it led none.
    void KillGroup();

private:
    ForeignProcess() = default;
    bool Signal(int sig) const;

    pid_t pid_ = -1;
    int pidFd_ = -1;
    // While a member of the group lives, its number is given to no other
    // process, so the group cannot be taken for another's.
    bool leadsGroup_ = false;
};

}  // namespace corvasta
