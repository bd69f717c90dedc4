#pragma once
// What a run writes or deletes below its destination folder stays there: a
// symbolic link found on the way from that folder to a folder below it
// (planted there, pointing elsewhere) is never passed through. The
// destination folder itself may be a link, as the user set it.
#include "platform/sys_errors.h"

#include <QString>

namespace corvasta {

// Whether the folder path, root itself or below it, is reached from root
// without passing a symbolic link. Levels that do not exist yet pass (they
// are made as folders, never as links). A link on the way gives
// ERROR_CANT_RESOLVE_FILENAME with linkAt its path; something else than a
// folder there ERROR_DIRECTORY; what cannot be opened the error of the
// open. A path not below root is not judged here: ERROR_SUCCESS.
// One system call for a folder without links below an open root; the walk
// level by level is made only to name what stands in the way.
SysError CheckFolderBelow(const QString& root, const QString& path, QString& linkAt);

// Whether a name that is to stay below a folder (a folder or archive name
// of the task or of the command line) has a ".." part, with either
// delimiter, and so would reach above it; with dotToo a "." part counts as
// well.
bool ClimbsOutOfFolder(const QString& name, bool dotToo = false);

}  // namespace corvasta
