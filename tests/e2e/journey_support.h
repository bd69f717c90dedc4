#pragma once
// What the keyboard journeys share: the built program started on the test's
// X display, a folder picked in its folder browser by typing it, and keys
// pressed once the control they are for can take them.
#include "e2e_support.h"
#include "support/accessible_desktop.h"
#include "support/external_tool.h"
#include "support/x_session.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>

#include <functional>

namespace corvasta::testing {

// Base is the fixture the journey makes its files with (ProgramFixture or
// one built on it).
template <class Base>
class JourneyOn : public Base {
protected:
    // The program with args on the session's display, in the test's folder;
    // pathPrefix goes before PATH (stand-ins for system programs); adjust
    // may add to the environment last (a session bus, say).
    void Start(QProcess& program, const TXSession& x, const QStringList& args,
               const QString& pathPrefix = QString(),
               const std::function<void(QProcessEnvironment&)>& adjust = {}) const
    {
        QProcessEnvironment env = this->Environment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("DISPLAY"), x.Display());
        if (!pathPrefix.isEmpty())
            env.insert(QStringLiteral("PATH"), pathPrefix + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
        if (adjust) adjust(env);
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(this->Path(QString()));
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(ProgramFile(), args);
    }

    // A task backing the folder "src" up into one zip archive in "dst" with
    // AES-256, whose password is asked at run time.
    QString SaveAskingTask() const
    {
        TTaskSettings t = this->Task(this->Path(QStringLiteral("dst")), {this->Path(QStringLiteral("src"))});
        t.DestMode = dmOneZip;
        t.ZipName = QStringLiteral("Backup");
        t.Encrypt = 3;
        t.FixPassword = false;
        t.Password.clear();
        return this->Save(t);
    }

    // Picks a folder in the program's folder browser by typing it.
    void Browse(const TXSession& x, QProcess& program, const QString& title, const QString& folder) const
    {
        const QString browser = x.WaitForWindow(title);
        ASSERT_FALSE(browser.isEmpty()) << program.readAll().toStdString();
        ASSERT_TRUE(x.Keys(browser, {QStringLiteral("alt+r"), QStringLiteral("ctrl+a")}));
        ASSERT_TRUE(x.Type(browser, folder));
        ASSERT_TRUE(x.Keys(browser, {QStringLiteral("Return")}));
        ASSERT_TRUE(WaitFor([&] { return x.WaitForWindow(title, 100).isEmpty(); }));
    }

    // The program as Start starts it, publishing its windows on desktop
    // (KeysFor reads them there).
    void StartOn(QProcess& program, const TXSession& x, const TAccessibleDesktop& desktop, const QStringList& args) const
    {
        Start(program, x, args, QString(), [&desktop](QProcessEnvironment& env) { desktop.Prepare(env); });
    }

    // Starts the session x and the program with args on it, failing the
    // test when one of them does not start.
    void StartInSession(TXSession& x, QProcess& program, const QStringList& args) const
    {
        QString error;
        ASSERT_TRUE(x.Start(true, error)) << error.toStdString();
        Start(program, x, args);
        ASSERT_TRUE(program.waitForStarted(10000));
    }

    // Starts the session x, the desktop in the test's folder "runtime" and
    // the program with args on both, failing the test when one of them does
    // not start.
    void StartWithDesktop(TXSession& x, TAccessibleDesktop& desktop, QProcess& program, const QStringList& args) const
    {
        QString error;
        ASSERT_TRUE(x.Start(true, error)) << error.toStdString();
        ASSERT_TRUE(desktop.Start(this->Environment(), error))
            << error.toStdString();
        StartOn(program, x, desktop, args);
        ASSERT_TRUE(program.waitForStarted(10000));
    }

