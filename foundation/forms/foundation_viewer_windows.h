#pragma once
// The text viewer, the text window and the manual window, for the shared
// window walk.
#include "foundation/forms/window_registry.h"

namespace corvasta {

TWindowList FoundationViewerWindows();

}  // namespace corvasta
