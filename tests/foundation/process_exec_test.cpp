#include "foundation/process_exec.h"

#include "foundation/system_services.h"
#include "platform/process.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <thread>

using namespace corvasta;

namespace {

QString Shell(const QString& script)
{
    return QStringLiteral("/bin/sh -c \"") + script + QLatin1Char('"');
}

// Whether a live process (not one ended and waiting to be reaped) has Text
// in its command line.
bool AliveNaming(const QString& Text)
{
    const QByteArray text = Text.toLocal8Bit();
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        // An ended process's command line reads empty.
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(text)) return true;
    }
    return false;
}

}  // namespace

TEST(RunConsoleProcess, ResultsAndCollectedOutput)
{
    const struct {
        const char* script;
        uint8_t flags;
        SysError result;
        QStringList lines;
    } cases[] = {
        {"echo hello", rpCapture, 0, {QStringLiteral("hello")}},
        {"echo hello; exit 3", rpCapture, ProcessExitFlag | 3, {QStringLiteral("hello")}},
        {"echo a; echo b >&2", rpCapture, 0, {QStringLiteral("a")}},
        {"echo a; echo b >&2", rpCapture | rpStdErr, 0, {QStringLiteral("a"), QStringLiteral("b")}},
        {"printf 'x\\r\\ny\\n\\nz'", rpCapture, 0, {QStringLiteral("x"), QStringLiteral("y"), QString(), QStringLiteral("z")}},
        // A crash is a failure, never success.
        {"echo before; kill -SEGV $$", rpCapture, ProcessExitFlag | (128 + SIGSEGV), {QStringLiteral("before")}},
        {"exit 0", 0, 0, {}},
    };
    for (const auto& c : cases) {
        QStringList receiver{QStringLiteral("old contents")};
        const SysError result = RunConsoleProcess(Shell(QString::fromLatin1(c.script)), QString(), c.flags, 10000,
                                                  false, &receiver);
        EXPECT_EQ(result, c.result) << c.script;
        if (c.flags & rpCapture) EXPECT_EQ(receiver, c.lines) << c.script;
        else EXPECT_EQ(receiver, QStringList{QStringLiteral("old contents")}) << c.script;
    }
}

TEST(RunConsoleProcess, MegabytesOfOutputDoNotBlockTheChild)
{
    // 1 MiB in 16-byte lines; with and without a time-out.
    for (int timeout : {0, 20000}) {
        QStringList receiver;
        const SysError result =
            RunConsoleProcess(QStringLiteral("/bin/sh -c \"yes 0123456789abcde | head -c 1048576\""), QString(),
                              rpCapture, timeout, false, &receiver);
        EXPECT_EQ(result, 0u) << timeout;
        EXPECT_EQ(receiver.size(), 65536) << timeout;
        EXPECT_EQ(receiver.value(65535), QStringLiteral("0123456789abcde")) << timeout;
    }
}

TEST(RunConsoleProcess, TimeOutLeavesTheProgramRunningUnlessItHasItsOwnConsole)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const uint8_t flagSets[] = {rpCapture, rpCapture | rpConsole};
    for (uint8_t flags : flagSets) {
        const QString marker = dir.filePath(QStringLiteral("marker%1").arg(flags));
        QStringList receiver{QStringLiteral("old")};
        // A program left after its time-out writes to a pipe nobody reads
        // any more: the shell must outlive that to show it was left (a slow
        // start can come to its first line only after the time-out).
        const SysError result = RunConsoleProcess(
            Shell(QStringLiteral("trap '' PIPE; echo started; sleep 1; touch '%1'").arg(marker)), QString(), flags, 200,
            false, &receiver);
        EXPECT_EQ(result, ERROR_WAIT_TIMEOUT);
        if (!(flags & rpConsole)) {
            EXPECT_TRUE(receiver.isEmpty());  // no output after a time-out
        }
    }
    // Whether a program is left is told once none that names the marker
    // (the shell or its touch) is alive: the one left has touched it then,
    // and the one ended never can.
    for (uint8_t flags : flagSets) {
        const QString marker = dir.filePath(QStringLiteral("marker%1").arg(flags));
        const QDeadlineTimer deadline(30000);
        while (AliveNaming(marker) && !deadline.hasExpired()) QThread::msleep(20);
        ASSERT_FALSE(AliveNaming(marker)) << "still running after 30 s: " << marker.toStdString();
        EXPECT_EQ(QFileInfo::exists(marker), !(flags & rpConsole)) << int(flags);
    }
}

