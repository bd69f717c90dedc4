#pragma once
// The list of the files of a source folder that a backup takes (or leaves),
// for the editor's preview. It walks the folder with the run's own rules
// (run/selection_walk.h) and reads the file system only.
//
// The lines it writes are described in task/preview_list.h.
#include "run/selection_walk.h"
#include "task/preview_list.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <vector>

namespace corvasta {

struct TListOptions {
    // The files a backup leaves instead of those it takes: those of the
    // folders it enters; a folder it leaves whole is its "#" line.
    bool ExcludedView = false;
    bool FullPaths = false;     // folder lines carry full paths
    bool ArchiveRule = false;   // the task's archive-bit rule applies too
};

// Shared with the window that waits for a scan on another thread: Cancel is
// read between files, Files counts the files looked at.
struct TScanProgress {
    std::atomic<bool> Cancel{false};
    std::atomic<int64_t> Files{0};
};

// Appends the lines of source to listing and adds to its counters. ctx is
// the run's: Heute (today) and the task's last backup time.
void ListSourceFiles(const TTaskSettings& task, const TExtensionList& source, const TSelectionContext& ctx,
                     const TListOptions& options, TSourceListing& listing, TScanProgress* progress = nullptr);

// The selection context a run of the task started now would use.
TSelectionContext PreviewContext(const TTaskSettings& task);

// The editor's previews: the selection of one source, the files it
// leaves, the files the next backup takes from it or leaves, and the files
// the next backup takes from every checked source.
enum TPreviewKind { pkSelection, pkExcluded, pkToBackUp, pkNotToBackUp, pkTaskToBackUp };

struct TPreviewPlan {
    QString Title;
    QString Base;     // the folder named over the list
    int Options = 0;  // of the preview window (TPreviewOption bits)
    TListOptions List;
};

// What a preview of source (an index into the task's sources; ignored for
// pkTaskToBackUp) scans and how it is shown.
TPreviewPlan PlanPreview(TPreviewKind kind, const TTaskSettings& task, int source);

// Whether the previews of what the next backup takes or leaves are
// offered: they differ from the selection only where the archive mark
// decides, or for zip archives.
bool BackupPreviewsOffered(const TTaskSettings& task);

// The scan of a preview: source alone, or every checked source in order
// into one list.
void ScanForPreview(TPreviewKind kind, const TTaskSettings& task, int source, TSourceListing& listing,
                    TScanProgress* progress = nullptr);

}  // namespace corvasta
