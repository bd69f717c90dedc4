#pragma once
// The FTP, mail and logon dialogs, for the shared window walk.
#include "foundation/forms/window_registry.h"

namespace corvasta {

TWindowList ServicesWindows();

}  // namespace corvasta
