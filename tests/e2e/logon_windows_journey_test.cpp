// The logon start on a desktop, under Xvfb and jwm: each slot it runs shows
// what its mode asks, as the control panel's runs of the slot do (the
// progress window and its closing display, the failure on show); a plain
// start meanwhile brings the control panel up at once, in the start-up
// delay and while a slot's run waits at a question, and the slots still
// run. A start that opens the task editor (/edit, or "Edit" in the start
// prompt) first offers to catch up a backup that a crash broke off.
#include "journey_support.h"
#include "slot_support.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QProcess>

#include <csignal>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class LogonWindowsJourney : public ::testing::Test, public JourneyOn<SlotFixture> {
protected:
    void SetUp() override
    {
        for (const char* tool : {"Xvfb", "jwm", "xdotool", "xprop", "dbus-daemon"}) CORVASTA_REQUIRE_TOOL(tool);
    }
    void TearDown() override
    {
        for (QProcess* p : {&logon, &second}) {
            if (p->state() == QProcess::NotRunning) continue;
            p->kill();
            p->waitForFinished(5000);
        }
    }

    // The slot's mode (AutoEnd) in the settings file.
    static void SetMode(TUnicodeIniFile& ini, int slot, TInteraction mode)
    {
        ini.WriteInteger(QStringLiteral("AutoTask") + QString::number(slot), QStringLiteral("AutoEnd"), mode);
    }

    // The logon start, ended by SIGTERM when it stays; its output.
    QString EndLogon()
    {
        if (logon.state() != QProcess::NotRunning) ::kill(static_cast<pid_t>(logon.processId()), SIGTERM);
        const bool ended = logon.state() == QProcess::NotRunning || logon.waitForFinished(30000);
        said += logon.readAll();
        EXPECT_TRUE(ended) << "the logon start did not end: " << said.toStdString();
        return QString::fromUtf8(said);
    }

    // A plain start, which hands over to the logon start's program and ends.
    void StartPlain()
    {
        StartOn(second, x, desktop, {});
        ASSERT_TRUE(second.waitForStarted(10000));
        ASSERT_TRUE(second.waitForFinished(30000)) << "the plain start stayed beside the logon start";
        EXPECT_EQ(second.exitCode(), 0) << second.readAll().toStdString();
    }

    // What a run that a crash broke off leaves: the lock file naming its
    // task (UTF-16LE) in the settings folder.
    void LeaveLockFile(const QString& task) const
    {
        QDir().mkpath(QFileInfo(SettingsFile()).path());
        QFile lock(LockFile());
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        lock.write(reinterpret_cast<const char*>(task.utf16()), task.size() * 2);
    }
    QString LockFile() const { return QFileInfo(SettingsFile()).dir().filePath(QStringLiteral("corvasta.lock")); }

    bool Copied(const QString& folder) const
    {
        QDirIterator it(Path(folder), {QStringLiteral("a.txt")}, QDir::Files, QDirIterator::Subdirectories);
        return it.hasNext();
    }

    TXSession x;
    TAccessibleDesktop desktop;
    QProcess logon;
    QProcess second;
    QByteArray said;
};

