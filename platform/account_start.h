#pragma once
// Starting a program under another local account, given the account's name
// and password. The superuser checks the password against the shadow
// database itself and starts the program through runuser; anyone else
// hands the password to su, which checks it, on its standard input (never
// on a command line, where every user can read it). Either way the program
// gets the account's groups, its home, shell and names in the environment,
// and the account's session set-up.
#include "platform/process.h"

#include <memory>

namespace corvasta {

// Starts request's program as user. Without success: nullptr, and error
// holds why (1326 unknown account or wrong password, 2 no such program,
// 267 no such working folder ...).
std::unique_ptr<ChildProcess> StartAsAccount(const QString& user, const QString& password, SpawnRequest request,
                                             SysError& error);

// The command line a POSIX shell runs as exactly these arguments.
QString ShellCommandFor(const QStringList& arguments);

}  // namespace corvasta
