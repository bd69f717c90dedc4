#pragma once
// A task runner that records what the service asked of it.
#include "scheduler/task_runner.h"

#include <QStringList>

namespace corvasta::testing {

class FakeRunner : public TTaskRunner {
public:
    uint32_t available = 0;
    uint32_t refuse = 0;  // the answer to Apply, Run and Stop
    QStringList calls;
    TRunnerState state{true, false, 0, 0, false};

    uint32_t Available() override { return available; }
    uint32_t Apply(const QString& name, const TTaskDefinitionData& task) override
    {
        calls << QStringLiteral("apply %1 %2").arg(name, task.Settings.Enabled ? QStringLiteral("on") : QStringLiteral("off"));
        return refuse;
    }
    uint32_t Remove(const QString& name) override
    {
        calls << QStringLiteral("remove ") + name;
        return 0;
    }
    uint32_t Run(const QString& name) override
    {
        calls << QStringLiteral("run ") + name;
        return refuse;
    }
    uint32_t Stop(const QString& name) override
    {
        calls << QStringLiteral("stop ") + name;
        return refuse;
    }
    TRunnerState State(const QString&) override { return state; }
    QString LastMessage() const override { return QStringLiteral("refused by the runner"); }
};

}  // namespace corvasta::testing
