#include "app/forms/app_window_list.h"

#include "app/forms/main_form.h"
#include "app/forms/start_dialog.h"

namespace corvasta {

TWindowList AppWindows()
{
    return {
        {QStringLiteral("BuMainForm"), [](QWidget* parent) -> QWidget* { return new TBuMainForm(parent); }},
        {QStringLiteral("StartDialog"), [](QWidget* parent) -> QWidget* { return new TStartDialog(parent); }},
    };
}

}  // namespace corvasta
