#pragma once
// The list of the files of a source folder that a backup takes (or leaves),
// for the editor's preview. It walks the folder with the run's own rules
// (run/selection_walk.h) and reads the file system only.
//
// The lines it writes are described in task/preview_list.h.
#include "run/selection_walk.h"
#include "task/preview_list.h"
#include "task/preview_plan.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <vector>

namespace corvasta {

// Appends the lines of source to listing and adds to its counters. ctx is
// the run's: Heute (today) and the task's last backup time.
void ListSourceFiles(const TTaskSettings& task, const TExtensionList& source, const TSelectionContext& ctx,
                     const TListOptions& options, TSourceListing& listing, TScanProgress* progress = nullptr);

// The selection context a run of the task started now would use.
TSelectionContext PreviewContext(const TTaskSettings& task);

// The scan of a preview: source alone, or every checked source in order
// into one list.
void ScanForPreview(TPreviewKind kind, const TTaskSettings& task, int source, TSourceListing& listing,
                    TScanProgress* progress = nullptr);

}  // namespace corvasta
