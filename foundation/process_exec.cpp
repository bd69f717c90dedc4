/*
 * Starts programs, waits for them and reports how they ended as a SysError: either a system error
 * or, marked by ProcessExitFlag, the program's own exit code. RunProcessCaptured starts and waits
 * in one call and chooses where output goes: the desktop's terminal, a window, the caller or the
 * program's own streams. StartProcess and WaitForProcess split the same work across a handle,
 * while ShellExecuteWait and RunElevated go through pkexec or xdg-open where needed. The display
 * hooks and the cancel flag are shared by the whole process, the hooks behind a mutex, the flag as
 * an atomic.
 */
#include "foundation/process_exec.h"

#include "foundation/program_folders.h"
#include "foundation/safe_format.h"
#include "foundation/shell_utils.h"
#include "foundation/system_errors.h"
#include "foundation/terminal_run.h"
#include "foundation/system_services.h"
#include "platform/account_start.h"
#include "platform/process.h"
#include "platform/translation.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>
#include <QSysInfo>

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace corvasta {

namespace {

// One request for the whole process. It is handed to waits of RunProcessCaptured with Timeout 0;
// timed runs, WaitForProcess and ShellExecuteWait do not use it.
std::atomic<bool> cancelWait{false};

// Guards the three hooks below. Users copy a hook under the lock and call the copy after releasing
// it, so a window that stays open blocks no other thread and a hook may itself call a setter.
std::mutex hooksLock;
ProcessTextViewer textViewer;
ProcessErrorBox errorBox;
ProcessTextViewer consoleWindow;

void ShowErrorBox(uint8_t flags, const char* text)
{
    if (!(flags & rpErrorBoxes)) return;
    ProcessErrorBox box;
    {
        std::lock_guard guard(hooksLock);
        box = errorBox;
    }
    if (box) box(Tr("Error executing process"), Tr(text));
}

void ShowOutput(const QString& title, const QString& text)
{
    ProcessTextViewer viewer;
    {
        std::lock_guard guard(hooksLock);
        viewer = textViewer;
    }
    if (viewer) viewer(title, text);
}

// The result of a program that has ended.
SysError EndResult(const ChildProcess& child)
{
    // A program ended by a signal is no success even if its exit code reads 0. Exit code 3 becomes
    // ProcessExitFlag | 3, which keeps it apart from system error 3.
    if (child.ExitCode() == 0 && !child.Signalled()) return ERROR_SUCCESS;
    return ProcessExitFlag | static_cast<SysError>(child.ExitCode());
}

QStringList OutputLines(const QString& text)
{
    QString normalised = text;
    // "\r\n" has to go first: replacing "\r" before it would turn each line end into two and add
    // empty lines. One empty last line is dropped, so "a\r\nb\r\n" gives "a" and "b", and empty
    // text gives no lines.
    normalised.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    normalised.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = normalised.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    return lines;
}

// Holds the upper half of the code page, indexed by byte - 0x80; bytes below 0x80 are taken over
// as they are.
constexpr char16_t Cp850High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x00C1, 0x00C2, 0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x00A4, 0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE, 0x00CF, 0x2518, 0x250C,
    0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580, 0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4, 0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6,
    0x00A7, 0x00F7, 0x00B8, 0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0};

// The command of a command line; ApplicationName, when given, replaces its
// first argument.
QStringList CommandArguments(const QString& applicationName, const QString& commandLine)
{
    QStringList arguments = SplitCommandLine(commandLine);
    if (!applicationName.isEmpty()) {
        // With "/usr/bin/tar" as applicationName, "tar -x a" becomes "/usr/bin/tar", "-x", "a". An
        // empty command line leaves the application alone.
        if (!arguments.isEmpty()) arguments.removeFirst();
        arguments.prepend(applicationName);
    }
    return arguments;
}

QString SystemText(SysError code)
{
    return SysErrorText(code).value_or(SystemErrorMessage(code));
}

}  // namespace

