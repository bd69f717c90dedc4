#include "e2e_support.h"
#include "support/external_tool.h"
#include "support/x_session.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QRegularExpression>
#include "support/build_paths.h"

using namespace corvasta;
using namespace corvasta::testing;

namespace {

// Batch starts of the built program with the dynamic loader reporting every
// library it loads (LD_DEBUG=files), so a test sees which libraries a start
// brought into the process, whatever loaded them and however briefly.
class WindowModuleE2E : public ::testing::Test, public ProgramFixture {
protected:
    void SetUp() override
    {
        Write(QStringLiteral("src/a.txt"), "alpha");
        Write(QStringLiteral("src/sub/b.txt"), "bravo");
        task = Save(Task(Path(QStringLiteral("dst")), {Path(QStringLiteral("src"))}));
    }

    // Runs program /force task; display: the DISPLAY of the start (empty:
    // none).
    ProgramRun Run(const QString& program, const QString& display) const
    {
        QProcessEnvironment env = Environment();
        env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        // A run asks the system bus to keep the system awake only where one
        // listens: here none does, whatever the machine has.
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=") + Path(QStringLiteral("no-bus")));
        if (!display.isEmpty()) env.insert(QStringLiteral("DISPLAY"), display);
        return RunProgramAs(program, env, {QStringLiteral("/force"), task});
    }

    static bool Loaded(const ProgramRun& run, const QString& library)
    {
        return run.Output.contains(QRegularExpression(QStringLiteral("file=\\S*") + library));
    }

    // The backup's copy is there.
    void ExpectCopied() const
    {
        const QString copy = Path(QStringLiteral("dst")) + Path(QStringLiteral("src"));
        EXPECT_EQ(ReadFile(copy + QStringLiteral("/a.txt")), QByteArray("alpha"));
        EXPECT_EQ(ReadFile(copy + QStringLiteral("/sub/b.txt")), QByteArray("bravo"));
    }

