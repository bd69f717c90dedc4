#pragma once
// Earlier builds named the program's folders and files differently: the
// settings in "Vellbrin6/Vellbrin.ini" below the configuration folder, the
// logs in "Vellbrin6/" below the state folder, the task files in the
// documents folder's "Vellbrin/", the autostart entry as "Corvasta.desktop".
// The first start under the program's own
// name takes them over by moving them (never copying and deleting, never
// replacing what is there already), so that nothing is lost and nothing is
// kept twice.
#include <QString>
#include <QStringList>

namespace corvasta {

struct TEarlierFolders {
    QString ConfigRoot;     // the configuration folder (XDG_CONFIG_HOME)
    QString StateRoot;      // the state folder (XDG_STATE_HOME)
    QString DocumentsDir;   // the documents folder; may be empty
    QString TaskDir;        // the program's task folder now
    QString BaseName;       // the program's base name now ("corvasta")
    QString AutostartDir;   // the desktop's autostart folder; may be empty
};
// The running user's.
TEarlierFolders CurrentEarlierFolders();

struct TTakeOverResult {
    QStringList Moved;     // "old -> new", one per folder or file taken over
    QStringList Problems;  // what could not be moved, with the reason; the old stays
};

// Moves each earlier folder to its new place when that does not exist yet
// (a new folder already there means it was taken over before, or the user
// made one: the earlier stays as it is). Inside the moved folders the
// files named after the earlier base name get the new one, and the
// settings file's values that named the earlier task folder name the new.
// The earlier autostart entry is renamed with what it holds (its options,
// whether the desktop starts it); when an entry of the new name is there
// already, the earlier one is removed, so that a logon never starts the
// program twice.
TTakeOverResult TakeOverEarlierFolders(const TEarlierFolders& folders);

}  // namespace corvasta
