#include "run/forms/editor_run_services.h"

#include "foundation/display_texts.h"
#include "foundation/forms/message_dialogs.h"
#include "platform/translation.h"
#include "run/forms/status_window.h"
#include "run/source_backup_removal.h"
#include "run/source_scan.h"
#include "task/forms/editor_run_services.h"

#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <thread>

namespace corvasta {

namespace {

std::optional<TSourceListing> ScanBehindStatusWindow(QWidget* parent, const TScanJob& scan)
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

}  // namespace

void InstallEditorRunServices()
{
    SetEditorRunServices({ScanBehindStatusWindow, ScanForPreview, FindSourceBackup, DeleteSourceBackup});
}

}  // namespace corvasta
