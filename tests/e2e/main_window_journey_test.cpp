// A person with a desktop uses the control panel: the built program under a
// real X server and window manager, driven by keys. Started without a task
// it shows its main window; "Open" adds a task file to the list (and the
// settings file) and its summary shows the destination, the free space and
// the method (read through the accessibility tree); "Start backup" runs it
// in the progress window and the copy is there; the list survives a
// restart; a second start with the task file makes the running program ask
// what to do with it, and while the task editor is open says it cannot take
// it. An automatic backup set on the automatic page fires while the program
// keeps running in the notification area (its icon in jwm's tray, whose
// click brings the window back), and the program then starts at logon; told
// to end while such a backup works, the program ends.
// Switching the language retranslates the open windows and is kept for the
// next start.
#include "journey_support.h"
#include "slot_support.h"
#include "foundation/date_format.h"
#include "foundation/display_texts.h"
#include "scheduler/scheduled_tasks.h"
#include "support/accessible_desktop.h"
#include "support/external_tool.h"
#include "support/x_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <QDateTime>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QThread>
#include <QTime>
#include "support/build_paths.h"

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class MainWindowJourney : public ::testing::Test, public JourneyOn<SlotFixture> {
protected:
    void SetUp() override
    {
        for (const char* tool : {"Xvfb", "jwm", "xdotool", "xprop"}) CORVASTA_REQUIRE_TOOL(tool);
    }

    // The X server with its window manager, the program started there with
    // Args, and its control panel: the panel's window, empty (with the
    // reason told) when a step failed.
    QString OpenPanel(QProcess& program, const QStringList& args = {})
    {
        QString error;
        if (!x.Start(true, error)) {
            ADD_FAILURE() << error.toStdString();
            return QString();
        }
        return OpenPanelTitled(program, QStringLiteral("Control Panel"), args);
    }
    // The program started in the running X server; its panel by its title.
    QString OpenPanelTitled(QProcess& program, const QString& title, const QStringList& args = {})
    {
        Start(program, x, args);
        if (!program.waitForStarted(10000)) {
            ADD_FAILURE() << "the program did not start";
            return QString();
        }
        const QString panel = x.WaitForWindow(title);
        if (panel.isEmpty()) ADD_FAILURE() << program.readAll().toStdString();
        return panel;
    }

    // A task backing up "src" (with a.txt) to "dst", run once without
    // windows so that the settings file exists (no first-start question),
    // its copy removed again.
    QString RanTask()
    {
        Write(QStringLiteral("src/a.txt"), "alpha");
        const QString task = Save(Task(Path(QStringLiteral("dst")), {Path(QStringLiteral("src"))}));
        EXPECT_EQ(RunProgram({QStringLiteral("/force"), task}).ExitCode, 0);
        QDir(Path(QStringLiteral("dst"))).removeRecursively();
        return task;
    }

    bool Copied() const
    {
        QDirIterator it(Path(QStringLiteral("dst")), {QStringLiteral("a.txt")}, QDir::Files, QDirIterator::Subdirectories);
        return it.hasNext();
    }

    TXSession x;
    QString pathPrefix_;  // put before PATH for the program
    const TAccessibleDesktop* desktop_ = nullptr;  // where the program publishes its windows

    void Start(QProcess& program, const TXSession& x, const QStringList& args) const
    {
        JourneyOn::Start(program, x, args, pathPrefix_, [this](QProcessEnvironment& env) {
            if (desktop_) desktop_->Prepare(env);
        });
    }

    // The settings file of the program (there is one after the first start).
    QString SettingsText() const
    {
        for (const QString& dir : {QStringLiteral("home/.config/corvasta"), QStringLiteral("home/.config")}) {
            const QDir d(Path(dir));
            const QStringList inis = d.entryList({QStringLiteral("*.ini")}, QDir::Files);
            if (!inis.isEmpty()) {
                QFile f(d.filePath(inis.front()));
                if (!f.open(QIODevice::ReadOnly)) return QString();
                const QByteArray data = f.readAll();
                // Written as UTF-16LE.
                return data.startsWith("\xff\xfe") ? QString::fromUtf16(reinterpret_cast<const char16_t*>(data.constData() + 2),
                                                                        (data.size() - 2) / 2)
                                                   : QString::fromUtf8(data);
            }
        }
        return QString();
    }

    // "Keep running in background" ticked by its key, on desktop_.
    ::testing::AssertionResult TickKeepRunning(const QString& panel) const
    {
        return Tick(x, *desktop_, panel, QStringLiteral("Control Panel"), QStringLiteral("Keep running in background"),
                    QStringLiteral("alt+k"));
    }

    // The visible windows' names, for a step that found another one in front.
    static std::string Windows(const TXSession& x)
    {
        std::string list;
        for (const QString& id : x.Search({QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QStringLiteral(".")}))
            list += id.toStdString() + ": " + x.Title(id).toStdString() + "\n";
        return list;
    }

};

