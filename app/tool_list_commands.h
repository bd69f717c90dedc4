#pragma once
// The lists of restore, verify and clean-up task files of the main window's
// tools pages: what each kind is called and stored as, how a list is tidied
// when its page is shown, and the desktop shortcut of a tool task. The
// commands that the backup page shares (open, remove, move, sort) are in
// app/task_list_commands.h and take the kind's extension.
#include "app/task_list_commands.h"
#include "task/desktop_shortcut.h"

#include <QString>

namespace corvasta {

// At most this many entries stay on a tools page.
inline constexpr int ToolListMaxLen = 25;

// What tells the three kinds apart; Kind is tlRestore, tlVerify or tlCleanup.
struct TToolKindInfo {
    TTaskListKind Kind;
    const char* Ext;          // "rsj", "vfj", "cuj"
    const char* Section;      // the task file's section: "Restore" ...
    const char* LinkPrefix;   // desktop shortcut name: "Qx-Rest-" ...
    const char* Switch;       // the option after the task file: "/r" ...
    int Action;               // the scheduled task's action (TQxAction)
};
const TToolKindInfo& ToolKindInfo(TTaskListKind kind);
// The tool a task file is for, by its extension; tlBackup for any other.
TTaskListKind ToolKindOfTaskFile(const QString& file);
// The page's title: "Restore files", "Verify files", "Delete files".
QString ToolPageTitle(TTaskListKind kind);
// "Restore task", "Verify task", "Cleanup task": captions of its questions.
QString ToolTaskCaption(TTaskListKind kind);
// The open dialog's title and file filter (Qt's form).
QString ToolOpenTitle(TTaskListKind kind);
QString ToolOpenFilter(TTaskListKind kind);

// The task file an entry of the kind's list names: placeholders expanded, a
// name relative to the task folder taken from there, the extension added.
QString ToolTaskFileOfEntry(TTaskListKind kind, const QString& entry);

// The list as its page shows it: comment lines dropped, cut to its first
// ToolListMaxLen entries. Returns the entry to select: the one naming
// CurrentFile, else the first; -1 for an empty list.
int TidyToolList(TTaskList& list, TTaskListKind kind, const QString& currentFile);

// The entry that is current after RemoveEntries returned Index: its task
// file, empty when the list is empty.
QString ToolFileAt(const TTaskList& list, TTaskListKind kind, int index);

// The recent tasks of a kind as the notification area's menu offers them:
// the list's task entries in list order, at most ToolListMaxLen.
QStringList ToolMenuEntries(const TTaskList& list);

// An entry chosen from a kind's list: its task file when that is there.
// When it is gone, Error says so and every entry naming that file leaves
// the list (a gone task cannot be chosen twice).
struct TToolEntryChoice {
    QString File;   // the task file (also when gone)
    bool Found = false;
    QString Error;
};
TToolEntryChoice ChooseToolEntry(TTaskList& list, TTaskListKind kind, const QString& entry);

// The desktop shortcut of a tool task file: "Qx-Rest-<name>" starting the
// program with the file, the kind's switch and "/h".
TShortcutRequest ToolShortcutRequest(TTaskListKind kind, const QString& taskFile, const QString& program);
// The question before writing it: create, or replace when Exists.
QString ToolShortcutQuestion(TTaskListKind kind, const QString& taskFile, bool exists);

// The question before the verify page starts a task.
QString StartVerifyQuestion(const QString& taskFile);

}  // namespace corvasta
