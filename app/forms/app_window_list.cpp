#include "app/forms/app_window_list.h"

#include "app/forms/download_window.h"
#include "app/forms/update_dialog.h"

namespace corvasta {

TWindowList AppWindows()
{
    return {
        {QStringLiteral("UpdateDialog"),
         [](QWidget* parent) -> QWidget* { return new TUpdateDialog(parent); }},
        {QStringLiteral("DownloadWindow"),
         [](QWidget* parent) -> QWidget* {
             auto* d = new TDownload(parent);
             d->Prepare(QString(), QStringLiteral("https://example.org/qx-setup.exe"), QStringLiteral("/tmp/qx-setup.exe"));
             return d;
         }},
    };
}

}  // namespace corvasta
