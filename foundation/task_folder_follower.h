#pragma once
// When the program's task folder moves, files of the program's upper floors
// (the scheduled tasks) that name task files must follow it. The take-over
// that moves the folder lies in the program's start and the scheduled tasks
// above it, so the start finds here what the task service installed.
#include <QString>
#include <QStringList>

#include <functional>

namespace corvasta {

// What a take-over of earlier folders did.
struct TTakeOverResult {
    QStringList Moved;      // "old -> new", one per folder or file taken over
    QStringList Rewritten;  // files rewritten to name the moved task folder
    QStringList Problems;   // what could not be moved, with the reason; the old stays
};

// What a path becomes when the task folder moved: the new path, or empty
// for a path outside the earlier folder.
using TPathRename = std::function<QString(const QString& path)>;
// Makes files that name task files follow the moved task folder; rewritten
// files and problems go into the result.
using TTaskFolderFollower = std::function<void(const TPathRename& rename, TTakeOverResult& result)>;

void InstallTaskFolderFollower(TTaskFolderFollower follower);
// Empty when none is installed.
TTaskFolderFollower InstalledTaskFolderFollower();

}  // namespace corvasta
