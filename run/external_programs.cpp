/*
 * Turns the command text of an external program into a planned start, runs it and judges what came
 * back. RunExternalProgram drives the sequence: it builds the text to show, asks for a password if
 * the command needs one, expands the command, plans the start, waits for the end and maps the
 * result to a kind and log lines. Two texts exist side by side, the real command, which may hold
 * the password and goes to the planning and the start, and r.Shown, which goes to the log and the
 * dialogs. The start and the elevation test can be replaced through the environment passed in.
 */
#include "run/external_programs.h"

#include "foundation/drive_info.h"
#include "foundation/path_names.h"
#include "foundation/placeholders.h"
#include "foundation/process_exec.h"
#include "foundation/safe_format.h"
#include "foundation/shell_utils.h"
#include "foundation/system_errors.h"
#include "foundation/system_services.h"
#include "platform/process.h"
#include "platform/translation.h"

#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <thread>

namespace corvasta {

namespace {

const QString kPassword = QStringLiteral("%password%");

// The placeholders of one piece of a command (no "%password%" in it).
QString ExpandPiece(const QString& text, const QString& statusText, const TProgramContext& ctx)
{
    QString s = text;
    // Each replacement works on the result of the one before, so the order counts: a "%dest%"
    // inside a task name is replaced too, as "%dest%" comes later in the table.
    const std::pair<const char*, QString> table[] = {
        {"%taskname%", ctx.TaskName}, {"%dest%", ctx.Dest},       {"%zipname%", ctx.ZipName},
        {"%sysdir%", ctx.SysDir},     {"%taskdir%", ctx.TaskDir}, {"%progpath%", ctx.ProgPath},
        {"%username%", ctx.UserName},
    };
    for (const auto& [name, value] : table) s.replace(QLatin1String(name), value, Qt::CaseInsensitive);
    s.replace(QLatin1String("%logfile%"), ctx.LogFile, Qt::CaseInsensitive);
    s.replace(QLatin1String("%status%"), statusText, Qt::CaseInsensitive);
    // Dates come before environment variables, so a variable's value is not searched for date
    // placeholders.
    return ExpandEnvVarsInParam(ExpandDateTimePlaceholders(s, ctx.BackupCount));
}

// The command with its placeholders expanded and "%password%" replaced by
// password. The pieces around it are expanded apart, so that nothing in a
// password is ever taken for a placeholder or a variable.
QString ExpandCommand(const QString& text, const QString& statusText, const TProgramContext& ctx,
                      const QString& password)
{
    // For "a %password% b" the marker is found at 2, "a " is expanded and the password added, from
    // becomes 12, and " b" is expanded after the loop. The search runs on the original text, so a
    // marker that a placeholder's value brings in is not replaced by the password.
    QString result;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = text.indexOf(kPassword, from, Qt::CaseInsensitive);
        if (at < 0) break;
        result += ExpandPiece(text.mid(from, at - from), statusText, ctx) + password;
        from = at + kPassword.size();
    }
    return result + ExpandPiece(text.mid(from), statusText, ctx);
}

// True for whatever exists and is no folder; whether it may be executed is not looked at.
bool IsFile(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

// The runner's result for a planned start.
SysError StartProgram(const TProgramStart& start, const QString& dir, int timeoutMs)
{
    if (start.Elevated)
        return ShellExecuteWait(start.Program, JoinCommandLine(start.Arguments), dir, true, timeoutMs, false);
    // A desktop entry gets 0 in place of the caller's time-out. It never reaches the elevated
    // branch above, because PlanProgramStart leaves Elevated unset for type 4.
    if (start.Type == 4)
        return ShellExecuteWait(start.Program, JoinCommandLine(start.Arguments), dir, false, 0, false);
    const uint8_t flags = start.Console ? (rpCapture | rpConsole) : rpCapture;
    // This runner gets the whole command line with the program as its first word, while
    // ShellExecuteWait above gets the arguments alone.
    return RunProcessCaptured(start.Program, JoinCommandLine(QStringList{start.Program} + start.Arguments), dir,
                              flags, timeoutMs, false, nullptr, 65001);
}

// While an untimed wait lasts, a stop-waiting request (or a cancel that
// comes during the wait) of the run ends it. A run cancelled before may
// still run its program after the backup, and waits for it.
class TWaitStopper {
public:
    // A null control makes the object do nothing: no thread is started, and the destructor returns
    // at once.
    explicit TWaitStopper(TRunControl* control) : control_(control)
    {
        if (!control_) return;
        // Read before the thread starts, so that a cancel already present counts as old and only a
        // later one ends the wait.
        const bool stoppedBefore = control_->Stopped();
        thread_ = std::thread([this, stoppedBefore] {
            auto stop = [&] { return control_->StopWaitRequested() || (!stoppedBefore && control_->Stopped()); };
            while (!done_) {
                control_->WaitFor(std::chrono::steady_clock::now() + std::chrono::milliseconds(100),
                                  [&] { return done_.load() || stop(); });
                // WaitFor also returns when its 100 ms are over or when the destructor wakes it,
                // so both conditions are tested again before a cancel is sent.
                if (!done_ && stop()) CancelProcessWait();
            }
        });
    }
    ~TWaitStopper()
    {
        if (!control_) return;
        // The order matters: done_ is set before the notify so that the woken thread sees it, and
        // the join comes before the withdrawal so that the thread can send no further cancel after
        // it.
        done_ = true;
        control_->notify();
        thread_.join();
        // A cancel sent after the wait had ended belongs to no later wait.
        WithdrawProcessWaitCancel();
    }
    // The thread holds a pointer to this object, so a copy could not take it over.
    TWaitStopper(const TWaitStopper&) = delete;
    TWaitStopper& operator=(const TWaitStopper&) = delete;

private:
    TRunControl* control_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

}  // namespace

QString ExpandProgramPlaceholders(const QString& text, const QString& statusText, const TProgramContext& ctx)
{
    return ExpandCommand(text, statusText, ctx, QStringLiteral("<password prompt>"));
}

// Every early return leaves Found false, though Type may be set by then, so callers must test
// Found first. With the task folder "/t" holding "job.sh", the command "job.sh a" gives type 1,
// the program "/bin/sh" and the arguments "/t/job.sh" and "a".
TProgramStart PlanProgramStart(const QString& command, const QString& taskDir, bool elevate, bool showConsole)
{
    TProgramStart start;
    QStringList args = SplitCommandLine(command);
    if (args.isEmpty()) return start;
    const QString first = args.takeFirst();
    const QString ext = ExtractExt(ExtractFileName(first)).toLower();
    static const QStringList windowsKinds{QStringLiteral("exe"), QStringLiteral("bat"), QStringLiteral("cmd"),
                                          QStringLiteral("vbs"), QStringLiteral("lnk"), QStringLiteral("com")};
    if (windowsKinds.contains(ext)) return start;
    if (ext == QLatin1String("sh")) start.Type = 1;
    else if (ext == QLatin1String("ps1")) start.Type = 3;
    else if (ext == QLatin1String("desktop")) start.Type = 4;

    QString path;
    // A slash anywhere makes the token a path; if no file is there, PATH is not tried.
    if (first.contains(QLatin1Char('/'))) {
        path = IsFullPath(first) ? first : JoinPath(taskDir, first);
        if (!IsFile(path)) return start;
    } else {
        // Only plain programs are looked up in PATH. A script or desktop entry named without a
        // slash must lie in the task folder.
        if (start.Type == 0) path = FindProgram(first);
        if (path.isEmpty() && !taskDir.isEmpty() && IsFile(JoinPath(taskDir, first))) path = JoinPath(taskDir, first);
        if (path.isEmpty()) return start;
    }
    // The program is started in a folder of its own, where a relative path could lead elsewhere,
    // so the path is made full here.
    path = QFileInfo(path).absoluteFilePath();

    start.Elevated = elevate && start.Type != 4;
    start.Console = showConsole;
    switch (start.Type) {
    case 1:
        start.Program = QStringLiteral("/bin/sh");
        start.Arguments = QStringList{path} + args;
        break;
    case 3: {
        start.Program = FindProgram(QStringLiteral("pwsh"));
        // Without pwsh the start stays not found even if the script exists, and the run reports it
        // that way.
        if (start.Program.isEmpty()) return start;
        // The script and its arguments as one PowerShell command.
        const QString script = JoinCommandLine(QStringList{path} + args);
        start.Arguments = {QStringLiteral("-Command"), QStringLiteral("& {") + script + QLatin1Char('}')};
        break;
    }
    default:
        start.Program = path;
        start.Arguments = args;
        break;
    }
    start.Found = true;
    return start;
}

QString ShownProgramCommand(const TExternalProg& prog, const QString& statusText, const TProgramEnv& env)
{
    if (env.HideCommand) return Tr("Hidden command line");
    return ExpandProgramPlaceholders(prog.Command, statusText, env.Context);
}

TProgramResult RunExternalProgram(const TExternalProg& prog, int status, const TProgramEnv& env)
{
    TProgramResult r;
    // These cases leave the result at pkNotRun with an empty Shown, and nothing is logged.
    if (prog.Command.trimmed().isEmpty() || !prog.Enabled() || !env.Log) return r;
    TLogService& log = *env.Log;
    // Before a backup there is no status yet, so "%status%" becomes empty text.
    const QString statusText = status < 0 ? QString() : QString::number(status);
    const QString title = status < 0 ? Tr("External program before backup") : Tr("External program after backup");
    r.Shown = ShownProgramCommand(prog, statusText, env);
    const QString head = QStringLiteral("  ### ");

    // Reports a failure in the log and, if prompts are allowed, in a box. It does not set r.Kind,
    // which each caller does itself, and it needs r.Shown to be filled.
    auto failed = [&](const QString& detail) {
        log.WriteToLog(lmShort, head + SafeFormat(Tr("Error executing:%s%s"), QStringLiteral(" "), r.Shown) +
                                    QLatin1String(" -> ") + detail);
        if (env.Prompts && env.Interaction)
            env.Interaction->ShowError(SafeFormat(Tr("Error executing:%s%s"), QStringLiteral("\r\n"), r.Shown) +
                                       QLatin1String("\r\n") + detail);
    };

    QString password;
    if (prog.Command.contains(kPassword, Qt::CaseInsensitive)) {
        std::optional<QString> answer;
        if (env.Prompts && env.Interaction)
            answer = env.Interaction->EncryptionPassword(
                title, SafeFormat(Tr("Executing the external program:\r\n%s\r\nrequires a password!"), r.Shown), 0);
        // Only a missing answer stops the run; an empty password that was given is an answer and
        // is used.
        if (!answer) {
            // Unattended, nobody can give the password: the program is not run.
            failed(env.Prompts ? Tr("Canceled by user") : Tr("The command requires a password"));
            r.Kind = pkIncomplete;
            return r;
        }
        password = *answer;
    }

    const bool usesLog = prog.Command.contains(QLatin1String("%logfile%"), Qt::CaseInsensitive);
    // From here on command may contain the password, so messages use r.Shown instead.
    const QString command = ExpandCommand(prog.Command, statusText, env.Context, password);
    const bool elevated = env.IsElevated ? env.IsElevated() : IsProcessElevated();
    // A process that already has the rights starts the program directly, without asking for
    // elevation again.
    const bool elevate = (prog.Wait & epAsAdmin) != 0 && !elevated;
    const TProgramStart start =
        PlanProgramStart(command, env.Context.TaskDir, elevate, (prog.Wait & epConsole) != 0);
    if (!start.Found) {
        log.WriteToLog(lmShort, head + SafeFormat(Tr("External program not found:%s%s"), QStringLiteral(" "), r.Shown));
        if (env.Prompts && env.Interaction)
            env.Interaction->ShowError(
                SafeFormat(Tr("External program not found:%s%s"), QStringLiteral("\r\n"), r.Shown));
        r.Kind = pkNotFound;
        return r;
    }
    log.WriteToLog(lmVerbose, head + SafeFormat(Tr("Starting external program: %s"), r.Shown));

    // The seconds share the Wait field with the option bits, so they are masked out first: 30
    // gives 30000 ms, and 0 means a wait without a time limit.
    const int timeoutMs = (prog.Wait & epWaitSeconds) * 1000;
    // The program may want the log file for itself.
    if (usesLog) log.ReleaseLogFile(lmShort);
    SysError result;
    {
        if (env.Control) env.Control->TakeStopWaiting();
        // A timed wait gets no stopper, as it ends by its time-out. The block ends the stopper
        // before the log is reopened and the result judged.
        TWaitStopper stopper(timeoutMs == 0 ? env.Control : nullptr);
        result = env.Start ? env.Start(start, env.Context.TaskDir, timeoutMs)
                           : StartProgram(start, env.Context.TaskDir, timeoutMs);
    }
    // Must follow the wait and precede the result lines below, which go to this log.
    if (usesLog) log.ReopenLogFile(lmShort);

    // The flag tells an exit code from a system error, which share one number; the low 16 bits
    // then hold the code.
    if (result == ERROR_SUCCESS || (result & ProcessExitFlag)) {
        const uint32_t level = result & 0xFFFF;
        r.ErrorLevel = level;
        // After a backup any code but 0 is an error. Before one, the program's limit decides: with
        // ErrorLevel 5, a code of 4 is accepted and 5 is an error.
        if (level == 0) {
            log.WriteToLog(lmShort, head + SafeFormat(Tr("External program was successful: %s"), r.Shown));
            r.Kind = pkSuccess;
        } else if (status >= 0 || static_cast<int64_t>(level) >= prog.ErrorLevel) {
            failed(SafeFormat(Tr("Returned errorlevel = %u"), level));
            r.Kind = pkErrorLevel;
        } else {
            log.WriteToLog(lmShort, head + SafeFormat(Tr("External program (%s) returned accepted errorlevel: %u"),
                                                      r.Shown, level));
            r.Kind = pkSuccess;
        }
        return r;
    }
    r.ErrorLevel = result;
    if (result == ERROR_WAIT_TIMEOUT) {
        const QString text = SafeFormat(Tr("Time out executing external program: %s"), r.Shown);
        log.WriteToLog(lmShort, head + text);
        // An accepted time-out counts as success, but r.ErrorLevel keeps the time-out error.
        if (prog.Wait & epIgnoreTimeout) {
            r.Kind = pkSuccess;
        } else if (env.Prompts && env.Interaction) {
            r.Kind = env.Interaction->Confirm(TRunQuestion::ContinueAfterProgramTimeout,
                                              text + QLatin1String("\r\n") + Tr("Continue backup?"))
                         ? pkSuccess
                         : pkIncomplete;
        } else {
            // With nobody to ask, a time-out that is not ignored counts as incomplete.
            r.Kind = pkIncomplete;
        }
        return r;
    }
    failed(ProcessResultText(result));
    r.Kind = pkIncomplete;
    return r;
}

QString GetSourceVolume(const TTaskSettings& task)
{
    if (task.Sources.empty()) return QString();
    QString label;
    // A failed lookup gives the same empty text as a task without sources, so callers cannot tell
    // the two apart.
    if (!GetVolumeLabel(task.Sources.front().SPath, label)) return QString();
    return label;
}

}  // namespace corvasta
