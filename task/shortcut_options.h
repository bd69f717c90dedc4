#pragma once
// The command-line options a desktop shortcut starts the program with: the
// status window, the splash screen, the end action, parallel runs and the
// error-action mask, read from an option string and written back as one.
// The written options are those the program's start parses.
#include <QString>
#include <QStringList>

#include <cstdint>

namespace corvasta {

// The status window choices in the order of the dialog's radio buttons.
enum TShortcutStatus : int { ssNotVisible, ssCloseAuto, ssAlwaysWait, ssWaitOnErrors, ssShowOnErrors };
// The end actions in the order of the dialog's radio buttons.
enum TShortcutAction : int { saNone, saSleep, saHibernate, saLogoff, saRestart, saShutdown, saLockdown, saHybrid };

struct TShortcutOptions {
    int Status = ssCloseAuto;
    bool NoSplash = true;
    int EndAction = saNone;
    bool ActionChangeable = true;
    bool Parallel = false;
    uint32_t ErrActions = 0;
    // Options the choices above do not cover, each " /option", kept as
    // given so that a shortcut edited again loses none of them.
    QString Others;
};

// Reads an option string onto the defaults. Tokens are split at blanks (a
// token in double quotes is one); only tokens beginning with "/" or "-"
// count. Names and values may be abbreviated and any case.
TShortcutOptions ReadShortcutOptions(const QString& options);

// The option string, each option preceded by a blank, in a fixed order.
QString ShortcutOptionString(const TShortcutOptions& options);

// The task files of a tasks' text: split at blanks, a name in double quotes
// is one item.
QStringList ShortcutTaskList(const QString& tasks);

// What the tasks' field shows: the text as given for one task, "n selected
// tasks" for more; its hint lists them one a line when there are several.
QString ShortcutTasksText(const QString& tasks);
QString ShortcutTasksHint(const QString& tasks);

// The entries of the automatic-task list: a heading, all tasks run by
// request (0), the given slots (comma text of "n: name") and "None".
QStringList AutoTaskEntries(const QString& autoTasks);
// The title of a chosen automatic task, shown as its tasks and description.
QString AutoTaskTitle(const QString& entry);

// When controls are shown or enabled.
bool AutoTaskChoiceVisible(const QString& tasks, const QString& autoTasks);
bool ParallelChoiceVisible(const QString& tasks);
bool ActionChangeableVisible(int autoTask, bool parallel);
bool ErrorActionEnabled(int endAction);

// An entry of the automatic-task list, "n: name": n, or -1 when the entry
// has no number (the heading and "None").
int AutoTaskEntryNumber(const QString& entry);
// The text after the entry's ": ", trimmed.
QString AutoTaskEntryName(const QString& entry);

}  // namespace corvasta
