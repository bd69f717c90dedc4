// How a program with windows ends, through the built program on a display
// of its own: a task file handed over while the start's own window is open
// is opened after it, not lost with the program's end; SIGTERM ends the
// control panel even where closing would only minimise it, and what the
// window changed is kept.
#include "slot_support.h"
#include "support/x_session.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <csignal>

#include <unistd.h>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class WindowProgramEndE2E : public ::testing::Test, public SlotFixture {
protected:
    void TearDown() override
    {
        for (auto& p : programs) {
            if (p->state() == QProcess::NotRunning) continue;
            p->kill();
            p->waitForFinished(5000);
        }
    }

    bool StartDisplay(bool windowManager)
    {
        QString error;
        if (x.Start(windowManager, error)) return true;
        ADD_FAILURE() << error.toStdString();
        return false;
    }

    QProcess& Start(const QStringList& args)
    {
        QProcessEnvironment env = Environment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("DISPLAY"), x.Display());
        programs.push_back(std::make_unique<QProcess>());
        QProcess& p = *programs.back();
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(Path(QString()));
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(ProgramFile(), args);
        EXPECT_TRUE(p.waitForStarted(10000));
        return p;
    }

    static void Terminate(QProcess& p) { ::kill(static_cast<pid_t>(p.processId()), SIGTERM); }

    TXSession x;
    std::vector<std::unique_ptr<QProcess>> programs;
};

// Started for a restore task, the program gets a verify task handed over
// while the restore window is open: when that window closes, the verify
// window comes, and the program ends only after it.
TEST_F(WindowProgramEndE2E, ATaskHandedOverWhileTheOwnWindowIsOpenIsOpenedAfterIt)
{
    for (const char* tool : {"Xvfb", "jwm", "xdotool", "xprop"}) CORVASTA_REQUIRE_TOOL(tool);
    Write(QStringLiteral("backup/a.txt"), "alpha");
    Write(QStringLiteral("r.rsj"), QStringLiteral("[Restore]\nSource=%1\nDestDir=%2\n")
                                       .arg(Path(QStringLiteral("backup")), Path(QStringLiteral("out")))
                                       .toUtf8());
    Write(QStringLiteral("v.vfj"), QStringLiteral("[Verify]\nSource=%1\nOrigin=0\nDestDir=%1\n")
                                       .arg(Path(QStringLiteral("backup")))
                                       .toUtf8());
    WriteSettings({});
    ASSERT_TRUE(StartDisplay(true));

    QProcess& program = Start({Path(QStringLiteral("r.rsj"))});
    const QString restore = x.WaitForWindow(QStringLiteral("Restore files from backup \\[r\\]"));
    ASSERT_FALSE(restore.isEmpty()) << program.readAll().toStdString();

    QProcess& second = Start({Path(QStringLiteral("v.vfj"))});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 0) << second.readAll().toStdString();

    ASSERT_TRUE(x.Keys(restore, {QStringLiteral("Escape")}));
    const QString verify = x.WaitForWindow(QStringLiteral("Verify backed-up files \\[v\\]"), 30000);
    ASSERT_FALSE(verify.isEmpty()) << "the handed-over task was lost\n" << program.readAll().toStdString();
    EXPECT_EQ(program.state(), QProcess::Running);
    ASSERT_TRUE(x.Keys(verify, {QStringLiteral("Escape")}));
    EXPECT_TRUE(program.waitForFinished(30000)) << "the program stayed once its windows were closed";
}