TEST_F(MainWindowJourney, OpenStartRestartAndAHandedOverTask)
{
    const QString task = RanTask();
    QString error;
    ASSERT_TRUE(x.Start(true, error)) << error.toStdString();
    TAccessibleDesktop texts;
    ASSERT_TRUE(texts.Start(Environment(), error)) << error.toStdString();
    desktop_ = &texts;
    QProcess program;
    QString panel = OpenPanelTitled(program, QStringLiteral("Control Panel"));
    ASSERT_FALSE(panel.isEmpty());

    // Open: the file dialog takes the task's full name.
    ASSERT_TRUE(x.Keys(panel, {QStringLiteral("alt+o")}));
    const QString dialog = x.WaitForWindow(QStringLiteral("^Select backup task$"));
    ASSERT_FALSE(dialog.isEmpty());
    ASSERT_TRUE(x.Type(dialog, task));
    ASSERT_TRUE(x.Keys(dialog, {QStringLiteral("Return")}));
    ASSERT_TRUE(WaitFor([&] { return SettingsText().contains(QStringLiteral("daily.buj")); })) << SettingsText().toStdString();
    // The summary names the destination, the space of its volume (free,
    // of the whole: the free part changes as the machine works) and the
    // method.
    const QString total = QStringLiteral(" free of ") + SizeStr(QStorageInfo(Path(QString())).bytesTotal()) + QLatin1Char(')');
    QStringList shown;
    const auto summarised = [&] {
        shown = texts.Names();
        return shown.contains(Path(QStringLiteral("dst"))) &&
               shown.filter(QStringLiteral("Backup destination on local drive")).filter(total).size() == 1 &&
               !shown.filter(QRegularExpression(QStringLiteral("^Method: \\S"))).isEmpty();
    };
    EXPECT_TRUE(WaitFor(summarised, 20000)) << shown.join(QLatin1Char('\n')).toStdString();
    // docs/make-screenshot.sh main-window takes the README's picture here:
    // the control panel with the task and its summary.
    EXPECT_EQ(x.TakeScreenshotIfAsked(panel, QStringLiteral("main-window")), QString());

    // Start: the task runs in the progress window; its copy arrives.
    ASSERT_TRUE(x.Keys(panel, {QStringLiteral("alt+s")}));
    EXPECT_TRUE(WaitFor([this] { return Copied(); }, 60000)) << Log().toStdString();

    // The progress window waits at the end of the run until it is closed.
    const QString progress = x.WaitForWindow(QStringLiteral("=> Backup task"));
    ASSERT_FALSE(progress.isEmpty());
    ASSERT_TRUE(x.Keys(progress, {QStringLiteral("Return")}));
    ASSERT_TRUE(WaitFor([&] { return x.WaitForWindow(QStringLiteral("=> Backup task"), 100).isEmpty(); }));

    // A second start with the task file: the running program asks.
    QProcess second;
    Start(second, x, {task});
    if (!second.waitForFinished(30000)) {
        const std::string windows = Windows(x);
        second.terminate();
        second.waitForFinished(5000);
        FAIL() << "the second start did not end\n" << windows << "second: " << second.readAll().toStdString()
               << "\nfirst: " << program.readAll().toStdString();
    }
    EXPECT_EQ(second.exitCode(), 0) << second.readAll().toStdString();
    const QString prompt = x.WaitForWindow(QStringLiteral("^Corvasta.*\\(Version [0-9.]+\\)$"));
    if (prompt.isEmpty()) {
        for (const QString& id : x.Search({QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QStringLiteral(".")}))
            std::printf("window %s: %s\n", qPrintable(id), qPrintable(x.Title(id)));
    }
    ASSERT_FALSE(prompt.isEmpty()) << program.readAll().toStdString();
    ASSERT_TRUE(KeysThen(
        x, prompt, {QStringLiteral("Escape")},
        [&] { return x.WaitForWindow(QStringLiteral("^Corvasta.*\\(Version [0-9.]+\\)$"), 100).isEmpty(); },
        "the question's closing"));

    // With the task editor open a second start's task is refused in a box
    // that says why, and the editor stays as it was.
    panel = x.WaitForWindow(QStringLiteral("Control Panel"));
    ASSERT_TRUE(x.Keys(panel, {QStringLiteral("ctrl+e")}));
    const QString editor = x.WaitForWindow(QStringLiteral("Configure backup task"));
    ASSERT_FALSE(editor.isEmpty()) << program.readAll().toStdString();
    QProcess refused;
    Start(refused, x, {task});
    ASSERT_TRUE(refused.waitForFinished(30000)) << Windows(x);
    const QString box = x.WaitForWindow(QStringLiteral("^Error$"));
    ASSERT_FALSE(box.isEmpty()) << Windows(x) << program.readAll().toStdString();
    QStringList boxTexts;
    EXPECT_TRUE(WaitFor([&] {
        boxTexts = texts.Names(QStringLiteral("^Error$"));
        return boxTexts.contains(QStringLiteral("The editor window is already opened for another task!"));
    })) << boxTexts.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(KeysThen(x, box, {QStringLiteral("Return")},
                         [&] { return x.WaitForWindow(QStringLiteral("^Error$"), 100).isEmpty(); }, "the box's closing"));
    EXPECT_EQ(x.WaitForWindow(QStringLiteral("Configure backup task"), 100), editor);
    ASSERT_TRUE(KeysThen(x, editor, {QStringLiteral("alt+c")},
                         [&] { return x.WaitForWindow(QStringLiteral("Configure backup task"), 100).isEmpty(); },
                         "the editor's closing"));

    // Exit, and a new start still lists the task: its Start runs it again.
    panel = x.WaitForWindow(QStringLiteral("Control Panel"));
    ASSERT_TRUE(x.Keys(panel, {QStringLiteral("alt+x")}));
    ASSERT_TRUE(program.waitForFinished(20000)) << program.readAll().toStdString();
    EXPECT_EQ(program.exitCode(), 0);
    QDir(Path(QStringLiteral("dst"))).removeRecursively();
    QProcess again;
    Start(again, x, {});
    panel = x.WaitForWindow(QStringLiteral("Control Panel"));
    ASSERT_FALSE(panel.isEmpty());
    ASSERT_TRUE(x.Keys(panel, {QStringLiteral("alt+s")}));
    EXPECT_TRUE(WaitFor([this] { return Copied(); }, 60000)) << "the restarted panel lost the task\n"
                                                            << SettingsText().toStdString();
    const QString rerun = x.WaitForWindow(QStringLiteral("=> Backup task"));
    ASSERT_FALSE(rerun.isEmpty()) << Windows(x);
    ASSERT_TRUE(x.Keys(rerun, {QStringLiteral("Return")}));
    ASSERT_TRUE(WaitFor([&] { return x.WaitForWindow(QStringLiteral("=> Backup task"), 100).isEmpty(); }));
    ASSERT_TRUE(x.Keys(panel, {QStringLiteral("Escape")}));
    ASSERT_TRUE(again.waitForFinished(20000));
    EXPECT_EQ(again.exitCode(), 0);
    for (QProcess* p : {&program, &second, &refused, &again})
        if (p->state() != QProcess::NotRunning) p->kill();
}

