#include "platform/thread_priority.h"

#include <cerrno>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace corvasta {

void SetCurrentThreadPriority(TThreadPriority priority)
{
    int nice = 0;
    switch (priority) {
    case tpIdle: nice = 19; break;
    case tpLowest: nice = 10; break;
    case tpLower: nice = 5; break;
    default: return;  // normal and above: the thread keeps what it inherited
    }
    // The nice value of one thread is addressed by its thread id.
    const auto tid = static_cast<id_t>(syscall(SYS_gettid));
    setpriority(PRIO_PROCESS, tid, nice);
}

int CurrentThreadNice()
{
    // Per thread on Linux: PRIO_PROCESS 0 is the calling thread.
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, 0);
    return errno == 0 ? nice : 0;
}

}  // namespace corvasta
