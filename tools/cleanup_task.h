#pragma once
// A clean-up task: which backup folder is pruned, what is deleted there
// (files, its root folders, or only security copies), which of them (age,
// types, name filter, dated security copies, the oldest until an amount of
// space is free, what no longer exists at the source), how (trash or for
// good, emptied folders), and how the run logs and reports. Read from and
// written to clean-up task files (".cuj"), and prefilled from a backup
// task. A window binds its controls to this record; the engines read
// nothing else.
#include "foundation/program_vocabulary.h"
#include "foundation/text_filter.h"
#include "foundation/time_types.h"
#include "services/connection_params.h"
#include "tools/tool_task_file.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <span>

namespace corvasta {

// What is deleted.
enum TCleanSubject : int { csFiles = 0, csRootDirs = 1, csSecCopies = 2 };
// Synchronisation with the source.
enum TCleanSync : int { cySyncOff = 0, cySyncOrigin = 1, cySyncSelect = 2 };

inline constexpr int64_t DefaultSpaceSize = 104857600;
inline constexpr int DefaultSecOptions = 4102;

struct TCleanupTask {
    bool CuFtp = false;
    QString Directory;         // the clean-up folder (may be ":Label:/rest")
    int AgeMode = 2;           // 0 all, 1-4 days/weeks/months/years, 5 before Date, 6 since Date
    int TimeCount = 4;         // 1-999
    TDateTime Date = 0;        // day of the age modes 5 and 6, no time of day
    int Types = 0;             // 0 off, 1 only TypeList, 2 all except TypeList
    QString TypeList;          // comma-separated extensions
    int Subject = csFiles;
    bool Compressed = true;    // examine compressed single files
    bool FreeSpace = false;    // delete only the oldest until SpaceSize bytes are free
    int64_t SpaceSize = DefaultSpaceSize;
    QString DriveIdent;        // mask of the drive folders, "?" for the drive
    int Sync = cySyncOff;
    QString SyncDir;
    bool UseRecycler = false;
    bool EmptyDirs = true;     // delete emptied folders
    bool EmptyRoot = true;     // delete emptied root folders (and the clean-up folder's own)
    TSecSettings BakSec;
    TSecSettings SyncSec;
    int SecOptions = DefaultSecOptions;  // see SecCount, SecUnit, SecAgeOn
    bool FilterRegular = false;
    TFilterMode FilterMode = fmOff;
    QString Filter;
    int ProtMode = 0;
    QString TaskLogName;
    TMailMode MailMode = mmNone;
    TMailData MailData;
    TFtpParams FtpPar;
    TUserAccount UserAccount;
    QString BuJobName;         // the backup task it was prefilled from

    // Set by the reader when a value could not be taken as it stands: a
    // run refuses such a task rather than delete on a guess.
    QString Invalid;

    TSecretMemo Secrets;
};

class TMemIniFile;

// The keys of [Cleanup], each read and written by one routine: a task file
// holds them all, the clean-up window's section of the program settings a
// part. Age is "Mode" with "TimeCount", Filter "Regular", "FilterMode"
// and "Filter", the copies the four keys of their kind.
enum class TCleanupKey {
    Directory, Age, Date, Types, Subject, Compressed, FreeSpace, SpaceSize, TypeList, DriveId, Sync, SyncDir,
    UseRecycler, EmptyDirs, EmptyRoot, BakCopies, SyncCopies, SecOptions, Filter, LogFile, LogName
};
// Writes the keys in the order given. Reading leaves a missing key at its
// default and names a present one that cannot be used in invalid.
void WriteCleanupKeys(TMemIniFile& ini, const TCleanupTask& t, std::span<const TCleanupKey> keys);
void ReadCleanupKeys(const TMemIniFile& ini, TCleanupTask& t, std::span<const TCleanupKey> keys,
                     QStringList& invalid);

// The packed dated-security-copy option: the count in the low 12 bits,
// 4096 months, 8192 years (neither: weeks), 65536 "delete older than" on.
enum TSecUnit : int { suWeeks = 0, suMonths = 1, suYears = 2 };
int SecCount(int secOptions);
int SecUnit(int secOptions);
bool SecAgeOn(int secOptions);
int PackSecOptions(int count, int unit, bool on);

// The age mode and count of the stored keys: a missing or zero count gives
// the counts older files used for each mode.
void MapStoredAge(int storedMode, int storedCount, int& ageMode, int& count);

// A new task with the program's defaults (date: today).
TCleanupTask NewCleanupTask(const TQxSettings& settings = ProgramSettings);

using TCleanupFileResult = TToolFileResult;

// Reads a ".cuj" file into task; a missing or unreadable file gives Ok
// false with the message. Missing keys take their defaults; values that
// are present but cannot be used are named in task.Invalid.
TCleanupFileResult ReadCleanupTaskFile(const QString& fileName, TCleanupTask& task);
// Writes the task, keeping sections of the file that are not the task's;
// replaced atomically, so a failed write leaves the old file.
TCleanupFileResult WriteCleanupTaskFile(const QString& fileName, const TCleanupTask& task);

// A new clean-up task prefilled from a backup task file: its destination
// (cut before the first placeholder level) or FTP settings, drive
// identifier, security-copy names and account. A missing file gives the
// defaults.
TCleanupTask CleanupTaskFromBackupTask(const QString& backupTaskFile, const TCleanupTask& base = NewCleanupTask());

}  // namespace corvasta