// "Keep running in background": closing the window leaves the program in
// the notification area; a plain second start brings the window back, and
// with the box unticked its quit button ends the program.
TEST_F(MainWindowJourney, KeepRunningHidesToTheNotificationAreaAndASecondStartShowsTheWindow)
{
    RanTask();
    TAccessibleDesktop desktop;
    QString error;
    ASSERT_TRUE(desktop.Start(Environment(), error)) << error.toStdString();
    desktop_ = &desktop;
    QProcess program;
    QString panel = OpenPanel(program);
    ASSERT_FALSE(panel.isEmpty());
    // The box held down by its key until the click lands would take the
    // Escape itself, and the window would stay.
    ASSERT_TRUE(TickKeepRunning(panel));
    ASSERT_TRUE(x.Keys(panel, {QStringLiteral("Escape")}));
    if (!WaitFor([&] { return x.WaitForWindow(QStringLiteral("Control Panel"), 100).isEmpty(); }, 30000)) {
        QProcess probe;
        probe.setProcessEnvironment(x.Environment());
        probe.start(QStringLiteral("xprop"), {QStringLiteral("-id"), panel, QStringLiteral("WM_STATE"), QStringLiteral("_NET_WM_STATE")});
        probe.waitForFinished();
        FAIL() << probe.readAll().toStdString() << program.readAll().toStdString();
    }
    EXPECT_FALSE(program.waitForFinished(1000));
    EXPECT_EQ(program.state(), QProcess::Running);

    QProcess second;
    Start(second, x, {});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 0);
    panel = x.WaitForWindow(QStringLiteral("Control Panel"));
    ASSERT_FALSE(panel.isEmpty()) << program.readAll().toStdString();
    // Still ticked, the quit button would move it to the background again:
    // unticked, it ends the program.
    ASSERT_TRUE(Tick(x, *desktop_, panel, QStringLiteral("Control Panel"), QStringLiteral("Keep running in background"),
                     QStringLiteral("alt+k"), false));
    ASSERT_TRUE(x.Keys(panel, {QStringLiteral("alt+x")}));
    EXPECT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitCode(), 0);
    if (program.state() != QProcess::NotRunning) program.kill();
}

