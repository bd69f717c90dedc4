#pragma once
// The editor's previews of what a backup takes: the scan runs on a worker
// thread while the status window counts the files looked at and offers
// Cancel, so that the window never freezes, however large the source. The
// scan and the status window are the run's (task/forms/editor_run_services.h).
#include "task/forms/editor_run_services.h"

#include <functional>
#include <optional>

class QWidget;

namespace corvasta {

// Runs scan on a worker thread and waits for it with the status window
// ("Scanning directories", Cancel); the listing, or none when the user
// cancelled.
std::optional<TSourceListing> ScanInBackground(QWidget* parent, const TScanJob& scan);

// How a finished preview is shown: ShowBackupPreview unless given (tests
// look at what would be shown).
using TPreviewShow = std::function<void(const QString& title, const QString& base, const QString& hint, int options,
                                        const std::vector<TScanLine>& lines)>;

// A preview of the task's source (ignored for pkTaskToBackUp): scanned in
// the background, then shown. False when there was nothing to show (no
// such source, no sources, or the scan was cancelled).
bool PreviewSources(QWidget* parent, TPreviewKind kind, const TTaskSettings& task, int source,
                    const TPreviewShow& show = {});

}  // namespace corvasta
