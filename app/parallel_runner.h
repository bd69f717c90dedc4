#pragma once
// A parallel start: each task file of the list in a process of its own,
// one child instance of this program per task, all started at once. The
// children run their tasks as any batch start does and take no end action;
// the parent waits for all of them and takes their exit codes as its own.
#include "app/command_line.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace corvasta {

class TRunTasks {
public:
    // program: the program file of the children; options: the options every
    // child gets.
    TRunTasks(QString program, QStringList options);

    // A task file already queued is not queued again.
    void AddTask(const QString& fileName);
    QStringList Tasks() const { return tasks_; }

    // The parameters of the child of the task at the 1-based position.
    QStringList ChildArguments(int position, const QString& task) const;

    // Starts every child, waits until all have ended and returns the exit
    // status they leave, merged in queue order as a sequence of runs merges
    // it. A child that cannot be started is reported through startError and
    // counts as a run with errors (4); the others go on. Once Cancelled
    // says so (a SIGTERM of this program), every child still running is
    // sent SIGTERM, which cancels its run; the wait goes on until they end.
    int Run(const std::function<void(const QString& text)>& startError,
            const std::function<bool()>& cancelled = {});

private:
    QString program_;
    QStringList options_;
    QStringList tasks_;
};

// Runs in parallel: the option parallel with more than one task file and
// not the automatic slots.
bool RunsInParallel(const TCommandLineOptions& options);

// The options the children of a parallel start get: force and noaction
// (the end action is the parent's), hide, the parent's settings file and
// every option that changes how a task runs (interaction, priority, log,
// mode, time period, archive name, folders, account).
QStringList ParallelOptions(const TCommandLineOptions& options, const QString& settingsFile);

}  // namespace corvasta
