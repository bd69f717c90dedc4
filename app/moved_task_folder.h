#pragma once
// The files the program wrote that name task files by their full path, made
// to follow the program's task folder to its new place: the settings file
// and the desktop entries that start the program.
#include "app/earlier_folders.h"

namespace corvasta {

// The path as it is below to when it is from or lies below it; empty for
// any other (a longer name beginning with from's, from's text inside it).
QString PathBelowMovedFolder(const QString& path, const QString& from, const QString& to);

// Each value of the settings file that names the folder or a path below it
// (slots, task lists, histories); a missing file is none to rewrite.
void FollowTaskFolderInSettings(const QString& settingsFile, const TPathRename& rename, TTakeOverResult& result);

// The desktop entries in folder that start the program (its file named
// programName, or its icon) and name the folder in their command or
// working folder; links are left alone.
void FollowTaskFolderInDesktopEntries(const QString& folder, const QString& programName, const TPathRename& rename,
                                      TTakeOverResult& result);

}  // namespace corvasta
