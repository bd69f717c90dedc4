#pragma once
// The scheduled tasks that start on waking up are served by the program
// that stays running; the task service lies above the program's start, so
// the start finds here what the task service installed.
#include <QString>

#include <functional>

namespace corvasta {

using TSleepListener = std::function<void(bool start)>;
struct TWakeUpTaskService {
    // The listener of a program that stays; note tells the user what a
    // wake-up started or why it could not.
    std::function<TSleepListener(std::function<void(const QString& text)> note)> Serve;
    // Some registered task would start on a wake-up now.
    std::function<bool()> Registered;
};
void InstallWakeUpTaskService(TWakeUpTaskService service);
// Empty when none is installed.
TSleepListener ServeWakeUpTasks(std::function<void(const QString& text)> note);
// False when none is installed.
bool WakeUpTasksRegistered();

}  // namespace corvasta
