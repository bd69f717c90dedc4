#pragma once
// The settings folder the user chooses in the program preferences.
#include <QString>

namespace corvasta {

// Stores Folder as the user's settings folder, read at the next start;
// empty removes the choice (the default folder holds again). False, with
// Error naming the key store's file and the cause, when it cannot be
// stored.
bool SetIniPath(const QString& Folder, QString& Error);
// Why Folder cannot hold the settings files (it is made when missing, and a
// file is written there and removed again); empty when it can.
QString SettingsFolderProblem(const QString& Folder);

}  // namespace corvasta
