#pragma once
// The main window, its pages and the program's own dialogs, for the shared window walk.
#include "foundation/forms/window_registry.h"

namespace corvasta {

TWindowList AppWindows();

}  // namespace corvasta
