#pragma once
// Runs a helper program (systemctl, loginctl) and collects what it says;
// the one door through which the task service reaches the service manager,
// so that tests can stand in for it.
#include <QString>
#include <QStringList>

namespace corvasta {

struct TCommandResult {
    bool Started = false;
    int ExitCode = -1;
    QString Output;  // standard output and standard error
};

class TCommandRunner {
public:
    virtual ~TCommandRunner() = default;
    virtual TCommandResult Run(const QString& program, const QStringList& args) = 0;
};

// Starts the program for real and waits up to timeoutMs for it.
class TProcessCommandRunner : public TCommandRunner {
public:
    explicit TProcessCommandRunner(int timeoutMs = 30000) : timeoutMs_(timeoutMs) {}
    TCommandResult Run(const QString& program, const QStringList& args) override;

private:
    int timeoutMs_;
};

}  // namespace corvasta
