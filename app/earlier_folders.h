#pragma once
// Earlier builds named the program's folders and files differently: the
// settings in "Vellbrin6/Vellbrin.ini" below the configuration folder, the
// logs in "Vellbrin6/" below the state folder, the task files in the
// documents folder's "Vellbrin/", the autostart entry as "Corvasta.desktop".
// The first start under the program's own
// name takes them over by moving them (never copying and deleting, never
// replacing what is there already), so that nothing is lost and nothing is
// kept twice.
#include "foundation/task_folder_follower.h"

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
    QString DesktopDir;     // the desktop folder with the user's shortcuts; may be empty
    TTaskFolderFollower Schedules;  // may be empty
};
// The running user's, with the follower the task service installed.
TEarlierFolders CurrentEarlierFolders();

// Moves each earlier folder to its new place when that does not exist yet
// (a new folder already there means it was taken over before, or the user
// made one: the earlier stays as it is). Inside the program's folders the
// files named after the earlier base name get the new one, also where the
// folder came there before (a start that ended after the move, a folder
// moved by hand), unless a file of the new name is there. Every file the
// program wrote that names the earlier task folder or a file in it is
// made to name the new one: the settings file's values (slots, lists,
// histories), the scheduled tasks, the desktop shortcuts and the
// autostart entry; also at a later start, where this one ended on the way
// or the folder was moved by hand.
// The earlier autostart entry is renamed with what it holds (its options,
// whether the desktop starts it); when an entry of the new name is there
// already, the earlier one is removed, so that a logon never starts the
// program twice.
TTakeOverResult TakeOverEarlierFolders(const TEarlierFolders& folders);

}  // namespace corvasta
