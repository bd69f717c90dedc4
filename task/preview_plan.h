#pragma once
// What a preview of a task's sources lists and how the preview window
// shows it: the plan the run's scan of the sources (run/source_scan.h)
// follows, decided by the task alone.
#include "task/task_settings.h"

#include <QString>

#include <atomic>
#include <cstdint>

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

}  // namespace corvasta
