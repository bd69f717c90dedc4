// A person on the control panel's backup tasks page, under a real X server
// and window manager: "Shortcut" puts a desktop entry on the desktop that
// starts the selected task, and "Insert comments" puts a comment line into
// the list, which the settings file keeps as one. "Task Scheduler" makes a
// scheduled task of the selected task that a real user service manager
// holds, and its start from the Task Scheduler page runs it through the
// manager, which backs the task up. The selected task's summary takes the
// mouse: its log line opens the task's log settings, its option icons the
// editor on their page.
#include "journey_support.h"
#include "slot_support.h"
#include "user_manager.h"
#include "support/accessible_desktop.h"
#include "support/x_session.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <utility>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class BackupPageJourney : public ::testing::Test, public JourneyOn<SlotFixture> {
protected:
    void SetUp() override
    {
        for (const char* tool : {"Xvfb", "jwm", "xdotool", "dbus-daemon"}) CORVASTA_REQUIRE_TOOL(tool);
    }

    // The settings file as text (the program writes it as UTF-16LE).
    QString SettingsText() const
    {
        QFile f(SettingsFile());
        if (!f.open(QIODevice::ReadOnly)) return QString();
        const QByteArray data = f.readAll();
        return data.startsWith("\xff\xfe")
                   ? QString::fromUtf16(reinterpret_cast<const char16_t*>(data.constData() + 2), (data.size() - 2) / 2)
                   : QString::fromUtf8(data);
    }
};

TEST_F(BackupPageJourney, AShortcutOnTheDesktopAndACommentLineFromThePage)
{
    Write(QStringLiteral("src/a.txt"), "alpha");
    const QString task = Save(Task(Path(QStringLiteral("dst")), {Path(QStringLiteral("src"))}));
    WriteSettings({}, [&task](TUnicodeIniFile& ini) {
        ini.WriteInteger(QStringLiteral("MyBackup"), QStringLiteral("Count"), 1);
        ini.WriteString(QStringLiteral("MyBackup"), QStringLiteral("Task0"), task);
    });
    ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("home/Desktop"))));

    TXSession x;
    TAccessibleDesktop desktop;
    QProcess program;
    QString panel;
    ASSERT_NO_FATAL_FAILURE(OpenControlPanel(x, desktop, program, panel));

    // The list's task is selected: its shortcut, with the options as offered.
    ASSERT_TRUE(WaitFor([&] { return desktop.Press(QStringLiteral("Control Panel"), QStringLiteral("Shortcut"),
                                                   QStringLiteral("push button")); }));
    const QString options = x.WaitForWindow(QStringLiteral("^Create Desktop shortcut to start backups$"));
    ASSERT_FALSE(options.isEmpty()) << program.readAll().toStdString();
    const QString entry = Path(QStringLiteral("home/Desktop/Qx-Bu-daily.desktop"));
    ASSERT_TRUE(KeysThen(x, options, {QStringLiteral("Return")}, [&] { return QFileInfo::exists(entry); },
                         "the desktop entry"));
    QFile written(entry);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(written.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("Exec=")) && text.contains(task)) << text.toStdString();

    // A comment line before the selected task.
    ASSERT_TRUE(WaitFor([&] { return desktop.Press(QStringLiteral("Control Panel"), QStringLiteral("Comment"),
                                                   QStringLiteral("push button")); }));
    const QString input = x.WaitForWindow(QStringLiteral("^Insert comment line$"));
    ASSERT_FALSE(input.isEmpty()) << program.readAll().toStdString();
    ASSERT_TRUE(x.Keys(input, {QStringLiteral("ctrl+a")}));
    ASSERT_TRUE(x.Type(input, QStringLiteral("==> weekly")));
    ASSERT_TRUE(KeysThen(x, input, {QStringLiteral("Return")},
                         [&] { return SettingsText().contains(QStringLiteral("Task0=&==> weekly")); },
                         "the comment line in the settings file"))
        << SettingsText().toStdString();
    EXPECT_TRUE(SettingsText().contains(QStringLiteral("Task1=") + task)) << SettingsText().toStdString();

    ASSERT_TRUE(x.Keys(panel, {QStringLiteral("alt+x")}));
    ASSERT_TRUE(program.waitForFinished(20000)) << program.readAll().toStdString();
}

