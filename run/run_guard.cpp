#include "run/run_guard.h"

#include "foundation/safe_format.h"
#include "foundation/system_errors.h"
#include "platform/file_locks.h"
#include "platform/runtime_folder.h"
#include "platform/translation.h"

#include <QCryptographicHash>
#include <QFileInfo>

namespace corvasta {

TRunGuard::TRunGuard(const QString& name)
{
    const QString folder = PrivateRuntimeFolder();
    if (folder.isEmpty()) {
        error_ = Tr("no private runtime folder: XDG_RUNTIME_DIR is unset or not the user's own, and the user's cache "
                    "folder is missing or writable by others");
        return;
    }
    path_ = folder + QLatin1Char('/') + name;
    const SysError err = PosixHoldLockFile(path_, fd_);
    if (err == ERROR_SUCCESS) {
        state_ = rgHeld;
    } else if (err == ERROR_LOCK_VIOLATION) {
        state_ = rgBusy;
    } else {
        error_ = path_ + QLatin1String(": ") + SystemErrorMessage(err);
    }
}

TRunGuard::~TRunGuard()
{
    if (state_ == rgHeld) PosixReleaseLockFile(path_, fd_);
}

QString TaskGuardName(const QString& taskFile)
{
    const QFileInfo info(taskFile);
    const QString canonical = info.canonicalFilePath();
    const QString key = canonical.isEmpty() ? info.absoluteFilePath() : canonical;
    return QStringLiteral("task-") +
           QString::fromLatin1(QCryptographicHash::hash(QFile::encodeName(key), QCryptographicHash::Sha256).toHex()) +
           QStringLiteral(".lock");
}

QString TaskAlreadyRunningText(const QString& taskFile)
{
    // A run holds its task until its window is closed (the task's record is
    // written then): a run that has ended may still hold it.
    return SafeFormat(Tr("The task \"%s\" is already running, or the window of its last run still waits to be "
                         "closed"),
                      taskFile);
}

QString RunNotGuardedText(const QString& error)
{
    return SafeFormat(Tr("The run is refused: no lock against a second start of the task can be taken (%s)"), error);
}

}  // namespace corvasta
