#pragma once
// A backup task as a plain value: every setting of the task file with its
// default, the connection settings it carries, and its source folders. The
// task editor, the new-task wizard, the run and the command line all work
// on this value; the task file (task/task_file.h) reads and writes it.
//
// Settings are named by their key in the task file.
#include "foundation/program_vocabulary.h"
#include "foundation/run_reason.h"
#include "foundation/settings_folder.h"
#include "foundation/string_utils.h"
#include "platform/thread_priority.h"
#include "services/connection_params.h"
#include "task/external_prog.h"
#include "task/source_folder.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace corvasta {

// The destination layouts (key DestMode): 0 to 3 separate files, 4 to 7
// zip archives.
enum TDestMode : uint8_t {
    dmDrives = 0,
    dmOrigin = 1,
    dmOneDir = 2,
    dmRoot = 3,
    dmOneZip = 4,
    dmZipRoot = 5,
    dmZipDir = 6,
    dmZipOrg = 7,
};

inline bool IsZipDestMode(int destMode)
{
    return destMode >= dmOneZip;
}

// Which files replace their backup copy (key CompareMode).
enum TCompareMode : uint8_t { cmNewer, cmExact, cmTimeSize, cmSizeOnly };

// Synchronisation of the destination (key SyncMode).
enum TSyncMode : uint8_t { syOff, syAll, sySelectedRetain, sySelectedDelete };

// The smallest split size of zip archives, in bytes (0 is "unlimited"):
// smaller segments would only multiply the files.
inline constexpr int64_t MinZipSegmentSize = 65536;

struct TTaskSettings {
    // Destination and description
    bool FtpBackup = false;
    QString Destination;
    QString Note;
    QString TaskPwd;
    QString DriveId;
    int32_t Speed = 0;  // kByte/s, 0 unlimited
    bool MaxLoad = true;
    // Copy-thread priority (TThreadPriority) as stored; the options page
    // offers tpLowest (1) to tpHighest (5).
    int32_t Priority = tpNormal;
    TMailMode SendMail = mmNone;
    bool DeleteFile = false;
    int32_t DeleteDirs = 0;
    bool Verify = false;
    bool UseVss = false;
    bool Compress = false;
    bool CompressAsZip = false;
    QString NoCompTypes;  // comma list; empty = none
    int32_t Encrypt = 0;  // 0 off, 1 automatic, 2 AES-128, 3 AES-256
    int32_t LastCrypt = 0;
    bool EncryptFilenames = false;
    bool ChangedEnc = false;
    bool FixPassword = false;
    QString Password;
    TTextChange ChangeNames = TTextChange::tcNone;
    int32_t BufferSize = 4194304;
    int32_t Timeout = 60;
    int32_t TimeoutMax = 5;
    int32_t LogFile = 0;
    QString LogName;
    int32_t Timespan = 2;
    int32_t IgnoreDst = 2;  // 0 off, 1 on, 2 automatic
    TCompareMode CompareMode = cmNewer;
    bool IgnoreJunctions = true;
    bool AllowJunctions = false;
    bool FollowJunctions = false;
    bool ScanDirectories = false;
    bool NoWriteCache = false;
    bool TimestampFile = false;
    bool SkipUnavailDir = false;
    bool AllowDisplayOff = false;
    bool NoVolumeCheck = false;
    TCharRepl ReplMode = cpNot;
    int32_t ReplChar = 126;
    TDestMode DestMode = dmDrives;
    QString ZipDefault = DefaultZipName();
    QString ZipName = DefaultZipName();
    int64_t ZipSize = 0;
    TSyncMode SyncMode = syOff;
    bool SyncBefore = false;
    bool UseRecycler = false;
    bool BakFiles = false;
    TSecSettings BakSec;
    bool SyncFiles = false;
    TSecSettings SyncSec;
    bool CopySummary = false;
    bool CopyAltStreams = false;
    bool CopyPermissions = false;
    bool CreationTime = true;
    bool CopyNoAttributes = false;
    bool EmptyDirs = false;
    int32_t EncryptCommands = 0;
    TExternalProg PreCmd;
    TExternalProg PostCmd;
    bool ClearDest = false;
    bool ArchBit = false;
    bool UseArch = false;
    bool OnlyArch = false;
    int32_t BackupCount = 1;
    TDateTime LastBackup = 0;  // 0: none
    // The last run, whatever its end (RecordTaskRun): its start and exit
    // status, and for a failed run the reason it gave; LastRun 0: none
    // recorded.
    TDateTime LastRun = 0;
    int32_t LastResult = 0;
    QString LastRunText;
    TRunReason LastRunCode;  // LastRunText as a code and its values; may be empty

    // Sections shared with the other task files
    TFtpParams FtpPar;
    TMailData MailData;
    TUserAccount UserAccount;

    // The predefined subfolder masks ([DirFilter]).
    QStringList MaskExprs;

    std::vector<TExtensionList> Sources;

    // Stored forms of the secrets as read, so that an unchanged secret is
    // written back as it was.
    TSecretMemo Secrets;
};

// A new task with the program settings' defaults.
TTaskSettings NewTaskSettings(const TQxSettings& settings = ProgramSettings);
// A task the person makes new in the editor: NewTaskSettings and the
// settings' default method, zip archives included.
TTaskSettings NewTaskForEditor(const TQxSettings& settings = ProgramSettings);

// The settings equal key for key (the stored secrets' memo excepted).
bool SameTaskSettings(const TTaskSettings& a, const TTaskSettings& b);

// The backup mode shown for the task: with ClearDest the index ArchBit +
// 2 * UseArch into "Update", "Full (new)", "Differential", "Incremental";
// without it 0.
int BackupModeIndex(bool clearDest, bool archBit, bool useArch);
QString BackupModeName(int index);
QString SyncModeName(int syncMode);

// "Separate files - <caption>" or "Zip archive(s) - <caption>", with
// " (<= size)" for split zip archives.
QString DestModeCaption(int destMode);
QString DestModeHint(int destMode, int64_t zipSize);

// The zip name as the editor shows it and as the file stores it: for
// layout dmZipRoot the name is "<root directory>" followed by the stored
// part that begins at the first "-" (nothing without a "-"); for the other
// layouts an empty name falls back to zipDefault.
QString ZipNameToEdit(int destMode, const QString& zipName);
QString ZipNameFromEdit(int destMode, const QString& editText, const QString& zipDefault);

// The counters of every source saved before a run and put back after a
// cancelled one.
void SaveDirCounts(TTaskSettings& task);
void RestoreDirCounts(TTaskSettings& task);

}  // namespace corvasta
