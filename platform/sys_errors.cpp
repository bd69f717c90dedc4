/*
 * Turns errno values into Win32 error codes and such codes into text for the user. ErrnoToSysError
 * picks the nearest code, and an errno without one is carried whole as an offset from
 * ErrnoErrorBase. SysErrorText recognises that range and asks the C library for the words; other
 * codes go through the table in Win32Text and then through Tr. A code that neither way knows
 * yields no text, and the caller supplies its own.
 */
#include "platform/sys_errors.h"

#include "platform/translation.h"

#include <cerrno>
#include <cstring>

namespace corvasta {

// Several errnos share a code, so the way back is not unique: EACCES, EPERM and EISDIR all become
// ERROR_ACCESS_DENIED. On Linux some errnos are two names for one number (EAGAIN and EWOULDBLOCK,
// ENOTSUP and EOPNOTSUPP); adding the second name as a case would not compile.
SysError ErrnoToSysError(int e, bool creatingDirectory)
{
    switch (e) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ENODEV: return ERROR_INVALID_DRIVE;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case EROFS: return ERROR_WRITE_PROTECT;
    case ENXIO:
    case ENOMEDIUM: return ERROR_NOT_READY;
    case ESPIPE: return ERROR_SEEK;
    case EBUSY:
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    case EAGAIN:
    case ENOLCK: return ERROR_LOCK_VIOLATION;
    case ENOTSUP: return ERROR_NOT_SUPPORTED;
    case ESTALE:
    case ECONNRESET:
    case ENOTCONN: return ERROR_NETNAME_DELETED;
    // The one case that depends on creatingDirectory, following Windows, where making a folder and
    // making a new file report an existing name with different codes. Both read "File exists.", so
    // the difference matters to code that compares, not to the user.
    case EEXIST: return creatingDirectory ? ERROR_ALREADY_EXISTS : ERROR_FILE_EXISTS;
    case EINVAL:
    case EOVERFLOW: return ERROR_INVALID_PARAMETER;
    case EPIPE: return ERROR_BROKEN_PIPE;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case ENOSYS: return ERROR_CALL_NOT_IMPLEMENTED;
    case EILSEQ: return ERROR_INVALID_NAME;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EFBIG: return ERROR_FILE_TOO_LARGE;
    case EINTR:
    case ECANCELED: return ERROR_OPERATION_ABORTED;
    case EFAULT: return ERROR_NOACCESS;
    case EIO: return ERROR_IO_DEVICE;
    case EMLINK: return ERROR_TOO_MANY_LINKS;
    case ENODATA: return ERROR_NOT_FOUND;
    case ECONNREFUSED: return ERROR_CONNECTION_REFUSED;
    case ENETUNREACH: return ERROR_NETWORK_UNREACHABLE;
    case EHOSTUNREACH: return ERROR_HOST_UNREACHABLE;
    case ETIMEDOUT: return ERROR_TIMEOUT;
    case ELOOP: return ERROR_CANT_RESOLVE_FILENAME;
    case EUCLEAN: return ERROR_FILE_CORRUPT;
    default:
        // ECHILD, 10 on Linux, becomes ErrnoErrorBase + 10, from which SysErrorText gets the 10
        // back. The bound keeps the errno within twelve bits. A negative value, such as an errno
        // passed with its sign turned, falls through to ERROR_INVALID_FUNCTION.
        if (e > 0 && e < 0x1000) return ErrnoErrorBase + static_cast<SysError>(e);
        return ERROR_INVALID_FUNCTION;
    }
}

// Has to come right after the failed call: nearly any library call in between, even one that
// succeeds, may change errno. The value belongs to the calling thread.
SysError LastSysError(bool creatingDirectory)
{
    return ErrnoToSysError(errno, creatingDirectory);
}

