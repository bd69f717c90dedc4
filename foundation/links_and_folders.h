#pragma once
// Links, permissions, alternate streams and folder operations.
//
// Links are symlinks. A symlink to a folder (and a mount point below "/")
// counts as a junction (link type 1), any other symlink as a symbolic link
// (type 2); CreateJunction makes a symlink to a folder.
// Permissions are the permission bits and POSIX ACLs; alternate data
// streams are the user.* extended attributes (never the program's own
// user.corvasta.* marks).
// Folder operations never follow a link found inside the tree they work on:
// a recursive delete removes the link and leaves its target alone.
// Nothing here raises; results are error codes, counts or Booleans.
#include "foundation/time_types.h"
#include "platform/sys_errors.h"

#include <QString>

namespace corvasta {

// Links
int GetLinkType(const QString& path);  // 1 junction or mount point, 2 symlink, 0 other
// False (empty target, type 0) unless attr carries the reparse bit; then
// the link type and final target of path. A link whose target cannot be
// resolved reports its type with an empty target.
bool CheckLink(const QString& path, int attr, QString& target, int& linkType);
bool IsLink(const QString& path, int attr, QString& target);
// Makes junctionDir a symlink to the folder target (made absolute).
// ERROR_DIR_NOT_EMPTY when junctionDir is a folder with entries;
// ERROR_PATH_NOT_FOUND (nothing changed) when target is not an existing
// folder; an empty folder or an old link in its place is replaced; missing
// parents are created.
SysError CreateJunction(const QString& junctionDir, const QString& target);

// Security and streams
SysError CopyFilePermissions(const QString& source, const QString& dest);
// Copies every user.* extended attribute of source (links followed) to dest
// under the same name. A source without them gives 0; a dest that cannot
// hold them gives ERROR_NOT_SUPPORTED.
SysError CopyAlternateStreams(const QString& source, const QString& dest);

// Folders
bool IsEmptyDir(const QString& dir);  // a missing or unreadable folder counts as empty
bool NoSubDirs(const QString& dir);
// Files (not folders; hidden ones included) whose extension is ext (empty:
// every file), in dir and, with recurse, in its subfolders (links to
// folders are not entered).
int CountFiles(const QString& dir, bool recurse, const QString& ext);
// What a folder delete did.
struct TTreeDeletion {
    int Folders = 0;  // folders removed (a link removed in place of the folder given counts as one)
    int Files = 0;    // files and links removed
    int Failures = 0;
    QString FirstFailure;  // the first entry that stayed, with the cause
    bool Done() const { return Failures == 0; }
};
// Deletes everything inside dir, and dir itself with deleteBase; Done when
// nothing failed (a dir that is not there, or is no folder, included).
// Links inside the tree are removed, never followed; a folder of another
// mount inside the tree (a bind mount of the same file system too) is
// neither entered nor removed, a failure, and so are the folders above it.
// Every step goes from the open folder above it, never by path again.
// dir itself may be a link to a folder: with deleteBase only the link is
// removed, else the folder it points to is emptied. A folder the running
// backup protects (foundation/deletion_guard.h) is left alone: a failure.
// A folder of the user's own that refuses them is opened up to them.
TTreeDeletion DeleteDirectory(const QString& dir, bool deleteBase);
bool CanAccessDirectoryEx(const QString& dir, SysError& err);  // err 3 when missing
bool CanAccessDirectory(const QString& dir);
// True only for "file not found", "path not found" and "invalid name".
bool PathNotFound(const QString& path);

// Deleting files
bool ForceDeleteFile(const QString& fileName);  // true for a file that does not exist
bool DeleteFileIfExists(const QString& fileName);
int DeleteFiles(const QString& dir, const QString& mask);
int DeleteOlderFiles(const QString& dir, const QString& mask, TDateTime before);

}  // namespace corvasta
