// A person starts a task whose encryption password is not stored: the built
// program under a real X server and window manager asks for it in the
// encryption password dialog, and what is typed there encrypts the zip
// archive, which 7-Zip opens with that password and with no other.
#include "journey_support.h"
#include "support/external_tool.h"
#include "support/x_session.h"

#include <gtest/gtest.h>

#include <QProcess>
#include "support/build_paths.h"

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class EncryptionPasswordJourney : public ::testing::Test, public JourneyFixture {
protected:
    QString SaveTwoFileTask() const
    {
        Write(QStringLiteral("src/a.txt"), "alpha");
        Write(QStringLiteral("src/sub/b.txt"), "bravo");
        return SaveAskingTask();
    }
};

TEST_F(EncryptionPasswordJourney, TheTypedPasswordEncryptsTheArchive)
{
    for (const char* tool : {"Xvfb", "jwm", "xdotool", "xprop", "7zz"}) CORVASTA_REQUIRE_TOOL(tool);
    const QString task = SaveTwoFileTask();

    TXSession x;
    QProcess program;
    // Errors are put to the user, so there is somebody to ask.
    ASSERT_NO_FATAL_FAILURE(StartInSession(x, program, {QStringLiteral("/force"), task, QStringLiteral("/prompt:error")}));

    const QString dialog = x.WaitForWindow(QStringLiteral("^File encryption$"));
    ASSERT_FALSE(dialog.isEmpty()) << program.readAll().toStdString() << Log().toStdString();
    // The first field has the focus; Tab leads to the repetition, Enter is OK.
    const QString password = QStringLiteral("Secr3tPass42");
    ASSERT_TRUE(x.Type(dialog, password));
    ASSERT_TRUE(x.Keys(dialog, {QStringLiteral("Tab")}));
    ASSERT_TRUE(x.Type(dialog, password));
    ASSERT_TRUE(x.Keys(dialog, {QStringLiteral("Return")}));

    const bool ended = program.waitForFinished(60000);
    const QString output = QString::fromUtf8(program.readAll());
    if (!ended) program.kill();
    ASSERT_TRUE(ended) << output.toStdString() << Log().toStdString();
    EXPECT_EQ(program.exitCode(), 0) << output.toStdString() << Log().toStdString();
    EXPECT_FALSE(Log().contains(password));

    const QString zip = Path(QStringLiteral("dst/Backup.zip"));
    ASSERT_TRUE(QFileInfo::exists(zip)) << Log().toStdString();
    const ToolResult good = RunTool(QStringLiteral("7zz"), {QStringLiteral("t"), QStringLiteral("-p") + password, zip});
    EXPECT_EQ(good.ExitCode, 0) << good.Output.toStdString();
    const ToolResult list =
        RunTool(QStringLiteral("7zz"), {QStringLiteral("l"), QStringLiteral("-slt"), QStringLiteral("-p") + password, zip});
    EXPECT_TRUE(list.Output.contains(QStringLiteral("AES-256"))) << list.Output.toStdString();
    const ToolResult wrong = RunTool(QStringLiteral("7zz"), {QStringLiteral("t"), QStringLiteral("-pSecr3tPass43"), zip});
    EXPECT_NE(wrong.ExitCode, 0) << wrong.Output.toStdString();
}

// Without a display nobody is asked, in whatever prompt mode: the run ends
// at once, says why, and writes no archive without the password.
TEST_F(EncryptionPasswordJourney, WithoutADisplayNothingIsAskedAndNothingWritten)
{
    const QString task = SaveTwoFileTask();
    for (const QStringList& args : {QStringList{QStringLiteral("/force"), task},
                                    QStringList{QStringLiteral("/force"), task, QStringLiteral("/prompt:error")}}) {
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        const ProgramRun run = RunProgram(args);
        EXPECT_NE(run.ExitCode, 0) << run.Output.toStdString();
        EXPECT_NE(run.ExitCode, -1) << "the program must end by itself";
        EXPECT_FALSE(run.Output.isEmpty()) << "the failure is told";
        EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("dst/Backup.zip"))));
    }
}

}  // namespace