namespace {

// Waits until Path exists (false after 30 s).
bool ExecMarkerAppears(const QString& Path)
{
    const QDeadlineTimer deadline(30000);
    while (!QFileInfo::exists(Path) && !deadline.hasExpired()) QThread::msleep(10);
    return QFileInfo::exists(Path);
}

// A child that says "partial", leaves the marker "ready" and runs until the
// file "stop" appears in Dir: the test knows when it has written, and ends it.
// Dir goes with the test, and the stop file with it, maybe before the child
// looked again: it ends with its folder too, never left running after.
QString ExecWritesThenWaits(const QTemporaryDir& Dir)
{
    return Shell(QStringLiteral("echo partial; touch '%1'; while [ -d '%3' ] && [ ! -e '%2' ]; do sleep 0.05; done")
                     .arg(Dir.filePath(QStringLiteral("ready")), Dir.filePath(QStringLiteral("stop")), Dir.path()));
}

// Cancels the untimed wait once the child has left its marker.
std::thread ExecCancelWhenReady(const QTemporaryDir& Dir, bool& Seen)
{
    return std::thread([&Dir, &Seen] {
        Seen = ExecMarkerAppears(Dir.filePath(QStringLiteral("ready")));
        CancelProcessWait();
    });
}

void ExecStopChild(const QTemporaryDir& Dir)
{
    QFile stop(Dir.filePath(QStringLiteral("stop")));
    ASSERT_TRUE(stop.open(QIODevice::WriteOnly));
}

}  // namespace

TEST(RunConsoleProcess, ExitCodeAfterTimeOutReportsStillRunning)
{
    QStringList receiver;
    const SysError result =
        RunConsoleProcess(Shell(QStringLiteral("echo partial; exec sleep 30")), QString(), rpCapture | rpConsole, 300, true, &receiver);
    EXPECT_EQ(result, ProcessExitFlag | ProcessStillActive);

    // Without its own console the output read so far is kept.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    bool seen = false;
    std::thread canceller = ExecCancelWhenReady(dir, seen);
    const SysError kept = RunConsoleProcess(ExecWritesThenWaits(dir), QString(), rpCapture, 0, true, &receiver);
    canceller.join();
    ExecStopChild(dir);
    ASSERT_TRUE(seen) << "the child never wrote its marker";
    EXPECT_EQ(kept, ProcessExitFlag | ProcessStillActive);
    EXPECT_EQ(receiver, QStringList{QStringLiteral("partial")});
}

TEST(RunConsoleProcess, CancelEndsAnUntimedWaitWheneverItIsAskedFor)
{
    // Asked for while the program runs.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    bool seen = false;
    std::thread canceller = ExecCancelWhenReady(dir, seen);
    QStringList receiver{QStringLiteral("old")};
    const SysError result = RunConsoleProcess(ExecWritesThenWaits(dir), QString(), rpCapture, 0, false, &receiver);
    canceller.join();
    ExecStopChild(dir);
    ASSERT_TRUE(seen) << "the child never wrote its marker";
    EXPECT_EQ(result, ERROR_WAIT_TIMEOUT);
    EXPECT_TRUE(receiver.isEmpty());

    // Asked for before the call: nothing is started, and the request is used
    // up, so the next wait runs to the program's end.
    const QString marker = dir.filePath(QStringLiteral("started"));
    CancelProcessWait();
    EXPECT_EQ(RunConsoleProcess(Shell(QStringLiteral("touch '%1'").arg(marker)), QString(), rpCapture, 0, false,
                                &receiver),
              ERROR_WAIT_TIMEOUT);
    EXPECT_FALSE(QFileInfo::exists(marker));
    EXPECT_EQ(RunConsoleProcess(Shell(QStringLiteral("touch '%1'").arg(marker)), QString(), rpCapture, 0, false,
                                &receiver),
              0u);
    EXPECT_TRUE(QFileInfo::exists(marker));

    // Withdrawn, a cancel nobody used ends nothing.
    CancelProcessWait();
    WithdrawProcessWaitCancel();
    EXPECT_EQ(RunConsoleProcess(QStringLiteral("true"), QString(), rpCapture, 0, false, &receiver), 0u);
}

TEST(RunConsoleProcess, MissingProgramsAndFolders)
{
    QStringList receiver;
    EXPECT_EQ(RunConsoleProcess(QStringLiteral("no-such-program-anywhere /x"), QString(), rpCapture, 1000, false, &receiver),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RunConsoleProcess(QStringLiteral("true"), QStringLiteral("/no/such/folder"), rpCapture, 1000, false, &receiver),
              ERROR_DIRECTORY);
    EXPECT_EQ(RunConsoleProcess(QString(), QString(), rpCapture, 1000, false, &receiver), ERROR_FILE_NOT_FOUND);
}

