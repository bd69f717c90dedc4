// Programs before and after a backup: placeholders, how a command is
// started, what its exit code means, the wait, and their place in a run.
#include "run/run_fixture.h"

#include "foundation/placeholders.h"
#include "platform/process.h"
#include "run/external_programs.h"

#include <QDir>

#include <chrono>
#include <thread>

namespace corvasta::testing {
namespace {

// Runs real shell scripts from the fixture's scripts folder as the programs before and after a
// backup and checks the result kind, the exit code and the log text. Most tests build a command
// with Script and Prog, hand it with Env to RunExternalProgram and then read the log through Log;
// the ProgramRunTest cases go through whole backup runs instead. Log and control are shared by the
// steps of a test, so log text and a cancel carry over until they are cleared or reset. SetUp
// leaves the log open, and the run tests close it before they start.
class ProgramTest : public RunFixture {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because root and log are used right after it.
        RunFixture::SetUp();
        scripts = root + QLatin1String("/scripts");
        QDir().mkpath(scripts);
        log->OpenLogFile(3, root + QLatin1String("/logs/run.log"), false);
    }
    // This also runs after tests that have closed the log themselves, so closing must work on a
    // log that is already closed.
    void TearDown() override { log->CloseLogFile(false); }

    // A shell script; its path quoted for a command line.
    QString Script(const QString& name, const QByteArray& body)
    {
        const QString path = scripts + QLatin1Char('/') + name;
        // No execute permission is set here, since a .sh file is started as an argument of
        // /bin/sh. Tests reuse a name such as exit.sh, so writing has to replace the old body.
        WriteBytes(path, "#!/bin/sh\n" + body + "\n");
        return QLatin1Char('"') + path + QLatin1Char('"');
    }
    TProgramEnv Env()
    {
        // The pointers refer to members of the fixture, while the struct itself is a copy that
        // each test may alter. TaskDir is the scripts folder, which is where a bare name such as
        // pre.sh is looked up.
        TProgramEnv env;
        env.Log = log.get();
        env.Interaction = &interaction;
        env.Control = &control;
        env.Context.TaskName = QStringLiteral("daily");
        env.Context.Dest = dst;
        env.Context.TaskDir = scripts;
        // Read at the time of the call, so the log must have been opened before.
        env.Context.LogFile = log->LastLogFile;
        env.IsElevated = [] { return false; };
        return env;
    }
    static TExternalProg Prog(const QString& command, int32_t wait = epEnabled, int32_t errorLevel = 1)
    {
        TExternalProg p;
        p.Command = command;
        // Wait carries flags together with a limit in seconds: epEnabled | epIgnoreTimeout | 1
        // waits one second, and no number means no limit.
        p.Wait = wait;
        // Before a backup this is the exit code from which the program counts as failed, so the
        // default 1 accepts only 0. For the program after a backup the run tests put epSkip flags
        // here.
        p.ErrorLevel = errorLevel;
        return p;
    }
    QString Log()
    {
        // Flushed first so that lines still held in memory are in the file when LogText reads it.
        log->FlushLogFile(1);
        return LogText();
    }
    QString scripts;
};

TEST_F(ProgramTest, PlaceholdersOfACommand)
{
    TProgramContext ctx;
    ctx.TaskName = QStringLiteral("daily");
    ctx.Dest = QStringLiteral("/backup");
    ctx.ZipName = QStringLiteral("QX-Zip");
    ctx.TaskDir = QStringLiteral("/tasks");
    ctx.ProgPath = QStringLiteral("/opt/corvasta");
    ctx.UserName = QStringLiteral("me");
    ctx.LogFile = QStringLiteral("/logs/daily.log");
    // This name is no built-in placeholder, so its value can come only from the process
    // environment.
    qputenv("CORVASTA_PROGRAM_TEST", "from the environment");
    // The second argument fills %status%. The mixed spelling of %TaskName% and %PASSWORD% shows
    // that case does not matter, and the password is replaced by a label instead of being asked
    // for.
    const QString out = ExpandProgramPlaceholders(
        QStringLiteral("%TaskName% %dest% %zipname% %sysdir% %taskdir% %progpath% %username% %PASSWORD% %logfile% "
                       "%status% %CORVASTA_PROGRAM_TEST% %date%"),
        QStringLiteral("4"), ctx);
    qunsetenv("CORVASTA_PROGRAM_TEST");
    EXPECT_TRUE(out.startsWith(QStringLiteral("daily /backup QX-Zip /usr/bin /tasks /opt/corvasta me <password prompt> "
                                              "/logs/daily.log 4 from the environment ")))
        << out.toStdString();
    // The date changes from day to day, so the last word is compared with the same expansion made
    // on its own instead of a fixed text.
    EXPECT_EQ(out.section(QLatin1Char(' '), -1), ExpandDateTimePlaceholders(QStringLiteral("%date%"), 0));
}

TEST_F(ProgramTest, HowACommandIsStarted)
{
    Script(QStringLiteral("pre.sh"), "exit 0");
    QDir().mkpath(scripts + QLatin1String("/sub"));
    Script(QStringLiteral("sub/in folder.sh"), "exit 0");
    // Looked up instead of written out, because the folder of echo differs between systems.
    const QString echo = FindProgram(QStringLiteral("echo"));
    ASSERT_FALSE(echo.isEmpty());
    const struct {
        const char* command;
        bool found;
        int type;
        QString program;
        QStringList args;
    } cases[] = {
        {"/bin/sh -c true", true, 0, QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("true")}},
        {"echo hi", true, 0, echo, {QStringLiteral("hi")}},
        {"pre.sh a \"b c\"", true, 1, QStringLiteral("/bin/sh"),
         {scripts + QLatin1String("/pre.sh"), QStringLiteral("a"), QStringLiteral("b c")}},
        {"\"sub/in folder.sh\"", true, 1, QStringLiteral("/bin/sh"), {scripts + QLatin1String("/sub/in folder.sh")}},
        {"backup.bat", false, 0, QString(), {}},
        {"tool.exe /x", false, 0, QString(), {}},
        {"no-such-program-of-this-test", false, 0, QString(), {}},
        {"/no/such/program", false, 0, QString(), {}},
        {"", false, 0, QString(), {}},
    };
    for (const auto& c : cases) {
        // Planning starts nothing. Type 0 is a program run directly and type 1 a script handed to
        // /bin/sh, with the script path as first argument: pre.sh a "b c" gives three arguments,
        // the quoted pair staying whole.
        const TProgramStart s = PlanProgramStart(QLatin1String(c.command), scripts, false, false);
        EXPECT_EQ(s.Found, c.found) << c.command;
        // A plan that found nothing is checked no further; its other fields carry no expectation.
        if (!c.found) continue;
        EXPECT_EQ(s.Type, c.type) << c.command;
        EXPECT_EQ(s.Program, c.program) << c.command;
        EXPECT_EQ(s.Arguments, c.args) << c.command;
        EXPECT_FALSE(s.Elevated);
    }
    EXPECT_TRUE(PlanProgramStart(QStringLiteral("pre.sh"), scripts, true, false).Elevated) << "through pkexec";

