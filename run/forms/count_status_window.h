#pragma once
// A count of sources in the status window "<program> - Scanning directories":
// the folder being counted as its status line, "Found: ..." as its info
// line. The counting thread leaves what it counts in a snapshot, and the
// window's thread shows it now and then; a count too short to be seen shows
// nothing. Cancel (or Escape) calls onCancel once, on the window's thread.
#include "run/forms/status_window.h"
#include "task/source_count_view.h"

#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <mutex>

namespace corvasta {

class TCountStatusWindow : public ISourceCountView {
public:
    explicit TCountStatusWindow(std::function<void()> onCancel);
    ~TCountStatusWindow() override;

    void CountBegins() override;
    void CountFolder(const QString& folder) override;
    void CountFound(int32_t files, int64_t bytes) override;
    void CountEnds() override;

private:
    struct TShown {
        bool Active = false;
        QString Folder;
        int32_t Files = 0;
        int64_t Bytes = 0;
    };
    template <class F>
    void Set(F&& f)
    {
        std::lock_guard lock(mutex_);
        f(shown_);
    }
    void Show();

    std::function<void()> onCancel_;
    std::mutex mutex_;
    TShown shown_;
    QTimer timer_;
    // Made on the active window, which may take it along when it goes.
    QPointer<TStatusWindow> window_;
    bool cancelled_ = false;
};

// The status window for the counts of the task editor.
std::unique_ptr<ISourceCountView> MakeCountStatusWindow(std::function<void()> onCancel);

}  // namespace corvasta
