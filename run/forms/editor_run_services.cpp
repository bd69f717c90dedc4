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

// The editor's status window. It stands above the editor it belongs to but
// does not take the keyboard: the editor keeps the focus the whole time, so
// the window manager has nothing to hand back when it goes, and no key
// typed meanwhile reaches another program's window.
class TEditorStatusWindow : public TEditorStatusView {
public:
    TEditorStatusWindow(QWidget* editor, std::function<void()> cancelled) : window_(editor)
    {
        window_.setAttribute(Qt::WA_ShowWithoutActivating);
        // Window managers that focus every new window (jwm) leave one alone
        // that says it takes no keyboard input.
        window_.setWindowFlag(Qt::WindowDoesNotAcceptFocus, true);
        window_.OnCancel(std::move(cancelled));
    }
    ~TEditorStatusWindow() override { window_.hide(); }
    void Show(const QString& title, const QString& status, bool allowCancel) override
    {
        window_.ShowStatus(CenterPos, title, status, allowCancel, 10);
        // The editor waits disabled; its window stays usable all the same.
        window_.setEnabled(true);
    }
    void SetStatus(const QString& text) override { window_.SetStatus(text); }
    void SetInfo(const QString& text) override { window_.SetInfo(text); }

private:
    TStatusWindow window_;
};

std::unique_ptr<TEditorStatusView> EditorStatusWindow(QWidget* editor, std::function<void()> cancelled)
{
    return std::make_unique<TEditorStatusWindow>(editor, std::move(cancelled));
}

}  // namespace

void InstallEditorRunServices()
{
    SetEditorRunServices(
        {ScanBehindStatusWindow, ScanForPreview, FindSourceBackup, DeleteSourceBackup, EditorStatusWindow});
}

}  // namespace corvasta
