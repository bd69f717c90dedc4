/*
 * Lists the tool windows for the shared window walk as pairs of a name and a factory. No window
 * exists until its lambda is called with a parent. The three task windows get refusing prompts
 * before they are handed out, while the other three are returned just as constructed.
 */
#include "tools/forms/tools_window_list.h"

#include "tools/forms/cleanup_dialog.h"
#include "tools/forms/confirm_files_dialog.h"
#include "tools/forms/external_viewer_dialog.h"
#include "tools/forms/verify_dialog.h"
#include "tools/forms/restore_dialog.h"
#include "tools/forms/sec_copies_dialog.h"

namespace corvasta {

TWindowList ToolsWindows()
{
    return {
        {QStringLiteral("ConfirmFiles"), [](QWidget* parent) -> QWidget* { return new TConfirmFilesDialog(parent); }},
        {QStringLiteral("ExternalViewerDialog"),
         [](QWidget* parent) -> QWidget* { return new TExternalViewerDialog(parent); }},
        // Looked at, not used: every dialog it would open answers Cancel.
        {QStringLiteral("VerifyDialog"),
         [](QWidget* parent) -> QWidget* {
             auto* w = new TVerifyDialog(parent);
             // Set once the constructor has returned, so the refusals cover what is clicked
             // afterwards. Without them a button pressed during the walk would wait for a person.
             w->Prompts = RefusingToolPrompts();
             return w;
         }},
        {QStringLiteral("CleanUpDialog"),
         [](QWidget* parent) -> QWidget* {
             auto* w = new TCleanUpDialog(parent);
             w->Prompts = RefusingToolPrompts();
             return w;
         }},
        {QStringLiteral("RestoreDialog"),
         [](QWidget* parent) -> QWidget* {
             auto* w = new TRestoreDialog(parent);
             w->Prompts = RefusingToolPrompts();
             return w;
         }},
        {QStringLiteral("RestBakDialog"), [](QWidget* parent) -> QWidget* { return new TRestBakDialog(parent); }},
    };
}

}  // namespace corvasta
