#include "platform/mount_watch.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace corvasta {

TMountWatch::TMountWatch()
{
    fd_ = open("/proc/self/mounts", O_RDONLY | O_CLOEXEC);
}

TMountWatch::~TMountWatch()
{
    notifier_.reset();
    if (fd_ >= 0) close(fd_);
}

bool TMountWatch::Changed(int TimeoutMs)
{
    if (fd_ < 0) return false;
    pollfd p{fd_, POLLPRI, 0};
    if (poll(&p, 1, TimeoutMs) <= 0 || !(p.revents & (POLLPRI | POLLERR))) return false;
    Reread();
    return true;
}

void TMountWatch::Reread()
{
    // Older kernels keep the mark until the table is read again from its
    // start.
    char buffer[4096];
    lseek(fd_, 0, SEEK_SET);
    while (read(fd_, buffer, sizeof buffer) > 0) {
    }
}

void TMountWatch::Notify(std::function<void()> OnChange)
{
    if (fd_ < 0) return;
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Exception);
    // The event loop's own poll has taken the kernel's mark, which it gives
    // once per change: a second poll here would find nothing and lose the
    // change.
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this, OnChange = std::move(OnChange)] {
        Reread();
        OnChange();
    });
}

}  // namespace corvasta
