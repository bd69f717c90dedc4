#pragma once
// The start of a program with windows, kept in the windows module
// (libcorvasta-windows.so) so that a start without a display never loads the
// window system: the program loads the module beside it only when a display
// is there, and finds these routines through the module's entry.
#include "app/command_line.h"
#include "app/logon_start.h"
#include "app/start_notifier.h"

#include <QCoreApplication>

#include <memory>

namespace corvasta {

class TInstanceServer;

struct TWindowStart {
    // The application object of a start with a window system. A display that
    // cannot be reached falls back to the offscreen platform.
    std::unique_ptr<QCoreApplication> (*CreateApplication)(int& argc, char** argv);
    // Whether the application shows its windows to the user.
    bool (*ShowsWindows)();
    // Batch starts with windows: each task's run in the progress window.
    int (*RunBatchBackups)(const TParsedCommandLine& command);
    // /showlog with windows: the log in the text viewer, until it is closed.
    int (*ShowLog)(const TCommandLineOptions& options);
    // The first interactive instance with its main window; the exit code.
    int (*RunMainWindow)(TInstanceServer& server, const TCommandLineOptions& options);
    // /edit with windows: the task editor on the task file, until closed.
    int (*EditTask)(const TCommandLineOptions& options);
    // The icon, balloons and boxes of a start without the main window (the
    // logon start) on the desktop.
    std::unique_ptr<TStartNotifier> (*CreateNotifier)();
    // Restore, verify and clean-up batch starts with windows: their tasks
    // run as without windows, with the program's icon shown meanwhile.
    int (*RunBatchTools)(const TParsedCommandLine& command);
    // The logon start with the control panel's window at hand
    // (RunLogonInPanel).
    int (*RunLogonInPanel)(TInstanceServer& server, const TCommandLineOptions& options, const TLogonInPanel& logon);
    // One run of a slot's task as the control panel runs it
    // (RunSlotJobInWindow).
    TBackupJobResult (*RunSlotJob)(int nr, TInteraction interAct, TThreadPriority priority, const QString& taskPath,
                                   const std::optional<TRunSlot>& slot);
};

// The file name of the module and the name of its entry.
inline constexpr char WindowsModuleName[] = "libcorvasta-windows.so";
inline constexpr char WindowStartEntry[] = "CorvastaWindowStart";

}  // namespace corvasta

// The module's entry (looked up by WindowStartEntry).
extern "C" const corvasta::TWindowStart* CorvastaWindowStart();
