/*
 * Wraps a status window in an object that shows it when made and deletes it when destroyed. The
 * work runs on the window's own thread, so events are served here after each change.
 */
#include "run/forms/status_window_view.h"

#include "foundation/forms/message_dialogs.h"
#include "run/forms/status_window.h"

#include <QApplication>
#include <QPointer>

namespace corvasta {

namespace {

class TStatusWindowView : public IStatusView {
public:
    TStatusWindowView(const QString& title, const QString& text)
        : window_(new TStatusWindow(QApplication::activeWindow()))
    {
        window_->ShowStatus(CenterPos, title, text, false, 10);
        // Lets the window paint, while clicks and keys wait and can't start something else in the
        // middle of the work.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    ~TStatusWindowView() override { delete window_.data(); }
    void SetStatus(const QString& status) override
    {
        // The parent window may have deleted it already; the status is then dropped.
        if (!window_) return;
        window_->SetStatus(status);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }

private:
    // Made on the active window, which may take it along when it goes.
    QPointer<TStatusWindow> window_;
};

}  // namespace

std::unique_ptr<IStatusView> MakeStatusWindowView(const QString& title, const QString& text)
{
    return std::make_unique<TStatusWindowView>(title, text);
}

}  // namespace corvasta
