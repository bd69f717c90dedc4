#pragma once
// The program's error values are the Windows system error codes: every layer
// compares them (2 file not found, 5 access denied, 112 disk full ...).
// System calls report errno; this is the one place that maps it.
#include <QString>

#include <cstdint>
#include <optional>

namespace corvasta {

using SysError = uint32_t;

enum : SysError {
    ERROR_SUCCESS = 0,
    ERROR_INVALID_FUNCTION = 1,
    ERROR_FILE_NOT_FOUND = 2,
    ERROR_PATH_NOT_FOUND = 3,
    ERROR_TOO_MANY_OPEN_FILES = 4,
    ERROR_ACCESS_DENIED = 5,
    ERROR_INVALID_HANDLE = 6,
    ERROR_NOT_ENOUGH_MEMORY = 8,
    ERROR_INVALID_DRIVE = 15,
    ERROR_NOT_SAME_DEVICE = 17,
    ERROR_NO_MORE_FILES = 18,
    ERROR_WRITE_PROTECT = 19,
    ERROR_NOT_READY = 21,
    ERROR_CRC = 23,
    ERROR_SEEK = 25,
    ERROR_WRITE_FAULT = 29,
    ERROR_READ_FAULT = 30,
    ERROR_SHARING_VIOLATION = 32,
    ERROR_LOCK_VIOLATION = 33,
    ERROR_HANDLE_EOF = 38,
    ERROR_HANDLE_DISK_FULL = 39,
    ERROR_NOT_SUPPORTED = 50,
    ERROR_BAD_NETPATH = 53,
    ERROR_UNEXP_NET_ERR = 59,
    ERROR_NETNAME_DELETED = 64,
    ERROR_BAD_NET_NAME = 67,
    ERROR_FILE_EXISTS = 80,
    ERROR_CANNOT_MAKE = 82,
    ERROR_ALREADY_ASSIGNED = 85,
    ERROR_INVALID_PASSWORD = 86,
    ERROR_INVALID_PARAMETER = 87,
    ERROR_BROKEN_PIPE = 109,
    ERROR_OPEN_FAILED = 110,
    ERROR_BUFFER_OVERFLOW = 111,
    ERROR_DISK_FULL = 112,
    ERROR_CALL_NOT_IMPLEMENTED = 120,
    ERROR_INSUFFICIENT_BUFFER = 122,
    ERROR_INVALID_NAME = 123,
    ERROR_NEGATIVE_SEEK = 131,
    ERROR_DIR_NOT_EMPTY = 145,
    ERROR_BAD_PATHNAME = 161,
    ERROR_ALREADY_EXISTS = 183,
    ERROR_FILENAME_EXCED_RANGE = 206,
    ERROR_FILE_TOO_LARGE = 223,
    ERROR_WAIT_TIMEOUT = 258,
    ERROR_DIRECTORY = 267,
    ERROR_DIRECTORY_NOT_SUPPORTED = 336,
    ERROR_OPERATION_ABORTED = 995,
    ERROR_NOACCESS = 998,
    ERROR_IO_DEVICE = 1117,
    ERROR_TOO_MANY_LINKS = 1142,
    ERROR_NOT_FOUND = 1168,
    ERROR_DEVICE_ALREADY_REMEMBERED = 1202,
    ERROR_CANCELLED = 1223,
    ERROR_CONNECTION_REFUSED = 1225,
    ERROR_NETWORK_UNREACHABLE = 1231,
    ERROR_HOST_UNREACHABLE = 1232,
    ERROR_PRIVILEGE_NOT_HELD = 1314,
    ERROR_LOGON_FAILURE = 1326,
    ERROR_FILE_CORRUPT = 1392,
    ERROR_TIMEOUT = 1460,
    ERROR_CANT_RESOLVE_FILENAME = 1921,
    ERROR_REQUEST_REFUSED = 4320,
    ERROR_NOT_A_REPARSE_POINT = 4390,
};

// errno values without a Windows counterpart keep their own range; their
// text is the C library's.
inline constexpr SysError ErrnoErrorBase = 0x2100E000;
inline constexpr SysError ErrnoErrorMask = 0xFFFFF000;

// Maps an errno value to the program's error value. EEXIST means "file
// exists" (80) when creating a file and "already exists" (183) for folders.
SysError ErrnoToSysError(int errnoValue, bool creatingDirectory = false);

// The current thread's errno, mapped.
SysError LastSysError(bool creatingDirectory = false);

// The system's message text for a code (already translated), without the
// code itself; nothing when the system has no text for it. HRESULTs that
// wrap a Win32 error (facility 7) read like the plain error number.
std::optional<QString> SysErrorText(SysError code);

}  // namespace corvasta
