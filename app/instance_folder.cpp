// Where the first instance keeps its lock and socket, and whether one holds
// the lock: what every start asks, without the network library.
#include "app/instance_manager.h"

#include "platform/file_locks.h"
#include "platform/user_account.h"

#include <QDir>
#include <QFile>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace corvasta {

namespace {

// A folder of this user's that nobody else can enter, made when missing:
// the socket in it takes task files to run. Empty when the name is taken
// by something else.
QString PrivateFolder(const QString& folder, bool create)
{
    const QByteArray path = QFile::encodeName(folder);
    if (create && mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return QString();
    struct stat st{};
    if (lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return QString();
    if ((st.st_mode & 07777) != 0700 && (!create || chmod(path.constData(), 0700) != 0)) return QString();
    return folder;
}

}  // namespace

QString InstanceFolder()
{
    // The session's runtime folder when it is what it should be (it may be
    // unset, from cron or su); else the temporary folder holds one of the
    // user's own.
    const QString runtime = PrivateFolder(qEnvironmentVariable("XDG_RUNTIME_DIR"), false);
    if (!runtime.isEmpty()) return PrivateFolder(runtime + QStringLiteral("/corvasta"), true);
    return PrivateFolder(QDir::tempPath() + QStringLiteral("/corvasta-") + QString::number(geteuid()), true);
}

QString InstanceServerName()
{
    const QString folder = InstanceFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/Corvasta-") + QString::number(CurrentUserId());
}

QString InstanceLockFileName()
{
    const QString folder = InstanceFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/instance.lock");
}

bool InstanceRunning()
{
    const QString lockName = InstanceLockFileName();
    return !lockName.isEmpty() && PosixWriteLockHeld(lockName);
}

}  // namespace corvasta
