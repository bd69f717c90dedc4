#pragma once
// Putting a finished archive in place of the previous one, so that at every
// moment one whole archive stands under the real names, or under names the
// next run recognises and repairs.
//
// A split archive is more than one file, and no single rename swaps a set.
// So the previous set is first moved aside under "<name>.replaced.*"
// (segments first, the archive file last), then the new set moved in
// (segments first, the archive file last), and then the set aside deleted
// (segments first, its archive file last). Which of these steps a run that
// died had reached can be told from the names alone; RepairZipReplace
// finishes or undoes it.
#include "engine/zip_archive_files.h"
#include "platform/sys_errors.h"

#include <QString>

namespace corvasta {

// The name the previous archive file is moved aside to while it is replaced
// ("Backup.replaced.zip"); its segments follow it ("Backup.replaced.z01").
QString ReplacedZipName(const QString& Archive);

// Writes the archive file and its segments through to the medium; the
// file that failed goes to Failed.
SysError SyncZipFiles(const QString& Archive, QString& Failed);

// Gives the archive file and its segments their permission bits; the file
// that failed goes to Failed.
SysError SetZipFilesMode(const QString& Archive, uint32_t mode, QString& Failed);

struct TZipReplaceResult {
    SysError Code = ERROR_SUCCESS;
    QString Failed;        // the file the failure concerns
    bool InPlace = false;  // the new archive has its final name (a leftover of the old one may remain)
};

// Puts the complete archive Temp in place of Archive. An archive of one
// file takes the previous one's place in one rename; a split one goes
// through the steps above. A failure before the new set is whole puts the
// previous set back. A rename that fails is tried again after
// Timeout * 1000 / 25 ms, up to 25 attempts in all, when Timeout > 0.
TZipReplaceResult ReplaceZipArchive(const QString& Temp, const QString& Archive, int Timeout,
                                    const TZipSleepFunc& Sleep);

// Finishes or undoes a replacement of Archive that was broken off: with the
// new archive file in place, what was set aside is deleted; without it, the
// files moved in are deleted and the previous set is moved back. Nothing to
// do (success) when no such replacement is under way. Only for the holder
// of the destination.
SysError RepairZipReplace(const QString& Archive);

}  // namespace corvasta
