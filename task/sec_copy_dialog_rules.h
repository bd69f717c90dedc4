#pragma once
// What the two security-copy dialogs show of a TSecSettings record and what
// their controls store: one for copies kept during backups, one for those
// kept during synchronisation.
#include "foundation/program_vocabulary.h"

#include <QString>

namespace corvasta {

// The location choices: "Leave in original directory", "Move to
// subdirectory", "Move to separate directory", "Move to subdirectory in
// root".
enum TSecLocation : uint8_t { slOriginal, slSubDir, slSepDir, slRoot };

struct TBakSecControls {
    TSecLocation Location = slOriginal;
    bool ByDate = false;   // "Separated by backup date"
    bool ByDrive = false;  // "Separated by drive"
    QString Prefix;
    QString Suffix;
    int MaxHist = 1;
    int MinHist = 1;
    int AgeInWeeks = 0;
};
// An FTP server offers only the subfolder; without separated drives there
// is no separation by drive.
TBakSecControls BakSecControlsOf(const TSecSettings& sec, bool isFtp, bool sepDrives);
// Empty where "Leave in original directory" needs a suffix, or holding a
// character a file name cannot: refused.
bool BakSuffixValid(const TBakSecControls& c);
void BakSecFromControls(const TBakSecControls& c, TSecSettings& sec,
                        const TQxSecCopySettings& defaults = ProgramSettings.SecCopySettings);

struct TSyncSecControls {
    TSecLocation Location = slOriginal;
    bool ByDrive = false;
    QString Prefix;
    QString DirSuffix;
    QString FileSuffix;
};
TSyncSecControls SyncSecControlsOf(const TSecSettings& sec, bool isFtp, bool sepDrives);
void SyncSecFromControls(const TSyncSecControls& c, TSecSettings& sec,
                         const TQxSecCopySettings& defaults = ProgramSettings.SecCopySettings);

// A suffix holds a placeholder (then it cannot be numbered).
bool SuffixHasPlaceholder(const QString& suffix);

}  // namespace corvasta
