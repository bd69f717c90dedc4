#include "task/forms/task_window_list.h"

#include "task/forms/filter_dialog.h"
#include "task/forms/log_dialog.h"
#include "task/forms/time_compare_dialog.h"
#include "task/forms/time_slot_dialog.h"

namespace corvasta {

TWindowList TaskWindows()
{
    return {
        {QStringLiteral("TimeSlotDialog"), [](QWidget* parent) -> QWidget* { return new TTimeSlotDialog(parent); }},
        {QStringLiteral("LogDialog"), [](QWidget* parent) -> QWidget* { return new TLogDialog(parent); }},
        {QStringLiteral("FilterDialog"), [](QWidget* parent) -> QWidget* { return new TFilterDialog(parent); }},
        {QStringLiteral("TimeCompareDialog"), [](QWidget* parent) -> QWidget* { return new TTimeCompareDialog(parent); }},
    };
}

}  // namespace corvasta
