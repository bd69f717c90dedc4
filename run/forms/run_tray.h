#pragma once
// Where a windowed run shows in the program's notification-area icon. The
// icon belongs to whoever starts the run or opens the window it starts
// from (the control panel); it installs the display for the run's time, or
// for the time its windows are open, so the run's windows need not know who
// owns the icon. Window thread only.
#include "run/run_interfaces.h"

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

// Runs Run (a run of Tasks in a progress window) with the icon moving in
// the frames of Letter (RunFramesBackup ...); the icon's owner installs it with TRunIconScope.
using TRunIconMover = std::function<void(char letter, const QString& tasks, const std::function<void()>& run)>;

// Installs Mover while it lives; the one before comes back after.
class TRunIconScope {
public:
    explicit TRunIconScope(TRunIconMover mover);
    ~TRunIconScope();
    TRunIconScope(const TRunIconScope&) = delete;
    TRunIconScope& operator=(const TRunIconScope&) = delete;

private:
    TRunIconMover previous_;
};

// Run through the installed mover; without one, Run alone.
void RunWithRunIcon(char letter, const QString& tasks, const std::function<void()>& run);

}  // namespace corvasta
