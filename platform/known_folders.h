#pragma once
// Stand-in for the shell's special and known folders: the XDG folders of the
// user (QStandardPaths, which reads user-dirs.dirs).
#include <QString>

namespace corvasta {

enum class UserFolder {
    Home,
    Documents,
    Desktop,
    Music,
    Pictures,
    Videos,
    Downloads,
    Templates,
    PublicShare,
    Config,     // XDG_CONFIG_HOME: the roaming application data
    Data,       // XDG_DATA_HOME: the local application data
    State,      // XDG_STATE_HOME: logs and other state that is kept but not worth a backup
    Autostart,  // programs started at logon
    Temp,
};

// The folder's path without a trailing "/". The user's media folders are
// empty when they do not exist; the configuration, data and autostart folders
// are given (the autostart folder is created) since callers write into them.
QString UserFolderPath(UserFolder folder);

// The running program file, with links resolved (the AppImage file when the
// program runs from one).
QString ProgramFilePath();

}  // namespace corvasta
