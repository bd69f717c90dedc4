#pragma once
// Which files of a backup on an FTP server a restore or verify run will
// read, judged on the stand-in the stage makes of each listed file (its
// name, the listed size and time). Only those are downloaded; the others
// stay stand-ins, which the run's own scan then passes over by the same
// rules. Whatever depends on a copy's header (compressed, zipped or
// encrypted copies, link files) is always downloaded, so a stand-in is
// never taken for data.
#include "foundation/time_types.h"
#include "tools/ftp_fetch.h"
#include "tools/restore_task.h"
#include "tools/verify_task.h"

namespace corvasta {

// Today: the local date at 00:00 the run's age window will count from.
// A restore reads before its list only what the list's names and times
// come from; the data of the files kept in the list is read after it.
TFtpNeedsData RestoreFetchSelection(const TRestoreTask& task, TDateTime today);
TFtpNeedsData VerifyFetchSelection(const TVerifyTask& task, TDateTime today);

}  // namespace corvasta
