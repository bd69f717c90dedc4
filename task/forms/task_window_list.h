#pragma once
// The windows of the task editor's part, for the shared window walk.
#include "foundation/forms/window_registry.h"

namespace corvasta {

TWindowList TaskWindows();

}  // namespace corvasta
