#pragma once
// What the task editor takes from the run, which lies a floor above it: the
// walk of a preview with the run's own selection rules, the wait for that
// walk behind the run's status window, and the backup folder of a source
// found and deleted with it. The program hands in the run's before an
// editor opens (run/forms/editor_run_services.h); without them a preview
// shows nothing and a source is removed without offering its backup.
#include "foundation/destinations.h"
#include "task/preview_list.h"
#include "task/preview_plan.h"
#include "task/source_backup_offer.h"
#include "task/task_settings.h"

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace corvasta {

using TScanJob = std::function<void(TSourceListing& listing, TScanProgress& progress)>;

// One showing of the status window over the editor; destroying it hides
// the window.
class TEditorStatusView {
public:
    virtual ~TEditorStatusView() = default;
    // Shows the window (or, shown, updates its caption and status line).
    virtual void Show(const QString& title, const QString& status, bool allowCancel) = 0;
    virtual void SetStatus(const QString& text) = 0;
    virtual void SetInfo(const QString& text) = 0;
};

struct TEditorRunServices {
    // Runs job on a worker thread while a window counts the files looked
    // at and offers Cancel; the listing, or none when the user cancelled.
    std::function<std::optional<TSourceListing>(QWidget* parent, const TScanJob& job)> ScanInBackground;
    // The files of a preview (source is ignored for pkTaskToBackUp).
    std::function<void(TPreviewKind kind, const TTaskSettings& task, int source, TSourceListing& listing,
                       TScanProgress* progress)>
        ScanForPreview;
    std::function<TSourceBackup(const TTaskSettings& task, int index, const TDestinationEnv& env)> FindSourceBackup;
    std::function<TRemovalResult(const TTaskSettings& task, const TSourceBackup& backup, const TDestinationEnv& env)>
        DeleteSourceBackup;
    // The status window over editor; cancelled is called when the person
    // presses its Cancel.
    std::function<std::unique_ptr<TEditorStatusView>(QWidget* editor, std::function<void()> cancelled)> StatusWindow;
};

void SetEditorRunServices(TEditorRunServices services);
const TEditorRunServices& EditorRunServices();

}  // namespace corvasta
