#pragma once
// The entry of the desktop's autostart folder that starts the program at
// logon with /auto: it exists exactly while some automatic backup is active
// or the program keeps running in the background. With no active slot the
// program is told to stay (/stay) all the same.
#include <QString>

namespace corvasta {

struct TMainWindowState;

struct TAutostartWish {
    bool AutoActive = false;  // some used slot has a start mode
    bool SysTray = false;     // "Keep running in background"
    QString Program;          // the program file the entry starts
};

// The entry's file: "<autostart folder>/<program base name>.desktop"
// ("corvasta.desktop"); an entry an earlier build wrote under another name
// is taken over at the program start (app/earlier_folders.h).
QString AutostartEntryFile();

// Writes, rewrites or removes the entry. An entry that already starts the
// program with the wanted options is left as it is; a rewrite changes only
// the program's own keys and keeps what the desktop or the user added.
// Empty when done, else the error text.
QString UpdateAutostartEntry(const TAutostartWish& wish, const QString& fileName = AutostartEntryFile());

// The entry as the program's slots and "Keep running in background" want
// it, for this program file.
QString RefreshAutostartEntry(const TMainWindowState& state);

}  // namespace corvasta
