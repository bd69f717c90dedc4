#pragma once
// The program-wide settings, window state and settings file are one per
// process, and a test program runs many tests in one process: a test that
// reads them from a file of its own gives them back as it found them when
// it ends, also when it fails half-way. A store left aiming at a removed
// test folder made a later test's window fail to save as it closed, and
// say so in a box.
#include "app/program_settings.h"

namespace corvasta::testing {

class ProgramRecordsScope {
public:
    ProgramRecordsScope() : settings_(ProgramSettings), state_(MainWindowState()) {}
    ~ProgramRecordsScope()
    {
        ProgramSettings = settings_;
        MainWindowState() = state_;
        ProgramSettingsStore().Close();
    }
    ProgramRecordsScope(const ProgramRecordsScope&) = delete;
    ProgramRecordsScope& operator=(const ProgramRecordsScope&) = delete;

private:
    TQxSettings settings_;
    TMainWindowState state_;
};

}  // namespace corvasta::testing
