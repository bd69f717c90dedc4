#pragma once
// Stand-in for opening a file without sharing it for writing: an
// open-file-description (OFD) write lock over the whole file. Such locks
// belong to one opening of the file, not to the process, so they conflict
// with every other opening, also within this process, and they go away when
// that opening is closed (also when the holder dies). They are advisory: a
// file counts as held only when its holder took a lock, never merely
// because another program has it open.
#include "platform/sys_errors.h"

#include <QString>

namespace corvasta {

// Whether another opening of the existing file holds a lock that a write
// lock over the whole file would conflict with. False for a missing file,
// for one that cannot be opened at all, and where the file system has no
// locks.
bool PosixWriteLockHeld(const QString& path);

// Takes a write lock over the whole file on fd (opened for writing) without
// waiting. ERROR_LOCK_VIOLATION while another opening holds a conflicting
// lock; success where the file system has no locks.
SysError PosixTryWriteLock(int fd);

// Marks the file at path as being written, for PosixWriteLockHeld in any
// process: a write lock over the whole file through an opening of its own,
// which outlives the writer's opening (closed before the file is renamed)
// and goes with its holder. The descriptor, -1 where the file cannot be
// opened; released with PosixClose.
int PosixClaimFile(const QString& path);

// Makes every later write on fd go to the end of the file.
SysError PosixSetAppend(int fd);

// Writes the file's data through to the medium.
SysError PosixSyncData(int fd);
// The same for the file at path (opened for it).
SysError PosixSyncFile(const QString& path);
// Writes everything still held for the file system of path to the medium.
SysError PosixSyncFileSystem(const QString& path);

// A lock file that stands for something else (a destination): created when
// missing and write-locked as a whole. ERROR_LOCK_VIOLATION while another
// opening holds it; fd is then -1. A holder releases it with
// PosixReleaseLockFile, which removes the file while it is still locked.
SysError PosixHoldLockFile(const QString& path, int& fd);
void PosixReleaseLockFile(const QString& path, int fd);

}  // namespace corvasta