// The main menu from the keyboard: Alt+M opens it, its preferences open
// the settings dialog on their page (help, which opens the desktop's
// browser, is walked offscreen with every other menu entry).
TEST_F(MainWindowJourney, TheMainMenuOpensThePreferences)
{
    for (const char* tool : {"Xvfb", "jwm", "xdotool", "xprop"}) CORVASTA_REQUIRE_TOOL(tool);
    ASSERT_EQ(RunProgram({QStringLiteral("/force"), Save(Task(Path(QStringLiteral("dst")), {Path(QStringLiteral("src"))}))})
                  .ExitCode,
              3);  // the source is missing: what matters here is the settings file
    TXSession x;
    QProcess program;
    ASSERT_NO_FATAL_FAILURE(StartInSession(x, program, {}));
    QString panel = x.WaitForWindow(QStringLiteral("Control Panel"));
    ASSERT_FALSE(panel.isEmpty()) << program.readAll().toStdString();

    // Delete task files, Logs, Preferences, then its first page.
    ASSERT_TRUE(x.Keys(panel, {QStringLiteral("alt+m"), QStringLiteral("Down"), QStringLiteral("Down"),
                               QStringLiteral("Down"), QStringLiteral("Right"), QStringLiteral("Return")}));
    const QString settings = x.WaitForWindow(QStringLiteral("^Program preferences$"));
    ASSERT_FALSE(settings.isEmpty()) << Windows(x);
    ASSERT_TRUE(x.Keys(settings, {QStringLiteral("Escape")}));
    ASSERT_TRUE(WaitFor([&] { return x.WaitForWindow(QStringLiteral("^Program preferences$"), 100).isEmpty(); }, 30000));


    ASSERT_TRUE(x.Keys(panel, {QStringLiteral("alt+x")}));
    EXPECT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitCode(), 0);
    if (program.state() != QProcess::NotRunning) program.kill();
}

