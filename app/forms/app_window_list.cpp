#include "app/forms/app_window_list.h"

#include "app/forms/main_form.h"
#include "app/forms/start_dialog.h"
#include "app/forms/auto_backups_page.h"
#include "app/forms/settings_dialog.h"
#include "app/forms/settings_view_page.h"
#include "app/forms/settings_start_page.h"
#include "app/forms/settings_shutdown_page.h"
#include "app/forms/settings_copy_page.h"
#include "app/forms/settings_security_copies_page.h"
#include "app/forms/settings_log_page.h"
#include "app/forms/settings_printer_page.h"
#include "app/forms/settings_folders_page.h"
#include "app/forms/settings_other_page.h"

namespace corvasta {

TWindowList AppWindows()
{
    return {
        {QStringLiteral("BuMainForm"), [](QWidget* parent) -> QWidget* { return new TBuMainForm(parent); }},
        {QStringLiteral("StartDialog"), [](QWidget* parent) -> QWidget* { return new TStartDialog(parent); }},
        {QStringLiteral("AutoBackupsPage"), [](QWidget* parent) -> QWidget* { return new TAutoBackupsPage(parent); }},
        {QStringLiteral("SettingsDialog"), [](QWidget* parent) -> QWidget* { return new TSettingsDialog(parent); }},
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