void SetProcessTextViewer(ProcessTextViewer viewer)
{
    std::lock_guard guard(hooksLock);
    textViewer = std::move(viewer);
}

void SetProcessErrorBox(ProcessErrorBox box)
{
    std::lock_guard guard(hooksLock);
    errorBox = std::move(box);
}

void SetProcessConsoleWindow(ProcessTextViewer window)
{
    std::lock_guard guard(hooksLock);
    consoleWindow = std::move(window);
}

QString ConsoleTerminal()
{
    // Without an X11 or Wayland display a terminal window could not open, so the answer is empty
    // and callers fall back.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) return QString();
    return FindProgram(QStringLiteral("x-terminal-emulator"));
}

void CancelProcessWait()
{
    // The request stays set until an untimed run uses it up or WithdrawProcessWaitCancel clears
    // it, so it can also stop a run that has not started yet.
    cancelWait = true;
}

void WithdrawProcessWaitCancel()
{
    cancelWait = false;
}

QString DecodeConsoleOutput(const QByteArray& Bytes, int CodePage)
{
    QByteArray bytes = Bytes;
    bytes.replace('\0', QByteArray());
    {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8.decode(bytes);
        // UTF-8 is tried first whatever CodePage says, since text in another code page with bytes
        // above 0x7F is rarely valid UTF-8. With 65001, which is UTF-8 itself, faulty text is
        // returned as decoded.
        if (!utf8.hasError() || CodePage == 65001) return text;
    }
    if (CodePage == 850) {
        QString text;
        text.reserve(bytes.size());
        for (char c : bytes) {
            const auto b = static_cast<unsigned char>(c);
            text += b < 0x80 ? QChar(b) : QChar(Cp850High[b - 0x80]);
        }
        return text;
    }
    // Tries the names a converter may be known by: for 1252 these are "IBM1252", "CP1252" and
    // "windows-1252". If none is known, Latin-1 below gives each byte a character and cannot fail.
    for (const QString& name : {QStringLiteral("IBM%1"), QStringLiteral("CP%1"), QStringLiteral("windows-%1")}) {
        QStringDecoder decoder(name.arg(CodePage).toLatin1().constData());
        if (decoder.isValid()) return decoder.decode(bytes);
    }
    return QString::fromLatin1(bytes);
}

QString ProcessResultText(SysError result)
{
    // With ProcessExitFlag set the value is a program's exit code, so the terminal bit in it means
    // nothing.
    if (!(result & TerminalFailedFlag) || (result & ProcessExitFlag)) return SystemErrorMessage(result);
    // The terminal as the user knows it: the program the desktop's name
    // stands for.
    const QString terminal = ConsoleTerminal();
    const QString real = QFileInfo(terminal).canonicalFilePath();
    // The resolved path is added in parentheses only when it differs from the name that was found.
    const QString named =
        real.isEmpty() || real == terminal ? terminal : terminal + QStringLiteral(" (") + real + QLatin1Char(')');
    if (result == ErrorTerminalNoShell)
        return SafeFormat(Tr("The terminal %s did not start the program within %u seconds"), named,
                          static_cast<unsigned>(TerminalHandOverMs / 1000));
    return SafeFormat(Tr("The terminal %s ended with exit code %u before it started the program"), named,
                      static_cast<unsigned>(result & 0xFFFF));
}

SysError RunConsoleProcess(const QString& CommandLine, const QString& Dir, uint8_t Flags, int Timeout,
                           bool ExitCodeAfterTimeout, QStringList* Receiver)
{
    return RunProcessCaptured(QString(), CommandLine, Dir, Flags, Timeout, ExitCodeAfterTimeout, Receiver, 850);
}

