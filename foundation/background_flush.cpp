#include "foundation/background_flush.h"

#include <cerrno>
#include <unistd.h>

namespace corvasta {

void TBackgroundFlush::Request()
{
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        requested_ = true;
        if (!thread_.joinable()) {
            try {
                thread_ = std::thread([this] { Run(); });
            } catch (const std::system_error&) {
                // No thread to spare: the flush that ends the file does it all.
                requested_ = false;
                return;
            }
        }
    }
    wake_.notify_one();
}

SysError TBackgroundFlush::Failure()
{
    std::lock_guard lock(mutex_);
    return failure_;
}

SysError TBackgroundFlush::Finish()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
    std::lock_guard lock(mutex_);
    return failure_;
}

void TBackgroundFlush::Run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || requested_; });
        if (stopping_) return;
        requested_ = false;
        lock.unlock();
        const int result = fdatasync(fd_);
        const int error = errno;
        lock.lock();
        // A descriptor that cannot be flushed (a pipe, a special file) is
        // no failure of the data.
        if (result != 0 && error != EINVAL && error != EROFS && failure_ == ERROR_SUCCESS)
            failure_ = ErrnoToSysError(error);
    }
}

}  // namespace corvasta