// Seen: with the control panel and a window of it open, SIGTERM waited
// for that window. A signal ends the nested loops of open windows too, of
// the control panel, of the editor it opened and of the editor started
// alone; a task file stays as it was.
TEST_F(WindowProgramEndE2E, SigtermEndsTheProgramWithADialogOpen)
{
    for (const char* tool : {"Xvfb", "jwm", "xdotool"}) CORVASTA_REQUIRE_TOOL(tool);
    Write(QStringLiteral("src/a.txt"), "alpha");
    const QString task = Save(Task(Path(QStringLiteral("dst")), {Path(QStringLiteral("src"))}));
    WriteSettings({}, [&](TUnicodeIniFile& ini) {
        ini.WriteInteger(QStringLiteral("MyBackup"), QStringLiteral("Count"), 1);
        ini.WriteString(QStringLiteral("MyBackup"), QStringLiteral("Task0"), task);
    });
    const QByteArray before = Read(QStringLiteral("daily.buj"));
    ASSERT_TRUE(StartDisplay(true));
    const struct {
        QStringList args;
        QString window;
        QString key;
        QString dialog;
    } cases[] = {
        {{}, QStringLiteral("Control Panel"), QStringLiteral("alt+n"), QStringLiteral("^Program preferences$")},
        {{}, QStringLiteral("Control Panel"), QStringLiteral("ctrl+e"), QStringLiteral("Configure backup task")},
        {{QStringLiteral("/edit"), task}, QStringLiteral("Configure backup task"), QStringLiteral("alt+a"),
         QStringLiteral("^Save current task$")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window.toStdString());
        QProcess& program = Start(c.args);
        const QString window = x.WaitForWindow(c.window, 30000);
        ASSERT_FALSE(window.isEmpty()) << program.readAll().toStdString();
        ASSERT_TRUE(x.Keys(window, {c.key}));
        ASSERT_FALSE(x.WaitForWindow(c.dialog, 30000).isEmpty()) << program.readAll().toStdString();
        Terminate(program);
        // A program that ends takes its time in the checking build on a
        // loaded machine (its leak check at the end alone takes seconds);
        // one that waits for its window never ends.
        if (!program.waitForFinished(90000))
            FAIL() << "SIGTERM was not taken\n" << StacksOf(program.processId()).toStdString()
                   << program.readAll().toStdString();
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(Read(QStringLiteral("daily.buj")), before);
    }
}

// Seen: SIGTERM while the first start's question waited for an answer was
// not heard at all. It ends the program there, before any window of the
// panel, as it ends it anywhere else.
TEST_F(WindowProgramEndE2E, SigtermEndsTheProgramAtTheFirstStartQuestion)
{
    for (const char* tool : {"Xvfb", "jwm", "xdotool"}) CORVASTA_REQUIRE_TOOL(tool);
    ASSERT_TRUE(StartDisplay(true));
    QProcess& program = Start({});
    ASSERT_FALSE(x.WaitForWindow(QStringLiteral("^Corvasta"), 30000).isEmpty()) << program.readAll().toStdString();
    ASSERT_TRUE(x.WaitForWindow(QStringLiteral("Control Panel"), 100).isEmpty()) << "no first start's question";
    Terminate(program);
    ASSERT_TRUE(program.waitForFinished(20000)) << "SIGTERM was not taken while the question was open";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAll().toStdString();
}

// "Keep running in background" ticked where there is no notification area
// to hide in: closing only minimises the window, yet SIGTERM ends the
// program at once, with its settings kept.
TEST_F(WindowProgramEndE2E, SigtermEndsAControlPanelThatWouldOnlyMinimise)
{
    for (const char* tool : {"Xvfb", "xdotool"}) CORVASTA_REQUIRE_TOOL(tool);
    WriteSettings({}, [](TUnicodeIniFile& ini) { ini.WriteBool(QStringLiteral("Config"), QStringLiteral("SysTray"), true); });
    ASSERT_TRUE(StartDisplay(false));
    QProcess& program = Start({});
    ASSERT_FALSE(x.WaitForWindow(QStringLiteral("Control Panel"), 30000).isEmpty()) << program.readAll().toStdString();
    Terminate(program);
    ASSERT_TRUE(program.waitForFinished(20000)) << "SIGTERM was not taken";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_TRUE(Settings().ReadBool(QStringLiteral("Config"), QStringLiteral("SysTray"), false));
}

// The box ticked in the window writes the autostart entry that starts the
// program to stay at once; SIGTERM then keeps the tick in the settings
// file too, so the next start knows it (and does not take the entry for
// one nobody asked for).
TEST_F(WindowProgramEndE2E, KeepRunningTickedBeforeSigtermIsKept)
{
    for (const char* tool : {"Xvfb", "jwm", "xdotool", "xprop"}) CORVASTA_REQUIRE_TOOL(tool);
    WriteSettings({});
    ASSERT_TRUE(StartDisplay(true));
    QProcess& program = Start({});
    const QString panel = x.WaitForWindow(QStringLiteral("Control Panel"), 30000);
    ASSERT_FALSE(panel.isEmpty()) << program.readAll().toStdString();
    ASSERT_TRUE(x.Keys(panel, {QStringLiteral("alt+k")}));
    ASSERT_TRUE(WaitFor([&] { return Read(QStringLiteral("home/.config/autostart/corvasta.desktop")).contains("/stay"); }))
        << "the tick did not reach the autostart entry";
    Terminate(program);
    ASSERT_TRUE(program.waitForFinished(20000)) << "SIGTERM was not taken";
    EXPECT_TRUE(Settings().ReadBool(QStringLiteral("Config"), QStringLiteral("SysTray"), false))
        << "\"Keep running in background\" was lost";
}

}  // namespace
