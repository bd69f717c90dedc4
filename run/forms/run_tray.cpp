#include "run/forms/run_tray.h"

#include <utility>

namespace corvasta {

namespace {

TRunTrayProgress& Installed()
{
    static TRunTrayProgress progress;
    return progress;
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

}  // namespace corvasta
