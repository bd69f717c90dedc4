#pragma once
// "Backup this folder using Corvasta .." in the folder menus of the file
// managers the user has. Each file manager reads entries of its own kind
// from the user's data or configuration folder; the program writes one for
// each file manager whose folder is there, and finds and removes only what
// it wrote.
#include <QString>
#include <QStringList>

namespace corvasta {

struct TFolderMenuPlaces {
    QString DataHome;              // ~/.local/share or $XDG_DATA_HOME
    QString ConfigHome;            // ~/.config or $XDG_CONFIG_HOME
    QStringList SystemDataFolders; // $XDG_DATA_DIRS: entries there are for every user
};

// The current user's places, from the environment.
TFolderMenuPlaces UserFolderMenuPlaces();

// The names of the file managers whose folders the user has, in a fixed
// order: Dolphin, Nautilus, Caja, Nemo, Thunar.
QStringList FolderMenuFileManagers(const TFolderMenuPlaces& places);

// Whether an entry the program wrote is there for the user, in any of them.
bool FolderMenuEntryExists(const TFolderMenuPlaces& places);

// Whether an entry for every user of the system is installed (it is
// respected and never written).
bool FolderMenuEntryForAllUsers(const TFolderMenuPlaces& places);

// What the settings dialog shows in its box.
struct TFolderMenuBox {
    bool Enabled = false;
    bool Checked = false;
    QString Tip;
};
// The box: enabled while no entry for all users is installed and a file
// manager is there to take one; ticked when the user's entry exists and the
// default task file (DefaultTask) does too.
TFolderMenuBox FolderMenuBoxState(const TFolderMenuPlaces& places, const QString& DefaultTask);

// Writes (Remove false) or removes the entries; Program is the program
// file started as `Program /hide /dir:<folder>` and Caption the entry's
// text. An empty result is success; otherwise it names the file and why.
QString SetFolderContextMenu(bool Remove, const TFolderMenuPlaces& places, const QString& Program,
                             const QString& Caption);

}  // namespace corvasta
