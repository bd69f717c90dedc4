/*
 * Builds the table that pairs a window's name with a function that creates the window, so that a
 * caller can open the task editor's windows one by one from a name. Building the table creates no
 * widget; each function makes a fresh one when it is called and hands it back as a plain QWidget.
 * Dialogs and full pages are constructed directly with the parent passed on. Panels and pages that
 * need a frame are put into a TPageWindow, and the file selection page also gets a task of its own
 * to work on.
 */
#include "task/forms/task_window_list.h"

#include "task/forms/backup_form.h"
#include "task/forms/add_programs_dialog.h"
#include "task/forms/confirm_del_dir_dialog.h"
#include "task/forms/confirm_delete_dialog.h"
#include "task/forms/crypt_pwd_dialog.h"
#include "task/forms/desktop_icon_dialog.h"
#include "task/forms/destination_panel.h"
#include "task/forms/file_selection_page.h"
#include "task/forms/filter_dialog.h"
#include "task/forms/log_dialog.h"
#include "task/forms/new_pwd_dialog.h"
#include "task/forms/other_options_page.h"
#include "task/forms/password_dialog.h"
#include "task/forms/show_file_preview.h"
#include "task/forms/ph_dir_dialog.h"
#include "task/forms/placeholder_dialog.h"
#include "task/forms/task_settings_page.h"
#include "task/forms/suffix_dialog.h"
#include "task/forms/sync_suffix_dialog.h"
#include "task/forms/page_window.h"
#include "task/forms/password_dialog.h"
#include "task/forms/ph_dir_dialog.h"
#include "task/forms/placeholder_dialog.h"
#include "task/forms/source_tree_panel.h"
#include "task/forms/sources_page.h"
#include "task/forms/time_compare_dialog.h"
#include "task/forms/time_slot_dialog.h"
#include "task/forms/schedule_dialog.h"
#include "task/forms/wizard_dialog.h"
#include "platform/translation.h"

#include <memory>
#include "task/forms/type_lists_panel.h"
#include "task/forms/show_files_dialog.h"
#include "task/forms/select_files_dialog.h"

