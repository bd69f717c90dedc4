#pragma once
// The task runner over the user's service manager: every registered task
// becomes a .service and a .timer in the user's unit folder, and running,
// stopping and the state go through systemctl --user.
#include "scheduler/command_runner.h"
#include "scheduler/task_runner.h"
#include "scheduler/task_store.h"

#include <memory>

namespace corvasta {

struct TSystemdRunnerConfig {
    QString UnitFolder;   // where the unit files go
    QString GateProgram;  // this program, which answers the gate
    std::shared_ptr<TTaskStore> Store;
    std::shared_ptr<TCommandRunner> Commands;
};

class TSystemdRunner : public TTaskRunner {
public:
    explicit TSystemdRunner(TSystemdRunnerConfig config) : c_(std::move(config)) {}

    // The user's unit folder: $XDG_CONFIG_HOME/systemd/user.
    static QString DefaultUnitFolder();

    uint32_t Available() override;
    uint32_t Apply(const QString& name, const TTaskDefinitionData& task) override;
    uint32_t Remove(const QString& name) override;
    uint32_t Run(const QString& name) override;
    uint32_t Stop(const QString& name) override;
    TRunnerState State(const QString& name) override;
    QString LastMessage() const override { return message_; }

private:
    // systemctl --user with args; false with the message kept.
    bool Systemctl(const QStringList& args, TCommandResult* result = nullptr);
    uint32_t Fail(uint32_t code, const QString& message);
    // 0 when the user's service manager may wake the computer for a timer;
    // else the refusal, with the message kept.
    uint32_t CheckWakeSystem();
    QString UnitPath(const QString& name, const char* suffix) const;

    TSystemdRunnerConfig c_;
    QString message_;
};

// The runner and store of the user's own task service, for the program.
struct TTaskServiceContext;
std::shared_ptr<TTaskServiceContext> DefaultTaskServiceContext();

}  // namespace corvasta
