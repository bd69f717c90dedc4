#pragma once
// A status window over work the task editor does on its own thread (the
// subfolder masks applied to a source): shown while the work lasts, its
// status line naming the folder at hand. The program's windows install how
// it is shown; without them nothing is.
#include <QString>

#include <functional>
#include <memory>

namespace corvasta {

class IStatusView {
public:
    virtual ~IStatusView() = default;
    virtual void SetStatus(const QString& status) = 0;
};

using TStatusViewMaker = std::function<std::unique_ptr<IStatusView>(const QString& title, const QString& text)>;

// Shown from now until the result goes; null when no maker is installed.
std::unique_ptr<IStatusView> ShowEditorStatus(const QString& title, const QString& text);

// Installs a maker for as long as the scope lasts, then the one before.
class TEditorStatusViewScope {
public:
    explicit TEditorStatusViewScope(TStatusViewMaker maker);
    ~TEditorStatusViewScope();
    TEditorStatusViewScope(const TEditorStatusViewScope&) = delete;
    TEditorStatusViewScope& operator=(const TEditorStatusViewScope&) = delete;

private:
    TStatusViewMaker before_;
};

}  // namespace corvasta
