/*
 * Starts real child processes and checks how ChildProcess reports their end, output, input and
 * failures to start. A SpawnRequest goes to ChildProcess::Start, which returns the child, or null
 * with the reason in the error argument. Wait reads captured output while it waits and tells
 * whether the child exited, the time ran out or the caller cancelled; exit code and output are
 * checked after it.
 */
#include "platform/process.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <chrono>
#include <csignal>

using namespace corvasta;

namespace {

// Runs the script with its output captured; standard error is discarded by default so that it
// cannot mix into compared output. A failed start is only recorded here and the result may be
// null, so callers assert it before use.
std::unique_ptr<ChildProcess> StartShell(const QString& script, ChildOutput err = ChildOutput::Null)
{
    SpawnRequest request;
    request.arguments = {QStringLiteral("/bin/sh"), QStringLiteral("-c"), script};
    request.standardOutput = ChildOutput::Capture;
    request.standardError = err;
    SysError error = 0;
    auto child = ChildProcess::Start(request, error);
    EXPECT_EQ(error, 0u);
    return child;
}

}  // namespace

TEST(ChildProcess, ExitCodesAndSignalDeaths)
{
    // A death by signal is reported as 128 plus the signal number, so KILL (9) gives 137. A script
    // could also exit with 137 by itself, which is why Signalled is checked as well.
    const struct {
        const char* script;
        int code;
        bool signalled;
    } cases[] = {
        {"exit 0", 0, false},
        {"exit 3", 3, false},
        {"exit 255", 255, false},
        {"kill -KILL $$", 128 + SIGKILL, true},
        {"kill -SEGV $$", 128 + SIGSEGV, true},
    };
    for (const auto& c : cases) {
        auto child = StartShell(QString::fromLatin1(c.script));
        ASSERT_TRUE(child);
        EXPECT_EQ(child->Wait(10000), ChildProcess::WaitResult::Exited) << c.script;
        EXPECT_EQ(child->ExitCode(), c.code) << c.script;
        EXPECT_EQ(child->Signalled(), c.signalled) << c.script;
    }
}

TEST(ChildProcess, OutputLargerThanThePipeIsReadWhileWaiting)
{
    // 4 MiB is far beyond any pipe buffer: without reading while waiting the
    // child would block and the wait would time out.
    auto child = StartShell(QStringLiteral("yes 0123456789abcde | head -c 4194304"));
    ASSERT_TRUE(child);
    EXPECT_EQ(child->Wait(20000), ChildProcess::WaitResult::Exited);
    EXPECT_EQ(child->ExitCode(), 0);
    const QByteArray out = child->TakeOutput();
    // Each line is 15 characters and a newline, so 4194304 bytes are exactly 262144 lines; a lost
    // or doubled piece would change the size.
    EXPECT_EQ(out.size(), 4194304);
    EXPECT_TRUE(out.startsWith("0123456789abcde\n"));
}

TEST(ChildProcess, StandardErrorJoinsTheOutputOnlyWhenAsked)
{
    auto both = StartShell(QStringLiteral("echo out; echo err >&2"), ChildOutput::Capture);
    ASSERT_TRUE(both);
    both->Wait(10000);
    // The order can be relied on because both streams are written one after the other into the
    // same pipe.
    EXPECT_EQ(both->TakeOutput(), QByteArray("out\nerr\n"));

    auto only = StartShell(QStringLiteral("echo out; echo err >&2"), ChildOutput::Null);
    ASSERT_TRUE(only);
    only->Wait(10000);
    EXPECT_EQ(only->TakeOutput(), QByteArray("out\n"));
}

TEST(ChildProcess, AGrandchildHoldingThePipeDoesNotKeepTheWaitOpen)
{
    using namespace std::chrono;
    const auto start = steady_clock::now();
    // The background sleep inherits the writing end of the pipe, so the pipe does not reach its
    // end for 30 seconds. The wait has to go by the exit of the shell instead.
    auto child = StartShell(QStringLiteral("echo started; sleep 30 & exit 0"));
    ASSERT_TRUE(child);
    EXPECT_EQ(child->Wait(20000), ChildProcess::WaitResult::Exited);
    // Ten seconds lies well below both the sleep of 30 and the wait limit of 20, so passing means
    // that neither was waited out.
    EXPECT_LT(duration_cast<seconds>(steady_clock::now() - start).count(), 10);
    EXPECT_EQ(child->TakeOutput(), QByteArray("started\n"));
    child->Kill();  // the group: the sleeping grandchild goes too
}

