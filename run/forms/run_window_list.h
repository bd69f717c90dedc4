#pragma once
// The windows of runs and logs, for the shared window walk.
#include "foundation/forms/window_registry.h"

namespace corvasta {

TWindowList RunWindows();

}  // namespace corvasta