namespace {

// A code that an errno maps to reads as the system's own text for that errno
// (strerror's English, the system's German in the catalogue), so the words
// are those the person meets in every other program here; where several
// errnos share a code, the text of the one that means it most often is
// used. Codes only this program sets keep a plain wording of their own.
const char* Win32Text(SysError code)
{
    switch (code) {
    case ERROR_SUCCESS: return N_("The operation completed successfully.");
    case ERROR_INVALID_FUNCTION: return N_("Incorrect function.");
    case ERROR_FILE_NOT_FOUND: return N_("No such file or directory.");
    // ENOTDIR arrives here as well, so a path that leads through a plain file reads like one that
    // does not exist; "Not a directory." belongs to ERROR_DIRECTORY, which ErrnoToSysError does
    // not return.
    case ERROR_PATH_NOT_FOUND: return N_("No such file or directory.");
    case ERROR_TOO_MANY_OPEN_FILES: return N_("Too many open files.");
    // The text of EACCES, also shown for EPERM and EISDIR.
    case ERROR_ACCESS_DENIED: return N_("Permission denied.");
    case ERROR_INVALID_HANDLE: return N_("Bad file descriptor.");
    case ERROR_NOT_ENOUGH_MEMORY: return N_("Cannot allocate memory.");
    case ERROR_INVALID_DRIVE: return N_("No such device.");
    case ERROR_NOT_SAME_DEVICE: return N_("Invalid cross-device link.");
    case ERROR_NO_MORE_FILES: return N_("There are no more files.");
    case ERROR_WRITE_PROTECT: return N_("Read-only file system.");
    // The text of ENOMEDIUM, which ENXIO shares.
    case ERROR_NOT_READY: return N_("No medium found.");
    case ERROR_CRC: return N_("Data error (cyclic redundancy check).");
    case ERROR_SEEK: return N_("Illegal seek.");
    case ERROR_WRITE_FAULT: return N_("The system cannot write to the specified device.");
    case ERROR_READ_FAULT: return N_("The system cannot read from the specified device.");
    // The text of EBUSY; a program file that is being executed (ETXTBSY) reads the same.
    case ERROR_SHARING_VIOLATION: return N_("Device or resource busy.");
    case ERROR_LOCK_VIOLATION: return N_("Resource temporarily unavailable.");
    case ERROR_HANDLE_EOF: return N_("Reached the end of the file.");
    case ERROR_HANDLE_DISK_FULL: return N_("The disk is full.");
    case ERROR_NOT_SUPPORTED: return N_("Operation not supported.");
    case ERROR_BAD_NETPATH: return N_("The network path was not found.");
    case ERROR_UNEXP_NET_ERR: return N_("An unexpected network error occurred.");
    // The text of ENOTCONN, also shown for a stale network handle and a connection reset by the
    // other side.
    case ERROR_NETNAME_DELETED: return N_("Transport endpoint is not connected.");
    case ERROR_BAD_NET_NAME: return N_("The network name cannot be found.");
    case ERROR_FILE_EXISTS: return N_("File exists.");
    case ERROR_CANNOT_MAKE: return N_("The directory or file cannot be created.");
    case ERROR_ALREADY_ASSIGNED: return N_("The local device name is already in use.");
    case ERROR_INVALID_PASSWORD: return N_("The specified network password is not correct.");
    case ERROR_INVALID_PARAMETER: return N_("Invalid argument.");
    case ERROR_BROKEN_PIPE: return N_("Broken pipe.");
    case ERROR_OPEN_FAILED: return N_("The system cannot open the device or file specified.");
    case ERROR_BUFFER_OVERFLOW: return N_("The file name is too long.");
    case ERROR_DISK_FULL: return N_("No space left on device.");
    case ERROR_CALL_NOT_IMPLEMENTED: return N_("Function not implemented.");
    case ERROR_INSUFFICIENT_BUFFER: return N_("The data area passed to a system call is too small.");
    case ERROR_INVALID_NAME: return N_("The file name, folder name or volume label syntax is incorrect.");
    case ERROR_NEGATIVE_SEEK: return N_("An attempt was made to move the file pointer before the beginning of the file.");
    case ERROR_DIR_NOT_EMPTY: return N_("Directory not empty.");
    case ERROR_BAD_PATHNAME: return N_("The specified path is invalid.");
    case ERROR_ALREADY_EXISTS: return N_("File exists.");
    case ERROR_FILENAME_EXCED_RANGE: return N_("File name too long.");
    case ERROR_FILE_TOO_LARGE: return N_("File too large.");
    case ERROR_WAIT_TIMEOUT: return N_("The wait operation timed out.");
    case ERROR_DIRECTORY: return N_("Not a directory.");
    // EISDIR does not lead here, as ErrnoToSysError makes it ERROR_ACCESS_DENIED; this text
    // appears when the code is set directly.
    case ERROR_DIRECTORY_NOT_SUPPORTED: return N_("Is a directory.");
    // Stands for EINTR and ECANCELED, unlike ERROR_CANCELLED below, which speaks of the user's own
    // decision.
    case ERROR_OPERATION_ABORTED: return N_("Operation canceled.");
    case ERROR_NOACCESS: return N_("Bad address.");
    case ERROR_IO_DEVICE: return N_("Input/output error.");
    case ERROR_TOO_MANY_LINKS: return N_("Too many links.");
    case ERROR_NOT_FOUND: return N_("No data available.");
    case ERROR_DEVICE_ALREADY_REMEMBERED: return N_("The local device name has a remembered connection to another network resource.");
    case ERROR_CANCELLED: return N_("The operation was canceled by the user.");
    case ERROR_CONNECTION_REFUSED: return N_("Connection refused.");
    case ERROR_NETWORK_UNREACHABLE: return N_("Network is unreachable.");
    case ERROR_HOST_UNREACHABLE: return N_("No route to host.");
    case ERROR_PRIVILEGE_NOT_HELD: return N_("A required privilege is not held by the client.");
    case ERROR_LOGON_FAILURE: return N_("The user name or password is incorrect.");
    case ERROR_FILE_CORRUPT: return N_("Structure needs cleaning.");
    case ERROR_TIMEOUT: return N_("Connection timed out.");
    case ERROR_CANT_RESOLVE_FILENAME: return N_("Too many levels of symbolic links.");
    case ERROR_REQUEST_REFUSED: return N_("The request was refused.");
    case ERROR_NOT_A_REPARSE_POINT: return N_("The file or directory is not a link.");
    // A code without an entry must give nullptr, which SysErrorText turns into an empty optional.
    default: return nullptr;
    }
}

}  // namespace

