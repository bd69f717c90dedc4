#pragma once
// The interactive start with windows: the main window of the first
// instance, the start prompt of task files handed to it, and the runs it
// starts in the progress window.
#include "app/command_line.h"
#include "app/logon_start.h"
#include "run/backup_job.h"
#include "run/forms/log_viewer.h"
#include "run/forms/run_tray.h"

#include <QString>

#include <functional>

class QWidget;

namespace corvasta {

struct TEditorRun;

class TBuMainForm;
class TInstanceServer;

// Serves the first instance with its main window until the user ends the
// program (or SIGINT/SIGTERM). A task file of the start's own command line,
// and each one a second start hands over, is asked about with the start
// prompt; a start without one shows the main window. Returns the exit code.
int RunMainWindow(TInstanceServer& server, const TCommandLineOptions& options);

// The logon start on a desktop, run in the control panel's program: Logon
// runs it (RunLogonStart) on the instance it is given, whose slots run as
// the control panel runs them. The main window stays hidden until a start
// asks for it, and then comes at once, whatever the logon start is doing.
// Taken over, the program goes on as RunMainWindow does with Options;
// otherwise it ends with the logon start's exit code.
int RunLogonInPanel(TInstanceServer& server, const TCommandLineOptions& options, const TLogonInPanel& logon);

// The one-click backup's question for a default task and its choice; the
// task file, empty when declined.
QString ChooseDefaultTaskDialog();
// The file chooser for the default task, opened at Start (a file or a
// folder; empty: the task folder); the file chosen, empty when none.
QString DefaultTaskFileDialog(QWidget* parent, const QString& start);

// Run (a run of Tasks in a progress window) with the control panel's icon
// moving in the frames of the run's letter (RunFramesBackup ...) and
// showing the run's progress in its tip; the icon's usual tip comes back
// after.
void RunWithMovingIcon(TBuMainForm& form, char frames, const QString& tasks, const std::function<void()>& run);

// The runs of the tool windows the control panel opens move its icon as its
// own runs do.
TRunIconMover PanelRunIcon(TBuMainForm& form);

// Backup tasks run as a batch start runs them, each in the progress window.
int RunBatchBackupsInWindow(const TParsedCommandLine& command);
// The task editor's start, run as above. A run of the editor's copy of its
// task is shown and recorded as the task's own (see TEditorRun).
int RunEditorTaskInWindow(const TEditorRun& run);
// The list of tasks a notification icon names for such a run.
QString EditorRunTaskList(const TEditorRun& run);

// One run of an automatic-backup slot (Nr = slot index + 1) in the progress
// window, as a batch start runs a task; the run's result.
TBackupJobResult RunSlotJobInWindow(int nr, TInteraction interAct, TThreadPriority priority, const QString& taskPath,
                                    const std::optional<TRunSlot>& slot);

// After a run in the progress window whose end-of-run display asked for
// the log: the log the run wrote in the text viewer, or "No log
// available!".
void OfferRunLog(bool userWantsLog, const QString& lastLogFile);

// The manual's page of a topic ("qx-restore.html", "page.html#part") in
// the desktop's browser; false when the page is not installed or nothing
// opened it.
bool OpenHelpTopic(const QString& topic);

// A log in the text viewer; Modal: until it is closed.
bool ShowLogFileInWindow(const QString& logName, bool modal);
// What the log commands of the program's windows work on: logName as the
// last log, the program's default log and log folder, its printer.
TLogViewContext ProgramLogViewContext(const QString& logName, bool modal);

}  // namespace corvasta
