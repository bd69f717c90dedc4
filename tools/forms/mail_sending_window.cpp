#include "tools/forms/mail_sending_window.h"

#include "foundation/display_texts.h"
#include "foundation/forms/message_dialogs.h"
#include "foundation/program_vocabulary.h"
#include "platform/translation.h"
#include "run/forms/status_window.h"

#include <QApplication>
#include <QThread>

#include <algorithm>

namespace corvasta {

namespace {

bool OnWindowThread()
{
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

}  // namespace

TMailSendingWindow::~TMailSendingWindow()
{
    // The last holder may be the run's thread.
    if (window_) window_->deleteLater();
}

TStatusWindow* TMailSendingWindow::Window() const
{
    return window_.data();
}

void TMailSendingWindow::Sending(int percent)
{
    if (OnWindowThread()) {
        Show(percent);
        // Sent from the window thread itself: the window is drawn now, not
        // after the message has gone.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return;
    }
    // In order, without holding up the sending.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [self = shared_from_this(), percent] { self->Show(percent); },
        Qt::QueuedConnection);
}

void TMailSendingWindow::Show(int percent)
{
    if (percent >= MailSendingEnds) {
        if (window_) window_->deleteLater();
        window_.clear();
        return;
    }
    if (percent == MailSendingBegins || !window_) {
        if (!window_) window_ = new TStatusWindow(QApplication::activeWindow());
        window_->ShowStatus(QPoint(-1, -1), ProgramNameText(true), Tr("Sending mail"), false, -1);
    }
    if (percent >= 0) window_->SetProgress(percent);
}

void TMailSendingWindow::DeliveryFailed(const QString& text, TInteraction mode)
{
    const auto box = [&text, mode] {
        // A run that does not prompt on errors goes on by itself.
        if (ErrorPromptsAllowed(mode)) ErrorDialog(text);
        else TimedErrorDialog(text, std::max(1, ProgramSettings.ViewSettings.AutoWaitTime));
    };
    if (OnWindowThread()) box();
    else QMetaObject::invokeMethod(QCoreApplication::instance(), box, Qt::BlockingQueuedConnection);
}

TMailSendingScope::TMailSendingScope() : before_(InstallMailSendingView(std::make_shared<TMailSendingWindow>()))
{
}

TMailSendingScope::~TMailSendingScope()
{
    InstallMailSendingView(before_);
}

}  // namespace corvasta
