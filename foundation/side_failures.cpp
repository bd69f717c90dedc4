#include "foundation/side_failures.h"

#include <atomic>

namespace corvasta {

namespace {
// Set from run threads and the window thread alike.
std::atomic<bool> noted{false};
}  // namespace

void NoteSideFailure()
{
    noted = true;
}

bool SideFailureNoted()
{
    return noted;
}

void ClearSideFailures()
{
    noted = false;
}

int ExitCodeWithSideFailures(int Code)
{
    return Code == 0 && noted ? SideFailureExitCode : Code;
}

}  // namespace corvasta
