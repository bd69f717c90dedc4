#pragma once
// Stand-in for the Windows event log: the system log (syslog, facility user).
// The source name becomes the log ident.
#include <QString>

namespace corvasta {

enum class SystemLogLevel { Error, Warning, Information };

// Writes one entry. Nothing is reported back: the system log accepts or
// drops entries silently, as the event log's callers expect.
void WriteSystemLog(const QString& ident, SystemLogLevel level, const QString& message);

// Whether a system log takes entries on this machine (its socket exists).
bool SystemLogAvailable();

}  // namespace corvasta
