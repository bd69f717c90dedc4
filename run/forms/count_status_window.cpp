/*
 * Carries a source count from the thread that runs it to a status window by polling. The Count
 * methods only change shown_ under mutex_, through Set, and touch no widget. A 50 ms timer runs
 * Show, which copies shown_ and does all the window work, the check for a cancel included. The
 * object therefore has to be created on the thread that owns the windows and runs an event loop.
 */
#include "run/forms/count_status_window.h"

#include "foundation/forms/message_dialogs.h"
#include "foundation/program_identity.h"
#include "platform/translation.h"
#include "task/source_count.h"

#include <QApplication>

namespace corvasta {

TCountStatusWindow::TCountStatusWindow(std::function<void()> onCancel) : onCancel_(std::move(onCancel))
{
    timer_.setInterval(50);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { Show(); });
    timer_.start();
}

TCountStatusWindow::~TCountStatusWindow()
{
    // Null when the parent window has already deleted it, so nothing is deleted twice.
    delete window_.data();
}

void TCountStatusWindow::CountBegins()
{
    Set([](TShown& s) {
        s = TShown{};
        s.Active = true;
    });
}

void TCountStatusWindow::CountFolder(const QString& folder)
{
    Set([&folder](TShown& s) { s.Folder = folder; });
}

void TCountStatusWindow::CountFound(int32_t files, int64_t bytes)
{
    Set([files, bytes](TShown& s) {
        s.Files = files;
        s.Bytes = bytes;
    });
}

void TCountStatusWindow::CountEnds()
{
    Set([](TShown& s) { s.Active = false; });
}

void TCountStatusWindow::Show()
{
    TShown s;
    {
        std::lock_guard lock(mutex_);
        s = shown_;
    }
    if (window_ && window_->isVisible() && window_->Stopped() && !cancelled_) {
        // Set before the callback, so a Show that runs during it cannot report the cancel again.
        // It is never reset: later counts stay hidden too.
        cancelled_ = true;
        if (onCancel_) onCancel_();
    }
    if (!s.Active || cancelled_) {
        if (window_) window_->hide();
        return;
    }
    if (!window_) window_ = new TStatusWindow(QApplication::activeWindow());
    if (!window_->isVisible())
        window_->ShowStatus(CenterPos, ProgramVersionInfo.InternalName + QStringLiteral(" - ") +
                                           Tr("Scanning directories"),
                            QString(), true, 10);
    window_->SetStatus(s.Folder);
    window_->SetInfo(Tr("Found: ") + CountPhrase(s.Files, s.Bytes));
}

std::unique_ptr<ISourceCountView> MakeCountStatusWindow(std::function<void()> onCancel)
{
    return std::make_unique<TCountStatusWindow>(std::move(onCancel));
}

}  // namespace corvasta
