/*
 * Lists the generic dialogs as pairs of a name and a function that makes the dialog. Nothing is
 * built when the list is made: a dialog comes into being when its function is called, and each
 * call makes a new one. Dialogs whose contents depend on Prepare are prepared inside their
 * function, before they are handed over. None is run here, so no function waits for the user. A
 * parent given to a function owns the dialog; without one the caller has to delete it.
 */
#include "foundation/forms/foundation_dialog_windows.h"

#include "foundation/forms/account_dialog.h"
#include "foundation/forms/char_table_dialog.h"
#include "foundation/forms/edit_hist_list_dialog.h"
#include "foundation/forms/input_string_dialog.h"
#include "foundation/forms/input_text_dialog.h"
#include "foundation/forms/select_dialog.h"
#include "foundation/forms/select_from_list_dialog.h"
#include "foundation/forms/select_list_items_dialog.h"
#include "foundation/forms/shell_dir_dialog.h"
#include "foundation/forms/show_info_dialog.h"
#include "foundation/forms/text_dialog.h"

#include <QDir>
#include <QFileInfo>

namespace corvasta {

TWindowList FoundationDialogWindows()
{
    return {
        {QStringLiteral("SelectDialog"),
         [](QWidget* parent) {
             auto* dialog = new TSelectDialog(parent);
             // Prepared with a short message and numbered captions, so that the dialog has texts
             // and choices when it is walked.
             dialog->Prepare(QString(), QStringLiteral("?"), mtConfirmation, QFont::Normal,
                             {QStringLiteral("&1"), QStringLiteral("&2")}, QStringLiteral("&3"), 0, -1, QString());
             return dialog;
         }},
        {QStringLiteral("InputTextDialog"), [](QWidget* parent) { return new TInputTextDialog(parent); }},
        {QStringLiteral("CharTableDialog"), [](QWidget* parent) { return new TCharTableDialog(parent); }},
        {QStringLiteral("InputStringDialog"), [](QWidget* parent) { return new TInputStringDialog(parent); }},
        {QStringLiteral("SelectFromListDialog"),
         [](QWidget* parent) {
             // Every control shown, so that the walk reaches them all.
             auto* dialog = new TSelectFromListDialog(parent);
             // The option flags are joined into one value, and "a" is passed both by itself and as
             // the single item of the list.
             dialog->Prepare(QString(), QString(), QString(), soPrompt | soEdit | soOrder | soDelAll, 1,
                             QStringLiteral("a"), {QStringLiteral("a")}, QString(), true, nullptr);
             return dialog;
         }},
        {QStringLiteral("SelectListItemsDialog"),
         [](QWidget* parent) { return new TSelectListItemsDialog(parent); }},
        {QStringLiteral("EditHistListDialog"),
         [](QWidget* parent) {
             auto* dialog = new TEditHistListDialog(parent);
             // Both flags are true because Prepare hides the Remove and Edit buttons otherwise.
             // The empty texts leave the form's own title and description standing, and -1 fits
             // the empty list.
             dialog->Prepare(QString(), QString(), {}, true, true, -1);
             return dialog;
         }},
        {QStringLiteral("AccountDialog"), [](QWidget* parent) { return new TAccountDialog(parent); }},
        {QStringLiteral("TextEingabe"), [](QWidget* parent) { return new TTextEingabe(parent); }},
        {QStringLiteral("ShowInfoDialog"),
         [](QWidget* parent) {
             auto* dialog = new TShowInfoDialog(parent);
             // The texts are empty, as the walk has no information of its own to show.
             dialog->Prepare(QString(), QString(), CenterPos, false, true);
             return dialog;
         }},
        {QStringLiteral("ShellDirDialog"),
         [](QWidget* parent) {
             // Opened on the shared-memory volume, which builds and tests
             // hardly write to, so that the free space it shows is the same
             // in two copies made a moment apart.
             const QString quiet = QStringLiteral("/dev/shm");
             auto* dialog = new TShellDirDialog(parent);
             // isDir() is false for a path that does not exist, so on a system without this volume
             // the home directory takes its place.
             dialog->Prepare(QString(), false, true, QDir::homePath(),
                             QFileInfo(quiet).isDir() ? quiet : QDir::homePath());
             return dialog;
         }},
    };
}

}  // namespace corvasta
