#pragma once
// The lock file "corvasta.lock" marks a running backup and survives a crash:
// a file found when no backup runs means that the last run broke off. So it
// lives in the settings folder, not in the session's runtime folder, which
// is gone after the reboot that follows a crash.
//
// Earlier builds named it "Vellbrin.lock" in the same folder. Until no such
// build runs any more, theirs counts as well: a run of theirs makes ours
// see a running backup, and a left-over of theirs is offered to be caught
// up like one of ours.
//
// Content: the full name of the task file being run, as UTF-16LE without
// byte-order mark or terminator. While the run lasts the file stays open
// and its first 10 bytes carry an open-file-description write lock, which
// every other process sees (and which the system drops when the process
// ends, however it ends). Only the holder of that lock ever deletes a lock
// file; a process never deletes a lock another one holds. One lock at a
// time per process. None of these routines raises or shows a message.
#include "foundation/time_types.h"

#include <QString>

namespace corvasta {

inline constexpr const char* LockFileName = "corvasta.lock";
inline constexpr const char* EarlierLockFileName = "Vellbrin.lock";

// Either name, in any letter case: a walk of a source never takes it.
bool IsLockFileName(const QString& Name);

// Creates Dir + "corvasta.lock" holding Text and keeps it locked. False when
// a lock file of either name exists already (it is left as it is), when
// this process already holds a lock, or when the file cannot be created,
// written or locked (a file made in the attempt is deleted again).
bool CreateLockFile(const QString& Dir, const QString& Text);

// Deletes the lock file this process holds and releases the lock; does
// nothing when it holds none.
void ReleaseLockFile();

// At a logon start: reads a left-over lock file (ours, else an earlier
// build's). False, with an empty Text and Time the current local time, when
// there is none or another process holds it (it then stays). Otherwise Text is the task file, Time the
// file's last-write time in local time, and the file is deleted; true when
// it could be read (a file that cannot be read is deleted all the same).
bool ReadLockFile(const QString& Dir, QString& Text, TDateTime& Time);

// Dir + "corvasta.lock" or the earlier name exists (links followed).
bool LockFileExists(const QString& Dir);

// The question of a logon start after a broken-off run: "Due to a system
// error, the following backup could not be completed:", a line break and
// "%s\r\nStart time: %s\r\nDo you want to catch up on this backup now?"
// with the task file and the time in the program's date and time format.
QString CatchUpQuestion(const QString& TaskFile, TDateTime Time);

}  // namespace corvasta
