#include "tools/forms/tools_window_list.h"

#include "tools/forms/confirm_files_dialog.h"

namespace corvasta {

TWindowList ToolsWindows()
{
    return {
        {QStringLiteral("ConfirmFiles"), [](QWidget* parent) -> QWidget* { return new TConfirmFilesDialog(parent); }},
    };
}

}  // namespace corvasta
