#pragma once
// The logon start (/auto, from the autostart entry of the desktop): the
// automatic backups due at logon run, and then the program either ends or,
// while slots are still to run today or later (daily at a time, at logoff,
// first logoff), stays running for them, with or without a display, until
// SIGINT or SIGTERM ends it. While it stays, the system's sleep rests its
// timer, and the end of the session (a shutdown announced by logind, or
// SIGTERM or SIGHUP at logout and at shutdown) runs the backups due at
// logoff to their end before the program ends. Only one logon start runs
// at a time: a second one ends at once with ExitAlreadyRunning.
#include "app/command_line.h"

namespace corvasta {

// Returns the exit code: the exit status of the last automatic run.
int RunLogonStart(const TParsedCommandLine& command);

}  // namespace corvasta
