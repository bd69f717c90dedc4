#pragma once
// A verify task: where the backup lies and how it was made, what its files
// are compared with, which files take part, how compressed and encrypted
// copies are handled, and how the run logs and reports. Read from and
// written to verify task files (".vfj") and prefilled from a backup task.
// A window binds its controls to this record; the engines read nothing
// else.
#include "foundation/program_vocabulary.h"
#include "foundation/text_filter.h"
#include "foundation/time_types.h"
#include "services/connection_params.h"
#include "tools/tool_task_file.h"

#include <QString>

#include <span>

namespace corvasta {

// How the backup was made.
enum TVerifyMode : int { vmSeparated = 0, vmZipPerDir = 1, vmOneZip = 2 };

struct TVerifyTask {
    bool VfFtp = false;
    int VerifyMode = vmSeparated;
    QString Source;          // backup folder, or a zip archive of the zip layouts
    QString ZipBase;         // zip archives per folder: the root they lie below, where the walk begins
    QString Dest;            // the selected reference folder
    bool Origin = true;      // true: compare with the folders the files came from
    int AgeMode = 0;         // 0-10
    int TimeCount = 0;
    TDateTime Date = 0;      // the picked day, no time of day
    int ProtMode = 0;
    QString TaskLogName;
    bool UnCompress = true;  // gzip and single-file zip copies are unpacked to compare
    bool NoDecrypt = false;  // ".enc" copies are compared as they are
    QString DefPwd;          // fixed password; empty: a window may ask, a batch run never does
    TSecSettings BakSec;
    TSecSettings SyncSec;
    bool FilterRegular = false;
    TFilterMode FilterMode = fmOff;
    QString Filter = QStringLiteral("*");
    QString DriveIdent;      // mask of the drive folders, "?" for the drive
    TMailMode MailMode = mmNone;
    TMailData MailData;
    TFtpParams FtpPar;
    TUserAccount UserAccount;
    QString BuJobName;       // the backup task it was prefilled from

    TSecretMemo Secrets;
};

class TMemIniFile;

// The keys of [Verify], each read and written by one routine: a task file
// holds them all, the verify window's section of the program settings a
// part. Age is "Mode" with "TimeCount", SecCopies the four security-copy
// names (reading selects both kinds), Filter "Regular", "FilterMode" and
// "Filter". Password is written only when the task has a fixed one.
enum class TVerifyKey {
    VerifyMode, Source, Directory, DestDir, Origin, Age, Date, LogFile, LogName, UnCompress, NoDecrypt, Password,
    SecCopies, Filter, DriveId
};
// Writes the keys in the order given; reading leaves a missing key at its
// default. A layout that does not fit the source is checked by the caller
// (CheckVerifyMode).
void WriteVerifyKeys(TMemIniFile& ini, const TVerifyTask& t, std::span<const TVerifyKey> keys);
void ReadVerifyKeys(const TMemIniFile& ini, TVerifyTask& t, std::span<const TVerifyKey> keys);
// Only an archive is verified in the archive layouts.
void CheckVerifyMode(TVerifyTask& t);

// A new task with the program's defaults (date: today).
TVerifyTask NewVerifyTask(const TQxSettings& settings = ProgramSettings);

using TVerifyFileResult = TToolFileResult;

// Reads a ".vfj" file. A missing or unreadable file gives Ok false with the
// message; values that cannot be used take their defaults; an invalid date
// gives today.
TVerifyFileResult ReadVerifyTaskFile(const QString& fileName, TVerifyTask& task);
// Writes the task, keeping sections of the file that are not the task's;
// replaced atomically, so a failed write leaves the old file.
TVerifyFileResult WriteVerifyTaskFile(const QString& fileName, const TVerifyTask& task);

// A new verify task prefilled from a backup task file: the backup's
// location and layout, the reference its files are compared with, its drive
// identifier, unpacking, security-copy names and the account of its share.
// A missing file gives an empty task comparing with the Documents folder.
TVerifyTask VerifyTaskFromBackupTask(const QString& backupTaskFile, const TVerifyTask& base = NewVerifyTask());

}  // namespace corvasta
