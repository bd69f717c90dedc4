#pragma once
// The windows of the scheduled tasks, for the shared window walk.
#include "foundation/forms/window_registry.h"

namespace corvasta {

TWindowList SchedulerWindows();

}  // namespace corvasta