    // The program started with no arguments as StartWithDesktop starts it:
    // panel is the control panel it opens.
    void OpenControlPanel(TXSession& x, TAccessibleDesktop& desktop, QProcess& program, QString& panel) const
    {
        ASSERT_NO_FATAL_FAILURE(StartWithDesktop(x, desktop, program, {}));
        panel = x.WaitForWindow(QStringLiteral("Control Panel"));
        ASSERT_FALSE(panel.isEmpty()) << program.readAll().toStdString();
    }

    // The program started with args (/edit, perhaps a task file) as
    // StartWithDesktop starts it: editor is the task editor it opens.
    void OpenEditor(TXSession& x, TAccessibleDesktop& desktop, QProcess& program, const QStringList& args,
                    QString& editor) const
    {
        ASSERT_NO_FATAL_FAILURE(StartWithDesktop(x, desktop, program, args));
        editor = x.WaitForWindow(QStringLiteral("Configure backup task"));
        ASSERT_FALSE(editor.isEmpty()) << program.readAll().toStdString();
    }

    // The backup wizard of a new task, past its first page: "New" in an
    // empty editor, then "Start wizard". editor and wizard are their windows.
    void OpenBackupWizard(TXSession& x, TAccessibleDesktop& desktop, QProcess& program, QString& editor,
                          QString& wizard) const
    {
        ASSERT_NO_FATAL_FAILURE(OpenEditor(x, desktop, program, {QStringLiteral("/edit")}, editor));
        ASSERT_TRUE(x.Keys(editor, {QStringLiteral("alt+n")}));
        const QString title = QStringLiteral("^Backup wizard$");
        wizard = x.WaitForWindow(title);
        ASSERT_FALSE(wizard.isEmpty()) << program.readAll().toStdString();
        ASSERT_TRUE(KeysFor(x, desktop, wizard, title, QStringLiteral("Start wizard"), QStringLiteral("push button"),
                            {QStringLiteral("alt+w")}));
    }

