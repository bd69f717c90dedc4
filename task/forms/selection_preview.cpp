/*
 * Scans sources through the functions set in EditorRunServices() and shows the resulting lines. A
 * function that is not set ends the call like a cancelled scan, with no listing or false.
 */
#include "task/forms/selection_preview.h"

#include "task/forms/show_file_preview.h"

namespace corvasta {

std::optional<TSourceListing> ScanInBackground(QWidget* parent, const TScanJob& scan)
{
    const TEditorRunServices& run = EditorRunServices();
    if (!run.ScanInBackground) return std::nullopt;
    return run.ScanInBackground(parent, scan);
}

bool PreviewSources(QWidget* parent, TPreviewKind kind, const TTaskSettings& task, int source,
                    const TPreviewShow& show)
{
    // With two sources, 0 and 1 pass while -1 and 2 fail; for pkTaskToBackUp one source is enough
    // and the index is not looked at.
    if (kind == pkTaskToBackUp ? task.Sources.empty()
                               : source < 0 || source >= static_cast<int>(task.Sources.size()))
        return false;
    const TEditorRunServices& run = EditorRunServices();
    if (!run.ScanForPreview) return false;
    // The job holds references to this call's variables, so the scan has to be over before
    // ScanInBackground() returns.
    const std::optional<TSourceListing> listing = ScanInBackground(
        parent, [&](TSourceListing& l, TScanProgress& p) { run.ScanForPreview(kind, task, source, l, &p); });
    if (!listing) return false;
    const TPreviewPlan plan = PlanPreview(kind, task, source);
    const QString hint = PreviewHint(listing->Count, listing->Bytes);
    if (show)
        show(plan.Title, plan.Base, hint, plan.Options, listing->Lines);
    else
        ShowBackupPreview(plan.Title, plan.Base, hint, plan.Options, listing->Lines);
    return true;
}

}  // namespace corvasta
