#include "platform/thread_priority.h"

#include <cerrno>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace corvasta {

namespace {

thread_local int rememberedNice = 0;
thread_local bool niceRemembered = false;

}  // namespace

int ThreadPriorityNice(TThreadPriority priority)
{
    switch (priority) {
    case tpIdle: return 19;
    case tpLowest: return 10;
    case tpLower: return 5;
    default: return -1;  // normal and above: the thread keeps what it inherited
    }
}

void SetCurrentThreadPriority(TThreadPriority priority)
{
    const int nice = ThreadPriorityNice(priority);
    // Only ever lowered: a program started below normal priority (nice 10
    // from a scheduler, say) would otherwise run its "lower" workers above
    // itself wherever it may raise a nice value, as root may.
    if (nice < 0 || nice <= CurrentThreadNice()) return;
    // The nice value of one thread is addressed by its thread id.
    const auto tid = static_cast<id_t>(syscall(SYS_gettid));
    setpriority(PRIO_PROCESS, tid, nice);
    niceRemembered = false;
}

int CurrentThreadNice()
{
    // Per thread on Linux: PRIO_PROCESS 0 is the calling thread.
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, 0);
    return errno == 0 ? nice : 0;
}

int RememberedThreadNice()
{
    if (!niceRemembered) {
        rememberedNice = CurrentThreadNice();
        niceRemembered = true;
    }
    return rememberedNice;
}

}  // namespace corvasta
