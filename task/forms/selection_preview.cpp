#include "task/forms/selection_preview.h"

#include "foundation/display_texts.h"
#include "foundation/forms/message_dialogs.h"
#include "platform/translation.h"
#include "run/forms/status_window.h"
#include "task/forms/show_file_preview.h"

#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <thread>

namespace corvasta {

std::optional<TSourceListing> ScanInBackground(QWidget* parent,
                                               const std::function<void(TSourceListing&, TScanProgress&)>& scan)
{
    TSourceListing listing;
    TScanProgress progress;
    std::atomic<bool> done{false};
    TStatusWindow status(parent);
    status.ShowStatus(CenterPos, Tr("Scanning directories"), QString(), true, 50);
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (status.Stopped()) progress.Cancel = true;
        status.SetInfo(FileCountText(static_cast<int>(progress.Files.load())));
        if (done.load()) loop.quit();
    });
    std::thread worker([&] {
        scan(listing, progress);
        done = true;
    });
    poll.start();
    loop.exec();
    worker.join();
    status.hide();
    if (listing.Cancelled || progress.Cancel.load()) return std::nullopt;
    return listing;
}

bool PreviewSources(QWidget* parent, TPreviewKind kind, const TTaskSettings& task, int source,
                    const TPreviewShow& show)
{
    if (kind == pkTaskToBackUp ? task.Sources.empty()
                               : source < 0 || source >= static_cast<int>(task.Sources.size()))
        return false;
    const std::optional<TSourceListing> listing = ScanInBackground(
        parent, [&](TSourceListing& l, TScanProgress& p) { ScanForPreview(kind, task, source, l, &p); });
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