    // Elevation only when asked and not already there.
    TProgramStart seen;
    TProgramEnv env = Env();
    // Replaces the real start, so nothing runs and no rights are asked for; the plan is only kept
    // for the checks.
    env.Start = [&](const TProgramStart& s, const QString&, int) {
        seen = s;
        return SysError(ERROR_SUCCESS);
    };
    RunExternalProgram(Prog(QStringLiteral("/bin/true"), epEnabled | epAsAdmin), -1, env);
    EXPECT_TRUE(seen.Elevated);
    env.IsElevated = [] { return true; };
    RunExternalProgram(Prog(QStringLiteral("/bin/true"), epEnabled | epAsAdmin), -1, env);
    // The first call left seen.Elevated true, so false here proves that the second call reached
    // Start with a new plan.
    EXPECT_FALSE(seen.Elevated);
}

// The status argument tells the two places apart: -1 means before the backup, 0 or more is the
// exit code of the finished run. Before, the exit code is held against ErrorLevel: 1 with
// threshold 1 fails, 3 with threshold 5 is accepted. After, 2 fails although ErrorLevel is 5, as
// the number is no threshold there.
TEST_F(ProgramTest, ExitCodesBeforeAndAfterTheBackup)
{
    const struct {
        const char* what;
        int exitCode;
        int status;
        int errorLevel;
        int kind;
        const char* line;
    } cases[] = {
        {"before, success", 0, -1, 1, pkSuccess, "External program was successful"},
        {"before, at the threshold", 1, -1, 1, pkErrorLevel, "Returned errorlevel = 1"},
        {"before, below the threshold", 3, -1, 5, pkSuccess, "returned accepted errorlevel: 3"},
        {"after, any error level", 2, 0, 5, pkErrorLevel, "Returned errorlevel = 2"},
    };
    for (const auto& c : cases) {
        const QString cmd = Script(QStringLiteral("exit.sh"), "exit " + QByteArray::number(c.exitCode));
        const TProgramResult r = RunExternalProgram(Prog(cmd, epEnabled, c.errorLevel), c.status, Env());
        EXPECT_EQ(r.Kind, c.kind) << c.what;
        EXPECT_EQ(r.ErrorLevel, uint32_t(c.exitCode)) << c.what;
        // The log is not cleared between cases, so each expected line must differ from those of
        // the earlier cases; otherwise an old line would satisfy the check.
        EXPECT_TRUE(Log().contains(QLatin1String(c.line))) << c.what;
    }

    const QString before = Log();
    // Wait is 0 here, so epEnabled is missing and the command is not even tried.
    EXPECT_EQ(RunExternalProgram(Prog(QStringLiteral("/bin/true"), 0), -1, Env()).Kind, pkNotRun);
    EXPECT_EQ(Log(), before) << "a disabled program writes nothing";

    const TProgramResult missing = RunExternalProgram(Prog(QStringLiteral("missing.sh")), -1, Env());
    EXPECT_EQ(missing.Kind, pkNotFound);
    EXPECT_TRUE(Log().contains(QStringLiteral("External program not found: missing.sh")));
}

