#pragma once
// The folders that carry the program's own name on this system
// (ProgramBaseName, "corvasta"): the settings and log folders below the
// user's configuration and state folders, and the task folder below the
// user's data folder, outside the folders a backup is offered.
#include <QString>

namespace corvasta {

// "corvasta/": the settings folder's name in the configuration folder and
// the log folder's in the state folder.
QString OwnSubFolder();

// The task folder when the settings name none: the program's folder in the
// user's data folder (empty without one), with "/".
QString DefaultTaskFolder();

}  // namespace corvasta