    QString task;
};

const QString Program = ProgramFile();

TEST_F(WindowModuleE2E, StartWithoutDisplayNeverLoadsTheWindowSystem)
{
    const ProgramRun run = Run(Program, QString());
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString();
    ASSERT_TRUE(Loaded(run, QStringLiteral("libQt6Core"))) << "the loader reported nothing";
    for (const QString& library : {QStringLiteral("libQt6Gui"), QStringLiteral("libQt6Widgets"),
                                   QStringLiteral("libcorvasta-windows"), QStringLiteral("libX11"),
                                   QStringLiteral("libxcb")})
        EXPECT_FALSE(Loaded(run, library)) << library.toStdString();
    ExpectCopied();
}

// The cryptography, bus and network libraries are loaded by the runs that
// use them, not by every start: a plain backup without a system bus runs
// without any of them, an encrypted one loads the cryptography library and
// its copies are encrypted.
TEST_F(WindowModuleE2E, OnlyARunThatEncryptsLoadsTheCryptographyLibrary)
{
    const ProgramRun plain = Run(Program, QString());
    EXPECT_EQ(plain.ExitCode, 0) << plain.Output.toStdString();
    ASSERT_TRUE(Loaded(plain, QStringLiteral("libQt6Core"))) << "the loader reported nothing";
    for (const QString& library :
         {QStringLiteral("libcrypto"), QStringLiteral("libcorvasta-bus"), QStringLiteral("libQt6DBus"),
          QStringLiteral("libdbus"), QStringLiteral("libcorvasta-net"), QStringLiteral("libQt6Network")})
        EXPECT_FALSE(Loaded(plain, library)) << library.toStdString();
    ExpectCopied();

    TTaskSettings t = Task(Path(QStringLiteral("enc")), {Path(QStringLiteral("src"))});
    t.Encrypt = 3;
    t.FixPassword = true;
    t.Password = QStringLiteral("correct horse");
    const QString encrypted = Save(t, QStringLiteral("encrypted.buj"));
    QProcessEnvironment env = Environment();
    env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    const ProgramRun run = RunProgramAs(Program, env, {QStringLiteral("/force"), encrypted});
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString();
    EXPECT_TRUE(Loaded(run, QStringLiteral("libcrypto")));
    const QByteArray copy =
        ReadFile(Path(QStringLiteral("enc")) + Path(QStringLiteral("src")) + QStringLiteral("/a.txt.enc"));
    EXPECT_FALSE(copy.isEmpty());
    EXPECT_EQ(copy.indexOf("alpha"), -1);
}

// A display that cannot be reached: the windows module is loaded, its window
// system falls back to the offscreen platform and the run goes on there.
TEST_F(WindowModuleE2E, StartWithDisplayLoadsTheWindowsAndStillRuns)
{
    const ProgramRun run = Run(Program, QStringLiteral(":4711"));
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString();
    EXPECT_TRUE(Loaded(run, QStringLiteral("libcorvasta-windows"))) << run.Output.toStdString();
    EXPECT_TRUE(Loaded(run, QStringLiteral("libQt6Widgets")));
    EXPECT_TRUE(Loaded(run, QStringLiteral("libcorvasta-bus")));
    EXPECT_FALSE(run.Output.contains(QStringLiteral("could not be loaded")));
    ExpectCopied();
}

// A program copied without its windows module: with a display it says why
// it has no windows and runs the backup without them.
TEST_F(WindowModuleE2E, MissingWindowsModuleIsReportedAndTheRunGoesOn)
{
    const QString built = QFileInfo(Program).path();
    const QString folder = Path(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::copy(Program, folder + QStringLiteral("/corvasta")));
    ASSERT_TRUE(QFile::copy(built + QStringLiteral("/libcorvasta-core.so"), folder + QStringLiteral("/libcorvasta-core.so")));

    const ProgramRun run = Run(folder + QStringLiteral("/corvasta"), QStringLiteral(":4711"));
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString();
    EXPECT_TRUE(run.Output.contains(QStringLiteral("The windows could not be loaded")) &&
                run.Output.contains(folder + QStringLiteral("/libcorvasta-windows.so")))
        << run.Output.toStdString();
    EXPECT_FALSE(Loaded(run, QStringLiteral("libQt6Widgets")));
    ExpectCopied();
}

// On a real display the start with the progress window asks the run's
// questions: a missing medium with Retry and Cancel, and a time slot the
// command line leaves open. The program waits for the answer (it is ended
// here once the question is seen) instead of ending the run unasked.
TEST_F(WindowModuleE2E, WithADisplayTheRunsQuestionsAreAsked)
{
    CORVASTA_REQUIRE_TOOL("Xvfb");
    CORVASTA_REQUIRE_TOOL("xwininfo");
    CORVASTA_REQUIRE_TOOL("xdotool");
    TXSession x;
    QString error;
    ASSERT_TRUE(x.Start(false, error)) << error.toStdString();
    const QString display = x.Display();

    const QString missing = Save(Task(QStringLiteral(":CorvastaNoSuchMedium:/backup"), {Path(QStringLiteral("src"))}),
                                 QStringLiteral("medium.buj"));
    const struct {
        const char* what;
        QStringList args;
        QString title;  // of the window that asks
    } cases[] = {
        {"medium", {QStringLiteral("/force"), missing, QStringLiteral("/prompt:wait")}, QStringLiteral("Warning")},
        {"time slot", {QStringLiteral("/force"), task, QStringLiteral("/prompt:wait"), QStringLiteral("/timeslot:X")},
         QStringLiteral("Select time slot for backup")},
        // The start itself asks for the slot, so no prompt mode is needed.
        {"time slot, default mode", {QStringLiteral("/force"), task, QStringLiteral("/timeslot:X")},
         QStringLiteral("Select time slot for backup")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QProcessEnvironment env = Environment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("DISPLAY"), display);
        bool asked = false;
        const ProgramRun run = RunProgramAs(Program, env, c.args, [&](QProcess& p) {
            QElapsedTimer waited;
            waited.start();
            while (!asked && p.state() == QProcess::Running && waited.elapsed() < 20000) {
                const ToolResult tree = RunTool(QStringLiteral("xwininfo"),
                                                {QStringLiteral("-display"), display, QStringLiteral("-root"),
                                                 QStringLiteral("-tree")});
                asked = tree.Output.contains(QLatin1Char('"') + c.title + QLatin1Char('"'));
                if (!asked) p.waitForFinished(200);
            }
            p.kill();
        });
        EXPECT_TRUE(asked) << "exit " << run.ExitCode << "\n"
                           << run.Output.toStdString() << Log().toStdString();
    }
}

}  // namespace
