#pragma once
// The windows of a report mailed from a run with windows: the status window
// "Sending mail" with the share of the message written, over the window that
// is active when the sending begins, and the error box of a report that
// could not be delivered. The run's thread tells; the windows live on the
// program's window thread, which runs its event loop while a run works.
#include "tools/mail_report.h"

#include <QPointer>

#include <memory>

namespace corvasta {

class TStatusWindow;

class TMailSendingWindow : public IMailSendingView, public std::enable_shared_from_this<TMailSendingWindow> {
public:
    ~TMailSendingWindow() override;
    void Sending(int percent) override;
    void DeliveryFailed(const QString& text, TInteraction mode) override;

    // The status window while a report is sent (window thread); null
    // otherwise.
    TStatusWindow* Window() const;

private:
    void Show(int percent);

    QPointer<TStatusWindow> window_;
};

// Reports mailed while it lives are shown in these windows (around the
// runs a window shows); the view before comes back afterwards.
class TMailSendingScope {
public:
    TMailSendingScope();
    ~TMailSendingScope();
    TMailSendingScope(const TMailSendingScope&) = delete;
    TMailSendingScope& operator=(const TMailSendingScope&) = delete;

private:
    std::shared_ptr<IMailSendingView> before_;
};

}  // namespace corvasta
