#pragma once
// The generic dialogs of the foundation library, each made with its
// defaults, for the walk over every window of the program.
#include "foundation/forms/window_registry.h"

namespace corvasta {

TWindowList FoundationDialogWindows();

}  // namespace corvasta
