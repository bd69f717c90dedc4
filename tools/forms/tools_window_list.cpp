#include "tools/forms/tools_window_list.h"

#include "tools/forms/confirm_files_dialog.h"
#include "tools/forms/external_viewer_dialog.h"

namespace corvasta {

TWindowList ToolsWindows()
{
    return {
        {QStringLiteral("ConfirmFiles"), [](QWidget* parent) -> QWidget* { return new TConfirmFilesDialog(parent); }},
        {QStringLiteral("ExternalViewerDialog"),
         [](QWidget* parent) -> QWidget* { return new TExternalViewerDialog(parent); }},
    };
}

}  // namespace corvasta
