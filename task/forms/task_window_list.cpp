#include "task/forms/task_window_list.h"

#include "task/forms/time_slot_dialog.h"

namespace corvasta {

TWindowList TaskWindows()
{
    return {
        {QStringLiteral("TimeSlotDialog"), [](QWidget* parent) -> QWidget* { return new TTimeSlotDialog(parent); }},
    };
}

}  // namespace corvasta
