/*
 * Derives from a task's settings what a preview scans and how its window presents it. The kind of
 * preview sets the title, the list options and the first option bits; after that the chosen source
 * adds its folder and possibly one more bit.
 */
#include "task/preview_plan.h"

#include "platform/translation.h"

namespace corvasta {

TPreviewPlan PlanPreview(TPreviewKind kind, const TTaskSettings& task, int source)
{
    TPreviewPlan plan;
    // The archive rule is asked for unless zip archives are made without
    // using the archive bit; it then acts as the run's own rule does.
    const bool archive = !(IsZipDestMode(task.DestMode) && !task.UseArch);
    switch (kind) {
    case pkSelection: plan.Title = Tr("Preview of backup selection"); break;
    case pkExcluded:
        plan.Title = Tr("Preview of excluded files");
        plan.List.ExcludedView = true;
        break;
    case pkToBackUp:
        plan.Title = Tr("Preview of files to be backed up");
        plan.List.ArchiveRule = archive;
        plan.Options |= 2;
        break;
    case pkNotToBackUp:
        plan.Title = Tr("Preview of files not to be backed up");
        plan.List.ExcludedView = true;
        plan.List.ArchiveRule = archive;
        plan.Options |= 2;
        break;
    case pkTaskToBackUp:
        plan.Title = Tr("Preview of files to be backed up");
        plan.Base = Tr("All selected directories");
        plan.List.FullPaths = true;
        plan.List.ArchiveRule = archive;
        plan.Options = 6;
        // Leaves before the source is looked at, because the code below would overwrite Base.
        return plan;
    }
    // With an index out of range the plan keeps its title and list options, and Base stays empty.
    if (source < 0 || source >= static_cast<int>(task.Sources.size())) return plan;
    const TExtensionList& s = task.Sources[static_cast<size_t>(source)];
    plan.Base = s.SPath;
    // Joins the bits set above: pkToBackUp on such a source ends with 2 + 8 = 10.
    if (s.TmPeriod.TmRef == trCreate) plan.Options |= 8;
    return plan;
}

bool BackupPreviewsOffered(const TTaskSettings& task)
{
    return (task.UseArch && (task.OnlyArch || task.ClearDest)) || IsZipDestMode(task.DestMode);
}

}  // namespace corvasta
