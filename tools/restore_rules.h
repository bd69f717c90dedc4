#pragma once
// The selection rules of a restore: the age window, the overwrite rule with
// its time tolerance, and the security copies left out of a restore.
//
// Times are signed 64-bit seconds since 1970: a cut-off before 1970 selects
// nothing as "older" and everything as "since", and a backup copy older than
// the existing file never counts as newer.
#include "foundation/program_vocabulary.h"
#include "foundation/text_filter.h"
#include "foundation/time_types.h"

#include <QString>

#include <cstdint>

namespace corvasta {

struct TRestoreTask;

// Comparison kinds of the age window.
enum TAgeCompare : int { acAll = 0, acOlder = 1, acSince = 2, acOnDay = 3 };

struct TAgeSelection {
    QString Text;       // "All files" or "Only files ..."
    int64_t Limit = 0;  // seconds since 1970 of the local date, taken as it is
    int Compare = acAll;
};

// The age window of AgeMode (0-11) with the count (1-999) and the picked
// day; Today is the local date at 00:00.
TAgeSelection GetAgeSelection(int AgeMode, int Count, TDateTime Date, TDateTime Today);
bool MatchesAgeWindow(int ACompare, int64_t AUnixTime, int64_t ALimit);

// Whether a candidate with the time AUnixTime is taken under the overwrite
// rule, the file at its destination having the time DestUnixTime (when
// DestExists).
bool OverwriteAllows(int Overwrite, int DeltaTime, bool DstIgnore, int64_t AUnixTime, bool DestExists,
                     int64_t DestUnixTime);

// The security copies a restore leaves out: file names the filter rejects
// and folders whose names match one of the masks. An empty mask matches
// nothing.
struct TRestoreSecRules {
    TTextFilter FFilter{true, true};
    QString BakDirMask;
    QString SyncDirMask;
    bool Active = false;

    bool SkipsDir(const QString& name) const;
};
TRestoreSecRules BuildRestoreSecRules(bool SecurityCopies, const TSecSettings& BakSec, const TSecSettings& SyncSec);

// The file masks of one backup suffix list ("bak;old" -> "*.bak*", "*.old*").
QStringList BakSuffixMasks(const QString& Suffix);

// What the file system of the restore's destination cannot keep of the
// options chosen, as warnings: permissions, document summaries, extended
// attributes (alternate streams) and symbolic links.
QStringList RestoreFileSystemWarnings(const TRestoreTask& Task, TFileSystem DestFs);

// The security-copy names of a backup task file ([Global]): the prefixes
// completed with the program's suffix of their kind, the backup suffix
// without its stored history part. Selections are emptied; a missing key
// gives the program setting.
void ReadTaskSecSettings(const QString& TaskFile, TSecSettings& BakSec, TSecSettings& SyncSec,
                         const TQxSecCopySettings& Defaults = ProgramSettings.SecCopySettings);

}  // namespace corvasta
