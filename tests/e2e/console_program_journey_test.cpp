// A backup started with windows whose program before the backup asks for
// its console: the program runs in the desktop's terminal, whose window is
// there while it runs, and the backup goes on once it ends. A terminal that
// never runs the program is a failure to start it, named as the terminal's;
// a terminal window closed under the program ends the program.
#include "journey_support.h"
#include "support/external_tool.h"

#include <gtest/gtest.h>

#include <QDirIterator>

#include <csignal>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class ConsoleProgramJourney : public ::testing::Test, public JourneyFixture {
protected:
    // A stand-in for the desktop's terminal in "bin", run with the command
    // after its "-e" as script runs it ("$@"), and the program started with
    // args on the session's display, its temporary folder in "tmp". The
    // stand-in touches "ended" when the command has ended.
    void StartWithTerminal(TXSession& x, QProcess& program, const QByteArray& script, const QStringList& args)
    {
        Write(QStringLiteral("bin/x-terminal-emulator"), "#!/bin/sh\n[ \"$1\" = -e ] && shift\n" + script + "\n");
        QFile::setPermissions(Path(QStringLiteral("bin/x-terminal-emulator")),
                              QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        QDir().mkpath(Path(QStringLiteral("tmp")));
        QString error;
        ASSERT_TRUE(x.Start(true, error)) << error.toStdString();
        Start(program, x, args, Path(QStringLiteral("bin")), [this](QProcessEnvironment& env) {
            env.insert(QStringLiteral("TMPDIR"), Path(QStringLiteral("tmp")));
            env.insert(QStringLiteral("STAND_IN_ENDED"), Path(QStringLiteral("ended")));
        });
        ASSERT_TRUE(program.waitForStarted(10000));
    }

    // A backup of "src" into "dst" whose program before the backup, pre.sh
    // with its arguments, asks for its console (wait: the seconds it is
    // waited for, 0 until it ends).
    QString SaveTask(const QByteArray& script, const QStringList& args, int wait, int more = 0)
    {
        Write(QStringLiteral("src/a.txt"), "a");
        Write(QStringLiteral("pre.sh"), "#!/bin/sh\n" + script);
        QFile::setPermissions(Path(QStringLiteral("pre.sh")), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        TTaskSettings t = Task(Path(QStringLiteral("dst")), {Path(QStringLiteral("src"))});
        t.DestMode = dmOneDir;
        t.PreCmd.Command = QLatin1Char('"') + Path(QStringLiteral("pre.sh")) + QLatin1Char('"');
        for (const QString& a : args) t.PreCmd.Command += QStringLiteral(" \"%1\"").arg(a);
        t.PreCmd.Wait = epEnabled | epConsole | wait | more;
        t.PreCmd.ErrorLevel = 5;
        return Save(t);
    }

    // The status files the program left in its temporary folder.
    QStringList StatusFilesLeft() const
    {
        QStringList left;
        QDirIterator it(Path(QStringLiteral("tmp")), {QStringLiteral("exit-*")}, QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) left << it.next();
        return left;
    }
};

// Whether the process pid is still there and has not ended.
bool Alive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close >= 0 && text.mid(close + 2, 1) != "Z";
}

TEST_F(ConsoleProgramJourney, TheProgramBeforeTheBackupRunsInTheDesktopsTerminal)
{
    for (const char* tool : {"Xvfb", "jwm", "xdotool", "x-terminal-emulator"}) CORVASTA_REQUIRE_TOOL(tool);
    Write(QStringLiteral("src/a.txt"), "a");
    // It says it started, then waits for the test (at most a minute).
    Write(QStringLiteral("pre.sh"), "#!/bin/sh\necho before the backup\ntouch \"$1\"\n"
                                    "i=0; while [ ! -e \"$2\" ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done\n"
                                    "exit 0\n");
    QFile::setPermissions(Path(QStringLiteral("pre.sh")), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const QString started = Path(QStringLiteral("started"));
    const QString go = Path(QStringLiteral("go"));
    TTaskSettings t = Task(Path(QStringLiteral("dst")), {Path(QStringLiteral("src"))});
    t.DestMode = dmOneDir;
    t.PreCmd.Command = QStringLiteral("\"%1\" \"%2\" \"%3\"").arg(Path(QStringLiteral("pre.sh")), started, go);
    t.PreCmd.Wait = epEnabled | epConsole;
    t.PreCmd.ErrorLevel = 5;
    const QString task = Save(t);

    TXSession x;
    QProcess program;
    ASSERT_NO_FATAL_FAILURE(StartInSession(x, program, {QStringLiteral("/force"), task}));
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(started); }, 60000))
        << "the program before the backup did not start: " << program.readAll().toStdString();
    // The terminal's window, titled after the shell that runs the program.
    EXPECT_FALSE(x.WaitForWindow(QStringLiteral("^sh$")).isEmpty()) << "no terminal window while the program ran";
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("dst/a.txt")))) << "the backup did not wait for the program";
    Write(QStringLiteral("go"), "");
    ASSERT_TRUE(program.waitForFinished(60000)) << program.readAll().toStdString();
    EXPECT_EQ(program.exitCode(), 0) << program.readAll().toStdString() << Log().toStdString();
    EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("dst/a.txt")))) << Log().toStdString();
    if (program.state() != QProcess::NotRunning) program.kill();
}