SysError RunProcessCaptured(const QString& ApplicationName, const QString& CommandLine, const QString& Dir,
                            uint8_t Flags, int Timeout, bool ExitCodeAfterTimeout, QStringList* Receiver,
                            int CodePage)
{
    // A cancel asked for before the start acts on this run: it is not
    // started at all. The request is used up by the wait it ends.
    const bool untimed = Timeout == 0;
    // exchange() tests and clears in one step, so of two runs starting together only one takes the
    // request.
    if (untimed && cancelWait.exchange(false)) return ERROR_WAIT_TIMEOUT;
    const bool capture = Flags & rpCapture;
    const bool console = capture && (Flags & rpConsole);

    // A console nobody would see: a start with windows shows the program in
    // the desktop's terminal, or else its output in a window.
    ProcessTextViewer window;
    if (console) {
        std::lock_guard guard(hooksLock);
        window = consoleWindow;
    }
    TTerminalRun terminalRun;
    const QString terminal = window ? ConsoleTerminal() : QString();
    // If the terminal run cannot be opened, inTerminal stays false and the output goes to the
    // window instead.
    const bool inTerminal = !terminal.isEmpty() && terminalRun.Open();
    const bool inWindow = window && !inTerminal;
    if (inTerminal) {
        // Timeout 0 becomes -1, a wait without limit that the cancel flag can end. A negative
        // Timeout counts by its absolute value.
        const SysError result = terminalRun.Run(terminal, CommandArguments(ApplicationName, CommandLine), Dir,
                                                untimed ? -1 : std::abs(Timeout), untimed ? &cancelWait : nullptr,
                                                ExitCodeAfterTimeout);
        // A cancel that came as the program ended was meant for this run too.
        if (untimed) cancelWait = false;
        return result;
    }

    SpawnRequest request;
    request.arguments = CommandArguments(ApplicationName, CommandLine);
    request.workingDir = Dir;
    if (inWindow) {
        request.standardOutput = ChildOutput::Capture;
        request.standardError = ChildOutput::Capture;
    } else if (console) {
        request.standardOutput = ChildOutput::Inherit;
        request.standardError = ChildOutput::Inherit;
    } else if (capture) {
        request.standardOutput = ChildOutput::Capture;
        // Without rpStdErr the error output is discarded, not mixed into the captured text.
        request.standardError = (Flags & rpStdErr) ? ChildOutput::Capture : ChildOutput::Null;
    }

    SysError error = ERROR_SUCCESS;
    bool pipeFailed = false;
    const auto child = ChildProcess::Start(request, error, &pipeFailed);
    if (!child) {
        if (pipeFailed) {
            ShowErrorBox(Flags, N_("Stdout pipe creation failed"));
            return ErrorPipeCreation;
        }
        return error;
    }

    SysError result = ERROR_SUCCESS;
    switch (child->Wait(untimed ? -1 : std::abs(Timeout), untimed ? &cancelWait : nullptr)) {
    case ChildProcess::WaitResult::Exited: result = ERROR_SUCCESS; break;
    case ChildProcess::WaitResult::TimedOut:
    case ChildProcess::WaitResult::Cancelled: result = ERROR_WAIT_TIMEOUT; break;
    }
    // A cancel that came as the program ended was meant for this run too.
    if (untimed) cancelWait = false;
    // With ExitCodeAfterTimeout the state after the wait counts: a program that ended in the
    // meantime gives its real code, one still running gives ProcessStillActive. Without it a
    // timeout or cancel stays ERROR_WAIT_TIMEOUT.
    if (result == ERROR_SUCCESS || ExitCodeAfterTimeout)
        result = child->HasExited() ? EndResult(*child) : (ProcessExitFlag | ProcessStillActive);
    // Ends a console program that outlived its wait. This has to follow the lines above, or the
    // kill itself would be reported as the program's result.
    if (console) child->Kill();

    if (inWindow) {
        // What it wrote before it was ended is shown too: the person is to
        // see why it did not end.
        const QString output = DecodeConsoleOutput(child->TakeOutput(), CodePage);
        if (!output.isEmpty())
            window(ApplicationName.isEmpty() ? request.arguments.value(0) : ApplicationName, output);
        return result;
    }
    QString output;
    // After a plain timeout or cancel the output is not taken, so a Receiver gets an empty list.
    // It is filled when the program ended or when ExitCodeAfterTimeout asked for its state.
    if (capture && !console && (result == ERROR_SUCCESS || (result & ProcessExitFlag)))
        output = DecodeConsoleOutput(child->TakeOutput(), CodePage);
    if (capture && !console) {
        if (Receiver) *Receiver = OutputLines(output);
        else if ((Flags & rpShowOutput) && !output.isEmpty()) ShowOutput(ApplicationName, output);
    }
    return result;
}

