#pragma once
// The task editor as the program opens it: from the command line (/edit),
// from the start prompt and from the backup tasks page. Its runs go to the
// progress window, its log to the viewer.
#include "app/command_line.h"
#include "task/forms/backup_form.h"

#include <QPoint>
#include <QString>

#include <functional>

namespace corvasta {

// The editor's services in this program; runTask runs the editor's task
// (the progress window of a batch start when empty).
TEditorServices ProgramEditorServices(std::function<int(const TEditorRun& run)> runTask = {});

// The editor's time schedule: a new automatic-backup slot for the task
// file (after "Add new schedule for this backup?" when ask), written into
// the settings file; its index, -1 when none was taken (declined, or all
// are used: said so at at).
int AddTaskSchedule(const QString& taskFile, QPoint at, bool ask);
// The automatic-backups page as a window of its own on a slot, where no
// main window runs; what it changed is written as it closes.
void EditSlotInWindow(int slot);

// The question whether to catch up a backup that a crash broke off, asked
// before a start opens the editor; true for Yes.
bool CatchUpAsked(const QString& question);

// Edits a task file (empty: a new task) with the editor showing page; the
// task's file afterwards, empty when there is none. opened: whether the
// editor was shown (a file that cannot be read is not opened; the editor
// said why).
QString EditTaskInWindow(const QString& taskFile, const TEditorServices& services, bool* opened = nullptr,
                         int page = 0);

// A new task through the wizard (as the settings say), starting from a
// destination folder or FTP server; the task's file afterwards, empty when
// there is none.
QString NewTaskInWindow(const QString& folder, bool ftp, const TFtpParams& ftpPar, const TEditorServices& services);

// The task file /edit names: a name that exists from the current folder is
// taken from there, any other is put below the task folder as the other
// starts do; empty for none.
QString EditStartTaskFile(const TCommandLineOptions& options);

// /edit: the editor on the command line's task file; exit code 0, or 1 for
// a task file that cannot be read.
int EditTaskStart(const TCommandLineOptions& options);

}  // namespace corvasta
