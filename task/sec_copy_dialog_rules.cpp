/*
 * Converts a security-copy record into the state of a dialog's controls and back, with one pair of
 * functions for backups and one for synchronisation. On loading, a directory mode the destination
 * does not offer is replaced by another before the controls are set. The backup dialog hides the
 * numbering mark "-#", which is cut off on loading and appended on storing. Storing writes only
 * some of the fields, so the caller passes an existing record whose other fields stay as they are.
 */
#include "task/sec_copy_dialog_rules.h"

#include "foundation/path_names.h"

#include <algorithm>

namespace corvasta {

namespace {

QString WithoutLeadingDots(QString s)
{
    while (s.startsWith(QLatin1Char('.'))) s.remove(0, 1);
    return s;
}

}  // namespace

TBakSecControls BakSecControlsOf(const TSecSettings& sec, bool isFtp, bool sepDrives)
{
    TBakSecControls c;
    TSecDirMode mode = sec.DirMode;
    // Relies on the order of TSecDirMode: the modes declared after sdSubDir fall back to it.
    if (isFtp && mode > sdSubDir) mode = sdSubDir;
    if (!sepDrives && mode == sdRootDrive) mode = sdRootDir;
    switch (mode) {
    case sdSubDir: c.Location = slSubDir; break;
    case sdSepDir: c.Location = slSepDir; break;
    case sdRootDir: c.Location = slRoot; break;
    case sdRootDate:
        c.Location = slRoot;
        c.ByDate = true;
        c.ByDrive = true;
        break;
    case sdRootDrive:
        c.Location = slRoot;
        c.ByDrive = true;
        break;
    default: c.Location = slOriginal; break;
    }
    c.Prefix = sec.DirPrefix;
    c.MaxHist = std::clamp(sec.MaxHist, 1, 99);
    // MaxHist must be limited first, as it is the upper bound here: a stored MaxHist 5 with
    // MinHist 8 shows as 5 and 5.
    c.MinHist = std::clamp(sec.MinHist, 1, c.MaxHist);
    c.AgeInWeeks = std::clamp(sec.AgeInWeeks, 0, 999);
    c.Suffix = sec.FileSuffix;
    // Undoes what BakSecFromControls appends: "bak-#" shows as "bak" and a lone "#" as an empty
    // suffix.
    if (c.MaxHist >= 2) {
        while (c.Suffix.endsWith(QLatin1Char('#'))) c.Suffix.chop(1);
        while (c.Suffix.endsWith(QLatin1Char('-'))) c.Suffix.chop(1);
    }
    return c;
}

bool BakSuffixValid(const TBakSecControls& c)
{
    if (c.Location == slOriginal && c.Suffix.isEmpty()) return false;
    // "%" and "#" are the suffix's own; the rest of a name's rules hold.
    return IsValidFileName(c.Suffix);
}

void BakSecFromControls(const TBakSecControls& c, TSecSettings& sec, const TQxSecCopySettings& defaults)
{
    sec.MaxHist = c.MaxHist;
    sec.MinHist = c.MinHist;
    // A single copy needs no number, so its suffix is stored as typed. With MaxHist 5, ".bak"
    // becomes "bak-#".
    if (c.MaxHist < 2) {
        sec.FileSuffix = c.Suffix;
    } else {
        const QString base = WithoutLeadingDots(c.Suffix);
        sec.FileSuffix = base.isEmpty() ? QStringLiteral("#") : base + QStringLiteral("-#");
    }
    sec.AgeInWeeks = c.AgeInWeeks;
    switch (c.Location) {
    case slSubDir: sec.DirMode = sdSubDir; break;
    case slSepDir: sec.DirMode = sdSepDir; break;
    case slRoot:
        if (c.ByDate) {
            sec.DirMode = sdRootDate;
            // Discards the suffix built above, so the switch has to follow that step.
            sec.FileSuffix.clear();
        } else {
            sec.DirMode = c.ByDrive ? sdRootDrive : sdRootDir;
        }
        break;
    default: sec.DirMode = sdNone; break;
    }
    // With sdNone the typed prefix is ignored and the stored one survives; only an empty one gets
    // the default.
    if (sec.DirMode != sdNone) sec.DirPrefix = c.Prefix;
    else if (sec.DirPrefix.isEmpty()) sec.DirPrefix = defaults.BakPrefix;
}

TSyncSecControls SyncSecControlsOf(const TSecSettings& sec, bool isFtp, bool sepDrives)
{
    TSyncSecControls c;
    TSecDirMode mode = sec.DirMode;
    // Unlike in the backup dialog, the root modes stay as they are for FTP.
    if (isFtp && mode == sdSepDir) mode = sdSubDir;
    if (!sepDrives && mode == sdRootDrive) mode = sdRootDir;
    switch (mode) {
    case sdSubDir: c.Location = slSubDir; break;
    case sdSepDir: c.Location = slSepDir; break;
    case sdRootDir: c.Location = slRoot; break;
    case sdRootDrive:
        c.Location = slRoot;
        c.ByDrive = true;
        break;
    // sdRootDate has no control in this dialog and also shows as the original directory.
    default: c.Location = slOriginal; break;
    }
    c.Prefix = sec.DirPrefix;
    c.DirSuffix = sec.DirSuffix;
    c.FileSuffix = sec.FileSuffix;
    return c;
}

void SyncSecFromControls(const TSyncSecControls& c, TSecSettings& sec, const TQxSecCopySettings& defaults)
{
    switch (c.Location) {
    case slSubDir: sec.DirMode = sdSubDir; break;
    case slSepDir: sec.DirMode = sdSepDir; break;
    case slRoot: sec.DirMode = c.ByDrive ? sdRootDrive : sdRootDir; break;
    default: sec.DirMode = sdNone; break;
    }
    // ExpandSyncFileSuffix puts the dot in front itself, so ".old" is stored as "old".
    sec.FileSuffix = WithoutLeadingDots(c.FileSuffix);
    // Tested after the dots are gone, so a suffix of "." counts as empty too.
    if (sec.DirMode == sdNone && sec.FileSuffix.isEmpty()) sec.FileSuffix = defaults.SyncSuffix;
    sec.DirPrefix = c.Prefix.isEmpty() ? defaults.SyncPrefix : c.Prefix;
    sec.DirSuffix = c.DirSuffix;
}

bool SuffixHasPlaceholder(const QString& suffix)
{
    // These are the names ExpandBakSuffixForFile replaces, also without regard to case; a new
    // placeholder has to be added in both places.
    for (const char* p : {"%fdate%", "%bdate%", "%btime%"})
        if (suffix.contains(QLatin1String(p), Qt::CaseInsensitive)) return true;
    return false;
}

}  // namespace corvasta
