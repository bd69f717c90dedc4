#pragma once
// Names of task log files and the log modes of restore, verify and clean-up.
//
// A task's log name is a pattern: a file name or path that may hold
// "%taskname%" (the task file's name without folder and extension), "%dest%"
// at its start (the backup destination) and the log-name placeholders
// (foundation/placeholders.h). A pattern that is not an absolute path is
// taken in the log folder (GetLogDir). A pattern that begins with "%dest%"
// needs a destination that is given and available; otherwise the log goes
// to the program's own log file (ProgramLogFile), never to a path made of
// an empty or missing destination.
#include "platform/volume_info.h"

#include <QString>

namespace corvasta {

// Bits of the log mode word (task key LogFile, the ProtMode of restore,
// verify and clean-up tasks).
enum : int {
    lmLevelMask = 0x03,
    lmWarnings = 0x04,
    lmPrint = 0x40,
    lmErrorSummary = 0x80,
    lmOverwrite = 0x100,
};

QString BuildLogFileName(const QString& Pattern, const QString& TaskFile, const QString& Dest, bool InLogDir,
                         const VolumeResolver& Volumes = VolumeResolver::Live());
QString BuildTaskLogName(const QString& Pattern, const QString& TaskFile);
QString BuildBackupLogName(const QString& Pattern, const QString& TaskFile, const QString& Dest);
QString BuildTaskLogPath(const QString& Pattern, const QString& TaskFile, bool InLogDir);

// The log a run writes to when neither its task nor the settings name one:
// the program's log file, or one named after the settings file in the log
// folder. Runs and the log viewers must agree on it.
QString DefaultLogFile();

// The question before File is deleted, naming it as Shown. The log every
// task without a log of its own writes to says so: deleting it from one
// task's window takes every such task's entries with it.
QString DeleteLogQuestion(const QString& File, const QString& Shown);

// The log file of a backup task file ([Global] LogName, Destination,
// BackupCount; [Dir000] Volume). DefaultLogFile() when the file is missing or
// names no log. Raises EIniFileError for a file that cannot be read.
QString GetBackupTaskLogFile(const QString& TaskFile, const VolumeResolver& Volumes = VolumeResolver::Live());

// The log file of a restore, verify or clean-up task file (LogName of
// Section).
QString GetTaskLogFile(const QString& Section, const QString& TaskFile);

// The log mode of an operation (8 verify, 16 restore, 32 clean-up): the
// program's log mode masked with 0x47 when it has the operation's bit,
// else 0 (no log).
int GetLogModeFor(int Flag);

// The prefix of a detail line: "     -> " at level 3, else six blanks.
QString LogIndent(int Level);

}  // namespace corvasta
