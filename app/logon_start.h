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
//
// The session has one engine of automatic backups. A logon start that is
// the session's instance runs them until a start with windows asks that
// instance for its main window or hands it a task file: a logon start that
// can show windows then gives its part up to them in the same process (the
// backups under way end first, nothing is lost on the way). One that finds
// another instance running (the control panel) runs nothing and ends with
// ExitAlreadyRunning.
#include "app/command_line.h"
#include "app/instance_manager.h"
#include "app/start_notifier.h"

namespace corvasta {

struct TLogonInstance {
    // The session's instance this start holds; null when it holds none.
    TInstanceServer* Server = nullptr;
    // Another program is the session's instance.
    bool OtherInstance = false;
    // This process can show the main window.
    bool Windows = false;
    // The icon, balloons and questions on the desktop; null without one.
    TStartNotifier* Notifier = nullptr;
    // Set when a start with windows took this one over: the caller shows
    // the main window on Server, whose receiver gets what was handed over.
    bool TakenOver = false;
};

// Returns the exit code: the exit status of the last automatic run.
int RunLogonStart(const TParsedCommandLine& command, TLogonInstance* instance = nullptr);

}  // namespace corvasta
