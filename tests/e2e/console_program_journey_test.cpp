// A backup started with windows whose program before the backup asks for
// its console: the program runs in the desktop's terminal, whose window is
// there while it runs, and the backup goes on once it ends.
#include "journey_support.h"
#include "support/external_tool.h"

#include <gtest/gtest.h>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class ConsoleProgramJourney : public ::testing::Test, public JourneyFixture {};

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

}  // namespace