// A terminal that hands the command to a process of its own and returns at
// once with 0, as terminals whose server keeps the windows do: the backup
// still waits for the program, and takes the program's exit code, not the
// terminal's.
TEST_F(ConsoleProgramJourney, AProgramIsWaitedForWhenItsTerminalReturnsAtOnce)
{
    for (const char* tool : {"Xvfb", "jwm", "setsid"}) CORVASTA_REQUIRE_TOOL(tool);
    const QString started = Path(QStringLiteral("started"));
    const QString go = Path(QStringLiteral("go"));
    const QString task = SaveTask("touch \"$1\"\n"
                                  "i=0; while [ ! -e \"$2\" ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done\n"
                                  "exit 7\n",
                                  {started, go}, 0);
    TXSession x;
    QProcess program;
    ASSERT_NO_FATAL_FAILURE(StartWithTerminal(
        x, program, "setsid sh -c '\"$@\"; touch \"$STAND_IN_ENDED\"' sh \"$@\" </dev/null >/dev/null 2>&1 &\nexit 0",
        {QStringLiteral("/force"), task}));
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(started); }, 60000))
        << "the program before the backup did not start: " << program.readAll().toStdString();
    EXPECT_EQ(program.state(), QProcess::Running) << program.readAll().toStdString() << Log().toStdString();
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("dst/a.txt")))) << "the backup did not wait for the program";
    Write(QStringLiteral("go"), "");
    ASSERT_TRUE(program.waitForFinished(60000)) << program.readAll().toStdString();
    const QString log = Log();
    EXPECT_EQ(program.exitCode(), 4) << program.readAll().toStdString() << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Returned errorlevel = 7"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("External program was successful"))) << log.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("dst/a.txt"))));
    // Once the terminal's command has ended, nothing of the run is left.
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(Path(QStringLiteral("ended"))); }, 60000));
    EXPECT_TRUE(StatusFilesLeft().isEmpty()) << StatusFilesLeft().join(QLatin1Char(' ')).toStdString();
}

// A program that ignores the hang-up, in a terminal that gives it a session
// of its own as terminals do: the time-out ends the program itself, not
// only the terminal.
TEST_F(ConsoleProgramJourney, ATimeOutEndsTheProgramInTheTerminal)
{
    for (const char* tool : {"Xvfb", "jwm", "setsid"}) CORVASTA_REQUIRE_TOOL(tool);
    const QString pidFile = Path(QStringLiteral("pid"));
    const QString task = SaveTask("trap '' HUP\necho $$ >\"$1.new\"\nmv \"$1.new\" \"$1\"\nexec sleep 600\n",
                                  {pidFile}, 2, epIgnoreTimeout);
    TXSession x;
    QProcess program;
    ASSERT_NO_FATAL_FAILURE(StartWithTerminal(
        x, program, "exec setsid -w sh -c '\"$@\"; touch \"$STAND_IN_ENDED\"' sh \"$@\" </dev/null >/dev/null 2>&1",
                                              {QStringLiteral("/force"), task}));
    ASSERT_TRUE(program.waitForFinished(60000)) << program.readAll().toStdString();
    const QString log = Log();
    EXPECT_EQ(program.exitCode(), 0) << program.readAll().toStdString() << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Time out executing external program"))) << log.toStdString();
    EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("dst/a.txt")))) << log.toStdString();
    QFile pid(pidFile);
    ASSERT_TRUE(pid.open(QIODevice::ReadOnly)) << "the program before the backup did not start";
    const qint64 number = pid.readAll().trimmed().toLongLong();
    ASSERT_GT(number, 1);
    const bool ended = WaitFor([&] { return !Alive(number); }, 10000);
    if (!ended) ::kill(static_cast<pid_t>(number), SIGKILL);
    EXPECT_TRUE(ended) << "the program outlived the time-out";
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(Path(QStringLiteral("ended"))) || !ended; }, 60000));
    EXPECT_TRUE(StatusFilesLeft().isEmpty()) << StatusFilesLeft().join(QLatin1Char(' ')).toStdString();
}

