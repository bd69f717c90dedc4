/*
 * Pairs each viewer window's name with a function that makes it under the given parent. The
 * functions state QWidget* as their result, although each makes a different class.
 */
#include "foundation/forms/foundation_viewer_windows.h"

#include "foundation/forms/manual_window.h"
#include "foundation/forms/show_text_dialog.h"
#include "foundation/forms/show_text_window.h"

namespace corvasta {

TWindowList FoundationViewerWindows()
{
    return {
        {QStringLiteral("ShowTextDialog"), [](QWidget* parent) -> QWidget* { return new TShowTextDialog(parent); }},
        {QStringLiteral("frmShow"), [](QWidget* parent) -> QWidget* { return new TfrmShow(parent); }},
        {QStringLiteral("ManualWindow"), [](QWidget* parent) -> QWidget* { return new TManualWindow(parent); }},
    };
}

}  // namespace corvasta
