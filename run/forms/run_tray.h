#pragma once
// Where a windowed run's progress shows in the program's notification-area
// icon. The icon belongs to whoever starts the run (the control panel);
// it installs the display for the run's time, so the run's windows need
// not know who owns the icon. Window thread only.
#include <QString>

#include <functional>

namespace corvasta {

using TRunTrayProgress = std::function<void(const QString& name, int percent)>;

// Installs Progress while it lives; the one before comes back after.
class TRunTrayScope {
public:
    explicit TRunTrayScope(TRunTrayProgress progress);
    ~TRunTrayScope();
    TRunTrayScope(const TRunTrayScope&) = delete;
    TRunTrayScope& operator=(const TRunTrayScope&) = delete;

private:
    TRunTrayProgress previous_;
};

// Tells the installed display how far the run has come; nothing without one.
void ShowRunTrayProgress(const QString& name, int percent);

}  // namespace corvasta
