#pragma once
// A task runner that records what the service asked of it, and the task
// scheduler over it with its store in a temporary folder.
#include "foundation/date_format.h"
#include "scheduler/task_runner.h"
#include "scheduler/task_service.h"

#include <QMap>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace corvasta::testing {

class FakeRunner : public TTaskRunner {
public:
    uint32_t available = 0;
    uint32_t refuse = 0;  // the answer to Apply, Run and Stop
    QStringList calls;
    TRunnerState state{true, false, 0, 0, false};
    // A task's own state, where it differs from state.
    QMap<QString, TRunnerState> states;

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
    TRunnerState State(const QString& name) override { return states.value(name, state); }
    QString LastMessage() const override { return QStringLiteral("refused by the runner"); }
};

// The scheduler over a FakeRunner whose clock stands at Clock (or runs, for
// tests that ask the real time); its store lies in dir.
class FakeScheduler {
public:
    static inline const TDateTime Clock = EncodeDateTime(2024, 5, 10, 9, 0, 0, 0);

protected:
    void StartScheduler(std::function<TDateTime()> clock = [] { return Clock; })
    {
        ASSERT_TRUE(dir.isValid());
        runner = std::make_shared<FakeRunner>();
        ctx = std::make_shared<TTaskServiceContext>();
        ctx->Store = std::make_shared<TTaskStore>(dir.filePath(QStringLiteral("scheduler")));
        ctx->Runner = runner;
        ctx->Clock = std::move(clock);
        ASSERT_EQ(InitTaskService(scheduler, ctx), 0u);
    }

    QTemporaryDir dir;
    std::shared_ptr<FakeRunner> runner;
    std::shared_ptr<TTaskServiceContext> ctx;
    std::unique_ptr<TTaskService> scheduler;
};

}  // namespace corvasta::testing
