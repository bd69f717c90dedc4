// Where the first instance keeps its lock and socket, and whether one holds
// the lock: what every start asks, without the network library.
#include "app/instance_manager.h"

#include "platform/file_locks.h"
#include "platform/runtime_folder.h"
#include "platform/user_account.h"

namespace corvasta {

QString InstanceFolder()
{
    return PrivateRuntimeFolder();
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