    // Presses Keys in Window once the control they are for, found on
    // desktop by its accessible Name and Role in the window whose name
    // matches the regular expression Title, is shown and enabled. The
    // toolkit drops a key whose control is hidden or disabled, and a
    // mnemonic clicks its button only as the press animation ends, 100 ms
    // after the key: the key after one that shows or enables its control,
    // pressed without waiting for that, is lost whenever the program is
    // slower than usual. A failure names the control and what the desktop
    // left unanswered.
    ::testing::AssertionResult KeysFor(const TXSession& x, const TAccessibleDesktop& desktop, const QString& window,
                                       const QString& title, const QString& name, const QString& role,
                                       const QStringList& keys) const
    {
        if (!WaitFor([&] { return desktop.TakesKeys(title, name, role); }))
            return ::testing::AssertionFailure()
                   << "the " << role.toStdString() << " \"" << name.toStdString() << "\" in the window /"
                   << title.toStdString() << "/ never took keys " << desktop.Problem().toStdString();
        if (!x.Keys(window, keys))
            return ::testing::AssertionFailure() << "the keys " << keys.join(QLatin1Char(' ')).toStdString()
                                                 << " did not reach window " << window.toStdString();
        return ::testing::AssertionSuccess();
    }
};

using JourneyFixture = JourneyOn<ProgramFixture>;

// Presses Keys in Window, then waits up to Ms until Done holds, failing
// with Effect named when it never does. A key that changes what the
// program holds or shows needs its effect in place before the next key:
// the program takes keys in order but acts on some later (a mnemonic
// clicks its control only as the press animation ends, 100 ms after the
// key, and until then the control is held down and takes the next key
// itself; a window or popup comes when the window manager maps it), so on
// a loaded machine or at the sanitizers' pace the next key would meet the
// state from before.
inline ::testing::AssertionResult KeysThen(const TXSession& x, const QString& Window, const QStringList& Keys,
                                           const std::function<bool()>& Done, const std::string& Effect, int Ms = 20000)
{
    if (!x.Keys(Window, Keys))
        return ::testing::AssertionFailure() << "the keys " << Keys.join(QLatin1Char(' ')).toStdString()
                                             << " did not reach " << x.Describe(Window).toStdString();
    if (!WaitFor(Done, Ms))
        return ::testing::AssertionFailure() << "after the keys " << Keys.join(QLatin1Char(' ')).toStdString() << ": "
                                             << Effect << " did not come within " << Ms << " ms";
    return ::testing::AssertionSuccess();
}

// Waits until Done holds, reading the program's output into Output all the
// while, so that its pipe never fills and blocks it.
inline bool WaitReading(QProcess& Program, QByteArray& Output, const std::function<bool()>& Done, int Ms = 20000)
{
    return WaitFor(
        [&] {
            Program.waitForReadyRead(0);
            Output += Program.readAll();
            return Done();
        },
        Ms);
}

// Answers the scheduling wizard a schedule button opens, each page taken
// as proposed, each Return turning one; a name asked for first, in the box
// titled NameBox, is taken as proposed too.
inline ::testing::AssertionResult AnswerScheduleWizardAsProposed(const TXSession& x, const TAccessibleDesktop& desktop,
                                                                 QProcess& program, const QString& NameBox)
{
    const QString wizardTitle = QStringLiteral("^Scheduled Task Wizard");
    QString wizard;
    if (!WaitFor([&] {
            wizard = x.WaitForWindow(wizardTitle, 100);
            if (!wizard.isEmpty()) return true;
            const QString name = x.WaitForWindow(NameBox, 100);
            if (!name.isEmpty()) x.Keys(name, {QStringLiteral("Return")});
            return false;
        }))
        return ::testing::AssertionFailure() << "no scheduling wizard came: " << program.readAll().toStdString();
    ::testing::AssertionResult step = KeysThen(
        x, wizard, {QStringLiteral("Return")},
        [&] { return desktop.TakesKeys(wizardTitle, QStringLiteral("Schedule enabled"), QStringLiteral("check box")); },
        "the page of the schedule");
    if (!step) return step;
    step = KeysThen(
        x, wizard, {QStringLiteral("Return")},
        [&] { return desktop.TakesKeys(wizardTitle, QStringLiteral("Done"), QStringLiteral("push button")); },
        "the page of the user");
    if (!step) return step;
    if (!x.Keys(wizard, {QStringLiteral("Return")}))
        return ::testing::AssertionFailure() << "the wizard's last Return did not reach window " << wizard.toStdString();
    return ::testing::AssertionSuccess();
}

// The progress window's closing display of a run whose heading is Task
// (a regular expression without anchors: the window is titled
// "... => Task"): waits until it offers "Done"
// (during the run the same window offers "Cancel"), returns what the
// program's windows show then (read on desktop), and closes it with
// Return as a person does, waiting until it is gone. Empty, with a
// failure, when it never shows or stays open.
inline QStringList CloseClosingDisplay(const TXSession& x, const TAccessibleDesktop& desktop, const QString& task)
{
    const QString title = QStringLiteral(" => ") + task + QLatin1Char('$');
    const QString shown = x.WaitForWindow(title, 60000);
    if (shown.isEmpty()) {
        ADD_FAILURE() << "no progress window for " << task.toStdString();
        return {};
    }
    if (!WaitFor([&] { return desktop.TakesKeys(title, QStringLiteral("Done"), QStringLiteral("push button")); },
                 60000)) {
        ADD_FAILURE() << "the progress window of " << task.toStdString() << " never came to its closing display";
        return {};
    }
    const QStringList texts = desktop.Names();
    if (const ::testing::AssertionResult closed =
            KeysThen(x, shown, {QStringLiteral("Return")}, [&] { return x.WaitForWindow(title, 100).isEmpty(); },
                     "the closing display's end");
        !closed) {
        QStringList still;
        for (const QString& id : x.Search({QStringLiteral("--name"), title})) still << x.Describe(id);
        ADD_FAILURE() << closed.message() << "; Return left the closing display of " << task.toStdString() << " open: "
                      << still.join(QStringLiteral(", ")).toStdString() << "; the program shows "
                      << desktop.Names().join(QLatin1Char('|')).toStdString();
        return {};
    }
    return texts;
}

// Sets the check box (or with Role another control that shows a check,
// such as a "radio button") whose accessible name is Name, in the window
// Window whose name matches the regular expression Title, to On by its Key
// and waits until the control shows it (read on desktop).
inline ::testing::AssertionResult Tick(const TXSession& x, const TAccessibleDesktop& desktop, const QString& Window,
                                       const QString& Title, const QString& Name, const QString& Key, bool On = true,
                                       const QString& Role = QStringLiteral("check box"))
{
    return KeysThen(
        x, Window, {Key}, [&] { return desktop.Shows(Title, Name, Role, On); },
        "\"" + Name.toStdString() + (On ? "\" checked" : "\" unchecked"));
}

// The windows on the screen. A popup menu or a dropped-down list has no
// title to wait for, but it is one window more while it shows.
inline qsizetype ShownWindows(const TXSession& x)
{
    return x.Search({QStringLiteral("--onlyvisible"), QStringLiteral("--class"), QStringLiteral(".")}).size();
}

// Whether a balloon of the program with the process id Pid is shown: one
// of its shown windows that the window manager is told is a tool tip.
inline bool BalloonShown(const TXSession& x, qint64 Pid)
{
    for (const QString& id : x.Search({QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(Pid)})) {
        const ToolResult type = RunTool(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_WINDOW_TYPE")},
                                        QString(), 10000, x.Environment());
        if (type.Output.contains(QStringLiteral("_NET_WM_WINDOW_TYPE_TOOLTIP"))) return true;
    }
    return false;
}

// Right-clicks the icon of the program in the notification area, once no
// balloon of the program's covers it, the pointer coming from elsewhere as
// a person's does, and waits until its menu shows, reading the program's
// output into Output all the while. Before, when given, is set to the
// count of the windows shown before the menu.
inline ::testing::AssertionResult OpenIconMenu(const TXSession& x, QProcess& Program, QByteArray& Output,
                                               qsizetype* Before = nullptr)
{
    QString icon;
    if (!WaitReading(Program, Output, [&] {
            return !(icon = x.TrayIcon(Program.processId())).isEmpty() && !BalloonShown(x, Program.processId());
        }))
        return ::testing::AssertionFailure() << "no icon in the notification area";
    const qsizetype before = ShownWindows(x);
    if (Before) *Before = before;
    x.Xdo({QStringLiteral("mousemove"), QStringLiteral("300"), QStringLiteral("300")});
    if (x.Xdo({QStringLiteral("mousemove"), QStringLiteral("--window"), icon, QStringLiteral("4"), QStringLiteral("4"),
               QStringLiteral("click"), QStringLiteral("3")})
            .ExitCode != 0)
        return ::testing::AssertionFailure() << "the click on the icon failed";
    if (!WaitReading(Program, Output, [&] { return ShownWindows(x) > before; }))
        return ::testing::AssertionFailure() << "no menu at the icon";
    return ::testing::AssertionSuccess();
}

// Presses Keys that open a popup in Window and waits until it shows; then
// Closing, the keys for the popup that end with its closing, and waits
// until it is gone.
inline ::testing::AssertionResult KeysInPopup(const TXSession& x, const QString& Window, const QStringList& Opening,
                                              const QStringList& Closing)
{
    const qsizetype before = ShownWindows(x);
    if (::testing::AssertionResult shown =
            KeysThen(x, Window, Opening, [&] { return ShownWindows(x) > before; }, "a popup");
        !shown)
        return shown;
    return KeysThen(x, Window, Closing, [&] { return ShownWindows(x) <= before; }, "the popup's closing");
}

}  // namespace corvasta::testing