// A terminal that never runs the program, whether it fails at once or
// returns and starts nothing: the program did not start, and the backup
// does not run. The error names the terminal, not an exit code of the
// program (which the threshold of 5 would have accepted) nor a system text.
TEST_F(ConsoleProgramJourney, ATerminalThatNeverRunsTheProgramIsAFailureToStartIt)
{
    for (const char* tool : {"Xvfb", "jwm"}) CORVASTA_REQUIRE_TOOL(tool);
    struct Case {
        const char* Name;
        QByteArray Script;
        const char* Told;
    };
    for (const Case& c : {Case{"fails", "exit 1", "ended with exit code 1 before it started the program"},
                          Case{"starts nothing", "exit 0", "did not start the program within 30 seconds"}}) {
        SCOPED_TRACE(c.Name);
        const QString ran = Path(QStringLiteral("ran"));
        const QString task = SaveTask("touch \"$1\"\nexit 0\n", {ran}, 0);
        TXSession x;
        QProcess program;
        ASSERT_NO_FATAL_FAILURE(StartWithTerminal(x, program, c.Script, {QStringLiteral("/force"), task}));
        ASSERT_TRUE(program.waitForFinished(90000)) << program.readAll().toStdString();
        const QString log = Log();
        EXPECT_NE(program.exitCode(), 0) << log.toStdString();
        EXPECT_FALSE(QFileInfo::exists(ran));
        EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("dst/a.txt")))) << log.toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("The terminal ") + Path(QStringLiteral("bin/x-terminal-emulator")) +
                                 QLatin1Char(' ') + QLatin1String(c.Told)))
            << log.toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("errorlevel"))) << log.toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("0x0000"))) << log.toStdString();
        EXPECT_TRUE(StatusFilesLeft().isEmpty()) << StatusFilesLeft().join(QLatin1Char(' ')).toStdString();
        QFile::remove(Path(QStringLiteral("task.log")));
    }
}

// The terminal's window closed while the program runs: the hang-up ends
// the shell in it, and the program, which ignores the hang-up, goes with
// it; the backup is told the exit code of a hang-up.
TEST_F(ConsoleProgramJourney, ClosingTheTerminalEndsAProgramThatIgnoresTheHangUp)
{
    for (const char* tool : {"Xvfb", "jwm", "setsid"}) CORVASTA_REQUIRE_TOOL(tool);
    const QString pidFile = Path(QStringLiteral("pid"));
    const QString task = SaveTask("trap '' HUP\necho $$ >\"$1.new\"\nmv \"$1.new\" \"$1\"\nexec sleep 600\n", {pidFile}, 0);
    TXSession x;
    QProcess program;
    // As terminals run their command: the leader of a session of its own.
    ASSERT_NO_FATAL_FAILURE(StartWithTerminal(x, program, "setsid \"$@\" </dev/null >/dev/null 2>&1 &\nexit 0",
                                              {QStringLiteral("/force"), task}));
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(pidFile); }, 60000)) << program.readAll().toStdString();
    const QStringList status = StatusFilesLeft();
    ASSERT_EQ(status.size(), 1);
    QFile kept(status.first());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    const qint64 shell = kept.readLine().trimmed().toLongLong();
    ASSERT_GT(shell, 1);
    QFile pid(pidFile);
    ASSERT_TRUE(pid.open(QIODevice::ReadOnly));
    const qint64 number = pid.readAll().trimmed().toLongLong();
    ASSERT_GT(number, 1);

    // What the terminal's end sends to the processes of its window.
    ASSERT_EQ(::kill(-static_cast<pid_t>(shell), SIGHUP), 0);
    ASSERT_TRUE(program.waitForFinished(60000)) << program.readAll().toStdString();
    const bool ended = WaitFor([&] { return !Alive(number); }, 10000);
    if (!ended) ::kill(static_cast<pid_t>(number), SIGKILL);
    EXPECT_TRUE(ended) << "the program outlived its terminal's window";
    const QString log = Log();
    EXPECT_TRUE(log.contains(QStringLiteral("Returned errorlevel = 129"))) << log.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("dst/a.txt")))) << log.toStdString();
}

}  // namespace
