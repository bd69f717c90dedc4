#include "app/forms/app_window_list.h"

#include "app/forms/app_list_dialog.h"
#include "app/forms/download_window.h"
#include "app/forms/memo_dialog.h"
#include "app/forms/select_date_dialog.h"
#include "app/forms/start_imm_dialog.h"
#include "app/forms/start_screen.h"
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
        {QStringLiteral("StartImmDialog"), [](QWidget* parent) -> QWidget* { return new TStartImmDialog(parent); }},
        {QStringLiteral("SelectDateDialog"), [](QWidget* parent) -> QWidget* { return new TSelectDateDialog(parent); }},
        {QStringLiteral("MemoDialog"), [](QWidget* parent) -> QWidget* { return new TMemoDialog(parent); }},
        {QStringLiteral("AppListDialog"), [](QWidget* parent) -> QWidget* { return new TAppListDialog(parent); }},
        {QStringLiteral("StartScreen"), [](QWidget* parent) -> QWidget* { return new TStartScreen(parent); }},
    };
}

}  // namespace corvasta
