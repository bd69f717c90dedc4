#include "foundation/terminal_run.h"

#include "foundation/process_exec.h"
#include "foundation/program_folders.h"
#include "platform/foreign_process.h"
#include "platform/process.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <memory>
#include <optional>
#include <thread>

namespace corvasta {

namespace {

constexpr int PollMs = 50;
// A shell ended without keeping the status was ended by the hang-up of its
// terminal's window, and the program with it: the shell's own words for that.
constexpr SysError HungUp = ProcessExitFlag | static_cast<SysError>(128 + SIGHUP);

// The shell keeps its number as the first line of the status file and the
// program's exit status as the second, through a descriptor it opened
// once: a status file the wait gave up and removed is never made again,
// and a shell started after that does not run the program at all.
QStringList TerminalArguments(const QString& terminal, const QString& statusFile, const QStringList& program)
{
    return QStringList{terminal,
                       QStringLiteral("-e"),
                       QStringLiteral("/bin/sh"),
                       QStringLiteral("-c"),
                       QStringLiteral("[ -f \"$0\" ] || exit 125; exec 3>>\"$0\"; echo \"$$\" >&3; "
                                      "\"$@\" 3>&-; s=$?; echo \"$s\" >&3; exit \"$s\""),
                       statusFile} +
           program;
}

struct TKept {
    pid_t Shell = 0;
    std::optional<int> Status;
};

// What the shell has written so far; a line counts once it is complete.
TKept ReadKept(const QString& fileName)
{
    TKept kept;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) return kept;
    const QList<QByteArray> lines = file.readAll().split('\n');
    // The part after the last line end is not complete yet.
    bool number = false;
    if (lines.size() > 1) {
        const int pid = lines[0].trimmed().toInt(&number);
        if (number && pid > 1) kept.Shell = static_cast<pid_t>(pid);
    }
    if (lines.size() > 2) {
        const int status = lines[1].trimmed().toInt(&number);
        if (number) kept.Status = status;
    }
    return kept;
}

SysError StatusResult(int status)
{
    return status == 0 ? ERROR_SUCCESS : (ProcessExitFlag | static_cast<SysError>(status));
}

}  // namespace

bool TTerminalRun::Open()
{
    const QString folder = GetProgramTempDir();
    if (folder.isEmpty()) return false;
    statusFile_.setFileTemplate(folder + QStringLiteral("exit-XXXXXX"));
    return statusFile_.open();
}

SysError TTerminalRun::Run(const QString& terminal, const QStringList& program, const QString& dir, int timeoutMs,
                           const std::atomic<bool>* cancel, bool exitCodeAfterTimeout)
{
    // The shell in the terminal would only say "not found" there.
    if (program.isEmpty() || !QFileInfo(FindProgram(program.first())).isFile()) return ERROR_FILE_NOT_FOUND;
    SpawnRequest request;
    request.arguments = TerminalArguments(terminal, statusFile_.fileName(), program);
    request.workingDir = dir;
    request.standardOutput = ChildOutput::Inherit;
    request.standardError = ChildOutput::Inherit;
    SysError error = ERROR_SUCCESS;
    const auto child = ChildProcess::Start(request, error);
    if (!child) return error;

    const QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs));
    std::optional<QDeadlineTimer> handOver;
    std::unique_ptr<ForeignProcess> shell;
    std::optional<SysError> result;
    for (;;) {
        const TKept kept = ReadKept(statusFile_.fileName());
        if (kept.Status) {
            result = StatusResult(*kept.Status);
            break;
        }
        if (!shell && kept.Shell > 0) {
            shell = ForeignProcess::Attach(kept.Shell);
            if (!shell) {
                // Gone already: it may have written the status meanwhile.
                const TKept last = ReadKept(statusFile_.fileName());
                result = last.Status ? StatusResult(*last.Status) : HungUp;
                break;
            }
        }
        if (shell && shell->HasEnded()) {
            const TKept last = ReadKept(statusFile_.fileName());
            result = last.Status ? StatusResult(*last.Status) : HungUp;
            // The window closed: a program that ignored the hang-up goes
            // with it all the same.
            if (!last.Status) shell->KillGroup();
            break;
        }
        if (!shell && child->HasExited()) {
            // A terminal that failed never ran the program: its code is not
            // the program's.
            if (child->ExitCode() != 0 || child->Signalled()) {
                result = TerminalFailedFlag | static_cast<SysError>(child->ExitCode());
                break;
            }
            if (!handOver) handOver = QDeadlineTimer(TerminalHandOverMs);
            if (handOver->hasExpired()) {
                result = ErrorTerminalNoShell;
                break;
            }
        }
        if ((cancel && cancel->load()) || deadline.hasExpired()) break;
        const int slice = deadline.isForever()
                              ? PollMs
                              : static_cast<int>(std::clamp<qint64>(deadline.remainingTime(), 1, PollMs));
        if (child->HasExited()) std::this_thread::sleep_for(std::chrono::milliseconds(slice));
        else child->Wait(slice);
    }
    if (!result) {
        // Timed out or called off: the program is ended with its shell, not
        // only the terminal, which may have gone long ago. A shell that
        // announced itself only now is ended too.
        if (!shell) {
            const TKept last = ReadKept(statusFile_.fileName());
            if (last.Shell > 0) shell = ForeignProcess::Attach(last.Shell);
        }
        if (shell) shell->KillTree();
        result = exitCodeAfterTimeout ? (ProcessExitFlag | ProcessStillActive) : ERROR_WAIT_TIMEOUT;
    }
    child->Kill();
    return *result;
}

}  // namespace corvasta
