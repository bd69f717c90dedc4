#pragma once
// Texts of system error codes as logs, dialogs and mail reports show them,
// the tests on codes the file layer returns, and the path separator swaps
// between stored "\" names (zip, FTP) and "/" names.
#include "platform/sys_errors.h"

#include <QString>

namespace corvasta {

// The system's text followed by " (0x%.8X)" with the code; without a text,
// "Error code = 0x%.8X".
QString SystemErrorMessage(SysError code);

// The three tests read only the low 16 bits, so that an HRESULT wrapping a
// Win32 error compares like the plain number.
inline bool IsNoError(SysError code) { return (code & 0xFFFF) == 0; }
inline bool IsError(SysError code) { return (code & 0xFFFF) != 0; }
inline bool IsErrorCode(SysError code, int expected) { return static_cast<int>(code & 0xFFFF) == expected; }

QString SlashesToBackslashes(QString text);
QString BackslashesToSlashes(QString text);

}  // namespace corvasta
