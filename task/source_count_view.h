#pragma once
// What shows a count of sources while it runs: the status window of the
// program's windows, nothing without them. The core counts; the windows
// install how they show it. A count calls its view on its own thread.
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace corvasta {

class ISourceCountView {
public:
    virtual ~ISourceCountView() = default;
    virtual void CountBegins() = 0;
    // The folder being counted, and what the source holds so far.
    virtual void CountFolder(const QString& folder) = 0;
    virtual void CountFound(int32_t files, int64_t bytes) = 0;
    virtual void CountEnds() = 0;
};

// A view for one count of the task editor; onCancel is called (on the
// windows' thread) when the user cancels in it.
using TCountViewMaker = std::function<std::unique_ptr<ISourceCountView>(std::function<void()> onCancel)>;

// The view the editor's counts are shown in; null when no maker is
// installed (the editor's page says what it counts all the same).
std::unique_ptr<ISourceCountView> MakeEditorCountView(std::function<void()> onCancel);

// Installs a maker for as long as the scope lasts, then the one before.
class TEditorCountViewScope {
public:
    explicit TEditorCountViewScope(TCountViewMaker maker);
    ~TEditorCountViewScope();
    TEditorCountViewScope(const TEditorCountViewScope&) = delete;
    TEditorCountViewScope& operator=(const TEditorCountViewScope&) = delete;

private:
    TCountViewMaker before_;
};

}  // namespace corvasta
