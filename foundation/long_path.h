#pragma once
// The long-path layer: the one set of file operations the backup run,
// restore, verify and clean-up use for source and destination paths. Each
// Xl routine returns exactly what the routine it wraps returns.
//
// This system has no short path limit to work around, so AddLongPathPrefix
// gives every path back unchanged; a path beyond the system's limit fails
// with ERROR_FILENAME_EXCED_RANGE (206). What the layer guarantees:
// - errors are the program's error values (errno mapped);
// - XlMoveFile never replaces an existing target; a file moved to another
//   file system is copied under a temporary name, put in place without
//   replacing anything, and only then removed at its old place;
// - XlCopyFile replaces its destination only with a complete copy;
// - nothing here follows a link found inside a tree it deletes.
#include "foundation/file_search.h"
#include "foundation/file_times.h"

namespace corvasta {

QString AddLongPathPrefix(const QString& path);

bool XlForceDirectories(const QString& dir);
// Removes an empty folder, or a link to a folder (a junction).
SysError XlRemoveDir(const QString& dir);
SysError XlRemoveDirEx(const QString& dir, bool clearReadOnly);
bool XlDirectoryExists(const QString& dir, bool followLink = true);
bool XlIsEmptyDir(const QString& dir);
bool XlFileExists(const QString& fileName, bool followLink = true);
bool XlPathNotFound(const QString& path);
// With clearReadOnly a missing file gives 2 without a delete being tried.
SysError XlDeleteFile(const QString& fileName, bool clearReadOnly);
SysError XlDeleteFileIfExists(const QString& fileName, bool clearReadOnly);
bool XlDeleteFileOk(const QString& fileName, bool clearReadOnly);
// ERROR_ALREADY_EXISTS when newName exists.
SysError XlMoveFile(const QString& oldName, const QString& newName);
// The move's error; when only setting the attributes failed, that code
// negated.
int XlMoveFileSetAttr(const QString& oldName, const QString& newName, int attr);
bool XlGetFileInfo(const QString& path, TFileInfo& info);
bool XlFindFileData(const QString& path, TFindData& findData);
int64_t XlFileSize(const QString& fileName);
int XlFileGetAttr(const QString& fileName, bool followLink = true);
SysError XlFileSetAttr(const QString& fileName, int attr, bool followLink = true);
SysError XlChangeFileAttr(const QString& fileName, int bits, bool clear, bool followLink);
FILETIME XlGetFileLastWriteTime(const QString& fileName);
TDateTime XlFileAge(const QString& fileName, bool followLink = true);
TDateTime XlFileAgeDef(const QString& fileName, TDateTime defaultValue);
SysError XlSetFileDate(const QString& fileName, int32_t fileDate, bool followLink);
SysError XlSetLocalFileTime(const QString& fileName, FILETIME localFt, bool followLink);
TDateTime XlDirectoryAge(const QString& dir, bool followLink = true);
TFileTimestamps XlGetDirTimestamps(const QString& dir, bool followLink);
SysError XlSetFileTimestamps(const QString& fileName, const TFileTimestamps& ts, bool checkFuture, bool setAll,
                             bool followLink);
SysError XlSetDirTimestamps(const QString& dir, const TFileTimestamps& ts, bool checkFuture, bool setAll);
bool XlIsReparsePoint(const QString& path);
SysError XlCreateJunction(const QString& junctionDir, const QString& target);
// Raises ECopyError.
void XlCopyFile(const QString& source, const QString& dest, int attr = -1, int bufSize = 0x40000);
SysError XlCopyFilePermissions(const QString& source, const QString& dest);
SysError XlCopyAlternateStreams(const QString& source, const QString& dest);
int XlDeleteOlderFiles(const QString& dir, const QString& mask, TDateTime before);
bool XlCanAccessDir(const QString& dir, SysError& err);
SysError XlFindFirst(const QString& path, int attr, TSearchRec& searchRec);

}  // namespace corvasta
