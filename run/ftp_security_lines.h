#pragma once
// Whether a connection to an FTP server that was to be encrypted is: the
// same lines for a backup and for restore, verify and clean-up runs.
#include "run/log_service.h"
#include "run/run_interfaces.h"

#include <QString>

namespace corvasta {

// Nothing when secureMode is 0 (no TLS asked for); a long-level line when
// the connection used TLS; otherwise a warning in the log and the mail
// report.
void WriteFtpSecurityLines(TLogService& log, IRunMailReport& mail, int secureMode, bool tls, const QString& host);

}  // namespace corvasta
