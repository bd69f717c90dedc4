/*
 * Runs a program synchronously, merging its two output streams, and reports a failed start,
 * timeout, crash or exit code in the result.
 */
#include "scheduler/command_runner.h"

#include <QProcess>

namespace corvasta {

TCommandResult TProcessCommandRunner::Run(const QString& program, const QStringList& args)
{
    TCommandResult r;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForStarted(timeoutMs_)) {
        r.Output = p.errorString();
        return r;
    }
    r.Started = true;
    if (!p.waitForFinished(timeoutMs_)) {
        p.kill();
        // The second wait lets the killed process end before p is destroyed.
        p.waitForFinished();
        r.Output = QStringLiteral("timed out");
        return r;
    }
    r.Output = QString::fromUtf8(p.readAll());
    r.ExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

}  // namespace corvasta