// The selected task's summary by the mouse: a click on its log line opens
// the task's log settings, and what is chosen there is in the task file
// once they close; a click on an option icon opens the task in the editor
// on the page of that option.
TEST_F(BackupPageJourney, TheSummarysLogLineAndOptionIconsByTheMouse)
{
    Write(QStringLiteral("src/a.txt"), "alpha");
    TTaskSettings t = Task(Path(QStringLiteral("dst")), {Path(QStringLiteral("src"))});
    t.LogFile = 1;
    t.Compress = true;
    t.SyncFiles = true;
    const QString task = Save(t);
    WriteSettings({}, [&task](TUnicodeIniFile& ini) {
        ini.WriteInteger(QStringLiteral("MyBackup"), QStringLiteral("Count"), 1);
        ini.WriteString(QStringLiteral("MyBackup"), QStringLiteral("Task0"), task);
    });
    const auto key = [&task](const char* name) {
        return TUnicodeIniFile::CreateForRead(task).ReadString(QStringLiteral("Global"), QLatin1String(name), QString());
    };

    TXSession x;
    TAccessibleDesktop desktop;
    QProcess program;
    QString panel;
    ASSERT_NO_FATAL_FAILURE(OpenControlPanel(x, desktop, program, panel));
    const QString title = QStringLiteral("Control Panel");
    // Where a control shows on the screen, found by its role and name.
    const auto place = [&](const QString& role, const QString& name) {
        for (const TAccessibleDesktop::TPlaced& p : desktop.Placed(title, role))
            if (p.Name == name) return p.Place;
        return QRect();
    };
    // The option icons, pictures without a name, from left to right.
    const auto icons = [&] {
        QList<QRect> row;
        for (const TAccessibleDesktop::TPlaced& p : desktop.Placed(title, QStringLiteral("graphic"))) row << p.Place;
        std::sort(row.begin(), row.end(), [](const QRect& a, const QRect& b) { return a.x() < b.x(); });
        return row;
    };
    const auto click = [&x](const QRect& at) {
        return x.Xdo({QStringLiteral("mousemove"), QString::number(at.center().x()), QString::number(at.center().y()),
                      QStringLiteral("click"), QStringLiteral("1")})
                   .ExitCode == 0;
    };

    // The log line: verbose, into a log file of the task's own.
    QRect line;
    ASSERT_TRUE(WaitFor([&] { return !(line = place(QStringLiteral("label"), QStringLiteral("Log: Short"))).isNull(); }))
        << desktop.Names(title).join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(click(line));
    const QString logTitle = QStringLiteral("^Settings for Backup log$");
    const QString settings = x.WaitForWindow(logTitle);
    ASSERT_FALSE(settings.isEmpty()) << program.readAll().toStdString();
    ASSERT_TRUE(Tick(x, desktop, settings, logTitle, QStringLiteral("Verbose"), QStringLiteral("alt+v"), true,
                     QStringLiteral("radio button")));
    ASSERT_TRUE(Tick(x, desktop, settings, logTitle, QStringLiteral("Use following log file for current task"),
                     QStringLiteral("alt+t"), true, QStringLiteral("radio button")));
    ASSERT_TRUE(WaitFor([&] { return desktop.Focus(logTitle, QStringLiteral("Log file"), QStringLiteral("text")); }));
    ASSERT_TRUE(WaitFor([&] { return desktop.HasFocus(logTitle, QStringLiteral("Log file"), QStringLiteral("text")); }));
    ASSERT_TRUE(x.Keys(settings, {QStringLiteral("ctrl+a")}));
    ASSERT_TRUE(x.Type(settings, QStringLiteral("daily-own")));
    ASSERT_TRUE(KeysThen(x, settings, {QStringLiteral("Return")}, [&] { return x.WaitForWindow(logTitle, 100).isEmpty(); },
                         "the log settings' closing"));
    EXPECT_TRUE(WaitFor([&] { return key("LogFile") == QLatin1String("3") && key("LogName") == QLatin1String("daily-own.log"); }))
        << ReadFile(task).toStdString();
    EXPECT_TRUE(WaitFor([&] { return !place(QStringLiteral("label"), QStringLiteral("Log: Verbose")).isNull(); }))
        << desktop.Names(title).join(QLatin1Char('|')).toStdString();

    // The option icons, compression's first, then security copies': the
    // editor opens on the task's settings, then on the other options.
    const QString editorTitle = QStringLiteral("Configure backup task");
    QList<QRect> row;
    // Only the task's options show theirs.
    ASSERT_TRUE(WaitFor([&] { return (row = icons()).size() == 2; })) << row.size() << " icons";
    for (const auto& [icon, page] : {std::pair{0, "Task settings"}, std::pair{1, "Other options"}}) {
        SCOPED_TRACE(page);
        ASSERT_TRUE(click(row[icon]));
        const QString editor = x.WaitForWindow(editorTitle);
        ASSERT_FALSE(editor.isEmpty()) << program.readAll().toStdString();
        QString selected;
        EXPECT_TRUE(WaitFor([&] {
            for (const TAccessibleDesktop::TPlaced& tab : desktop.Placed(editorTitle, QStringLiteral("page tab")))
                if (tab.Selected && (tab.Name == QLatin1String("Task settings") || tab.Name == QLatin1String("Other options") ||
                                     tab.Name == QLatin1String("Directories to be backed up")))
                    selected = tab.Name;
            return selected == QLatin1String(page);
        })) << "the page in front: " << selected.toStdString();
        ASSERT_TRUE(KeysFor(x, desktop, editor, editorTitle, QStringLiteral("Close"), QStringLiteral("push button"),
                            {QStringLiteral("alt+c")}));
        ASSERT_TRUE(WaitFor([&] { return x.WaitForWindow(editorTitle, 100).isEmpty(); }));
        ASSERT_TRUE(WaitFor([&] { return desktop.TakesKeys(title, QStringLiteral("Shortcut"), QStringLiteral("push button")); }));
    }

    ASSERT_TRUE(x.Keys(panel, {QStringLiteral("alt+x")}));
    ASSERT_TRUE(program.waitForFinished(20000)) << program.readAll().toStdString();
}