TEST_F(ProgramTest, TheWaitEndsByTimeOrByRequest)
{
    // With exec the sleep takes the place of the shell, so the process waited for is the sleep
    // itself. Three seconds outlast both the stop after 200 ms and the limit of one second.
    const QString slow = Script(QStringLiteral("slow.sh"), "exec sleep 3");

    // No time limit: the user stops waiting; that counts as a time-out.
    std::thread stopper([this] {
        // The pause lets the wait begin first; a request made before it would be dropped, as the
        // last part of this test shows.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        control.StopWaiting();
    });
    TProgramResult r = RunExternalProgram(Prog(slow), -1, Env());
    // A std::thread that is destroyed without being joined ends the whole process.
    stopper.join();
    EXPECT_EQ(r.Kind, pkIncomplete);
    EXPECT_EQ(r.ErrorLevel, uint32_t(ERROR_WAIT_TIMEOUT));
    EXPECT_TRUE(Log().contains(QStringLiteral("Time out executing external program")));

    // One second at most, and a time-out that is no error.
    r = RunExternalProgram(Prog(slow, epEnabled | epIgnoreTimeout | 1), -1, Env());
    EXPECT_EQ(r.Kind, pkSuccess);
    // The kind is a success, yet ErrorLevel still tells that the program did not finish and that
    // this is no exit code of its own.
    EXPECT_EQ(r.ErrorLevel, uint32_t(ERROR_WAIT_TIMEOUT));

    // A stop request of an earlier wait does not end the next one.
    control.StopWaiting();
    // The sleep keeps the program running long enough for a leftover request to be noticed; it
    // would give pkIncomplete.
    r = RunExternalProgram(Prog(Script(QStringLiteral("quick.sh"), "sleep 0.3; exit 0")), -1, Env());
    EXPECT_EQ(r.Kind, pkSuccess);
}

