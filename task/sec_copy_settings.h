#pragma once
// Security copies: the defaults of the two kinds (backup and
// synchronisation), the stored form of the backup suffix with its history
// limits, and the routines that turn suffixes into names, wildcard masks
// and dates. Their results are names in a backup destination that restore,
// verify and clean-up must recognise later, so they are exact.
//
// Suffix grammar: "%fdate%" the file's time "yyyy-mm-dd-hh-nn", "%bdate%"
// the date "yyyy-mm-dd" and "%btime%" the time "hh-nn-ss" of the moment of
// expansion (found in any letter case); a backup suffix ending with "#"
// asks for numbered history copies; a synchronisation file suffix
// beginning with "+" is appended after the whole name instead of before the
// extension.
//
// Wildcards in masks: "*" any run of characters, "?" one character, letters
// without regard to case. Brackets are plain characters, so a suffix like
// "[old]" matches itself.
#include "foundation/date_format.h"
#include "foundation/file_times.h"
#include "foundation/program_vocabulary.h"

#include <QString>

#include <cstdint>

namespace corvasta {

// DirMode sdNone, the program's backup prefix, the backup suffix as folder
// and file suffix, no history, no ageing. Selection stays.
void SetDefaultBakSec(TSecSettings& BakSec, const TQxSecCopySettings& defaults = ProgramSettings.SecCopySettings);
// DirMode sdNone, the synchronisation prefix, no folder suffix, the
// synchronisation suffix, no history, no ageing.
void SetDefaultSyncSec(TSecSettings& SyncSec, const TQxSecCopySettings& defaults = ProgramSettings.SecCopySettings);

// The stored form of a backup suffix: the suffix, MaxHist when 2 or more,
// then "/" AgeInWeeks "/" MinHist when AgeInWeeks is above 0 ("bak-#5/8/2").
void SplitHistSuffix(QString& Suffix, int& MaxHist, int& MinHist, int& AgeInWeeks);
QString JoinHistSuffix(const QString& Suffix, int MaxHist, int MinHist, int AgeInWeeks);

// The text before the first "%", else before the first "#", else all.
QString GetSuffixBase(const QString& Suffix);
// Placeholders replaced by their wildcard forms: one "?" per digit, the
// hyphens kept.
QString BakSuffixToMask(const QString& Suffix);
// "." + the base of Suffix occurs in the name (without its extension when
// StripExt); false for an empty base.
bool ContainsBakSuffix(const QString& FileName, const QString& Suffix, bool StripExt);
// Removes "." + base and what follows up to the next "." (or the end):
// "report.bak.docx" and "report.docx.bak" give "report.docx".
QString RemoveBakSuffix(const QString& Name, const QString& Suffix);

// "%bdate%" and "%btime%" replaced by the moment now; "%fdate%" stays. An
// empty suffix gives the program's backup suffix.
QString ExpandBakSuffix(const QString& Suffix, TDateTime now = Now(),
                        const TQxSecCopySettings& defaults = ProgramSettings.SecCopySettings);
// The same, "%fdate%" replaced by FileTime (shown as it is, no zone
// conversion).
QString ExpandBakSuffixForFile(const QString& Suffix, FILETIME FileTime, TDateTime now = Now(),
                               const TQxSecCopySettings& defaults = ProgramSettings.SecCopySettings);

// The date written at Index (1-based): four digits of the year, two of the
// month at Index + 5, two of the day at Index + 8. False and 0 otherwise.
bool TryGetBakDate(const QString& S, int Index, TDateTime& ADate);
// That date at 00:00 as seconds since 1970-01-01; false and 0 also for
// dates before 1970 or beyond the 32-bit range.
bool TryGetBakUnixTime(const QString& S, int Index, uint32_t& AUnixTime);

// "-" + the suffix with all placeholders replaced ("%fdate%" by DirTime);
// empty for an empty suffix.
QString ExpandSyncDirSuffix(const QString& Suffix, FILETIME DirTime, TDateTime now = Now());
// "-" + the suffix with "%bdate%" and "%btime%" replaced; empty for empty.
QString ExpandSyncDirSuffixNow(const QString& Suffix, TDateTime now = Now());
// "." + the suffix with all placeholders replaced; empty for empty.
QString ExpandSyncFileSuffix(const QString& Suffix, FILETIME FileTime, TDateTime now = Now());
// The name of the security copy of a file the synchronisation removes:
// "report.sync.docx", or with "+sync" "report.docx.sync".
QString AddSyncSuffix(const QString& Name, const QString& Suffix, FILETIME FileTime, TDateTime now = Now());
// Placeholders as wildcards; an empty suffix gives the program's
// synchronisation suffix.
QString SyncSuffixToMask(const QString& Suffix, const TQxSecCopySettings& defaults = ProgramSettings.SecCopySettings);
// True when the name does not carry the synchronisation suffix (the flags
// say which compressed or encrypted form the name has).
bool HasNoSyncSuffix(const QString& FileName, const QString& Suffix, bool IsZip, bool IsGz, bool IsEnc,
                     const TQxSecCopySettings& defaults = ProgramSettings.SecCopySettings);

// The wildcard match the helpers above use.
bool MatchesSuffixMask(const QString& Mask, const QString& Text);

}  // namespace corvasta
