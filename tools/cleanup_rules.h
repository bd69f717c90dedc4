#pragma once
// The selection rules of a clean-up: the age of files or root folders,
// the limit of dated security copies, the names that mark security copies,
// the types selection, and the free-space trim.
//
// Times are signed 64-bit seconds since 1970: a cut-off before 1970 selects
// nothing as "older" and everything as "since".
#include "foundation/program_vocabulary.h"
#include "foundation/text_filter.h"
#include "foundation/time_types.h"
#include "tools/restore_rules.h"

#include <QString>
#include <QStringList>

#include <cstdint>

namespace corvasta {

class TFileTransferList;

// The age rule of AgeMode (0-6) with the count (1-999) and the picked day;
// Today is the local date at 00:00. Compare is acAll, acOlder or acSince.
TAgeSelection GetCleanAgeSelection(int AgeMode, int Count, TDateTime Date, TDateTime Today, bool RootDirs);

// The limit of dated security copies of the packed option, as seconds.
int64_t GetSecCopyLimit(int SecOptions, TDateTime Today);

// S with every decimal digit from the 1-based position Start on made "?".
QString MaskDigits(const QString& S, int Start);

// Whether a security-copy name carries a backup date (by the "%bdate%"
// place in the suffixes of the selected kinds) older than the limit; an
// invalid date is never older.
bool IsOldSecurityFile(const QString& Name, int64_t Limit, const TSecSettings& BakSec, const TSecSettings& SyncSec);
// Whether a folder name carries a date older than the limit.
bool IsOldSecurityDir(const QString& Name, int64_t Limit);

// The names that mark security copies for a clean-up: deleting files, the
// filters exclude them and their folders are not entered; deleting only
// security copies, only they are candidates.
struct TCleanSecRules {
    TTextFilter BakFilter{false, true};
    TTextFilter SyncFilter{false, true};
    QString BakDirMask;   // empty: matches nothing
    QString SyncDirMask;

    bool IsBakDir(const QString& name) const;
    bool IsSyncDir(const QString& name) const;
};
TCleanSecRules BuildCleanSecRules(const TSecSettings& BakSec, const TSecSettings& SyncSec, bool DeletingFiles);

// The types rule: 0 every name, 1 only the listed extensions, 2 all but
// them (compared without case, without the dot).
bool MatchesTypes(int TypesMode, const QStringList& Types, const QString& Name);

// Keeps of the file entries of the list only the oldest ones whose sizes
// add up to SpaceSize: the walk takes the next file while the sum is not
// greater than the size. Folder entries and headings stay.
void TrimToFreeSpace(TFileTransferList& List, int64_t SpaceSize);

// Takes off the list the file entries the task keeps whatever selects them
// for space: of a numbered history whose stored suffix names a minimum
// ("bak-#5/8/2": the newest 2), the copies numbered 1 to that minimum.
// The number of entries taken off.
int RemoveKeptHistoryCopies(TFileTransferList& List, const QString& BakSuffix);

// The stored sizes of the file entries of the list, and how many there are.
int64_t SelectedFileBytes(const TFileTransferList& List, int& Files);

}  // namespace corvasta