TEST_F(ProgramTest, PasswordsAndHiddenCommandsNeverReachTheLog)
{
    const QString out = root + QLatin1String("/arg.txt");
    // printf %s adds no line end, so the file holds exactly the argument the script received.
    const QString cmd = Script(QStringLiteral("arg.sh"), "printf %s \"$1\" > '" + QFile::encodeName(out) + "'") +
                        QLatin1String(" %password%");
    TProgramEnv env = Env();
    env.Prompts = true;
    // The password looks as if it held a placeholder. If it were put in before the environment
    // names are expanded, %HOME% would turn into a folder and the script would get another text.
    interaction.Password = QStringLiteral("se%HOME%cret");
    TProgramResult r = RunExternalProgram(Prog(cmd), -1, env);
    EXPECT_EQ(r.Kind, pkSuccess) << Log().toStdString();
    EXPECT_EQ(ReadBytes(out), QByteArray("se%HOME%cret")) << "the password is passed as typed";
    // Only the tail is searched for, because it would show up even if the middle had been
    // expanded.
    EXPECT_FALSE(Log().contains(QStringLiteral("cret")));
    EXPECT_TRUE(r.Shown.contains(QStringLiteral("<password prompt>")));

    // Nobody to ask: the program is not run.
    QFile::remove(out);
    env.Prompts = false;
    r = RunExternalProgram(Prog(cmd), -1, env);
    EXPECT_EQ(r.Kind, pkIncomplete);
    EXPECT_FALSE(Exists(out));

    // A hidden command shows as such.
    env.HideCommand = true;
    r = RunExternalProgram(Prog(Script(QStringLiteral("ok.sh"), "exit 0")), -1, env);
    EXPECT_EQ(r.Kind, pkSuccess);
    EXPECT_TRUE(Log().contains(QStringLiteral("External program was successful: Hidden command line")));
    // This looks through the whole log of the test, so the name ok.sh must not be used in an
    // earlier step.
    EXPECT_FALSE(Log().contains(QStringLiteral("ok.sh")));
}

// The three texts must stand in the order they were written. That needs the buffered "before" to
// be in the file when the script appends its line, and "after" to land behind that line instead of
// over it.
TEST_F(ProgramTest, TheLogIsLetGoWhileAProgramUsesIt)
{
    const QString cmd = Script(QStringLiteral("log.sh"), "echo 'written by the program' >> \"$1\"") +
                        QLatin1String(" %logfile%");
    log->WriteToLog(lmShort, QStringLiteral("before"));
    ASSERT_EQ(RunExternalProgram(Prog(cmd), -1, Env()).Kind, pkSuccess);
    log->WriteToLog(lmShort, QStringLiteral("after"));
    const QString text = Log();
    const qsizetype b = text.indexOf(QStringLiteral("before"));
    const qsizetype p = text.indexOf(QStringLiteral("written by the program"));
    const qsizetype a = text.indexOf(QStringLiteral("after"));
    // indexOf gives -1 for a missing text; b >= 0 and the two comparisons therefore also prove
    // that all three are present.
    EXPECT_TRUE(b >= 0 && p > b && a > p) << text.toStdString();
}

using ProgramRunTest = ProgramTest;

