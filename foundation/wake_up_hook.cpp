/*
 * Holds one process-wide task service, empty until installed, and passes the start's calls on to
 * it.
 */
#include "foundation/wake_up_hook.h"

namespace corvasta {

namespace {

TWakeUpTaskService& WakeUpTaskService()
{
    static TWakeUpTaskService service;
    return service;
}

}  // namespace

void InstallWakeUpTaskService(TWakeUpTaskService service)
{
    WakeUpTaskService() = std::move(service);
}

TSleepListener ServeWakeUpTasks(std::function<void(const QString& text)> note)
{
    // An empty std::function throws when called, so it is tested first.
    return WakeUpTaskService().Serve ? WakeUpTaskService().Serve(std::move(note)) : TSleepListener();
}

bool WakeUpTasksRegistered()
{
    return WakeUpTaskService().Registered && WakeUpTaskService().Registered();
}

}  // namespace corvasta
