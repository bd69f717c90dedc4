#pragma once
// The first interactive instance at work: it waits for what second starts
// hand over and acts on it. Task files are run one at a time in the order
// they came; one handed over while a run works waits for that run's end
// rather than being lost.
#include "app/command_line.h"
#include "app/instance_manager.h"

#include <QString>

#include <deque>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace corvasta {

struct TFirstInstanceServices {
    // Runs backup tasks as a batch start does (with windows: in the progress
    // window); returns the exit code.
    std::function<int(const TParsedCommandLine&)> RunBackups;
    // Restore, verify and clean-up task files; returns the exit code.
    std::function<int(const QString& file)> OpenToolTask;
    // Brings up the main window; empty while the program has none to show.
    std::function<void()> ShowMainWindow;
    // Whether the task editor is open: a task file handed over meanwhile
    // is refused with Error, never opened beside the task being edited.
    std::function<bool()> EditorOpen;
    std::function<void(const QString& text)> Error;
    // The program was told to end by SIGINT or SIGTERM and no run works
    // (one that did was cancelled and has ended): what must still happen
    // before it ends. Empty: nothing.
    std::function<void()> BeforeSignalEnd;
    // Every hand-over that came is done and no run works: a program that
    // was started for one task file may end now.
    std::function<void()> AllDone;
};

// The end of a waiting instance that took SIGINT or SIGTERM: a run working
// now is cancelled, and the program ends once it has; with no run, it ends
// now, after BeforeEnd.
void EndOnSignal(const std::function<void()>& BeforeEnd);

// SIGINT and SIGTERM end a program with windows through its event loop
// (EndOnSignal) for as long as this lives. The start blocked them before
// any thread began, so they wait for this descriptor (or for a run's own
// canceller) instead of killing the process.
class TQuitOnSignal {
public:
    explicit TQuitOnSignal(std::function<void()> beforeEnd);
    ~TQuitOnSignal();
    TQuitOnSignal(const TQuitOnSignal&) = delete;
    TQuitOnSignal& operator=(const TQuitOnSignal&) = delete;

private:
    std::function<void()> beforeEnd_;
    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
};

// What the first instance does with a hand-over.
class THandOverHost {
public:
    explicit THandOverHost(TFirstInstanceServices services) : services_(std::move(services)) {}

    void Receive(const THandOver& message);
    void HandOverTask(qint64 wParam, const QString& file);
    // The exit code of the last task run; 0 before any.
    int LastExitCode() const { return lastExitCode_; }

private:
    void OpenTaskFile(const QString& file);

    TFirstInstanceServices services_;
    bool running_ = false;
    std::deque<std::pair<qint64, QString>> pending_;
    int lastExitCode_ = 0;
};

// Serves the first instance until SIGINT or SIGTERM, beginning with the
// start's own first task file as if it had been handed over. Returns the
// exit code of the last run.
int RunFirstInstance(TInstanceServer& server, const TCommandLineOptions& options,
                     const TFirstInstanceServices& services);

// RunFirstInstance with the weekly update check of a program that stays
// running.
int RunStayingInstance(TInstanceServer& server, const TCommandLineOptions& options,
                       const TFirstInstanceServices& services);

// The same as the program runs it: its title line first; backup tasks run
// by RunBackups, the tool tasks not available yet.
int RunFirstInstance(TInstanceServer& server, const TCommandLineOptions& options,
                     const std::function<int(const TParsedCommandLine&)>& RunBackups);

}  // namespace corvasta
