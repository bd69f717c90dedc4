#pragma once
// What the log settings dialog shows and stores: the log mode word (bits in
// foundation/log_names.h) and the name of a task's own log file. The window
// only shows the results of these functions.
#include <QString>
#include <QStringList>

#include <cstdint>

namespace corvasta {

// The operations that write a log.
enum TLogKind : uint8_t { lkBackup, lkFtpBackup, lkVerify, lkRestore, lkCleanup };

// "Settings for Backup log" ... in the current language.
QString LogKindCaption(TLogKind Kind);
// The start of a task log's name: "V-", "R-", "C-", nothing for backups.
QString LogKindPrefix(TLogKind Kind);
// The name a task log gets when the user asks for one: prefix +
// "%taskname%.log".
QString DefaultTaskLogName(TLogKind Kind);

// The placeholders a log name of the kind may hold: a backup's log also
// those of its destination ("%dest%", "%drive%", "%volume%").
QStringList LogPlaceholdersFor(TLogKind Kind);

// The box for warnings (short log) or skipped files (long log).
struct TWarningBox {
    bool Visible = false;
    // Taken off: the level or the kind has no such lines at all.
    bool Cleared = false;
    // Its text is the short log's ("Show warnings in short log"), else the
    // long log's ("Show skipped files in long log").
    bool ShortLog = false;
};
TWarningBox WarningBoxFor(int Level, TLogKind Kind);
// The error summary exists from the long log on.
bool ErrorSummaryShown(int Level);
// The level's options are offered when there is a log.
inline bool LogOptionsShown(int Level)
{
    return Level > 0;
}

// The folder a log name is taken in, shown beside the name: none for a name
// beginning with "%dest%" or a full path, else LogDir (also for the default
// log, the empty name).
QString LogFolderShown(const QString& Name, const QString& LogDir);

// The controls' values as the dialog hands them back.
struct TLogChoice {
    int Level = 0;
    bool Warnings = false;
    bool Print = false;
    bool ErrorSummary = false;
    bool TaskLog = false;  // "Use following log file for current task"
    QString Name;          // the name field
    bool DeleteOld = false;
};
// The mode word and the stored name, built from the choice alone (no other
// bit of the old word survives). A task log gets the extension "log" and is
// stored relative to LogDir when it lies there. A task log without a name is
// the default log: the name stays empty and the old entries are kept, since
// they are the program's own log.
void StoreLogChoice(const TLogChoice& Choice, const QString& LogDir, int& LogMode, QString& LogName);

}  // namespace corvasta
