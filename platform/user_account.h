#pragma once
// Stand-in for the account queries of the process token: the user the
// process runs as, the machine's name and the administrator groups.
#include <QString>

#include <cstdint>

namespace corvasta {

// The effective user's login name ($USER when the account database has none).
QString CurrentUserName();

// The effective user id.
uint32_t CurrentUserId();

// The machine's host name without its domain part.
QString LocalHostName();

// Whether the process runs as root.
bool ProcessRunsAsRoot();

// Whether the user may administer the machine: root, or a member of one of
// the groups that may become root ("sudo", "wheel", "admin").
bool UserIsAdministrator();

}  // namespace corvasta
