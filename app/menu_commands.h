#pragma once
// What the main window's menus do, apart from the window: the companion
// programs and their arguments, the protocol logs, the help topics, which
// task files a deletion may take and what it asks, and where the window
// goes when its layout is reset. The window only shows the questions and
// boxes these name.
#include "app/main_window_rules.h"
#include "app/program_settings.h"
#include "foundation/system_services.h"

#include <QString>
#include <QUrl>
#include <QStringList>

#include <vector>

namespace corvasta {

// --- Companion and utility programs --------------------------------------------

// The separate programs the utilities menu starts, found in the program
// folder.
enum class TCompanion { cpSchedules, cpOtherAccount, cpMailBackup, cpMonitor, cpRestore };
QString CompanionFileName(TCompanion companion);
// Whether the companion's program is there to be started: its item is
// shown only then, since a missing one could only ever say so.
bool CompanionInstalled(TCompanion companion, const QString& programFolder);

// The file a program name stands for: itself when it is a full path, else
// the one of that name in ProgramFolder.
QString ProgramFileFor(const QString& name, const QString& programFolder);
// "Program "<name>" not found!", with the name as it was given.
QString ProgramNotFoundText(const QString& name);

// The arguments of "Restore files": the destination up to its first folder
// holding a placeholder, none for a task that writes to an FTP server.
QStringList RestoreFilesArguments(const QString& destination, bool ftp);
// The arguments of "Restore from zip archive" for the backup task
// TaskFile: "/zip", then the archive name (zip modes only, dropped when it
// holds a placeholder) followed at once by "/path:" and the destination
// up to its first folder holding a placeholder.
QStringList RestoreFromZipArguments(const QString& taskFile);

// --- Logs ------------------------------------------------------------------------

enum class TProtocolLogKind { plError, plFtp, plMail };
// The log's file in LogDir ("QxErrors.log", "QxFtp.log", "QxSmtp.log").
QString ProtocolLogFile(TProtocolLogKind log, const QString& logDir);
// The question before deleting a protocol log.
QString DeleteProtocolLogQuestion(TProtocolLogKind log);
// "File\r\n"<name>"\r\nnot found!".
QString FileNotFoundText(const QString& file);

// --- Help ------------------------------------------------------------------------

// The help topic of a page ("qx-task.html" ...), by its topic number:
// 0 backup tasks, 1 automatic backups, 2 scheduled tasks, 3 restore,
// 4 verify, 5 clean-up; any other number the backup tasks' topic.
QString HelpTopicFile(int topic);
inline constexpr const char* LicenseTopic = "qx-info.html#license";
// The manual's contents page and the task editor's topic.
inline constexpr const char* HelpContentsTopic = "index.html";
inline constexpr const char* EditorHelpTopic = "qx-editor.html";
// The changelog shipped with the manual; empty when it is not installed.
QString ChangelogFile(const QString& programFolder);
// The box of a protocol log that was never written: how to get one.
QString ProtocolLogMissingText(TProtocolLogKind log, const QString& file);
// Where the help pages are: the folders looked in, first found wins.
QStringList HelpFolders(const QString& programFolder);
// The file of a topic ("page.html#anchor" keeps its anchor apart); empty
// when no help folder holds the page.
struct THelpPage {
    QString File;
    QString Anchor;
};
THelpPage FindHelpPage(const QString& topic, const QStringList& folders);
// The address of a help page (a topic as HelpTopicFile gives, with an
// optional "#anchor") of the program in programFolder; empty when the page
// is not installed.
QUrl HelpPageUrl(const QString& topic, const QString& programFolder);

// --- Deleting task files ------------------------------------------------------

// The kind of a task file by its extension (any case): the list it is
// kept in (-1 for any other file) and its name in the questions.
struct TTaskFileKind {
    int List = -1;  // a TTaskListKind
    QString Name;
};
TTaskFileKind TaskFileKindOf(const QString& file);

// The file type the deletion's dialog preselects (1 backup, 2 restore,
// 3 clean-up, 4 verify tasks, 5 all files) for the page in front.
int DeletionFileType(TMainPage page, int toolsIndex);
// The deletion dialog's filter: pairs of name and mask, in the order of
// the file types above.
QString DeletionFilter();

struct TTaskDeletion {
    QString File;
    TTaskFileKind Kind;
    QString Question;  // asked before this file goes
};
struct TTaskDeletionPlan {
    // Backup tasks an automatic-backup slot runs: never deleted, told in
    // one box (empty when none).
    QStringList Kept;
    QString KeptText;
    // The others, in the order selected.
    std::vector<TTaskDeletion> Files;
};
TTaskDeletionPlan PlanTaskDeletion(const QStringList& selected, const TMainWindowState& state);

// Deletes the task file for good (no trash); the error text when it could
// not be, else empty.
QString DeleteTaskFile(const QString& file);
// Takes the deleted file out of its list in State (entries are kept as
// given or relative to the task folder).
void ForgetDeletedTask(TMainWindowState& state, const TTaskDeletion& deleted);

// --- The notification area's menu ----------------------------------------------

// The items of "Start backups": the slots run on request today (only when
// some slot is used), then one per used slot numbered in hexadecimal
// ("A - Daily" for slot 10), each with the task list it runs.
struct TTaskMenuItem {
    QString Name;       // "itmAll", "itmAuto<n>"
    QString Caption;
    QString Selection;  // "#0", "#<n>"
    QString TaskName;   // what the start prompt names
};
std::vector<TTaskMenuItem> TaskMenuItems(const std::vector<TAutoTask>& autoTasks);

// The end actions of the notification area's menu: standby, shutdown
// (power off, hybrid sleep where the system has it, restart) and log off,
// each with or without the backups due at logoff first.
enum class TTrayEnd {
    teStandbyBackup, teStandby,
    teShutdownBackup, teHybridBackup, teRestartBackup, tePowerOff, teHybrid, teRestart,
    teLogoffBackup, teLogoff
};
struct TTrayEndPlan {
    bool LogoffBackups = false;  // the backups due at logoff run first
    TSessionRequest Request = srPowerOff;
    bool EndsProgram = true;     // false for standby: the program wakes with the system
    bool HybridSleep = false;    // logind's hybrid sleep, a suspend that survives a power loss
};
TTrayEndPlan TrayEndPlan(TTrayEnd end);
// The action follows the logoff backups: a suspend always, an end of the
// session only when they did not fail (their failure must be seen).
bool TrayEndFollows(const TTrayEndPlan& plan, TBuResult logoffResult);
// The box when the action was refused or not available.
QString TrayEndErrorText(const TTrayEndPlan& plan, const QString& reason);

// --- Window layout ----------------------------------------------------------------

// The stored place of the main window after "Reset program": 50, 50 on
// every monitor layout with the window's design size.
void ResetFormPos(TFormPos& pos, int defWidth, int defHeight);

}  // namespace corvasta
