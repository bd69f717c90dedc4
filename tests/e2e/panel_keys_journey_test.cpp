// A person drives the control panel by its keys under a real X server and
// window manager, each key typed into the panel as it stands: Alt+Down and
// Alt+Up move the selected task of the list in front (the settings file
// keeps the new order), Ctrl+E opens it in its window, Ctrl+R, Ctrl+V and
// Ctrl+C bring a tool's page to the front and Alt+R, Alt+V and Alt+C start
// the task that page shows (the restored file, the verify log, the old file
// cleaned up tell that it ran); Ctrl+digit shows an automatic slot, with
// Shift one above ten, on a US and on a German keyboard layout, whose
// shifted digits are other symbols; Alt+X ends the program, or with "Keep
// running in background" ticked moves it to the notification area.
#include "journey_support.h"
#include "slot_support.h"
#include "support/accessible_desktop.h"
#include "support/external_tool.h"
#include "support/x_session.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

const QString Panel = QStringLiteral("Control Panel");

class PanelKeysJourney : public ::testing::Test, public JourneyOn<SlotFixture> {
protected:
    void SetUp() override
    {
        for (const char* tool : {"Xvfb", "jwm", "xdotool", "xprop", "dbus-daemon", "setxkbmap"})
            CORVASTA_REQUIRE_TOOL(tool);
    }

    void TearDown() override
    {
        if (program_.state() != QProcess::NotRunning) {
            program_.kill();
            program_.waitForFinished(5000);
        }
    }

    // The entries of a list the settings file keeps (its section), in order.
    QStringList Listed(const QString& section) const
    {
        const TUnicodeIniFile ini = Settings();
        QStringList entries;
        const int count = ini.ReadInteger(section, QStringLiteral("Count"), 0);
        for (int i = 0; i < count; ++i) entries << ini.ReadString(section, QStringLiteral("Task%1").arg(i), QString());
        return entries;
    }

    // Whether the page button of that name is the one pressed (a slot's
    // button with Role "check box").
    bool Pressed(const QString& button, const QString& role = QStringLiteral("radio button")) const
    {
        return desktop_.Shows(Panel, button, role, true);
    }

    // Types Keys into the panel and waits until the button Button shows
    // pressed.
    ::testing::AssertionResult KeysShow(const QStringList& keys, const QString& button,
                                        const QString& role = QStringLiteral("radio button")) const
    {
        return KeysThen(x_, panel_, keys, [&] { return Pressed(button, role); }, "\"" + button.toStdString() + "\" in front");
    }

    // The visible windows' titles, for a step that met another one.
    std::string Windows() const
    {
        std::string list;
        for (const QString& id : x_.Search({QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QStringLiteral(".")}))
            list += x_.Title(id).toStdString() + "\n";
        return list;
    }

    // The run of a tool's task, started from the panel: its window, titled
    // "... => Kind: File", comes to its closing display and is closed.
    void CloseRun(const QString& kindAndFile)
    {
        const QStringList shown = CloseClosingDisplay(x_, desktop_, QRegularExpression::escape(kindAndFile));
        ASSERT_FALSE(shown.isEmpty()) << Windows() << program_.readAll().toStdString();
        ASSERT_TRUE(x_.Activate(panel_));
    }

    TXSession x_;
    TAccessibleDesktop desktop_;
    QProcess program_;
    QString panel_;
};