// The scheduled-tasks page by keyboard: Ctrl+P shows it, "New backup as
// scheduled task" takes the task file, the proposed name and the wizard's
// pages as proposed (daily, at the time proposed). The task is registered,
// its units written and its timer enabled through the user service manager;
// the page then lists it, reads it anew on F5, and the popup of its row,
// opened by the right button, shows the log of its backup task. No user
// service manager runs here: a stand-in for systemctl on PATH answers as
// the real one does for what is asked and records it; the units and the
// task are the program's real ones.
TEST_F(MainWindowJourney, ATaskScheduledFromTheSchedulerPageByKeyboard)
{
    const QString task = RanTask();
    const QString bin = Path(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    const QString calls = Path(QStringLiteral("systemctl.calls"));
    Write(QStringLiteral("bin/systemctl"),
          QStringLiteral("#!/bin/sh\n"
                         "echo \"$*\" >> '%1'\n"
                         "case \"$*\" in\n"
                         "  '--user show --property=Version') echo Version=252 ;;\n"
                         "  '--user show --timestamp=unix'*) printf 'ActiveState=inactive\\nExecMainStartTimestamp=\\nExecMainStatus=0\\n' ;;\n"
                         "esac\n")
              .arg(calls)
              .toUtf8());
    QFile::setPermissions(Path(QStringLiteral("bin/systemctl")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    pathPrefix_ = bin;
    TAccessibleDesktop desktop;
    QString error;
    ASSERT_TRUE(desktop.Start(Environment(), error)) << error.toStdString();
    desktop_ = &desktop;

    QProcess program;
    const QString panel = OpenPanel(program);
    ASSERT_FALSE(panel.isEmpty());
    ASSERT_TRUE(x.Keys(panel, {QStringLiteral("ctrl+p"), QStringLiteral("alt+a")}));
    const QString dialog = x.WaitForWindow(QStringLiteral("^Select backup task$"));
    ASSERT_FALSE(dialog.isEmpty()) << Windows(x);
    ASSERT_TRUE(x.Type(dialog, task));
    ASSERT_TRUE(x.Keys(dialog, {QStringLiteral("Return")}));
    const QDateTime beforeDone = QDateTime::currentDateTime();
    ASSERT_TRUE(AnswerScheduleWizardAsProposed(x, desktop, program, QStringLiteral("^Backup$"))) << Windows(x);
    const QString units = Path(QStringLiteral("home/.config/systemd/user"));
    const auto timer = [&units] {
        const QStringList t = QDir(units).entryList({QStringLiteral("*.timer")}, QDir::Files);
        return t.isEmpty() ? QString() : QDir(units).filePath(t.front());
    };
    ASSERT_TRUE(WaitFor([&] { return !timer().isEmpty(); }, 20000)) << Windows(x);
    ASSERT_TRUE(WaitFor([&] { return QString::fromUtf8(ReadFile(calls)).contains(QStringLiteral("enable --now")); }));
    const QString timerText = QString::fromUtf8(ReadFile(timer()));
    const QString calendar = timerText.section(QStringLiteral("OnCalendar="), 1).section(QLatin1Char('\n'), 0, 0);
    ASSERT_FALSE(calendar.isEmpty()) << timerText.toStdString();
    const ToolResult analyzed = RunTool(QStringLiteral("systemd-analyze"), {QStringLiteral("calendar"), calendar});
    EXPECT_EQ(analyzed.ExitCode, 0) << analyzed.Output.toStdString();
    const QStringList service = QDir(units).entryList({QStringLiteral("*.service")}, QDir::Files);
    ASSERT_EQ(service.size(), 1);
    EXPECT_TRUE(QString::fromUtf8(ReadFile(QDir(units).filePath(service.front()))).contains(task));

    // The page lists the new task with the next run the service manager
    // itself computes for that calendar. The page computed it at some
    // moment since "Done": the elapse after that moment or after now.
    const auto nextElapse = [&calendar](const QDateTime& base) {
        const ToolResult r = RunTool(QStringLiteral("systemd-analyze"),
                                     {QStringLiteral("calendar"),
                                      QStringLiteral("--base-time=") + base.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), calendar});
        const QString elapse = r.Output.section(QStringLiteral("Next elapse:"), 1).section(QLatin1Char('\n'), 0, 0).trimmed();
        return QDateTime::fromString(elapse.section(QLatin1Char(' '), 1, 2), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    };
    const QString taskName = QStringLiteral("Backup-") + QFileInfo(task).completeBaseName();
    const QString listName = QStringLiteral("Scheduled tasks that use Corvasta");
    QList<QStringList> expected;
    for (const QDateTime& base : {beforeDone, QDateTime::currentDateTime()}) {
        const QDateTime next = nextElapse(base);
        ASSERT_TRUE(next.isValid()) << calendar.toStdString();
        expected << QStringList{taskName, RunTimeText(0), RunTimeText(DateTimeFromQDateTime(next))};
    }
    QList<QStringList> rows;
    EXPECT_TRUE(WaitFor([&] {
        rows = desktop.Rows(listName);
        return rows.contains(expected.front()) || rows.contains(expected.back());
    }, 20000))
        << "expected " << expected.front().join(QStringLiteral(" | ")).toStdString() << "; the list shows:\n"
        << [&rows] {
               std::string shown;
               for (const QStringList& r : rows) shown += r.join(QStringLiteral(" | ")).toStdString() + "\n";
               return shown;
           }();
    // docs/make-screenshot.sh scheduler-page takes the README's picture here.
    EXPECT_EQ(x.TakeScreenshotIfAsked(panel, QStringLiteral("scheduler-page")), QString());

    // F5 reads the list anew: a task registered meanwhile elsewhere (its
    // definition copied under another name) joins it.
    QDirIterator stored(Path(QStringLiteral("home")), {taskName + QStringLiteral(".xml")}, QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
    ASSERT_TRUE(stored.hasNext()) << "no definition of " << taskName.toStdString();
    const QString definition = stored.next();
    ASSERT_TRUE(QFile::copy(definition, QFileInfo(definition).dir().filePath(QStringLiteral("Backup-copy.xml"))));
    const auto listed = [&](const QString& name) {
        rows = desktop.Rows(listName);
        return std::any_of(rows.cbegin(), rows.cend(), [&name](const QStringList& row) { return row.value(0) == name; });
    };
    EXPECT_TRUE(KeysThen(x, panel, {QStringLiteral("F5")}, [&] { return listed(QStringLiteral("Backup-copy")); },
                         "the copied task in the list"));
    ASSERT_TRUE(listed(taskName));

    // The task's row by the right button: its popup's "Show backup log ..."
    // shows the log of the backup task it starts.
    QRect row;
    ASSERT_TRUE(WaitFor([&] {
        for (const char* role : {"table cell", "tree item"})
            for (const TAccessibleDesktop::TPlaced& cell : desktop.Placed(QStringLiteral("Control Panel"), QLatin1String(role)))
                if (cell.Name == taskName) row = cell.Place;
        return !row.isNull();
    })) << "no row of " << taskName.toStdString();
    const qsizetype before = ShownWindows(x);
    ASSERT_EQ(x.Xdo({QStringLiteral("mousemove"), QString::number(row.center().x()), QString::number(row.center().y()),
                     QStringLiteral("click"), QStringLiteral("3")})
                  .ExitCode,
              0);
    ASSERT_TRUE(WaitFor([&] { return ShownWindows(x) > before; })) << "no popup at the row\n" << Windows(x);
    // New, Edit, Delete, then the log.
    ASSERT_EQ(x.Xdo({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60"), QStringLiteral("Down"),
                     QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")})
                  .ExitCode,
              0);
    const QString logTitle = QStringLiteral("\\[") + QRegularExpression::escape(Path(QStringLiteral("task.log"))) +
                             QStringLiteral("\\]$");
    const QString viewer = x.WaitForWindow(logTitle);
    ASSERT_FALSE(viewer.isEmpty()) << Windows(x) << program.readAll().toStdString();
    ASSERT_TRUE(KeysThen(x, viewer, {QStringLiteral("Escape")}, [&] { return x.WaitForWindow(logTitle, 100).isEmpty(); },
                         "the log's closing"));

    ASSERT_TRUE(x.Keys(panel, {QStringLiteral("alt+x")}));
    EXPECT_TRUE(program.waitForFinished(20000));
    if (program.state() != QProcess::NotRunning) program.kill();
}

// A daily slot set on the automatic page for a minute just ahead, with "Keep
// running in background": closing hides the window and leaves the icon in
// jwm's tray, the slot fires at its time on the program's own clock and
// backs up, and the autostart entry starts the program at logon with /auto.
// A click on the icon then lists the coming backups, whose "Control Panel"
// shows the window again.
TEST_F(MainWindowJourney, ADailySlotFiresWhileTheProgramKeepsRunningInTheBackground)
{
    const QString task = RanTask();
    TAccessibleDesktop desktop;
    QString error;
    ASSERT_TRUE(desktop.Start(Environment(), error)) << error.toStdString();
    desktop_ = &desktop;
    QProcess program;
    const QString panel = OpenPanel(program);
    ASSERT_FALSE(panel.isEmpty());

    // The slot's task through the page's file dialog.
    ASSERT_TRUE(x.Keys(panel, {QStringLiteral("ctrl+a")}));
    ASSERT_TRUE(x.Keys(panel, {QStringLiteral("alt+l")}));
    const QString dialog = x.WaitForWindow(QStringLiteral("^Select backup task$"));
    ASSERT_FALSE(dialog.isEmpty()) << program.readAll().toStdString();
    ASSERT_TRUE(x.Type(dialog, task));
    ASSERT_TRUE(x.Keys(dialog, {QStringLiteral("Return")}));
    ASSERT_TRUE(WaitFor([&] { return x.WaitForWindow(QStringLiteral("^Select backup task$"), 100).isEmpty(); }));

    // "Daily at", chosen in the list, so that the start changes once: each
    // change of an active slot's start is asked about.
    // The list's keys wait for the list to be there: before, they would go
    // to the box and change the start step by step.
    // The panel takes the keys again only once the program has made it its
    // active window after the dialog.
    ASSERT_TRUE(WaitFor([&] { return !desktop.FocusedRole(QStringLiteral("Control Panel")).isEmpty(); }))
        << desktop.FocusReport().toStdString();
    ASSERT_TRUE(KeysThen(x, panel, {QStringLiteral("alt+a")},
                         [&] { return desktop.FocusedRole(QStringLiteral("Control Panel")) == QLatin1String("combo box"); },
                         "the focus on the list of starts"))
        << desktop.FocusReport().toStdString();
    ASSERT_TRUE(KeysInPopup(x, panel, {QStringLiteral("F4")},
                            {QStringLiteral("Home"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
                             QStringLiteral("Return")}))
        << Windows(x);
    ASSERT_TRUE(TickKeepRunning(panel)) << Windows(x);

    // The slot is stored as the window closes, and a time that has begun
    // by then is tomorrow's. Its minute is chosen only now, with the slow
    // steps behind, at least half a minute ahead, and set from the time
    // the field shows: what "Daily at" proposed, which on a slow machine
    // may be a minute or more ago.
    const QString title = QStringLiteral("Control Panel");
    QTime shown;
    ASSERT_TRUE(WaitFor([&] {
        shown = QTime::fromString(desktop.Text(title, QStringLiteral("at"), QStringLiteral("spin box")),
                                  QStringLiteral("HH:mm"));
        return shown.isValid();
    })) << desktop.Problem().toStdString();
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime slot = QDateTime(now.date(), QTime(now.time().hour(), now.time().minute()))
                               .addSecs(now.time().second() < 30 ? 60 : 120);
    // Tab reaches the time's hours, the next Tab its minutes; each steps
    // on its own (the minutes do not carry into the hours).
    QStringList keys{QStringLiteral("alt+a"), QStringLiteral("Tab")};
    const auto stepTo = [&keys](int from, int to) {
        for (; from < to; ++from) keys << QStringLiteral("Up");
        for (; from > to; --from) keys << QStringLiteral("Down");
    };
    stepTo(shown.hour(), slot.time().hour());
    keys << QStringLiteral("Tab");
    stepTo(shown.minute(), slot.time().minute());
    keys << QStringLiteral("Escape");
    ASSERT_TRUE(x.Keys(panel, keys));
    ASSERT_TRUE(WaitFor([&] { return x.WaitForWindow(title, 100).isEmpty(); }))
        << Windows(x) << program.readAll().toStdString();
    ASSERT_LT(QDateTime::currentDateTime(), slot) << "the window closed only after the slot's time had come";
    EXPECT_EQ(program.state(), QProcess::Running) << "hidden to the notification area, not ended";
    // The icon is docked in jwm's tray, and shown there.
    QString icon;
    EXPECT_TRUE(WaitFor([&] { return !(icon = x.TrayIcon(program.processId())).isEmpty(); })) << Windows(x);

    // The slot written on closing names the task, today (or past midnight,
    // tomorrow) at the minute set.
    const QString slotTime = slot.time().toString(QStringLiteral("HH:mm"));
    int written = -1;
    const TUnicodeIniFile ini = Settings();
    for (int i = 0; i < 16 && written < 0; ++i)
        if (ini.ReadString(QStringLiteral("AutoTask") + QString::number(i), QStringLiteral("Name"), QString())
                .endsWith(QStringLiteral("daily.buj")))
            written = i;
    ASSERT_GE(written, 0) << SettingsText().toStdString();
    EXPECT_EQ(Key(ini, written, "BackupDate"), TodayNumber() + now.date().daysTo(slot.date())) << SettingsText().toStdString();
    EXPECT_EQ(std::lround(Key(ini, written, "BackupTime") / 60000.0), slot.time().msecsSinceStartOfDay() / 60000)
        << SettingsText().toStdString();

    // The autostart entry starts the program at logon with /auto.
    const QString entry = Path(QStringLiteral("home/.config/autostart/corvasta.desktop"));
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(entry); }));
    EXPECT_TRUE(QString::fromUtf8(Read(QStringLiteral("home/.config/autostart/corvasta.desktop")))
                    .contains(QRegularExpression(QStringLiteral("(?m)^Exec=.* /auto$"))))
        << Read(QStringLiteral("home/.config/autostart/corvasta.desktop")).toStdString();

    // The slot fires at its time, not before.
    while (QDateTime::currentDateTime() < slot.addSecs(-1)) {
        ASSERT_FALSE(Copied()) << "ran before its time " << slotTime.toStdString();
        QThread::msleep(200);
    }
    EXPECT_TRUE(WaitFor([this] { return Copied(); }, 60000)) << "slot at " << slotTime.toStdString() << "\n"
                                                            << Log().toStdString() << program.readAll().toStdString();
    EXPECT_EQ(program.state(), QProcess::Running);
    // The run's window closes by itself (its title changes while it counts
    // down: gone is when no window of the program is on the screen).
    EXPECT_TRUE(WaitFor([&] { return Windows(x).empty(); }, 60000)) << Windows(x);
    // A click on the icon lists the coming backups.
    ASSERT_TRUE(WaitFor([&] { return !(icon = x.TrayIcon(program.processId())).isEmpty(); }, 10000)) << Windows(x);
    ASSERT_EQ(x.Xdo({QStringLiteral("mousemove"), QStringLiteral("--window"), icon, QStringLiteral("4"), QStringLiteral("4"),
                     QStringLiteral("click"), QStringLiteral("1")})
                  .ExitCode,
              0);
    const QString info = x.WaitForWindow(QStringLiteral("^Corvasta.*\\(Version [0-9.]+\\)$"));
    ASSERT_FALSE(info.isEmpty()) << Windows(x) << program.readAll().toStdString();
    // Its "Control Panel" shows the window again; then, told to end, the
    // program ends.
    ASSERT_TRUE(x.Keys(info, {QStringLiteral("alt+p")}));
    EXPECT_FALSE(x.WaitForWindow(QStringLiteral("Control Panel")).isEmpty()) << Windows(x);
    program.terminate();
    EXPECT_TRUE(program.waitForFinished(20000)) << program.readAll().toStdString();
    if (program.state() != QProcess::NotRunning) {
        program.kill();
        program.waitForFinished(5000);
    }
}

// Told to end (SIGTERM, as the desktop does at logout) while an automatic
// backup works in its progress window, the program cancels the run and
// ends, whichever of its parts takes the signal: the main window's own or
// the run's canceller.
TEST_F(MainWindowJourney, ToldToEndWhileASlotRunsInItsWindowTheProgramEnds)
{
    // The program before the backup holds the run until the test lets it go.
    const QString task = SlotTask(QStringLiteral("H"), [this](TTaskSettings& t) { HoldBeforeBackup(t); });
    // A "daily at" slot whose time came a minute ago: the first look runs it,
    // with the end-of-run display that counts down.
    const QDateTime due = QDateTime::currentDateTime().addSecs(-60);
    WriteSettings({{task, 3, static_cast<int>(QDate(1899, 12, 30).daysTo(due.date())),
                    due.time().msecsSinceStartOfDay(), 127}},
                  [](TUnicodeIniFile& ini) { ini.WriteInteger(QStringLiteral("AutoTask0"), QStringLiteral("AutoEnd"), 1); });

    QProcess program;
    ASSERT_FALSE(OpenPanel(program).isEmpty());
    ASSERT_TRUE(WaitFor([this] { return QFileInfo::exists(Path(QStringLiteral("started"))); }, 60000))
        << program.readAll().toStdString() << Windows(x);

    program.terminate();
    const bool ended = program.waitForFinished(20000);
    Write(QStringLiteral("release"), "");
    if (!ended) {
        program.kill();
        program.waitForFinished(5000);
    }
    ASSERT_TRUE(ended) << "still running 20 s after SIGTERM\n" << Windows(x) << program.readAll().toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_FALSE(BackedUp(QStringLiteral("H"))) << "the run went on after the signal";
}

// The control panel with a slot due at logoff, told to end as the session
// ends (SIGTERM): the backup runs to its end first, then the program ends.
TEST_F(MainWindowJourney, TheEndOfTheSessionRunsTheBackupsDueAtLogoffFirst)
{
    const QString task = SlotTask(QStringLiteral("L"));
    WriteSettings({{task, 4, 0, 0}});
    QProcess program;
    ASSERT_FALSE(OpenPanel(program).isEmpty());
    EXPECT_FALSE(BackedUp(QStringLiteral("L")));

    program.terminate();
    const bool ended = program.waitForFinished(60000);
    if (!ended) program.kill();
    ASSERT_TRUE(ended) << program.readAll().toStdString() << Windows(x);
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_TRUE(BackedUp(QStringLiteral("L"))) << program.readAll().toStdString() << DefaultLog().toStdString();
    EXPECT_EQ(Key(Settings(), 0, "LastDate"), TodayNumber()) << "the slot's run was not recorded";
}

// Switching the language to German from the main menu while a run's window
// waits at its end retranslates the control panel and the run's window at
// once, and the next start is German too.
TEST_F(MainWindowJourney, SwitchingTheLanguageToGermanRetranslatesTheOpenWindowsAndIsKept)
{
    const QString task = RanTask();
    QProcess program;
    const QString panel = OpenPanel(program);
    ASSERT_FALSE(panel.isEmpty());
    ASSERT_TRUE(x.Keys(panel, {QStringLiteral("alt+o")}));
    const QString dialog = x.WaitForWindow(QStringLiteral("^Select backup task$"));
    ASSERT_FALSE(dialog.isEmpty());
    ASSERT_TRUE(x.Type(dialog, task));
    ASSERT_TRUE(x.Keys(dialog, {QStringLiteral("Return")}));
    ASSERT_TRUE(WaitFor([&] { return SettingsText().contains(QStringLiteral("daily.buj")); }));
    ASSERT_TRUE(x.Keys(panel, {QStringLiteral("alt+s")}));
    ASSERT_FALSE(x.WaitForWindow(QStringLiteral("=> Backup task"), 60000).isEmpty()) << Windows(x);

    // The main menu's fourth entry, "Language": the system's default first,
    // then the languages by name, German before English.
    ASSERT_TRUE(x.Keys(panel, {QStringLiteral("alt+m"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
                               QStringLiteral("Right"), QStringLiteral("Home"), QStringLiteral("Down"), QStringLiteral("Return")}));
    EXPECT_FALSE(x.WaitForWindow(QStringLiteral("Kontrollfenster")).isEmpty()) << Windows(x);
    EXPECT_TRUE(x.WaitForWindow(QStringLiteral("Control Panel"), 500).isEmpty()) << Windows(x);
    // The run's window waiting at its end stays open and is German too.
    EXPECT_FALSE(x.WaitForWindow(QStringLiteral("=> Sicherungsauftrag"), 30000).isEmpty()) << Windows(x);

    program.terminate();
    ASSERT_TRUE(program.waitForFinished(20000)) << program.readAll().toStdString();
    QProcess again;
    EXPECT_FALSE(OpenPanelTitled(again, QStringLiteral("Kontrollfenster")).isEmpty());
    again.terminate();
    again.waitForFinished(20000);
}

}  // namespace