TEST_F(BackupPageJourney, TheTaskSchedulerButtonMakesAScheduledTaskTheServiceManagerRuns)
{
    TUserManager manager;
    if (!manager.Start(Environment())) {
        GTEST_SKIP() << manager.Error.toStdString();
    }
    Write(QStringLiteral("src/a.txt"), "alpha");
    Write(QStringLiteral("src/sub/b.txt"), "beta");
    const QString task = Save(Task(Path(QStringLiteral("dst")), {Path(QStringLiteral("src"))}));
    WriteSettings({}, [&task](TUnicodeIniFile& ini) {
        ini.WriteInteger(QStringLiteral("MyBackup"), QStringLiteral("Count"), 1);
        ini.WriteString(QStringLiteral("MyBackup"), QStringLiteral("Task0"), task);
    });

    TXSession x;
    TAccessibleDesktop desktop;
    QProcess program;
    ASSERT_NO_FATAL_FAILURE(StartWithDesktop(x, desktop, program, {}));
    const QString panel = x.WaitForWindow(QStringLiteral("Control Panel"));
    ASSERT_FALSE(panel.isEmpty()) << program.readAll().toStdString();

    // The page's button, not the page of the same name (a check box).
    ASSERT_TRUE(WaitFor([&] { return desktop.Press(QStringLiteral("Control Panel"), QStringLiteral("Task Scheduler"),
                                                   QStringLiteral("push button")); }));
    ASSERT_TRUE(AnswerScheduleWizardAsProposed(x, desktop, program, QStringLiteral("^Backup$")));

    // The units are written, and the manager holds the timer.
    QString service;
    ASSERT_TRUE(WaitForScheduledTimer(manager, Path(QStringLiteral("home/.config/systemd/user")), task, &service))
        << program.readAll().toStdString();
    QString state;

    // On the Task Scheduler page (its page button, one of a group, is a
    // radio button), the task is listed and selected: "Run selected task
    // immediately" starts it through the manager, which runs the gate and
    // then the backup.
    ASSERT_TRUE(WaitFor([&] { return desktop.Press(QStringLiteral("Control Panel"), QStringLiteral(" Task Scheduler "),
                                                   QStringLiteral("radio button")); }));
    ASSERT_TRUE(WaitFor([&] {
        return desktop.Press(QStringLiteral("Control Panel"), QStringLiteral("Run selected task immediately"),
                             QStringLiteral("push button"));
    })) << program.readAll().toStdString();

    // The backup's files, and the service run to its end.
    ASSERT_TRUE(WaitFor([&] {
        QDirIterator copied(Path(QStringLiteral("dst")), {QStringLiteral("b.txt")}, QDir::Files, QDirIterator::Subdirectories);
        return copied.hasNext();
    }, 120000)) << Log().toStdString();
    ASSERT_TRUE(WaitFor([&] {
        manager.Systemctl({QStringLiteral("show"),
                           QStringLiteral("--property=ActiveState,Result,ExecMainStatus,ExecMainStartTimestamp"), service},
                          &state);
        return state.contains(QStringLiteral("ActiveState=inactive"));
    }, 60000)) << state.toStdString();
    // The manager started it (a unit never started has no start time).
    EXPECT_TRUE(state.contains(QRegularExpression(QStringLiteral("ExecMainStartTimestamp=\\S")))) << state.toStdString();
    EXPECT_TRUE(state.contains(QStringLiteral("Result=success"))) << state.toStdString();
    EXPECT_TRUE(state.contains(QStringLiteral("ExecMainStatus=0"))) << state.toStdString() << Log().toStdString();

    ASSERT_TRUE(x.Keys(panel, {QStringLiteral("alt+x")}));
    ASSERT_TRUE(program.waitForFinished(20000)) << program.readAll().toStdString();
}

}  // namespace
