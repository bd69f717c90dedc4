#pragma once
// Each test program run as root has a mount namespace of its own, made by
// its main before any thread starts (so that every thread, and every
// program a test starts, sees it): what its tests mount is seen by it
// alone, never by the machine or by a test running beside it, and goes
// with it even when it is killed. The tests' mount helpers mount nowhere
// else.
#include <QString>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace corvasta::testing {

// Holds the number of the namespace the test program made for itself.
inline constexpr const char* kOwnMountsVariable = "CORVASTA_TEST_MOUNTS";

// Whether this process is in the namespace its test program made.
inline bool InOwnMounts()
{
    const char* own = std::getenv(kOwnMountsVariable);
    struct stat st {};
    return own && stat("/proc/self/ns/mnt", &st) == 0 && std::to_string(st.st_ino) == own;
}

// Why a test cannot mount here; empty when it can.
inline QString WhyNoOwnMounts()
{
    if (InOwnMounts()) return QString();
    return QStringLiteral("mounting needs root: a test program makes its own mount namespace only when run as root");
}

}  // namespace corvasta::testing
