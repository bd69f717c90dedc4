#pragma once
// A restore task: where the backup lies and how it was made, where its
// files go, which files are taken and how existing ones are treated, how
// copies are unpacked and decrypted, which security copies count, and how
// the run logs. Read from and written to restore task files (".rsj"), and
// prefilled from a backup task. A window binds its controls to this record;
// the engines read nothing else.
#include "foundation/program_vocabulary.h"
#include "foundation/text_filter.h"
#include "foundation/time_types.h"
#include "services/connection_params.h"
#include "tools/tool_task_file.h"

#include <QString>

namespace corvasta {

// How the backup was made.
enum TRestMode : int { rmSeparated = 0, rmZipPerDir = 1, rmOneZip = 2 };
// Which existing files are replaced.
enum TRestOverwrite : int { roAll = 0, roOlder = 1, roNone = 2 };

struct TRestoreTask {
    bool RsFtp = false;
    int RestMode = rmSeparated;
    QString Source;          // backup folder, or the zip archive (mask) of the zip layouts
    bool Origin = false;     // true: back where each file came from; false: below Dest
    QString Dest;
    QString DriveIdent;      // mask of the drive folders, "?" for the drive
    int Overwrite = roNone;
    int DeltaTime = 2;       // seconds of tolerance for roOlder
    bool DstIgnore = false;  // roOlder: a difference of one hour counts as equal
    int AgeMode = 0;         // 0-11, see GetAgeSelection
    int TimeCount = 0;
    TDateTime Date = 0;      // the picked day, no time of day
    bool FilterRegular = false;
    TFilterMode FilterMode = fmOff;
    QString Filter;
    bool CreationTime = true;
    bool CopyPermissions = false;
    bool AllowJunctions = false;
    bool CopySummary = false;
    bool CopyAltStreams = false;
    bool EmptyDirs = false;
    bool ArchBit = false;
    bool SyncMode = false;
    bool GzUnpack = true;    // UnCompress bit 0
    bool ZipUnpack = false;  // UnCompress bit 1
    bool NoDecrypt = false;
    QString DefPwd;          // fixed password; empty: a window may ask, a batch run never does
    bool SecurityCopies = false;
    TSecSettings BakSec;
    TSecSettings SyncSec;
    int ProtMode = 0;
    QString TaskLogName;
    TMailMode MailMode = mmNone;
    TMailData MailData;
    TFtpParams FtpPar;
    TUserAccount UserAccount;
    bool ClearDest = false;  // read from task files only, never written
    QString BuJobName;       // the backup task it was prefilled from

    TSecretMemo Secrets;
};

// A new task with the program's defaults (date: today).
TRestoreTask NewRestoreTask(const TQxSettings& settings = ProgramSettings);

using TRestoreFileResult = TToolFileResult;

// Reads a ".rsj" file. A file that is missing or cannot be read gives
// Ok false with the message; values that cannot be used take their
// defaults. Today is the date given to an invalid date.
TRestoreFileResult ReadRestoreTaskFile(const QString& fileName, TRestoreTask& task);
// Writes the task, keeping sections of the file that are not the task's;
// replaced atomically, so a failed write leaves the old file.
TRestoreFileResult WriteRestoreTaskFile(const QString& fileName, const TRestoreTask& task);

// The eight security-copy keys of [Restore]: a true Boolean means "ignore".
void ReadRestoreSecCopies(const TMemIniFile& ini, TSecSettings& bak, TSecSettings& sync,
                          const TQxSecCopySettings& defaults = ProgramSettings.SecCopySettings);
void WriteRestoreSecCopies(TMemIniFile& ini, const TSecSettings& bak, const TSecSettings& sync);

// A new restore task prefilled from a backup task file (the backup's
// location by its layout, its drive identifier, unpacking and security-copy
// names, the account of its share). A missing file gives the defaults.
TRestoreTask RestoreTaskFromBackupTask(const QString& backupTaskFile, const TRestoreTask& base = NewRestoreTask());

}  // namespace corvasta
