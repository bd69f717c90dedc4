#pragma once
// The system's in-kernel copy between two open files: the data does not
// pass through the program's memory, a network file system may copy on the
// server, and a copy-on-write file system may share the blocks.
#include "platform/sys_errors.h"

#include <cstdint>

namespace corvasta {

// Copies up to count bytes from fdIn's position to fdOut's position and
// advances both. done gets the bytes copied; fewer than count only when the
// source ended. ERROR_NOT_SUPPORTED (with nothing copied) when the system
// cannot copy between these two files this way: the caller reads and
// writes instead.
SysError PosixCopyRange(int fdIn, int fdOut, int64_t count, int64_t& done);

}  // namespace corvasta
