#pragma once
// The text viewer and the text window, for the shared window walk.
#include "foundation/forms/window_registry.h"

namespace corvasta {

TWindowList FoundationViewerWindows();

}  // namespace corvasta
