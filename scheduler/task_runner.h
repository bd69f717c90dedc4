#pragma once
// The side of the task service that makes registered tasks run: it is told
// of every change of a definition and asked to run, stop and report them.
// The real one projects tasks onto the user's service manager; tests use
// their own.
#include "foundation/time_types.h"
#include "scheduler/task_model.h"

#include <QString>

#include <cstdint>

namespace corvasta {

// HRESULTs of the task service.
inline constexpr uint32_t SCHED_E_SERVICE_NOT_RUNNING = 0x80041315;
inline constexpr uint32_t SCHED_E_NOT_TASK_SCHEDULER_2 = 0xA0001322;
inline constexpr uint32_t SCHED_S_TASK_HAS_NOT_RUN = 0x41303;
// A Win32 error as the service reports it (facility 7).
inline constexpr uint32_t HResultFromWin32(uint32_t e)
{
    return e == 0 ? 0 : (e & 0xFFFF) | 0x80070000u;
}

struct TRunnerState {
    bool Known = false;     // the runner could tell
    bool Running = false;
    TDateTime LastRunTime = 0;
    int32_t LastResult = 0;
    bool HasResult = false;
};

class TTaskRunner {
public:
    virtual ~TTaskRunner() = default;
    // 0 when tasks can run, else the code that says why not.
    virtual uint32_t Available() = 0;
    // The definition of name was created or changed (enabled or not).
    virtual uint32_t Apply(const QString& name, const TTaskDefinitionData& task) = 0;
    virtual uint32_t Remove(const QString& name) = 0;
    virtual uint32_t Run(const QString& name) = 0;
    virtual uint32_t Stop(const QString& name) = 0;
    virtual TRunnerState State(const QString& name) = 0;
    // The message of the last failed call.
    virtual QString LastMessage() const = 0;
};

}  // namespace corvasta
