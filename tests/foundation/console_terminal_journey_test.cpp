// A program with a console of its own, run from a start with windows on a
// desktop: it runs in the desktop's terminal, whose window is there while
// it runs; its exit status (not the terminal's) is the result, and the
// terminal is ended with the wait.
#include "foundation/process_exec.h"
#include "support/external_tool.h"
#include "support/x_session.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <thread>

using namespace corvasta;
using namespace corvasta::testing;

TEST(ConsoleTerminalJourney, AConsoleProgramRunsInTheDesktopsTerminal)
{
    for (const char* tool : {"Xvfb", "xdotool", "x-terminal-emulator"}) CORVASTA_REQUIRE_TOOL(tool);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TXSession x;
    QString error;
    ASSERT_TRUE(x.Start(false, error)) << error.toStdString();
    const QByteArray display = qgetenv("DISPLAY");
    qputenv("DISPLAY", x.Display().toLocal8Bit());
    QStringList inTextWindow;
    SetProcessConsoleWindow([&](const QString&, const QString& text) { inTextWindow << text; });
    ASSERT_FALSE(ConsoleTerminal().isEmpty());
    const auto shell = [](const QString& script) { return QStringLiteral("/bin/sh -c \"%1\"").arg(script); };

    const QString ran = dir.filePath(QStringLiteral("ran"));
    EXPECT_EQ(RunConsoleProcess(shell(QStringLiteral("echo in the terminal; touch '%1'; exit 4").arg(ran)), QString(),
                                rpCapture | rpConsole, 30000, false, nullptr),
              ProcessExitFlag | 4);
    EXPECT_TRUE(QFileInfo::exists(ran));

    // Waited for until it ends or the wait is called off; the terminal's
    // window is there meanwhile, and gone with the wait.
    const QString started = dir.filePath(QStringLiteral("started"));
    std::atomic<SysError> waited{0};
    std::thread wait([&] {
        waited = RunConsoleProcess(shell(QStringLiteral("touch '%1'; exec sleep 600").arg(started)), QString(),
                                   rpCapture | rpConsole, 0, false, nullptr);
    });
    const QDeadlineTimer deadline(30000);
    while (!QFileInfo::exists(started) && !deadline.hasExpired()) QThread::msleep(20);
    const bool seenStarting = QFileInfo::exists(started);
    const QString terminal = seenStarting ? x.WaitForWindow(QStringLiteral("^sh$")) : QString();
    CancelProcessWait();
    wait.join();
    ASSERT_TRUE(seenStarting) << "the program did not start in the terminal";
    EXPECT_FALSE(terminal.isEmpty()) << "no terminal window while the program ran";
    EXPECT_EQ(waited.load(), ERROR_WAIT_TIMEOUT);
    const QDeadlineTimer gone(30000);
    while (!x.WaitForWindow(QStringLiteral("^sh$"), 100).isEmpty() && !gone.hasExpired()) QThread::msleep(20);
    EXPECT_TRUE(x.WaitForWindow(QStringLiteral("^sh$"), 100).isEmpty()) << "the terminal outlived the wait";

    // A program that is not there is told as such, not by a terminal that
    // flashes "not found".
    EXPECT_EQ(RunConsoleProcess(dir.filePath(QStringLiteral("missing")), QString(), rpCapture | rpConsole, 30000, false,
                                nullptr),
              ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(inTextWindow.isEmpty()) << inTextWindow.join(QLatin1Char('\n')).toStdString();

    SetProcessConsoleWindow({});
    if (display.isEmpty()) qunsetenv("DISPLAY");
    else qputenv("DISPLAY", display);
}
