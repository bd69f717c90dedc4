#pragma once
// The task service as the program's windows use it: the root object, its
// one folder of registered tasks, and the registered tasks. Definitions
// live in a TTaskStore; a TTaskRunner makes them run.
#include "foundation/exceptions.h"
#include "scheduler/task_runner.h"
#include "scheduler/task_store.h"
#include "scheduler/task_definition.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace corvasta {

enum TTaskStatus : int { tsUnknown, tsReady, tsQueued, tsRunning, tsDisabled };
QString TaskStatusText(TTaskStatus s);

// A failed call of the task service: its code and message.
class ETaskServiceError : public ECodedError {
public:
    using ECodedError::ECodedError;
};

// What the service needs from outside: the files, the runner and a clock.
struct TTaskServiceContext {
    std::shared_ptr<TTaskStore> Store;
    std::shared_ptr<TTaskRunner> Runner;
    std::function<TDateTime()> Clock;
};

class TRegisteredTask {
public:
    TRegisteredTask(std::shared_ptr<TTaskServiceContext> ctx, QString name, TTaskDefinitionData data);

    TTaskDefinition& Definition() { return task_; }
    const QString& TaskName() const { return name_; }
    QString Path() const { return QStringLiteral("\\") + name_; }
    int TaskIndex() const { return index_; }
    void SetTaskIndex(int i) { index_ = i; }

    bool Enabled() const { return task_.Data().Settings.Enabled; }
    // Writes the definition and tells the runner; raises ETaskServiceError.
    void SetEnabled(bool enabled);

    // The last run's result; a start the gate took up and did not run is
    // the last run, with the cause it recorded (LastRefusal).
    int32_t LastResult() const;
    // What the gate said when it refused the last start; empty when the
    // last run was one the service manager made.
    QString LastRefusal() const;
    TDateTime LastRunTime() const;
    TDateTime NextRunTime() const;
    QString LastRunTimeAsString() const;
    QString NextRunTimeAsString() const;
    int32_t NumberOfMissedRuns() const;
    TTaskStatus Status() const;
    QString StatusAsString() const { return TaskStatusText(Status()); }
    QString Xml() const;

    // Raise ETaskServiceError when the runner refuses.
    void Run();
    void Stop();
    int IndexOfApp(const QString& appFilter) { return task_.IndexOfApp(appFilter); }

private:
    TRunnerState RunnerState() const;

    std::shared_ptr<TTaskServiceContext> ctx_;
    QString name_;
    int index_ = -1;
    TTaskDefinition task_;
};

class TTaskFolder {
public:
    explicit TTaskFolder(std::shared_ptr<TTaskServiceContext> ctx) : ctx_(std::move(ctx)) {}

    // Lists the tasks (hidden ones left out); every task object taken
    // before is invalid afterwards.
    uint32_t Refresh();
    int TaskCount() const { return static_cast<int>(tasks_.size()); }
    int NumberOfTasks() const { return TaskCount(); }
    TRegisteredTask& Tasks(int index);
    int IndexOfTask(const QString& name) const;
    QString FolderName() const { return {}; }
    QString FolderPath() const { return QStringLiteral("\\"); }

    // Creates or updates the task of that name; its list index or -1 with
    // ErrorCode and ErrorMessage. The password is never stored.
    int RegisterTask(const QString& name, const TTaskDefinition& task, const QString& user, const QString& password);
    bool DeleteTask(const QString& name);

    uint32_t ErrorCode() const { return errorCode_; }
    const QString& ErrorMessage() const { return errorMessage_; }

private:
    void SetError(uint32_t code, const QString& message);

    std::shared_ptr<TTaskServiceContext> ctx_;
    std::vector<std::unique_ptr<TRegisteredTask>> tasks_;
    uint32_t errorCode_ = 0;
    QString errorMessage_;
};

class TTaskService {
public:
    explicit TTaskService(std::shared_ptr<TTaskServiceContext> ctx) : ctx_(std::move(ctx)) {}

    uint32_t Init();
    uint32_t Refresh();
    TTaskDefinition NewTask() const;
    QString Path() const { return path_; }
    void SetPath(const QString& path);
    // Empty (null) when the folder could not be opened.
    TTaskFolder* TaskFolder() { return folder_.get(); }

private:
    std::shared_ptr<TTaskServiceContext> ctx_;
    QString path_ = QStringLiteral("\\");
    std::unique_ptr<TTaskFolder> folder_;
};

// Start-up: 0 with the scheduler connected and listed, or the code that
// says why scheduled tasks cannot be had (the runner's, for example
// SCHED_E_SERVICE_NOT_RUNNING without a user service manager); nothing is
// created then.
uint32_t InitTaskService(std::unique_ptr<TTaskService>& scheduler,
                              std::shared_ptr<TTaskServiceContext> ctx);

}  // namespace corvasta
