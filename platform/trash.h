#pragma once
// Stand-in for the Recycle Bin: the freedesktop trash of the user (the home
// trash under XDG_DATA_HOME, or the trash folder of another mounted volume).
#include "platform/sys_errors.h"

#include <QString>

namespace corvasta {

// What the caller saw at the path it moves: anything, or a file or link
// listed as such, which is moved only while it is no folder (see
// PosixRenameNoFolder): a folder swapped in for it never goes whole.
enum class TTrashItem { Any, NotFolder };

// Moves a file, a link or a whole folder into the trash. 0, or why it could
// not be done; where no trash can take it, it is an error and nothing is
// deleted. With reachedAs (path reached through its folder held open), that
// is what is moved; path is the place the trash notes for it.
SysError MoveToTrash(const QString& path, const QString& reachedAs = QString(), TTrashItem kind = TTrashItem::Any);

}  // namespace corvasta