// Two slots at logon: A shows its progress and waits at its closing
// display; B, whose destination is a file, fails and shows why. Without
// windows both ran on the terminal and the person saw nothing.
TEST_F(LogonWindowsJourney, EachSlotShowsWhatItsModeAsks)
{
    const QString a = SlotTask(QStringLiteral("A"));
    const QString b = SlotTask(QStringLiteral("B"));
    Write(QStringLiteral("dstB"), "not a folder");
    ASSERT_NO_FATAL_FAILURE(WriteSettings({{a, 1}, {b, 1}}, [](TUnicodeIniFile& ini) {
        SetMode(ini, 0, iaPrompt);
        SetMode(ini, 1, iaErrorPrompt);
    }));
    ASSERT_NO_FATAL_FAILURE(StartWithDesktop(x, desktop, logon, {QStringLiteral("/auto")}));

    const QStringList done = CloseClosingDisplay(x, desktop, QStringLiteral("Automatic backup 1: A"));
    ASSERT_FALSE(done.isEmpty()) << EndLogon().toStdString();
    EXPECT_TRUE(BackedUp(QStringLiteral("A")));
    EXPECT_TRUE(done.join(QLatin1Char('\n')).contains(QStringLiteral("Backup completed")))
        << done.join(QLatin1Char('|')).toStdString();

    const QStringList failed = CloseClosingDisplay(x, desktop, QStringLiteral("Automatic backup 2: B"));
    ASSERT_FALSE(failed.isEmpty()) << EndLogon().toStdString();
    EXPECT_TRUE(failed.join(QLatin1Char('\n')).contains(Path(QStringLiteral("dstB"))))
        << failed.join(QLatin1Char('|')).toStdString();

    ASSERT_TRUE(logon.waitForFinished(60000)) << EndLogon().toStdString();
    const QString output = EndLogon();
    EXPECT_NE(logon.exitCode(), 0) << output.toStdString();
    EXPECT_EQ(Key(Settings(), 1, "ErrorStatus"), logon.exitCode()) << output.toStdString();
}

// The start-up delay as the program comes (10 s): a plain start during it
// brings the control panel up before any slot ran, and the slot due at
// logon runs after the delay all the same, in that program.
TEST_F(LogonWindowsJourney, APlainStartInTheStartUpDelayShowsTheControlPanelAtOnce)
{
    const QString a = SlotTask(QStringLiteral("A"));
    ASSERT_NO_FATAL_FAILURE(WriteSettings({{a, 1}}, [](TUnicodeIniFile& ini) {
        ini.DeleteKey(QStringLiteral("Config"), QStringLiteral("Startup"));
    }));
    ASSERT_NO_FATAL_FAILURE(StartWithDesktop(x, desktop, logon, {QStringLiteral("/auto")}));
    ASSERT_TRUE(WaitReading(logon, said, [&] { return said.contains("start-up delay of 10 seconds"); }))
        << said.toStdString();

    ASSERT_NO_FATAL_FAILURE(StartPlain());
    ASSERT_TRUE(WaitReading(logon, said, [&] { return !x.WaitForWindow(QStringLiteral("Control Panel"), 100).isEmpty(); },
                            60000))
        << said.toStdString();
    EXPECT_FALSE(BackedUp(QStringLiteral("A"))) << "the control panel waited for the slots at logon";

    EXPECT_TRUE(WaitReading(logon, said, [&] { return BackedUp(QStringLiteral("A")); }, 60000)) << said.toStdString();
    EXPECT_TRUE(WaitReading(logon, said, [&] { return Key(Settings(), 0, "LastDate") == TodayNumber(); }))
        << said.toStdString();
    EXPECT_EQ(logon.state(), QProcess::Running) << "the control panel ended with the logon start";
    EndLogon();
}

// A slot's run waits at its password question: a plain start meanwhile
// brings the control panel up beside it; the question answered, the
// program goes on as the control panel.
TEST_F(LogonWindowsJourney, APlainStartWhileASlotWaitsShowsTheControlPanelAtOnce)
{
    Write(QStringLiteral("src/a.txt"), "alpha");
    const QString task = SaveAskingTask();
    ASSERT_NO_FATAL_FAILURE(WriteSettings({{task, 1}}, [](TUnicodeIniFile& ini) { SetMode(ini, 0, iaPrompt); }));
    ASSERT_NO_FATAL_FAILURE(StartWithDesktop(x, desktop, logon, {QStringLiteral("/auto")}));
    const QString question = x.WaitForWindow(QStringLiteral("^File encryption$"), 60000);
    ASSERT_FALSE(question.isEmpty()) << EndLogon().toStdString();

    ASSERT_NO_FATAL_FAILURE(StartPlain());
    EXPECT_TRUE(WaitReading(logon, said, [&] { return !x.WaitForWindow(QStringLiteral("Control Panel"), 100).isEmpty(); },
                            60000))
        << said.toStdString();
    EXPECT_FALSE(x.WaitForWindow(QStringLiteral("^File encryption$"), 100).isEmpty()) << "the question went";

    ASSERT_TRUE(x.Keys(question, {QStringLiteral("Escape")}));
    EXPECT_TRUE(WaitReading(logon, said, [&] { return said.contains("hands the automatic backups"); }))
        << said.toStdString();
    EXPECT_EQ(logon.state(), QProcess::Running) << "the control panel ended with the logon start";
    EndLogon();
}