TEST_F(ProgramRunTest, AFailingProgramBeforeTheBackupStopsTheRun)
{
    log->CloseLogFile(false);
    MakeFile(QStringLiteral("a.txt"), "a");
    TTaskSettings task = NewTask(dmOneDir);
    // Exit code 7 reaches the threshold 5, so the run ends with code 4 before anything is copied.
    task.PreCmd = Prog(Script(QStringLiteral("pre.sh"), "exit 7"), epEnabled, 5);
    TRunOutcome o = Run(task);
    EXPECT_EQ(o.ExitCode, 4);
    EXPECT_EQ(o.Result, brError);
    EXPECT_FALSE(Exists(dst + QLatin1String("/a.txt")));
    const QString text = LogText();
    EXPECT_TRUE(text.contains(QStringLiteral("Returned errorlevel = 7"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("==> End")));
    EXPECT_EQ(events.size(), 1) << "an unattended run leaves a system log entry";

    // Below the threshold the backup runs.
    task.PreCmd.ErrorLevel = 8;
    ClearLog();
    o = Run(task);
    EXPECT_EQ(o.ExitCode, 0) << LogText().toStdString();
    EXPECT_TRUE(Exists(dst + QLatin1String("/a.txt")));

    // A program that is not there: the backup runs and the run says so.
    QDir(dst).removeRecursively();
    task.PreCmd.Command = QStringLiteral("missing-before.sh");
    o = Run(task);
    // The code is 4 as for a failing program, but here the files are copied, so the exit code
    // alone does not tell the two cases apart.
    EXPECT_EQ(o.ExitCode, 4);
    EXPECT_TRUE(Exists(dst + QLatin1String("/a.txt")));
    EXPECT_TRUE(o.FinalText.endsWith(QStringLiteral("(External program failed)"))) << o.FinalText.toStdString();
}

TEST_F(ProgramRunTest, TheProgramAfterTheBackupByItsConditions)
{
    log->CloseLogFile(false);
    MakeFile(QStringLiteral("a.txt"), "a");
    const QString out = root + QLatin1String("/after.txt");
    TTaskSettings task = NewTask(dmOneDir);
    // ErrorLevel holds the skip conditions here, not a threshold. The script writes its arguments
    // as one line: task name, exit code of the run and destination.
    task.PostCmd = Prog(Script(QStringLiteral("post.sh"), "echo \"$*\" > '" + QFile::encodeName(out) + "'") +
                            QLatin1String(" %taskname% %status% %dest%"),
                        epEnabled, epSkipAlwaysSet | epSkipCanceled | epSkipIdle);
    TRunOutcome o = Run(task);
    ASSERT_EQ(o.ExitCode, 0) << LogText().toStdString();
    EXPECT_EQ(ReadBytes(out), QByteArray("task 0 ") + QFile::encodeName(dst) + "\n");

    // Nothing copied: skipped as asked.
    QFile::remove(out);
    ClearLog();
    // The source has not changed since the first run, so nothing is copied and epSkipIdle applies.
    // The number in the log line is the exit code of the run.
    o = Run(task);
    EXPECT_EQ(o.ExitCode, 0);
    EXPECT_FALSE(Exists(out));
    EXPECT_TRUE(LogText().contains(QStringLiteral("External program after backup was skipped [0]")));

    // A cancelled run skips it by default.
    control.Cancel();
    // epSkipIdle is taken out and a new file added, so that only the cancel can be the reason for
    // skipping.
    task.PostCmd.ErrorLevel = epSkipAlwaysSet | epSkipCanceled;
    MakeFile(QStringLiteral("b.txt"), "b");
    ClearLog();
    // RunBackup is called directly here, so the test opens and closes the log around it.
    log->OpenLogFile(task.LogFile, root + QLatin1String("/logs/run.log"), false);
    o = RunBackup(Request(task), Services());
    log->CloseLogFile(true);
    EXPECT_EQ(o.ExitCode, 5);
    EXPECT_FALSE(Exists(out));
    EXPECT_TRUE(LogText().contains(QStringLiteral("External program after backup was skipped [5]")));

    // Asked to run after a cancel too: the cancel that came before does not
    // cut its wait short.
    task.PostCmd = Prog(Script(QStringLiteral("late.sh"), "sleep 0.3; echo \"$1\" > '" + QFile::encodeName(out) + "'") +
                            QLatin1String(" %status%"),
                        epEnabled, epSkipAlwaysSet);
    control.Reset();
    control.Cancel();
    ClearLog();
    log->OpenLogFile(task.LogFile, root + QLatin1String("/logs/run.log"), false);
    o = RunBackup(Request(task), Services());
    log->CloseLogFile(true);
    EXPECT_EQ(o.ExitCode, 5);
    // The script receives 5, the code of a cancelled run, as its status.
    EXPECT_EQ(ReadBytes(out), QByteArray("5\n")) << LogText().toStdString();
}

}  // namespace
}  // namespace corvasta::testing