TEST_F(PanelKeysJourney, TheListsToolsAndSlotsByTheirKeys)
{
    // Two backup tasks, a restore, two verify and a clean-up task, each in
    // its list; the first of each list is the current one.
    const QString a = SlotTask(QStringLiteral("A")), b = SlotTask(QStringLiteral("B"));
    Write(QStringLiteral("rbk/r.txt"), "restored");
    Write(QStringLiteral("r.rsj"), QStringLiteral("[Restore]\nSource=%1\nDestDir=%2\nOverwrite=0\nCreationTime=0\n"
                                                  "LogFile=1\nLogName=%3\n")
                                       .arg(Path(QStringLiteral("rbk")), Path(QStringLiteral("rout")),
                                            Path(QStringLiteral("restore.log")))
                                       .toUtf8());
    Write(QStringLiteral("vbk/f.txt"), "same");
    Write(QStringLiteral("vorig/f.txt"), "same");
    for (const char* name : {"v1", "v2"})
        Write(QLatin1String(name) + QStringLiteral(".vfj"),
              QStringLiteral("[Verify]\nSource=%1\nOrigin=0\nDestDir=%2\nLogFile=2\nLogName=%3\n")
                  .arg(Path(QStringLiteral("vbk")), Path(QStringLiteral("vorig")),
                       Path(QLatin1String(name) + QStringLiteral(".log")))
                  .toUtf8());
    Write(QStringLiteral("cbk/old.txt"), "old");
    Write(QStringLiteral("cbk/fresh.txt"), "fresh");
    {
        QFile old(Path(QStringLiteral("cbk/old.txt")));
        ASSERT_TRUE(old.open(QIODevice::ReadWrite));
        ASSERT_TRUE(old.setFileTime(QDateTime::currentDateTime().addDays(-40), QFileDevice::FileModificationTime));
    }
    Write(QStringLiteral("c.cuj"), QStringLiteral("[Cleanup]\nDirectory=%1\nMode=1\nTimeCount=30\nUseRecycler=0\n"
                                                  "LogFile=131\nLogName=%2\n")
                                       .arg(Path(QStringLiteral("cbk")), Path(QStringLiteral("clean.log")))
                                       .toUtf8());
    const QString r = Path(QStringLiteral("r.rsj")), v1 = Path(QStringLiteral("v1.vfj")), v2 = Path(QStringLiteral("v2.vfj")),
                  c = Path(QStringLiteral("c.cuj"));
    WriteSettings({}, [&](TUnicodeIniFile& ini) {
        const auto list = [&ini](const QString& section, const QStringList& files) {
            ini.WriteInteger(section, QStringLiteral("Count"), static_cast<int>(files.size()));
            for (int i = 0; i < files.size(); ++i) ini.WriteString(section, QStringLiteral("Task%1").arg(i), files[i]);
        };
        list(QStringLiteral("MyBackup"), {a, b});
        ini.WriteString(QStringLiteral("Backup"), QStringLiteral("LastFile"), a);
        list(QStringLiteral("MyRestore"), {r});
        ini.WriteString(QStringLiteral("MyRestore"), QStringLiteral("LastFile"), r);
        list(QStringLiteral("MyVerify"), {v1, v2});
        ini.WriteString(QStringLiteral("MyVerify"), QStringLiteral("LastFile"), v1);
        list(QStringLiteral("MyCleanup"), {c});
        ini.WriteString(QStringLiteral("MyCleanup"), QStringLiteral("LastFile"), c);
    });

    ASSERT_NO_FATAL_FAILURE(OpenControlPanel(x_, desktop_, program_, panel_));
    ASSERT_TRUE(WaitFor([&] { return Pressed(QStringLiteral("Backups")); })) << Windows();

    // The backup list: its selected task moves down and back up.
    ASSERT_TRUE(KeysThen(x_, panel_, {QStringLiteral("alt+Down")}, [&] { return Listed(QStringLiteral("MyBackup")) == QStringList{b, a}; },
                         "the task moved down in the settings file"))
        << Listed(QStringLiteral("MyBackup")).join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(KeysThen(x_, panel_, {QStringLiteral("alt+Up")}, [&] { return Listed(QStringLiteral("MyBackup")) == QStringList{a, b}; },
                         "the task moved back up in the settings file"))
        << Listed(QStringLiteral("MyBackup")).join(QLatin1Char('|')).toStdString();
    // Ctrl+E opens the selected task in the editor.
    const QString editorTitle = QStringLiteral("Configure backup task");
    QString editor;
    ASSERT_TRUE(KeysThen(x_, panel_, {QStringLiteral("ctrl+e")}, [&] { return !(editor = x_.WaitForWindow(editorTitle, 100)).isEmpty(); },
                         "the editor"))
        << Windows();
    // It shows A's destination.
    QStringList shown;
    EXPECT_TRUE(WaitFor([&] {
        shown = desktop_.Names(editorTitle, false);
        return shown.contains(Path(QStringLiteral("dstA")));
    })) << shown.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(shown.contains(Path(QStringLiteral("dstB"))));
    ASSERT_TRUE(KeysFor(x_, desktop_, editor, QStringLiteral("Configure backup task"), QStringLiteral("Close"),
                        QStringLiteral("push button"), {QStringLiteral("alt+c")}));
    ASSERT_TRUE(WaitFor([&] { return x_.WaitForWindow(editorTitle, 100).isEmpty(); })) << Windows();

    // Ctrl+R shows the restore tool; Alt+R starts its task.
    ASSERT_TRUE(KeysShow({QStringLiteral("ctrl+r")}, QStringLiteral("Restore")));
    EXPECT_TRUE(Pressed(QStringLiteral("Tools")));
    // The run lists the files it found, all taken; Alt+Y restores them.
    QString files;
    ASSERT_TRUE(KeysThen(x_, panel_, {QStringLiteral("alt+r")},
                         [&] { return !(files = x_.WaitForWindow(QStringLiteral("^Restore files \\[r\\.rsj"), 100)).isEmpty(); },
                         "the list of the files to restore", 60000))
        << Windows();
    ASSERT_TRUE(KeysThen(x_, files, {QStringLiteral("alt+y")},
                         [&] { return QFile::exists(Path(QStringLiteral("rout/r.txt"))); }, "the restored file", 60000))
        << Windows();
    ASSERT_NO_FATAL_FAILURE(CloseRun(QStringLiteral("Restore task: r.rsj")));

    // Ctrl+V shows the verify tool, whose list takes Alt+Down; Alt+V asks
    // and starts the task it shows, moved or not.
    ASSERT_TRUE(KeysShow({QStringLiteral("ctrl+v")}, QStringLiteral("Verify")));
    ASSERT_TRUE(KeysThen(x_, panel_, {QStringLiteral("alt+Down")}, [&] { return Listed(QStringLiteral("MyVerify")) == QStringList{v2, v1}; },
                         "the verify task moved down in the settings file"))
        << Listed(QStringLiteral("MyVerify")).join(QLatin1Char('|')).toStdString();
    QString question;
    ASSERT_TRUE(KeysThen(x_, panel_, {QStringLiteral("alt+v")},
                         [&] { return !(question = x_.WaitForWindow(QStringLiteral("^Verify task$"), 100)).isEmpty(); },
                         "the question before the verify run"))
        << Windows();
    ASSERT_TRUE(KeysThen(x_, question, {QStringLiteral("alt+y")},
                         [&] { return QFileInfo(Path(QStringLiteral("v1.log"))).size() > 0; }, "the verify log", 60000))
        << Windows();
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("v2.log"))));
    ASSERT_NO_FATAL_FAILURE(CloseRun(QStringLiteral("Verify task: v1.vfj")));

    // Ctrl+C shows the clean-up tool; Alt+C starts its task.
    ASSERT_TRUE(KeysShow({QStringLiteral("ctrl+c")}, QStringLiteral("Clean up")));
    // The run lists the files it would delete, nothing gone yet; Alt+Y
    // deletes them.
    QString doomed;
    ASSERT_TRUE(KeysThen(x_, panel_, {QStringLiteral("alt+c")},
                         [&] { return !(doomed = x_.WaitForWindow(QStringLiteral("^Delete files \\[c\\.cuj"), 100)).isEmpty(); },
                         "the list of the files to delete", 60000))
        << Windows();
    EXPECT_TRUE(QFile::exists(Path(QStringLiteral("cbk/old.txt"))));
    ASSERT_TRUE(KeysThen(x_, doomed, {QStringLiteral("alt+y")},
                         [&] { return !QFile::exists(Path(QStringLiteral("cbk/old.txt"))); }, "the old file cleaned up", 60000))
        << Windows();
    EXPECT_TRUE(QFile::exists(Path(QStringLiteral("cbk/fresh.txt"))));
    ASSERT_NO_FATAL_FAILURE(CloseRun(QStringLiteral("Cleanup task: c.cuj")));

    // The automatic slots: Ctrl+digit, Ctrl+0 the tenth, Ctrl+Shift+digit
    // the one ten above. Their buttons are one of a group, each a check box
    // read by the slot it shows.
    const QString slot = QStringLiteral("check box");
    const auto slotButton = [](int n) { return QStringLiteral("Show automatic backup %1").arg(n); };
    ASSERT_TRUE(KeysShow({QStringLiteral("ctrl+3")}, slotButton(3), slot));
    EXPECT_TRUE(Pressed(QStringLiteral("Time schedules")));
    ASSERT_TRUE(KeysShow({QStringLiteral("ctrl+0")}, slotButton(10), slot));
    ASSERT_TRUE(KeysShow({QStringLiteral("ctrl+shift+3")}, slotButton(13), slot));
    // A German layout: Shift gives the digit row's symbols of its own
    // (", §, &), which name the same slots.
    const ToolResult german = RunTool(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), QStringLiteral("de")}, QString(),
                                      10000, x_.Environment());
    ASSERT_EQ(german.ExitCode, 0) << german.Output.toStdString();
    ASSERT_TRUE(KeysShow({QStringLiteral("ctrl+shift+2")}, slotButton(12), slot));
    ASSERT_TRUE(KeysShow({QStringLiteral("ctrl+shift+6")}, slotButton(16), slot));
    ASSERT_TRUE(KeysShow({QStringLiteral("ctrl+7")}, slotButton(7), slot));
    ASSERT_TRUE(KeysShow({QStringLiteral("ctrl+b")}, QStringLiteral("Backups")));

    // Alt+X with "Keep running in background" ticked: the window goes, the
    // icon stays in the notification area and the program runs on.
    ASSERT_TRUE(Tick(x_, desktop_, panel_, Panel, QStringLiteral("Keep running in background"), QStringLiteral("alt+k")));
    ASSERT_TRUE(KeysThen(x_, panel_, {QStringLiteral("alt+x")}, [&] { return x_.WaitForWindow(Panel, 100).isEmpty(); },
                         "the panel's going"))
        << Windows();
    EXPECT_TRUE(WaitFor([&] { return !x_.TrayIcon(program_.processId()).isEmpty(); }, 10000)) << Windows();
    EXPECT_EQ(program_.state(), QProcess::Running) << "moved to the notification area, not ended";
    program_.terminate();
    EXPECT_TRUE(program_.waitForFinished(20000)) << program_.readAll().toStdString();
}

}  // namespace