namespace {

// A process started without waiting writes to the program's own streams.
SpawnRequest StartRequest(const QString& CommandLine, const QString& Dir)
{
    SpawnRequest request;
    request.arguments = SplitCommandLine(CommandLine);
    request.workingDir = Dir;
    request.standardOutput = ChildOutput::Inherit;
    request.standardError = ChildOutput::Inherit;
    return request;
}

}  // namespace

TProcessHandle StartProcess(const QString& CommandLine, const QString& Dir)
{
    SysError error = ERROR_SUCCESS;
    auto child = ChildProcess::Start(StartRequest(CommandLine, Dir), error);
    // A failed start raises EProcessError, so a returned handle always holds a child. The caller
    // owns it and passes it to WaitForProcess for the result.
    if (!child) throw EProcessError(SystemText(error));
    return TProcessHandle(std::move(child));
}

TProcessHandle StartProcessAsUser(const QString& UserName, const QString& Domain, const QString& Password,
                                  const QString& CommandLine, const QString& Dir)
{
    // Preset for a foreign domain: no start is attempted then, and the exception below carries the
    // logon failure text.
    SysError error = ERROR_LOGON_FAILURE;
    // Only this machine's own accounts can log on here: no domain, ".", or
    // the machine's name.
    const bool local = Domain.isEmpty() || Domain == QLatin1String(".") ||
                       Domain.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) == 0;
    std::unique_ptr<ChildProcess> child =
        local ? StartAsAccount(UserName, Password, StartRequest(CommandLine, Dir), error) : nullptr;
    if (!child) throw EProcessError(SystemErrorMessage(error));
    return TProcessHandle(std::move(child));
}

SysError WaitForProcess(TProcessHandle& Handle, int Timeout, bool ExitCodeAfterTimeout)
{
    if (!Handle) return ERROR_INVALID_HANDLE;
    const auto waited = Handle->Wait(Timeout != 0 ? std::abs(Timeout) : -1);
    // On this return the handle is kept, so the caller can wait again. On the return below it is
    // released, even when the program is still running and the result says ProcessStillActive.
    if (waited != ChildProcess::WaitResult::Exited && !ExitCodeAfterTimeout) return ERROR_WAIT_TIMEOUT;
    const SysError result = Handle->HasExited() ? EndResult(*Handle) : (ProcessExitFlag | ProcessStillActive);
    Handle.reset();
    return result;
}

namespace {

// pkexec's own exit codes for the cases where the program never ran.
SysError ElevationResult(const ChildProcess& child)
{
    // A program ended by a signal skips both checks and is reported by EndResult.
    if (!child.Signalled() && child.ExitCode() == 126) return ERROR_CANCELLED;      // authentication dismissed
    if (!child.Signalled() && child.ExitCode() == 127) return ERROR_ACCESS_DENIED;  // not authorised
    return EndResult(child);
}

// xdg-open's exit codes: the document was never opened.
SysError OpenerResult(const ChildProcess& child)
{
    // The codes below describe xdg-open itself, so success means the document was handed over, not
    // that the program showing it has ended.
    if (child.Signalled()) return EndResult(child);
    switch (child.ExitCode()) {
    case 0: return ERROR_SUCCESS;
    case 1: return ERROR_INVALID_PARAMETER;
    case 2: return ERROR_FILE_NOT_FOUND;
    case 3: return ERROR_NOT_SUPPORTED;  // no program for this kind of file
    default: return ERROR_OPEN_FAILED;
    }
}

bool IsRunnableProgram(const QString& program)
{
    const QFileInfo info(program);
    // Folders often carry the executable bit too, so isFile() is needed to keep them out.
    return info.isFile() && info.isExecutable();
}

}  // namespace

