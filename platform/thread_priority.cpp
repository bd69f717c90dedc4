#include "platform/thread_priority.h"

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

}  // namespace corvasta
