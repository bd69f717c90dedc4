#pragma once
// What the restore window shows of its task and what its controls do to
// it: which options a source allows, the backup kind, the summaries, the
// checks before a start, and the window's own section of the program
// settings file.
#include "foundation/program_vocabulary.h"
#include "foundation/unicode_ini_file.h"
#include "tools/restore_task.h"

#include <QString>
#include <QStringList>

namespace corvasta {

struct TRestoreOptionStates {
    bool Unpack = true;         // "gz/gze" and "zip files" shown
    bool Sync = true;           // "Synchronize" shown
    bool FtpAllowed = true;     // a server holds separated files only
    bool ZipKinds = true;       // the zip layouts are offered (not from a server)
    bool Origin = true;         // "Source directory" offered
    bool Permissions = false;
    bool AltStreams = false;
    bool CreationTime = false;
    bool Junctions = false;
    bool LocalSeparated = false;  // "No decryption" and the security copies shown
};

// SourceFs: the file system of the source folder.
TRestoreOptionStates RestoreOptionStates(const TRestoreTask& Task, TFileSystem SourceFs);
// An option that is not allowed is not kept either. "CopySummary" has no
// box and is kept: the run says the destination cannot keep summaries.
void DropDisabledOptions(TRestoreTask& Task, const TRestoreOptionStates& States);

// The backup kind: a separated backup is a folder (a file name is cut to
// its folder); the zip layouts restore to a chosen folder. True when the
// source names no zip archive, so the archive must be chosen now.
bool SetRestMode(TRestoreTask& Task, int Mode);

// The summary of one kind of security copies ("Disabled", "Ignore", or
// what is taken into account).
QString SecCopySummary(bool Enabled, const TSecSettings& Sec);

// The count and the date belong to the age modes that use them.
bool AgeUsesCount(int AgeMode);
bool AgeUsesDate(int AgeMode);

// Why the task cannot start yet; empty when it can.
QString RestoreStartProblem(const TRestoreTask& Task);

// The window's section: its task, most-recent sources and destinations.
struct TRestoreWindowState {
    TRestoreTask Task;
    QStringList Sources;
    QStringList Dests;
};
// Reads what the window keeps of its last use. The overwrite rule starts
// at "existing files when older", the age selection at "All", the drive
// identifier at the program's, and the option boxes unchecked, whatever
// was written last.
void ReadRestoreWindowSection(const TMemIniFile& Ini, TRestoreWindowState& State);
void WriteRestoreWindowSection(TMemIniFile& Ini, const TRestoreWindowState& State);

}  // namespace corvasta
