/*
 * Copies between two descriptors with copy_file_range in chunks of at most 1 GiB, going on after
 * short copies until count is reached or the source ends.
 */
#include "platform/copy_range.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace corvasta {

SysError PosixCopyRange(int fdIn, int fdOut, int64_t count, int64_t& done)
{
    done = 0;
    while (done < count) {
        const auto chunk = static_cast<size_t>(std::min<int64_t>(count - done, 1 << 30));
        const ssize_t n = copy_file_range(fdIn, nullptr, fdOut, nullptr, chunk, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int e = errno;
            // Only before the first byte: afterwards both positions have moved, and the real error
            // is returned.
            if (done == 0 && (e == EXDEV || e == EINVAL || e == ENOSYS || e == EOPNOTSUPP || e == EBADF))
                return ERROR_NOT_SUPPORTED;
            return ErrnoToSysError(e);
        }
        if (n == 0) break;
        done += n;
    }
    return ERROR_SUCCESS;
}

}  // namespace corvasta
