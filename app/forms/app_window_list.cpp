/*
 * Builds the table that pairs a window's name with a function making that window. No window is
 * made while the table is built: each function makes a new one when it is called, with the parent
 * it is given, and returns it as a plain QWidget. The functions capture nothing, so they can be
 * called repeatedly and in whatever order, each call giving a separate object.
 */
#include "app/forms/app_window_list.h"

#include "app/forms/app_list_dialog.h"
#include "app/forms/auto_backups_page.h"
#include "app/forms/download_window.h"
#include "app/forms/main_form.h"
#include "app/forms/memo_dialog.h"
#include "app/forms/select_date_dialog.h"
#include "app/forms/settings_copy_page.h"
#include "app/forms/settings_dialog.h"
#include "app/forms/settings_folders_page.h"
#include "app/forms/settings_log_page.h"
#include "app/forms/settings_other_page.h"
#include "app/forms/settings_printer_page.h"
#include "app/forms/settings_security_copies_page.h"
#include "app/forms/settings_shutdown_page.h"
#include "app/forms/settings_start_page.h"
#include "app/forms/settings_view_page.h"
#include "app/forms/start_dialog.h"
#include "app/forms/start_imm_dialog.h"
#include "app/forms/start_screen.h"
#include "app/forms/tools_page.h"
#include "app/forms/update_dialog.h"

namespace corvasta {

// The windows are made with new and handed out as raw pointers. Qt deletes one together with its
// parent; one made with a null parent is left to the caller to delete.
TWindowList AppWindows()
{
    // The names are plain strings that the compiler does not compare with the classes beside them,
    // and they do not follow from the class names: "SettingsDialog" makes a TPrefsDialog and
    // "tsDirs" a TSettingsDirsPage. A renamed class therefore leaves its key as it is.
    return {
        {QStringLiteral("UpdateDialog"),
         [](QWidget* parent) -> QWidget* { return new TUpdateDialog(parent); }},
        {QStringLiteral("DownloadWindow"),
         [](QWidget* parent) -> QWidget* {
             // Held under its own type, since Prepare has to be called before the window is
             // returned as a QWidget.
             auto* d = new TDownload(parent);
             // The one entry that is filled after construction; the others are returned just as
             // their constructors leave them.
             d->Prepare(QString(), QStringLiteral("https://example.org/qx-setup.exe"), QStringLiteral("/tmp/qx-setup.exe"));
             return d;
         }},
        {QStringLiteral("StartImmDialog"), [](QWidget* parent) -> QWidget* { return new TStartImmDialog(parent); }},
        {QStringLiteral("SelectDateDialog"), [](QWidget* parent) -> QWidget* { return new TSelectDateDialog(parent); }},
        {QStringLiteral("MemoDialog"), [](QWidget* parent) -> QWidget* { return new TMemoDialog(parent); }},
        {QStringLiteral("AppListDialog"), [](QWidget* parent) -> QWidget* { return new TAppListDialog(parent); }},
        {QStringLiteral("StartScreen"), [](QWidget* parent) -> QWidget* { return new TStartScreen(parent); }},
        {QStringLiteral("BuMainForm"), [](QWidget* parent) -> QWidget* { return new TBuMainForm(parent); }},
        {QStringLiteral("StartDialog"), [](QWidget* parent) -> QWidget* { return new TStartDialog(parent); }},
        {QStringLiteral("AutoBackupsPage"), [](QWidget* parent) -> QWidget* { return new TAutoBackupsPage(parent); }},
        {QStringLiteral("ToolsPage"), [](QWidget* parent) -> QWidget* { return new TToolsPage(parent); }},
        {QStringLiteral("SettingsDialog"), [](QWidget* parent) -> QWidget* { return new TPrefsDialog(parent); }},
        // The preferences' pages, each walked on its own (the dialog shows one).
        {QStringLiteral("tsView"), [](QWidget* parent) -> QWidget* { return new TSettingsViewPage(parent); }},
        {QStringLiteral("tsStart"), [](QWidget* parent) -> QWidget* { return new TSettingsStartPage(parent); }},
        {QStringLiteral("tsShutdown"), [](QWidget* parent) -> QWidget* { return new TSettingsShutdownPage(parent); }},
        {QStringLiteral("tsCopy"), [](QWidget* parent) -> QWidget* { return new TSettingsCopyPage(parent); }},
        {QStringLiteral("tsSecCopy"), [](QWidget* parent) -> QWidget* { return new TSettingsSecCopyPage(parent); }},
        {QStringLiteral("tsLog"), [](QWidget* parent) -> QWidget* { return new TSettingsLogPage(parent); }},
        {QStringLiteral("tsPrinter"), [](QWidget* parent) -> QWidget* { return new TSettingsPrinterPage(parent); }},
        {QStringLiteral("tsDirs"), [](QWidget* parent) -> QWidget* { return new TSettingsDirsPage(parent); }},
        {QStringLiteral("tsOther"), [](QWidget* parent) -> QWidget* { return new TSettingsOtherPage(parent); }},
    };
}

}  // namespace corvasta
