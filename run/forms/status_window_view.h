#pragma once
// The status window over work the task editor does on its own thread:
// shown centred with its title and text, without Cancel, until the view
// goes; each status repaints it, since no events are served meanwhile.
#include "task/status_view.h"

namespace corvasta {

std::unique_ptr<IStatusView> MakeStatusWindowView(const QString& title, const QString& text);

}  // namespace corvasta
