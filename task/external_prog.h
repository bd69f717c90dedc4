#pragma once
// A program run before or after a backup.
#include <QString>

#include <cstdint>

namespace corvasta {

// Bits of TExternalProg::Wait.
inline constexpr int32_t epWaitSeconds = 0x0FFF;  // maximum wait; 0 = until the program ends
inline constexpr int32_t epConsole = 0x1000;      // show the console output
inline constexpr int32_t epEnabled = 0x2000;
inline constexpr int32_t epIgnoreTimeout = 0x4000;
inline constexpr int32_t epAsAdmin = 0x8000;

// Bits of the after-program's ErrorLevel: when it is not run.
inline constexpr int32_t epSkipAlwaysSet = 0x100;
inline constexpr int32_t epSkipCanceled = 1;
inline constexpr int32_t epSkipErrors = 2;
inline constexpr int32_t epSkipIdle = 4;

struct TExternalProg {
    QString Command;
    // Before a backup: the exit code from which the backup is cancelled.
    // After it: the epSkip... conditions.
    int32_t ErrorLevel = 0;
    int32_t Wait = 0;

    bool Enabled() const { return (Wait & epEnabled) != 0; }

    friend bool operator==(const TExternalProg&, const TExternalProg&) = default;
};

inline void InitExternalProg(TExternalProg& P, int32_t ErrorLevel)
{
    P.Command.clear();
    P.Wait = 0;
    P.ErrorLevel = ErrorLevel;
}

}  // namespace corvasta
