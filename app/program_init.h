#pragma once
// What the program start does between the command line and the dispatcher,
// without a window: the program's folders, the settings file (read, and
// made with the defaults on a first start), and the start timer's choice.
#include "app/command_line.h"
#include "foundation/settings_folder.h"

#include <QStringList>

#include <functional>

namespace corvasta {

struct TProgramInit {
    bool FirstStart = false;  // there was no settings file to read
    // Texts about the settings file that the user must learn of.
    QStringList Problems;
    // What the file holds that the program does not read or cannot read.
    QStringList Notes;
};

// Fills the program-wide settings record, the main window's state and the
// folders from the settings file of Location, with the folders of the
// command line taking precedence. A settings file that does not exist yet
// is written with the defaults.
TProgramInit InitProgramSettings(const TCommandLineOptions& options, const TSettingsLocation& location,
                                 const QString& currentDir);

// The settings file's problems on the error output, in the default log and
// in the system log; its notes (the program goes on with its defaults) on
// the error output and in the default log.
void ReportSettingsProblems(const QStringList& problems, const QStringList& notes = {});

// The first tick of the start timer: 3000 ms for a logon start, 500 ms when
// no start screen is shown, else 1500 ms.
int StartTimerInterval(const TCommandLineOptions& options, const TQxSettings& settings);
// Starts that run or open something show no start screen, unless they edit.
bool SuppressesStartScreen(const TCommandLineOptions& options);
// Whether this start shows the start screen: not when the command line
// (/nosplash, or a run without /edit) or "Without splash screen" says no.
bool ShowsStartScreen(const TCommandLineOptions& options, const TQxSettings& settings);
// The start screen's line: "Starting batch processing" for an operation of
// the command line (force, clean, restore, verify, showlog; directory:
// forces), else "Starting Corvasta".
QString StartScreenHint(const TCommandLineOptions& options);

}  // namespace corvasta
