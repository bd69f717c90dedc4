// A copy is written under a hidden temporary name and renamed when
// complete. A run that was killed leaves that temporary behind, where no
// later copy would ever take its place: the next run that reads the folder
// removes it. A temporary that a living copy still claims (its writer holds
// a lock on it until the rename) is another run's, however old it is: runs
// started side by side share a destination.
#include "run/backup_run_impl.h"

#include "foundation/path_names.h"
#include "foundation/safe_format.h"
#include "platform/file_locks.h"
#include "platform/posix_file.h"
#include "platform/translation.h"

namespace corvasta {

void TBackupRun::RemoveStaleTemporaries(const QString& destDir)
{
    QStringList stale;
    for (const QString& name : DestNames(destDir)) {
        if (!IsOwnTempFileName(name)) continue;
        // The copy of a source file that only looks like a temporary.
        if (FolderNames().contains(name)) continue;
        TPosixStat st;
        // Written since this run began, it may be the copy of a run still
        // going on.
        if (!DestStatus(name, st) || !st.IsRegular() || st.WriteTimeNs >= runStartNs_) continue;
        stale << name;
    }
    for (const QString& name : stale) {
        const QString path = JoinPath(destDir, name);
        // Claimed for its removal, as a writer claims its own: a writer
        // that has just made it and not yet claimed it finds it taken and
        // writes another, and one that claimed it first keeps it.
        const int claim = PosixClaimFile(path);
        if (claim < 0) {
            // Its owner put it in place between the look and now.
            TPosixStat st;
            if (PosixStat(path, false, st) != ERROR_SUCCESS) destNames_.remove(name);
            continue;
        }
        const SysError err = PosixUnlink(path);
        PosixClose(claim);
        // Its owner put it in place between the look and now: nothing of
        // it is left to remove.
        if (err == ERROR_FILE_NOT_FOUND) {
            destNames_.remove(name);
            continue;
        }
        if (err != ERROR_SUCCESS) {
            Error(QStringLiteral("B"), SafeFormat(Tr("Error deleting file: \"%s\""), path), err, lmWarning);
            continue;
        }
        destNames_.remove(name);
        Log(lmVerbose, QLatin1String("      ") + SafeFormat(Tr("File was deleted: \"%s\""), path));
    }
}

}  // namespace corvasta
