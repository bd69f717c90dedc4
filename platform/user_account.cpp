/*
 * Answers account questions from the effective user id, the account database and the process's
 * group list, asking the system again at each call and keeping no state between calls.
 */
#include "platform/user_account.h"

#include <QSysInfo>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace corvasta {

QString CurrentUserName()
{
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    return qEnvironmentVariable("USER");
}

uint32_t CurrentUserId()
{
    return static_cast<uint32_t>(geteuid());
}

QString LocalHostName()
{
    QString name = QSysInfo::machineHostName();
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    // A dot at index 0 is left alone, as cutting there would leave no name; "pc.lan" becomes "pc".
    if (dot > 0) name.truncate(dot);
    return name;
}

bool ProcessRunsAsRoot()
{
    return geteuid() == 0;
}

bool UserIsAdministrator()
{
    if (geteuid() == 0) return true;
    // A size of 0 makes getgroups return the number of groups without storing any, which sizes the
    // vector for the second call.
    const int count = getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    if (getgroups(count, groups.data()) < 0) return false;
    for (const char* name : {"sudo", "wheel", "admin"}) {
        std::vector<char> buffer(16384);
        group entry{};
        group* found = nullptr;
        if (getgrnam_r(name, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) continue;
        for (gid_t g : groups)
            if (g == found->gr_gid) return true;
    }
    return false;
}

}  // namespace corvasta