TEST(RunProcessCaptured, ArgumentsFolderApplicationNameAndViewer)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QStringList receiver;
    // Quoted arguments keep their blanks; the working folder is used.
    EXPECT_EQ(RunProcessCaptured(QString(), QStringLiteral("/bin/sh -c \"pwd; printf '%s|' \"\"$@\"\"\" sh \"a b\" c"),
                                 dir.path(), rpCapture, 5000, false, &receiver, 850),
              0u);
    EXPECT_EQ(receiver, (QStringList{QFileInfo(dir.path()).canonicalFilePath(), QStringLiteral("a b|c|")}));

    // The application name replaces the command line's first word.
    EXPECT_EQ(RunProcessCaptured(QStringLiteral("/bin/echo"), QStringLiteral("ignored one two"), QString(), rpCapture,
                                 5000, false, &receiver, 850),
              0u);
    EXPECT_EQ(receiver, QStringList{QStringLiteral("one two")});

    QString shownTitle, shownText;
    SetProcessTextViewer([&](const QString& title, const QString& text) {
        shownTitle = title;
        shownText = text;
    });
    EXPECT_EQ(RunProcessCaptured(QStringLiteral("/bin/echo"), QStringLiteral("echo shown"), QString(),
                                 rpCapture | rpShowOutput, 5000, false, nullptr, 850),
              0u);
    SetProcessTextViewer(nullptr);
    EXPECT_EQ(shownTitle, QStringLiteral("/bin/echo"));
    EXPECT_EQ(shownText, QStringLiteral("shown\n"));
}

TEST(DecodeConsoleOutput, UnicodeOrTheCodePage)
{
    EXPECT_EQ(DecodeConsoleOutput(QByteArray("gr\xc3\xbc\xc3\x9f"), 850), QStringLiteral(u"grüß"));
    EXPECT_EQ(DecodeConsoleOutput(QByteArray("gr\x81\xe1"), 850), QStringLiteral(u"grüß"));
    EXPECT_EQ(DecodeConsoleOutput(QByteArray("a\0b", 3), 850), QStringLiteral("ab"));
    EXPECT_EQ(DecodeConsoleOutput(QByteArray("\xfc"), 28591), QStringLiteral(u"ü"));
    EXPECT_EQ(DecodeConsoleOutput(QByteArray(), 850), QString());
}

TEST(StartProcess, WaitResultsAndErrors)
{
    TProcessHandle handle = StartProcess(QStringLiteral("/bin/sh -c \"exit 4\""), QString());
    EXPECT_EQ(WaitForProcess(handle, 0, false), ProcessExitFlag | 4);
    EXPECT_FALSE(handle);

    handle = StartProcess(QStringLiteral("sleep 30"), QString());
    const TProcessHandle sleeper = handle;
    EXPECT_EQ(WaitForProcess(handle, 100, false), ERROR_WAIT_TIMEOUT);
    ASSERT_TRUE(handle);  // still the caller's
    EXPECT_EQ(WaitForProcess(handle, 100, true), ProcessExitFlag | ProcessStillActive);
    EXPECT_FALSE(handle);
    sleeper->Kill();  // it shares the test's output streams

    EXPECT_EQ(WaitForProcess(handle, 0, false), ERROR_INVALID_HANDLE);
    EXPECT_THROW(StartProcess(QStringLiteral("no-such-program-anywhere"), QString()), EProcessError);
    EXPECT_THROW(StartProcessAsUser(QStringLiteral("u"), QString(), QStringLiteral("p"), QStringLiteral("true"), QString()),
                 EProcessError);
}

TEST(ShellExecuteWait, ProgramsRunDirectlyAndMissingFilesFail)
{
    EXPECT_EQ(ShellExecuteWait(QStringLiteral("/bin/sh"), QStringLiteral("-c \"exit 6\""), QString(), false, 5000, false),
              ProcessExitFlag | 6);
    EXPECT_EQ(ShellExecuteWait(QStringLiteral("sh"), QStringLiteral("-c true"), QString(), false, 0, false), 0u);
    EXPECT_EQ(ShellExecuteWait(QStringLiteral("/no/such/document.pdf"), QString(), QString(), false, 5000, false),
              ERROR_FILE_NOT_FOUND);
    if (FindProgram(QStringLiteral("pkexec")).isEmpty()) {
        EXPECT_EQ(ShellExecuteWait(QStringLiteral("/bin/true"), QString(), QString(), true, 5000, false),
                  ERROR_NOT_SUPPORTED);
    }
    if (IsProcessElevated()) {
        EXPECT_FALSE(RunElevated(QStringLiteral("/bin/true"), QString()));
    }
}