TEST(ChildProcess, TimeOutCancelAndKill)
{
    auto child = StartShell(QStringLiteral("sleep 30"));
    ASSERT_TRUE(child);
    EXPECT_EQ(child->Wait(200), ChildProcess::WaitResult::TimedOut);
    // Running out of time leaves the child alive, and the same object can be waited on again.
    EXPECT_FALSE(child->HasExited());

    // The flag is set before the wait begins, so the wait must notice it while the child is still
    // asleep.
    std::atomic<bool> cancel{true};
    EXPECT_EQ(child->Wait(-1, &cancel), ChildProcess::WaitResult::Cancelled);

    child->Kill();
    // The kill is followed by another wait, which collects the exit status that the checks below
    // read.
    EXPECT_EQ(child->Wait(10000), ChildProcess::WaitResult::Exited);
    EXPECT_TRUE(child->Signalled());
    EXPECT_EQ(child->ExitCode(), 128 + SIGKILL);
}

TEST(ChildProcess, StartFailuresAreSystemErrors)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString notExecutable = dir.filePath(QStringLiteral("plain.txt"));
    QFile file(notExecutable);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    // A bare name is searched for in PATH and a name with a slash is taken as a path; both are
    // reported as not found. A file without execute permission and a folder are both refused as
    // access denied. A missing working folder has its own error, so it is not mistaken for a
    // missing program.
    const struct {
        QStringList arguments;
        QString workingDir;
        SysError expected;
    } cases[] = {
        {{QStringLiteral("no-such-program-here")}, {}, ERROR_FILE_NOT_FOUND},
        {{dir.filePath(QStringLiteral("missing"))}, {}, ERROR_FILE_NOT_FOUND},
        {{notExecutable}, {}, ERROR_ACCESS_DENIED},
        {{dir.path()}, {}, ERROR_ACCESS_DENIED},
        {{QStringLiteral("true")}, dir.filePath(QStringLiteral("no-such-folder")), ERROR_DIRECTORY},
        {{}, {}, ERROR_FILE_NOT_FOUND},
    };
    for (const auto& c : cases) {
        SpawnRequest request;
        request.arguments = c.arguments;
        request.workingDir = c.workingDir;
        SysError error = 0;
        EXPECT_FALSE(ChildProcess::Start(request, error)) << c.arguments.join(u' ').toStdString();
        EXPECT_EQ(error, c.expected) << c.arguments.join(u' ').toStdString();
    }
}

TEST(ChildProcess, RunsInTheWorkingFolderWithNoInput)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SpawnRequest request;
    // cat would hang on an open input; "end" is printed only because its input ends at once.
    request.arguments = {QStringLiteral("/bin/sh"), QStringLiteral("-c"), QStringLiteral("pwd; cat; echo end")};
    request.workingDir = dir.path();
    request.standardOutput = ChildOutput::Capture;
    SysError error = 0;
    auto child = ChildProcess::Start(request, error);
    ASSERT_TRUE(child);
    EXPECT_EQ(child->Wait(10000), ChildProcess::WaitResult::Exited);
    // The shell prints the resolved folder, so the temporary path is made canonical before the
    // comparison.
    EXPECT_EQ(QString::fromLocal8Bit(child->TakeOutput()), QFileInfo(dir.path()).canonicalFilePath() + "\nend\n");
}

TEST(ProcessArguments, ReadsThisProcesssCommandLine)
{
    const QStringList arguments = ProcessArguments();
    ASSERT_FALSE(arguments.isEmpty());
    // Ties the test to the name of its executable; only the folder before it may vary.
    EXPECT_TRUE(arguments.front().endsWith(QStringLiteral("test_platform")));
}

TEST(ChildProcess, StandardInputReachesTheChildWhole)
{
    // A password ends in the child's input, bytes as given, with nothing
    // left waiting: the child sees the input end.
    const QByteArray input = QByteArray("user\n\nP\xc3\xa4ss word!\n") + QByteArray(60000, 'x');
    // The input is 18 + 60000 bytes and stays below the 65536 that a Linux pipe holds by default.
    SpawnRequest request;
    request.arguments = {QStringLiteral("cat")};
    request.standardOutput = ChildOutput::Capture;
    request.standardInput = input;
    SysError error = 0;
    auto child = ChildProcess::Start(request, error);
    ASSERT_TRUE(child) << error;
    ASSERT_EQ(child->Wait(10000), ChildProcess::WaitResult::Exited);
    EXPECT_EQ(child->ExitCode(), 0);
    EXPECT_EQ(child->TakeOutput(), input);

    request.standardInput = QByteArray(70000, 'x');  // more than a pipe holds
    // Input that does not fit is refused at the start, so no child runs with only part of it.
    EXPECT_FALSE(ChildProcess::Start(request, error));
    EXPECT_NE(error, 0u);
}