namespace corvasta {

// The table is built anew on each call and returned by value. Its creating functions capture
// nothing, so they stay usable for as long as the caller keeps the table. A window added to the
// editor needs its header above and one entry here, under a name that no other entry uses.
TWindowList TaskWindows()
{
    // The return type is written out because a lambda would otherwise deduce the pointer type of
    // its own class, and the entries would no longer share one signature. With a null parent no Qt
    // parent deletes the new window, so that falls to the caller.
    return {
        {QStringLiteral("WizardDialog"), [](QWidget* parent) -> QWidget* { return new TWizardDialog(parent); }},
        {QStringLiteral("ScheduleDialog"), [](QWidget* parent) -> QWidget* { return new TScheduleDialog(parent); }},
        {QStringLiteral("TimeSlotDialog"), [](QWidget* parent) -> QWidget* { return new TTimeSlotDialog(parent); }},
        {QStringLiteral("PasswordDialog"), [](QWidget* parent) -> QWidget* { return new TPasswordDialog(parent); }},
        {QStringLiteral("NewPwdDialog"), [](QWidget* parent) -> QWidget* { return new TNewPwdDialog(parent); }},
        {QStringLiteral("CryptPwdDialog"), [](QWidget* parent) -> QWidget* { return new TCryptPwdDialog(parent); }},
        {QStringLiteral("PlaceHolderDialog"), [](QWidget* parent) -> QWidget* { return new TPlaceHolderDialog(parent); }},
        {QStringLiteral("PhDirDialog"), [](QWidget* parent) -> QWidget* { return new TPhDirDialog(parent); }},
        {QStringLiteral("DesktopIconDialog"),
         [](QWidget* parent) -> QWidget* { return new TDesktopIconDialog(parent); }},
        {QStringLiteral("LogDialog"), [](QWidget* parent) -> QWidget* { return new TLogDialog(parent); }},
        {QStringLiteral("FilterDialog"), [](QWidget* parent) -> QWidget* { return new TFilterDialog(parent); }},
        {QStringLiteral("TimeCompareDialog"), [](QWidget* parent) -> QWidget* { return new TTimeCompareDialog(parent); }},
        {QStringLiteral("DestPanel"), [](QWidget* parent) -> QWidget* { return new TDestinationPanel(parent); }},
        {QStringLiteral("tsSettings"), [](QWidget* parent) -> QWidget* { return new TTaskSettingsPage(parent); }},
        {QStringLiteral("BackupForm"), [](QWidget* parent) -> QWidget* { return new TBackupForm(parent); }},
        {QStringLiteral("tsOptions"), [](QWidget* parent) -> QWidget* { return new TOtherOptionsPage(parent); }},
        {QStringLiteral("AddProgramsDialog"), [](QWidget* parent) -> QWidget* { return new TAddProgramsDialog(parent); }},
        {QStringLiteral("SuffixDialog"), [](QWidget* parent) -> QWidget* { return new TSuffixDialog(parent); }},
        {QStringLiteral("SyncSuffixDialog"), [](QWidget* parent) -> QWidget* { return new TSyncSuffixDialog(parent); }},
        {QStringLiteral("ConfirmDelDirDialog"),
         [](QWidget* parent) -> QWidget* { return new TConfirmDelDirDialog(parent); }},
        {QStringLiteral("ConfirmDeleteDialog"),
         [](QWidget* parent) -> QWidget* { return new TConfirmDeleteDialog(parent); }},
        {QStringLiteral("SourcesPageWindow"),
         [](QWidget* parent) -> QWidget* {
             // The page is made without a parent and then handed to the window. Its title goes in
             // as a function, so the text is worked out when the window asks for it and not here.
             // That function holds the bare page pointer and must not be called once the page is
             // gone.
             auto* page = new TSourcesPage;
             return new TPageWindow(page, [page] { return page->Title(); }, parent);
         }},
        {QStringLiteral("SourceTreePanelWindow"),
         [](QWidget* parent) -> QWidget* {
             // As with the sources page, the title function keeps a bare pointer to the panel,
             // which has to exist whenever the title is asked for.
             auto* panel = new TSourceTreePanel;
             return new TPageWindow(panel, [panel] { return panel->Title(); }, parent);
         }},
        {QStringLiteral("tsFilesWindow"),
         [](QWidget* parent) -> QWidget* {
             // The page edits a source of a task: one that lives as long as the window.
             auto task = std::make_shared<TTaskSettings>(NewTaskSettings());
             // The page is shown source 0 below, so the task needs one entry in Sources before
             // that call.
             task->Sources.emplace_back();
             task->Sources.back().SPath = task->Sources.back().VPath = QStringLiteral("/");
             auto* page = new TFileSelectionPage;
             // The page gets a plain pointer, which does not keep the task alive; the connection
             // below does that.
             page->ShowFileSelection(task.get(), 0);
             // The title is a fixed text here, so the function needs no pointer to the page.
             auto* window = new TPageWindow(page, [] { return Tr("Files"); }, parent);
             // The handler does nothing; what counts is its capture. The copy of the shared
             // pointer lives in the connection, and the connection lives until the window is
             // destroyed. Without it the last reference would go when this function returns, and
             // the page would be left with a pointer to a freed task.
             QObject::connect(window, &QObject::destroyed, [task] {});
             return window;
         }},
        {QStringLiteral("ShowFilePreview"), [](QWidget* parent) -> QWidget* { return new TShowFilePreview(parent); }},
        {QStringLiteral("ShowFilesDialog"), [](QWidget* parent) -> QWidget* { return new TShowFilesDialog(parent); }},
        {QStringLiteral("SelectFilesDialog"), [](QWidget* parent) -> QWidget* { return new TSelectFilesDialog(parent); }},
        {QStringLiteral("TypeListsPanelWindow"),
         [](QWidget* parent) -> QWidget* {
             // No sources page is attached to this panel, so its New, Update and Apply stop early
             // for want of a source. Loading a list from a file, saving it and deleting it work
             // without one.
             auto* panel = new TTypeListsPanel;
             return new TPageWindow(panel, [panel] { return panel->Title(); }, parent);
         }},
    };
}

}  // namespace corvasta
