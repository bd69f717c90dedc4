/*
 * Pairs each window's object name with a function that makes it, so building the list creates no
 * window yet.
 */
#include "run/forms/run_window_list.h"

#include "run/forms/progress_window.h"
#include "run/forms/status_window.h"

namespace corvasta {

TWindowList RunWindows()
{
    return {
        {QStringLiteral("ZeigFortschritt"), [](QWidget* parent) -> QWidget* { return new TZeigFortschritt(parent); }},
        {QStringLiteral("StatusWindow"), [](QWidget* parent) -> QWidget* { return new TStatusWindow(parent); }},
    };
}

}  // namespace corvasta