// Both starts that open the editor ask first; Yes runs the task the lock
// file names, and the editor comes after.
TEST_F(LogonWindowsJourney, AStartThatOpensTheEditorOffersToCatchUpABrokenOffBackup)
{
    struct Case {
        const char* Name;
        bool Prompt;  // "Edit" in the start prompt; else /edit
    };
    QString error;
    ASSERT_TRUE(x.Start(true, error)) << error.toStdString();
    ASSERT_TRUE(desktop.Start(Environment(), error)) << error.toStdString();
    for (const Case& c : {Case{"edit", false}, Case{"prompt", true}}) {
        SCOPED_TRACE(c.Name);
        const QString folder = QStringLiteral("dst-") + QLatin1String(c.Name);
        Write(QStringLiteral("src/a.txt"), "alpha");
        const QString broken = Save(Task(Path(folder), {Path(QStringLiteral("src"))}),
                                    QStringLiteral("broken-") + QLatin1String(c.Name) + QStringLiteral(".buj"));
        const QString edited = Save(Task(Path(QStringLiteral("other")), {Path(QStringLiteral("src"))}),
                                    QStringLiteral("edited.buj"));
        ASSERT_NO_FATAL_FAILURE(WriteSettings({}));
        ASSERT_NO_FATAL_FAILURE(LeaveLockFile(broken));

        QProcess program;
        StartOn(program, x, desktop, c.Prompt ? QStringList{edited} : QStringList{QStringLiteral("/edit"), edited});
        ASSERT_TRUE(program.waitForStarted(10000));
        if (c.Prompt) {
            const QString prompt = x.WaitForWindow(QStringLiteral("^Corvasta.*\\(Version [0-9.]+\\)$"));
            ASSERT_FALSE(prompt.isEmpty()) << program.readAll().toStdString();
            ASSERT_TRUE(KeysFor(x, desktop, prompt, QStringLiteral("Version"), QStringLiteral("Edit"),
                                QStringLiteral("push button"), {QStringLiteral("alt+e")}));
        }
        const QString question = x.WaitForWindow(QStringLiteral("^Confirm"));
        ASSERT_FALSE(question.isEmpty()) << program.readAll().toStdString();
        EXPECT_TRUE(WaitFor([&] { return desktop.Names().join(QLatin1Char('\n')).contains(broken); }))
            << desktop.Names().join(QLatin1Char('|')).toStdString();
        ASSERT_TRUE(x.Keys(question, {QStringLiteral("Return")}));
        EXPECT_TRUE(WaitFor([&] { return Copied(folder); }, 60000)) << program.readAll().toStdString();
        // The run's own lock goes as it ends.
        EXPECT_TRUE(WaitFor([&] { return !QFileInfo::exists(LockFile()); }));

        const QString editor = x.WaitForWindow(QStringLiteral("Configure backup task"), 60000);
        ASSERT_FALSE(editor.isEmpty()) << program.readAll().toStdString();
        EXPECT_FALSE(Copied(QStringLiteral("other"))) << "the edited task ran";
        ASSERT_TRUE(x.Keys(editor, {QStringLiteral("alt+c")}));
        const bool ended = program.waitForFinished(30000);
        if (!ended) program.kill();
        ASSERT_TRUE(ended) << program.readAll().toStdString();
    }
}

}  // namespace
