/*
 * Holds one progress display and one icon mover for the whole program, each in a function's static
 * that is made at first use. A scope object swaps its own in and keeps the previous one, so nested
 * scopes must end in reverse order.
 */
#include "run/forms/run_tray.h"

#include <utility>

namespace corvasta {

namespace {

TRunTrayProgress& Installed()
{
    static TRunTrayProgress progress;
    return progress;
}

TRunIconMover& InstalledMover()
{
    static TRunIconMover mover;
    return mover;
}

}  // namespace

TRunTrayScope::TRunTrayScope(TRunTrayProgress progress) : previous_(std::exchange(Installed(), std::move(progress)))
{
}

TRunTrayScope::~TRunTrayScope()
{
    Installed() = std::move(previous_);
}

void ShowRunTrayProgress(const QString& name, int percent)
{
    if (const TRunTrayProgress& progress = Installed()) progress(name, percent);
}

TRunIconScope::TRunIconScope(TRunIconMover mover) : previous_(std::exchange(InstalledMover(), std::move(mover))) {}

TRunIconScope::~TRunIconScope()
{
    InstalledMover() = std::move(previous_);
}

// With a mover installed, run is only handed over: the mover has to call it, or the work never
// happens.
void RunWithRunIcon(char letter, const QString& tasks, const std::function<void()>& run)
{
    // A copy: a window of the run may install another mover meanwhile.
    const TRunIconMover mover = InstalledMover();
    if (mover) mover(letter, tasks, run);
    else run();
}

}  // namespace corvasta
