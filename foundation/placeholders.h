#pragma once
// Placeholders in folder options, archive and destination names, log-file
// names, mail subjects and program command lines: words in percent signs
// replaced when the text is used. Placeholders are matched without regard
// to case, every occurrence is replaced, and a table is worked through from
// its first entry to its last. Text between percent signs that is no
// placeholder stays as written. Nothing here raises.
//
// Date and time values come from the placeholder clock (the local clock
// unless a test sets another). Weeks are ISO 8601 weeks (Monday first, week
// 1 holds the first Thursday); "%yaw%" pairs the week with its ISO year, so
// 2024-12-30 (week 1 of 2025) gives "2025-01" and 2027-01-01 (week 53 of
// 2026) "2026-53". A week of a month belongs to the month holding its
// Thursday.
#include "foundation/time_types.h"
#include "platform/volume_info.h"

#include <QString>

#include <array>
#include <functional>

namespace corvasta {

// Expanded in names (destinations, archives).
inline constexpr std::array<const char*, 14> DatePlaceholders = {
    "%date%", "%yaw%", "%dow%", "%ldow%", "%dnw%", "%day%", "%week%",
    "%dom%", "%wom%", "%month%", "%lmonth%", "%year%", "%user%", "%computer%"};

// In the four cyclic entries "?" stands for the cycle length the user writes
// ("%w#4%": weeks 1, 2, 3, 4, 1, ...).
inline constexpr std::array<const char*, 11> TimePlaceholders = {
    "%time%", "%hour%", "%minute%", "%d#?%", "%w#?%", "%m#?%", "%v#?%",
    "%username%", "%computername%", "%volume%", "%mode%"};

// Folders (without trailing "/"); in folders "%user%" and "%computer%" are
// removed, only "%username%" and "%computername%" give the names.
inline constexpr std::array<const char*, 11> PathPlaceholders = {
    "%vellpath%", "%apppath%", "%profile%", "%desktop%", "%favorites%", "%progfiles%",
    "%progpath%", "%username%", "%computername%", "%user%", "%computer%"};

inline constexpr std::array<const char*, 10> SystemPathPlaceholders = {
    "%appdata%", "%localappdata%", "%allusersprofile%", "%public%", "%programfiles%",
    "%commonprogramfiles%", "%programfiles(x86)%", "%commonprogramfiles(x86)%", "%programdata%", "%userprofile%"};

// Expanded in mail subjects by the run's mail report.
inline constexpr std::array<const char*, 8> MailPlaceholders = {
    "%taskname%", "%username%", "%computername%", "%start%", "%end%", "%duration%", "%status%", "%computer%"};

// The clock of the date and time placeholders; an empty function restores
// the local clock. Returns the previous one.
using TPlaceholderClock = std::function<TDateTime()>;
TPlaceholderClock SetPlaceholderClock(TPlaceholderClock Clock);

// The ISO 8601 week of a date and the year that week belongs to.
int IsoWeekOf(TDateTime Date, int& IsoYear);

// Date placeholders, then (Count > 0) the cyclic ones, then the time
// placeholders. Count is the number of the current backup (for "%v#N%").
// A cyclic value is ((X - 1) mod N) + 1 with X the day of the year, the
// week, the month or Count, padded to 1 digit for N < 10, 3 for N >= 100,
// else 2; only the first cyclic placeholder of each kind is expanded (with
// its repetitions). A cycle length that is no number, or is 0 or negative,
// gives the empty text. With Count 0 or less numbered cyclic placeholders
// stay as written.
QString ExpandDateTimePlaceholders(const QString& S, int Count);

// Path placeholders, then the system-path ones; empty stays empty.
QString ExpandPathPlaceholders(const QString& S);

// Destination and archive names: "%volume%" becomes Volume, "%evar(NAME)%"
// the variable's value (kept as written when it is empty or unset), then
// ExpandDateTimePlaceholders.
QString ExpandNamePlaceholders(const QString& S, const QString& Volume, int Count);

// The value of the variable named between the first "(" and the next ")".
QString GetEvarValue(const QString& S);

// Each "%NAME%" becomes the variable's value; unset or empty ones stay
// with their percent signs, and a "%" without partner ends the expansion.
QString ExpandEnvVarsInParam(const QString& S);

// The log-name placeholders (LogNamePlaceholders) with Dest for "%dest%",
// its drive root for "%drive%" (empty for the local tree, the mount point of
// a removable or network volume, "//server/share" for a share text) and its
// volume label for "%volume%".
QString ExpandLogPlaceholders(const QString& Pattern, const QString& Dest,
                              const VolumeResolver& Volumes = VolumeResolver::Live());

// The leading folders of a path up to the first one holding "%", each with
// its "/" ("/Backup/%date%/x" gives "/Backup/"); a path without "%" as it is.
QString StripPlaceholderDirs(const QString& Path);

// S holds a date or time placeholder (cyclic ones by "%d#", "%w#", "%m#", "%v#").
bool HasNamePlaceholders(const QString& S);

}  // namespace corvasta