SysError ShellExecuteWait(const QString& FileName, const QString& Params, const QString& Dir, bool RunAsAdmin,
                          int Timeout, bool ExitCodeAfterTimeout)
{
    SpawnRequest request;
    request.workingDir = Dir;
    request.standardOutput = ChildOutput::Inherit;
    request.standardError = ChildOutput::Inherit;
    enum class Kind { Program, Elevated, Document } kind = Kind::Program;

    const QString program = FindProgram(FileName);
    if (RunAsAdmin) {
        const QString elevator = FindProgram(QStringLiteral("pkexec"));
        if (elevator.isEmpty()) return ERROR_NOT_SUPPORTED;
        if (program.isEmpty()) return ERROR_FILE_NOT_FOUND;
        // pkexec changes to the target user's home folder by default; "--keep-cwd" makes it stay
        // in Dir, so relative paths in Params still fit.
        request.arguments << elevator << QStringLiteral("--keep-cwd") << program << SplitCommandLine(Params);
        // Only console programs are started directly. Text with "://" is taken as an address and
        // goes to xdg-open, as do documents and the other programs.
        kind = Kind::Elevated;
    } else if (!FileName.contains(QLatin1String("://")) && IsRunnableProgram(program) && IsConsoleProgram(program)) {
        request.arguments << program << SplitCommandLine(Params);
    } else {
        // An address is no file, so the existence check is made for plain paths alone.
        if (!FileName.contains(QLatin1String("://")) && !QFileInfo::exists(FileName)) return ERROR_FILE_NOT_FOUND;
        const QString opener = FindProgram(QStringLiteral("xdg-open"));
        if (opener.isEmpty()) return ERROR_NOT_SUPPORTED;
        request.arguments << opener << FileName;
        kind = Kind::Document;
    }

    SysError error = ERROR_SUCCESS;
    const auto child = ChildProcess::Start(request, error);
    if (!child) return error;
    const auto waited = child->Wait(Timeout != 0 ? std::abs(Timeout) : -1);
    // Without ExitCodeAfterTimeout a timeout ends here, before the exit codes are looked at, as
    // their meaning depends on who was started.
    if (waited != ChildProcess::WaitResult::Exited && !ExitCodeAfterTimeout) return ERROR_WAIT_TIMEOUT;
    if (!child->HasExited()) return ProcessExitFlag | ProcessStillActive;
    switch (kind) {
    case Kind::Elevated: return ElevationResult(*child);
    case Kind::Document: return OpenerResult(*child);
    default: return EndResult(*child);
    }
}

bool RunElevated(const QString& FileName, const QString& Params)
{
    return RunElevated(FileName, SplitCommandLine(Params));
}

bool RunElevated(const QString& FileName, const QStringList& Params)
{
    // False also means that the process is elevated already, so a caller cannot take it as a
    // failed start alone.
    if (IsProcessElevated()) return false;
    const QString elevator = FindProgram(QStringLiteral("pkexec"));
    const QString program = FindProgram(FileName);
    if (elevator.isEmpty() || program.isEmpty()) return false;
    QStringList arguments{elevator, QStringLiteral("--keep-cwd"), program};
    arguments << Params;
    // Nothing waits for the detached process. True means that pkexec was started, not that the
    // user agreed or that the program ran.
    return StartDetachedProcess(arguments, QDir::currentPath()) == ERROR_SUCCESS;
}

}  // namespace corvasta
