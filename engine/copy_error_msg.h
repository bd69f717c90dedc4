#pragma once
// The texts of engine error codes and of system errors as the engine stores
// them for the log, the error summary and the mail report.
#include "engine/engine_codes.h"
#include "platform/sys_errors.h"

#include <QString>

namespace corvasta {

// Name is the file concerned (may be empty); Name2 a second name such as
// the destination, used only together with Name. Never raises.
QString GetCopyErrorMsg(EngineError Code, const QString& Name = QString(), const QString& Name2 = QString());

// "System error: " with the system's text and the code.
QString FormatSysError(SysError code);
// The same for the calling thread's last error (errno).
QString FormatLastSysError();

}  // namespace corvasta
