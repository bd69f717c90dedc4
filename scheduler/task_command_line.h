#pragma once
// The command line of a scheduled task: the options the program page builds
// from its choices, the exec action's argument text, reading such a text
// back into the page's choices, and the check of the task list.
#include "foundation/program_vocabulary.h"

#include <QString>
#include <QStringList>

#include <cstdint>

namespace corvasta {

// The kind of a scheduled task of the program.
enum TQxAction : uint8_t { paBackup, paRestore, paCleanup, paSchedule, paVerify, paStarter, paQuillsave };

// Status window items of the page, in list order.
enum TPromptItem : int { piWaitForPrompt, piCloseAutomatically, piNotVisible, piWaitOnErrors, piSilent };
// Subsequent action items, in list order.
enum TEndItem : int { eiNone, eiStandby, eiHibernate, eiLogoff, eiShutdown, eiRestart };
// Priority items.
enum TPriorityItem : int { priNormal, priLow, priHigh };

// What the program page holds, with the defaults of a new task.
struct TProgramPage {
    QString Tasks;           // comma-separated entries, relative to the wizard's folder where below it
    QString IniFile;
    int LogMode = 0;         // 0 as in task, 1 short, 2 long, 3 verbose
    bool Hide = true;
    int EndAction = eiNone;
    int Prompt = piCloseAutomatically;
    int Wait = 3;
    int Priority = priNormal;
    int ActErr = 0;
    QString UserOptions;
};

// The options text; always begins with a blank.
QString BuildOptions(const TProgramPage& page, TQxAction kind, bool withIni);
// The preview of the options: without the settings file and leading blanks.
QString OptionsPreview(const TProgramPage& page, TQxAction kind);

// The entries of a task field: split at commas, double quotes group.
QStringList TaskEntries(const QString& field);
// An entry as the task field shows it: relative to folder when below it,
// quoted when it holds a blank or a comma.
QString TaskFieldEntry(const QString& folder, const QString& file);

// The exec action's arguments when the wizard ends.
QString BuildArguments(const TProgramPage& page, TQxAction kind, const QString& folder);
// The first argument text of a new task from the caller's task list and options.
QString InitialArguments(TQxAction kind, const QString& tasks, const QString& options, const QString& folder);

// Reads an argument text into the page; the kind follows an option that names one.
void ParseArguments(const QString& arguments, const QString& folder, TProgramPage& page, TQxAction& kind);

// Empty when the task list passes, else the error text to show.
QString CheckTaskList(const QString& field, TQxAction kind, const QString& folder);

// What a run started with these arguments does.
TRunKind ArgumentsRunKind(const QString& arguments);

// The default extension of a kind's task files.
QString TaskFileExtension(TQxAction kind);

}  // namespace corvasta
