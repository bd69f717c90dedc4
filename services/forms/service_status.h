#pragma once
// What the service dialogs show while they wait for a server (connecting,
// sending a test mail, reading folders): the program's status window with
// its Cancel button. That window belongs to the run windows, which build
// on these; the program hands it in at start. The work itself runs on a
// thread of its own, so the dialog keeps painting and answering meanwhile.
#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace corvasta {

// One showing of the status window; destroying it hides the window.
class TServiceStatusView {
public:
    virtual ~TServiceStatusView() = default;
    virtual void SetStatus(const QString& text) = 0;
    // True once the person pressed Cancel.
    virtual bool Stopped() const = 0;
};

using TServiceStatusFactory = std::function<std::unique_ptr<TServiceStatusView>(
    QWidget* parent, const QString& title, const QString& text, bool allowCancel)>;

// An empty factory takes it away again: the work then runs without a
// status window (and without Cancel).
void InstallServiceStatus(TServiceStatusFactory factory);

// Called from the working thread: the status window's text changes.
using TPostStatus = std::function<void(const QString& text)>;

// Runs work on a thread of its own while the status window shows title
// and text; returns when work has returned. Cancel in the window calls
// cancel once, on the window's thread (none: the window has no Cancel);
// work is expected to end soon after.
void RunWithStatus(QWidget* parent, const QString& title, const QString& text,
                   const std::function<void(const TPostStatus& post)>& work, const std::function<void()>& cancel);

}  // namespace corvasta
