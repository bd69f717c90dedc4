#pragma once
// The restore, verify and clean-up windows, for the shared window walk.
#include "foundation/forms/window_registry.h"

namespace corvasta {

TWindowList ToolsWindows();

}  // namespace corvasta
