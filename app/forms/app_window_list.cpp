#include "app/forms/app_window_list.h"

#include "app/forms/auto_backups_page.h"
#include "app/forms/settings_dialog.h"

namespace corvasta {

TWindowList AppWindows()
{
    return {
        {QStringLiteral("AutoBackupsPage"), [](QWidget* parent) -> QWidget* { return new TAutoBackupsPage(parent); }},
        {QStringLiteral("SettingsDialog"), [](QWidget* parent) -> QWidget* { return new TSettingsDialog(parent); }},
    };
}

}  // namespace corvasta
