#include "app/forms/app_window_list.h"

#include "app/forms/auto_backups_page.h"

namespace corvasta {

TWindowList AppWindows()
{
    return {
        {QStringLiteral("AutoBackupsPage"), [](QWidget* parent) -> QWidget* { return new TAutoBackupsPage(parent); }},
    };
}

}  // namespace corvasta
