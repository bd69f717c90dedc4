#pragma once
// What a restore or verify run reads of each file of a backup on an FTP
// server before its list or walk, judged on the stand-in the stage makes
// of each listed file (its name, the listed size and time). Only what the
// list's names and times come from: a copy's header (compressed, zipped or
// encrypted copies) and link files. The data of a file the run keeps is
// brought when the run comes to it, so the filter and age leave the others
// on the server.
#include "tools/ftp_fetch.h"
#include "tools/restore_task.h"
#include "tools/verify_task.h"

namespace corvasta {

TFtpNeedsData RestoreFetchSelection(const TRestoreTask& task);
TFtpNeedsData VerifyFetchSelection(const TVerifyTask& task);

}  // namespace corvasta
