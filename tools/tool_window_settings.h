#pragma once
// The verify and clean-up windows' own state in the program settings file:
// what the user set up last without a task file, and the folders used
// before. A task file's settings never go there.
#include "tools/cleanup_task.h"
#include "tools/verify_task.h"

#include <QString>
#include <QStringList>

namespace corvasta {

inline constexpr int WindowHistoryLength = 50;

struct TVerifyWindowState {
    TVerifyTask Task;
    QStringList Sources;  // newest first
    QStringList Dests;
};

// The state a new verify window starts with: the task's defaults with what
// the settings file holds (a missing file: the defaults). The age starts
// at "all"; the layout is separate copies unless the source is an archive.
TVerifyWindowState ReadVerifyWindowState(const QString& iniFile);
// Replaces the window's sections; the error text, empty when written.
QString WriteVerifyWindowState(const QString& iniFile, const TVerifyWindowState& state);

struct TCleanupWindowState {
    TCleanupTask Task;
    QStringList Folders;
    QStringList SyncFolders;
};

// A clean-up window's start: synchronisation off, the drive identifier of
// the program settings, the types off without a type list.
TCleanupWindowState ReadCleanupWindowState(const QString& iniFile);
QString WriteCleanupWindowState(const QString& iniFile, const TCleanupWindowState& state);

}  // namespace corvasta