std::optional<QString> SysErrorText(SysError code)
{
    if ((code & ErrnoErrorMask) == ErrnoErrorBase) {
        char buffer[256];
        const int e = static_cast<int>(code - ErrnoErrorBase);
        // GNU strerror_r returns the text, which may or may not be the buffer.
        const char* text = strerror_r(e, buffer, sizeof buffer);
        // The C library's text is in the encoding of the locale and has no full stop; one is added
        // to match the table's sentences, as in "No child processes."
        return QString::fromLocal8Bit(text) + QLatin1Char('.');
    }
    // Also accepts a Win32 code wrapped in an HRESULT. 0x80070005 has the upper half 0x8007;
    // masking with 0x7FF drops the failure bit and leaves facility 7, and the lower half 5 reads
    // "Permission denied." With 0x80040005 the facility is 4 and there is no text.
    const SysError facility = (code >> 16) & 0x7FF;
    // A plain code has an empty upper half; facility 7 is the one HRESULT reserves for Win32
    // codes.
    const bool win32 = (code >> 16) == 0 || facility == 7;
    if (!win32) return std::nullopt;
    // Cuts off the facility, so that wrapped and plain codes find the same entry.
    const char* text = Win32Text(code & 0xFFFF);
    if (!text) return std::nullopt;
    return Tr(text);
}

}  // namespace corvasta
