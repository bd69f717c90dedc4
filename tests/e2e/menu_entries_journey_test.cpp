// No dead ends: a person opens every entry of the control panel's main
// menu once, by keys, under a real X server and window manager. An entry
// that opens a window is closed again; one that opens the manual hands an
// address to the desktop's opener (a recording stand-in for xdg-open on
// PATH), and that address names a page of the manual beside the program.
// Any error or warning box on the way fails the journey and names the
// entry (a box that tells why there is nothing to show yet, such as a log
// no run has written, is no dead end). Entries that act (a deletion, a language switch) are left out and
// listed with the reason. The same walk goes over the menus of the task
// editor opened from the panel and over the notification area's menu, of
// the panel's program and of the program started at logon that stays; the
// editor opened on a laptop's small screen fits it with every page in
// reach. With an update source the editor's "Homepage" hands the source's
// site to the opener; the box of the preferences that puts an entry into a
// file manager's folder menu writes and removes that entry.
#include "journey_support.h"

#include "foundation/unicode_ini_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <QFile>
#include <QPoint>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

// One entry: the keys from the control panel that choose it, and what it
// opens: a window whose title matches Window (closed with Escape), or the
// manual's page Page (or a web address) through the desktop's opener.
struct TMenuWalkEntry {
    const char* Entry;
    QStringList Keys;
    const char* Window;
    const char* Page;
};

// Entries not chosen, and why: choosing them changes what the person has.
struct TMenuWalkSkip {
    const char* Entry;
    const char* Reason;
};
const TMenuWalkSkip SkippedEntries[] = {
    {"Menu > Logs > Selected task > Delete log ...", "deletes the task's log"},
    {"Menu > Logs > Delete old log files ...", "deletes logs"},
    {"Menu > Logs > FTP communication log > Delete ...", "deletes the log"},
    {"Menu > Logs > Mail delivery log > Delete ...", "deletes the log"},
    {"Menu > Preferences > Printer ...", "disabled without a printer on the system (its tip says so); the keys pass over it"},
    {"Menu > Language > (a language)", "switches the program's language (its own journey)"},
    {"Menu > Help > Check for update / Homepage / Download", "not offered without an update source"},
};

const TMenuWalkSkip SkippedTrayEntries[] = {
    {"Start backups > (a task)", "starts a backup (disabled without automatic backups; the keys pass over it)"},
    {"Restore / Verify / Cleanup > (a task)", "starts the tool's task"},
    {"Standby > with / without backup", "puts the machine to sleep"},
    {"Shutdown > (every entry)", "shuts the machine down"},
    {"Logoff > with / without backup", "ends the session"},
    {"Quit program", "ends the program (its own journey)"},
    {"Notification area icon > (a style)", "changes the icon and keeps it in the settings"},
    {"Check for update ...", "not offered without an update source"},
};

const TMenuWalkSkip SkippedEditorEntries[] = {
    {"Menu > Backup task > New ...", "replaces the task in the editor"},
    {"Menu > Backup task > Recently-opened tasks > (a task)", "replaces the task in the editor"},
    {"Menu > Actions > Start backup", "runs the task (its own journey)"},
    {"Destination > Start backup", "runs the task (its own journey)"},
    {"Destination > Save task", "disabled while the task is unchanged; the keys pass over it"},
    {"Menu > Backup task > Save", "disabled while the task is unchanged; the keys pass over it"},
    {"Menu > Backup task > Show all files to be backed up ... (also in the destination's menu)",
     "shown only for tasks into zip archives or by the archive mark (not this one)"},
    {"Open recent tasks button > (a task)", "replaces the task in the editor"},
    {"Menu > Actions > Logs > Current log > Delete ...", "deletes the task's log"},
    {"Menu > Actions > Scheduled tasks > (both)",
     "not offered without a user service manager (its tip says why); the keys pass over it"},
};

// The entries of the notification area's menu walked, each by its keys in
// the menu opened at the icon.
std::vector<TMenuWalkEntry> TrayEntries()
{
    const QString down = QStringLiteral("Down"), right = QStringLiteral("Right"), ret = QStringLiteral("Return");
    return {
        {"Control Panel", {down, ret}, "Control Panel", nullptr},
        {"Restore > Open dialog ...", {down, down, right, ret}, "Restore", nullptr},
        {"Verify > Open dialog ...", {down, down, down, right, ret}, "Verif", nullptr},
        {"Cleanup > Open dialog ...", {down, down, down, down, right, ret}, "Clean", nullptr},
        {"Show > Log file", {down, down, down, down, down, down, down, down, right, ret}, "\\[.*task\\.log\\]$", nullptr},
        {"Show > Error log", {down, down, down, down, down, down, down, down, right, down, ret}, "^Information$", nullptr},
        {"Show > Help", {down, down, down, down, down, down, down, down, right, down, down, ret}, nullptr, "qx-task.html"},
        {"Show > License",
         {down, down, down, down, down, down, down, down, right, down, down, down, ret}, nullptr, "qx-info.html"},
        {"Show > Version info",
         {down, down, down, down, down, down, down, down, right, down, down, down, down, ret}, "^Corvasta - [0-9]+-bit( \\(Version [0-9.]+\\))?$", nullptr},
        {"Reset program", {QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Up"), ret}, "Control Panel", nullptr},
        {"Cancel", {QStringLiteral("Up"), ret}, nullptr, nullptr},
        // After its own "Cancel" the menu still comes.
        {"Cancel, once more", {QStringLiteral("Up"), ret}, nullptr, nullptr},
    };
}

template <std::size_t N>
std::string SkippedText(const TMenuWalkSkip (&skipped)[N])
{
    std::string text;
    for (const TMenuWalkSkip& s : skipped) text += std::string(s.Entry) + ": " + s.Reason + "; ";
    return text;
}

class MenuEntriesJourney : public ::testing::Test, public JourneyFixture {
protected:
    void SetUp() override
    {
        for (const char* tool : {"Xvfb", "jwm", "xdotool", "xprop", "dbus-daemon"}) CORVASTA_REQUIRE_TOOL(tool);
        bin_ = Path(QStringLiteral("bin"));
        QDir().mkpath(bin_);
        record_ = Path(QStringLiteral("opened.txt"));
        QFile script(bin_ + QStringLiteral("/xdg-open"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // Written beside and renamed: the name stands for the whole text.
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1.part' && mv '%1.part' '%1'\n")
                         .arg(record_)
                         .toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Waits until done holds, reading the program's output all the while
    // so that its pipe never fills and blocks it.
    bool Serving(const std::function<bool()>& done, int ms = 20000)
    {
        return WaitReading(program_, output_, done, ms);
    }

    // The visible windows' titles, one a line.
    QString Titles() const
    {
        QString list;
        const ToolResult ids = x_.Xdo({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QStringLiteral(".")});
        for (const QString& id : ids.Output.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            list += x_.Title(id) + QLatin1Char('\n');
        return list;
    }

    // What tells of an error in the program's windows on the screen now,
    // beyond what they showed before the walk (a page's note that says
    // what cannot be done here is no dead end); empty when nothing. It is
    // looked for twice per entry: read an object at a time, the texts cost
    // seconds a look on a loaded machine, and the walk of the editor's
    // menus came near its time limit.
    QString ErrorShown() const
    {
        if (ErrorBoxShown()) return QStringLiteral("an error box: ") + desktop_.ShownNames().join(QLatin1String(" | "));
        for (const QString& text : desktop_.ShownNames())
            if (!standing_.contains(text))
                for (const char* phrase : {"not found", "not available", "Cannot open", "cannot be opened"})
                    if (text.contains(QLatin1String(phrase), Qt::CaseInsensitive)) return text;
        return QString();
    }

    // Whether an error or warning box is on the screen: its title alone,
    // which the window system tells at once, in one look at the windows.
    bool ErrorBoxShown() const
    {
        return !x_.Search({QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QStringLiteral("^(Error|Warning)$")})
                    .isEmpty();
    }

    // The program's windows on the screen now, one title a line (the icon
    // in the notification area left out).
    QString ProgramTitles() const
    {
        QString list;
        const QString icon = x_.TrayIcon(program_.processId());
        const ToolResult ids = x_.Xdo({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                       QString::number(program_.processId()), QStringLiteral("--name"), QStringLiteral(".")});
        for (const QString& id : ids.Output.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            if (id != icon) list += x_.Title(id) + QLatin1Char('\n');
        return list;
    }

    // Right-clicks the program's icon in the notification area and waits
    // for its menu.
    ::testing::AssertionResult OpenTrayMenu()
    {
        if (::testing::AssertionResult opened = OpenIconMenu(x_, program_, output_, &trayBase_); !opened)
            return opened << "; windows:\n" << Titles().toStdString();
        return ::testing::AssertionSuccess();
    }

    // Right-clicks the label of the task editor's destination and waits for
    // the menu of its panel.
    ::testing::AssertionResult OpenDestinationMenu(const QString& editor)
    {
        if (!x_.Activate(editor)) return ::testing::AssertionFailure() << "the editor did not come to the front";
        QPoint at;
        for (const TAccessibleDesktop::TPlaced& label : desktop_.Placed(QStringLiteral("Configure backup task"), QStringLiteral("label")))
            if (label.Name == QLatin1String("Destination:")) at = label.Place.center();
        if (at.isNull()) return ::testing::AssertionFailure() << "no label of the destination";
        const qsizetype before = ShownWindows(x_);
        x_.Xdo({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
                QStringLiteral("3")});
        if (!Serving([&] { return ShownWindows(x_) > before; }))
            return ::testing::AssertionFailure() << "no menu at the destination; windows:\n" << Titles().toStdString();
        return ::testing::AssertionSuccess();
    }

    // Chooses the entry and checks what it opens, closing it again: its keys
    // go to the window panel, or with open to the menu open opens (panel
    // then is the program's window to come back to, if any).
    void Walk(const QString& panel, const TMenuWalkEntry& e,
              const std::function<::testing::AssertionResult()>& open = {})
    {
        SCOPED_TRACE(e.Entry);
        QFile::remove(record_);
        if (!open) {
            ASSERT_TRUE(x_.Keys(panel, e.Keys));
        } else {
            ASSERT_TRUE(open());
            QStringList args{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60")};
            ASSERT_EQ(x_.Xdo(args + e.Keys).ExitCode, 0);
        }
        if (e.Window) {
            const QString title = QString::fromLatin1(e.Window);
            QString shown;
            // Watched for by the titles only: a look at the windows' texts
            // walks every window the program keeps and takes seconds on a
            // loaded machine, while the window it opened went unseen. The
            // texts are looked at once it is there.
            ASSERT_TRUE(Serving([&] {
                shown = x_.WaitForWindow(title, 100);
                return !shown.isEmpty() || ErrorBoxShown();
            })) << e.Entry << " opened nothing (" << ErrorShown().toStdString() << "); windows:\n"
                << Titles().toStdString();
            ASSERT_EQ(ErrorShown().toStdString(), "") << e.Entry;
            ASSERT_FALSE(shown.isEmpty()) << e.Entry;
            ASSERT_TRUE(x_.Keys(shown, {QStringLiteral("Escape")}));
            ASSERT_TRUE(Serving([&] { return x_.WaitForWindow(title, 100).isEmpty(); }))
                << e.Entry << " stayed open";
        } else if (e.Page) {
            ASSERT_TRUE(Serving([&] { return QFile::exists(record_) || ErrorBoxShown(); }))
                << e.Entry << " opened nothing (" << ErrorShown().toStdString() << "); windows:\n"
                << Titles().toStdString();
            ASSERT_EQ(ErrorShown().toStdString(), "") << e.Entry;
            QFile f(record_);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QUrl address(QString::fromUtf8(f.readAll()));
            // A web page by its address; the manual's by its file beside the program.
            if (QByteArray(e.Page).contains("://")) {
                EXPECT_EQ(address.toString().toStdString(), e.Page) << e.Entry;
            } else {
                EXPECT_TRUE(address.isLocalFile()) << address.toString().toStdString();
                EXPECT_EQ(QFileInfo(address.toLocalFile()).fileName().toStdString(), e.Page) << e.Entry;
                EXPECT_TRUE(QFileInfo(address.toLocalFile()).isFile()) << address.toString().toStdString();
            }
        }
        if (!panel.isEmpty()) {
            // Back at the panel, with nothing left in front of it.
            ASSERT_TRUE(Serving([&] { return x_.Activate(panel); }));
            EXPECT_EQ(ErrorShown().toStdString(), "") << e.Entry;
        } else {
            // Nothing of the program left on the screen: the next right
            // click opens the menu again.
            ASSERT_TRUE(Serving([&] { return ProgramTitles().isEmpty() && ShownWindows(x_) <= trayBase_; }))
                << ProgramTitles().toStdString();
        }
    }

    // A task run once (which leaves its log), then the program on the
    // desktop with the recording opener on PATH, the task opened in it:
    // panel is its control panel.
    // Screen, when given, is the size of the desktop's screen.
    void OpenPanel(QString& panel, const QString& screen = QString())
    {
        Write(QStringLiteral("src/a.txt"), "alpha");
        const QString task = Save(Task(Path(QStringLiteral("dst")), {Path(QStringLiteral("src"))}));
        ASSERT_EQ(RunProgram({QStringLiteral("/force"), task}).ExitCode, 0);
        QString error;
        ASSERT_TRUE(x_.Start(true, error, screen)) << error.toStdString();
        ASSERT_TRUE(desktop_.Start(Environment(), error)) << error.toStdString();
        Start(program_, x_, {}, bin_, [this](QProcessEnvironment& env) { desktop_.Prepare(env); });
        ASSERT_TRUE(program_.waitForStarted(10000));
        ASSERT_TRUE(Serving([&] { return !(panel = x_.WaitForWindow(QStringLiteral("Control Panel"), 100)).isEmpty(); }))
            << output_.toStdString();
        ASSERT_TRUE(Serving([&] { return desktop_.TakesKeys(QStringLiteral("Control Panel"), QStringLiteral("Keep running in background"), QStringLiteral("check box")); }));
        // The task through "Open", as a person adds it: the selected task.
        ASSERT_TRUE(x_.Keys(panel, {QStringLiteral("alt+o")}));
        QString dialog;
        ASSERT_TRUE(Serving([&] { return !(dialog = x_.WaitForWindow(QStringLiteral("^Select backup task$"), 100)).isEmpty(); }));
        ASSERT_TRUE(x_.Type(dialog, task));
        ASSERT_TRUE(x_.Keys(dialog, {QStringLiteral("Return")}));
        ASSERT_TRUE(Serving([&] { return x_.WaitForWindow(QStringLiteral("^Select backup task$"), 100).isEmpty(); }));
        ASSERT_TRUE(Serving([&] { return desktop_.Names().contains(Path(QStringLiteral("dst"))); }));
        const QStringList names = desktop_.Names();
        standing_ = QSet<QString>(names.begin(), names.end());
    }

    // The task editor opened from the panel on the selected task; what it
    // shows from the start tells of no error.
    void OpenEditor(const QString& panel, QString& editor)
    {
        ASSERT_TRUE(x_.Keys(panel, {QStringLiteral("ctrl+e")}));
        ASSERT_TRUE(Serving([&] { return !(editor = x_.WaitForWindow(QStringLiteral("Configure backup task"), 100)).isEmpty(); }))
            << output_.toStdString();
        ASSERT_TRUE(Serving([&] { return desktop_.TakesKeys(QStringLiteral("Configure backup task"), QStringLiteral("Start backup"), QStringLiteral("push button")); }));
        const QStringList names = desktop_.Names();
        standing_.unite(QSet<QString>(names.begin(), names.end()));
    }

    // Ends the program by its panel's Exit.
    void Exit(const QString& panel)
    {
        ASSERT_TRUE(x_.Keys(panel, {QStringLiteral("alt+x")}));
        EXPECT_TRUE(Serving([&] { return program_.state() == QProcess::NotRunning; })) << output_.toStdString();
    }

    void TearDown() override
    {
        if (program_.state() != QProcess::NotRunning) program_.kill();
        program_.waitForFinished();
    }

    TXSession x_;
    TAccessibleDesktop desktop_;
    QProcess program_;
    QByteArray output_;
    QString bin_, record_;
    QSet<QString> standing_;
    qsizetype trayBase_ = 0;  // the windows shown before the icon's menu opened
};

}  // namespace

TEST_F(MenuEntriesJourney, EveryEntryOfTheMainMenuOpensAndClosesWithoutAnError)
{
    QString panel;
    ASSERT_NO_FATAL_FAILURE(OpenPanel(panel));

    const QString down = QStringLiteral("Down"), right = QStringLiteral("Right"), ret = QStringLiteral("Return");
    const QString menu = QStringLiteral("alt+m");
    const TMenuWalkEntry entries[] = {
        {"Menu > Delete task files ...", {menu, down, ret}, "^Delete selected tasks$", nullptr},
        {"Menu > Logs > Selected task > Show log ...", {menu, down, down, right, right, ret}, "\\[.*task\\.log\\]$", nullptr},
        {"Menu > Logs > Show other log ...", {menu, down, down, right, down, ret}, "^Load log$", nullptr},
        {"Menu > Logs > Show error log ...", {menu, down, down, right, down, down, ret}, "^Information$", nullptr},
        {"Menu > Logs > FTP communication log > Show ...",
         {menu, down, down, right, down, down, down, down, right, ret}, "^Information$", nullptr},
        {"Menu > Logs > Mail delivery log > Show ...",
         {menu, down, down, right, down, down, down, down, down, right, ret}, "^Information$", nullptr},
        {"Menu > Preferences > View ...", {menu, down, down, down, right, ret}, "^Program preferences$", nullptr},
        {"Menu > Preferences > Program start ...", {menu, down, down, down, right, down, ret}, "^Program preferences$", nullptr},
        {"Menu > Preferences > Shutdown ...", {menu, down, down, down, right, down, down, ret}, "^Program preferences$", nullptr},
        {"Menu > Preferences > Copy options ...", {menu, down, down, down, right, down, down, down, ret}, "^Program preferences$", nullptr},
        {"Menu > Preferences > Security copies ...",
         {menu, down, down, down, right, down, down, down, down, ret}, "^Program preferences$", nullptr},
        {"Menu > Preferences > Log file ...",
         {menu, down, down, down, right, down, down, down, down, down, ret}, "^Program preferences$", nullptr},
        {"Menu > Preferences > Directories ...",
         {menu, down, down, down, right, down, down, down, down, down, down, ret}, "^Program preferences$", nullptr},
        {"Menu > Preferences > Other ...",
         {menu, down, down, down, right, down, down, down, down, down, down, down, ret}, "^Program preferences$", nullptr},
        {"Menu > Preferences > Utility programs ...",
         {menu, down, down, down, right, down, down, down, down, down, down, down, down, ret}, "^Edit list of utility programs$", nullptr},
        {"Menu > Help > Overview", {menu, down, down, down, down, down, right, ret}, nullptr, "index.html"},
        {"Menu > Help > (the page in front)", {menu, down, down, down, down, down, right, down, ret}, nullptr, "qx-task.html"},
        {"Menu > Help > License", {menu, down, down, down, down, down, right, down, down, ret}, nullptr, "qx-info.html"},
        {"Menu > Help > Version", {menu, down, down, down, down, down, right, down, down, down, ret}, "^Corvasta - [0-9]+-bit( \\(Version [0-9.]+\\))?$", nullptr},
        {"Menu > Help > Changelog", {menu, down, down, down, down, down, right, down, down, down, down, ret}, "changelog", nullptr},
        {"Menu > Help > References",
         {menu, down, down, down, down, down, right, down, down, down, down, down, ret}, "^Corvasta - [0-9]+-bit( \\(Version [0-9.]+\\))?$", nullptr},
    };
    for (const TMenuWalkEntry& e : entries) {
        ASSERT_NO_FATAL_FAILURE(Walk(panel, e)) << output_.toStdString();
    }
    RecordProperty("skipped", SkippedText(SkippedEntries));
    ASSERT_NO_FATAL_FAILURE(Exit(panel));
}

TEST_F(MenuEntriesJourney, EveryEntryOfTheNotificationAreaMenuOpensAndClosesWithoutAnError)
{
    QString panel;
    ASSERT_NO_FATAL_FAILURE(OpenPanel(panel));
    // Kept running in the notification area with no window shown: a right
    // click on the icon then opens its menu (with a window shown it asks
    // about the windows' positions instead).
    ASSERT_TRUE(Tick(x_, desktop_, panel, QStringLiteral("Control Panel"), QStringLiteral("Keep running in background"),
                     QStringLiteral("alt+k")));
    ASSERT_TRUE(x_.Keys(panel, {QStringLiteral("Escape")}));
    ASSERT_TRUE(Serving([&] { return ProgramTitles().isEmpty(); })) << ProgramTitles().toStdString();

    // Dismissed without a choice, by Escape or by a click elsewhere, the
    // menu opens again at the next right click, twice in a row (a quick one
    // reaches the program as a double click).
    const std::function<bool()> dismissals[] = {
        [this] { return x_.Xdo({QStringLiteral("key"), QStringLiteral("Escape")}).ExitCode == 0; },
        [this] {
            return x_.Xdo({QStringLiteral("mousemove"), QStringLiteral("600"), QStringLiteral("400"), QStringLiteral("click"),
                           QStringLiteral("1")})
                       .ExitCode == 0;
        },
    };
    for (int round = 0; round < 2; ++round)
        for (const std::function<bool()>& dismiss : dismissals) {
            SCOPED_TRACE(round);
            ASSERT_TRUE(OpenTrayMenu()) << output_.toStdString();
            ASSERT_TRUE(dismiss());
            ASSERT_TRUE(Serving([&] { return ShownWindows(x_) <= trayBase_; })) << "the menu stayed open";
        }

    for (const TMenuWalkEntry& e : TrayEntries()) {
        ASSERT_NO_FATAL_FAILURE(Walk(QString(), e, [this] { return OpenTrayMenu(); })) << output_.toStdString();
    }
    RecordProperty("skipped", SkippedText(SkippedTrayEntries));

    // Told to end, the program ends (its "Quit program" acts and is left out).
    program_.terminate();
    ASSERT_TRUE(Serving([&] { return program_.state() == QProcess::NotRunning; })) << output_.toStdString();
    EXPECT_EQ(program_.exitCode(), 0);
}

// The program started at logon that stays shows the control panel's icon
// and menu before any panel is shown: every entry of it opens and closes
// without an error as the panel's program's do, and "Control Panel", walked
// last, brings the panel up and the program goes on as the control panel.
TEST_F(MenuEntriesJourney, EveryEntryOfTheLogonStartsNotificationAreaMenuOpensAndClosesWithoutAnError)
{
    // A task run once (which leaves its log) and selected in the panel's
    // list, as a person left it.
    Write(QStringLiteral("src/a.txt"), "alpha");
    const QString task = Save(Task(Path(QStringLiteral("dst")), {Path(QStringLiteral("src"))}));
    ASSERT_EQ(RunProgram({QStringLiteral("/force"), task}).ExitCode, 0);
    const QString settings = Path(QStringLiteral("home/.config/corvasta/corvasta.ini"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(settings).path()));
    {
        TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(settings, false);
        ini.WriteInteger(QStringLiteral("Config"), QStringLiteral("Startup"), 0);
        ini.WriteInteger(QStringLiteral("MyBackup"), QStringLiteral("Count"), 1);
        ini.WriteString(QStringLiteral("MyBackup"), QStringLiteral("Task0"), task);
        ini.WriteString(QStringLiteral("Backup"), QStringLiteral("LastFile"), task);
        ini.UpdateFile();
    }
    QString error;
    ASSERT_TRUE(x_.Start(true, error)) << error.toStdString();
    ASSERT_TRUE(desktop_.Start(Environment(), error)) << error.toStdString();
    Start(program_, x_, {QStringLiteral("/auto"), QStringLiteral("/stay")}, bin_,
          [this](QProcessEnvironment& env) { desktop_.Prepare(env); });
    ASSERT_TRUE(program_.waitForStarted(10000));
    ASSERT_TRUE(Serving([&] { return output_.contains("will remain active"); }, 60000)) << output_.toStdString();
    // What it said comes in balloons as well, which leave by themselves.
    Serving([&] { return BalloonShown(x_, program_.processId()); }, 5000);
    ASSERT_TRUE(Serving([&] { return ProgramTitles().isEmpty(); }, 60000)) << ProgramTitles().toStdString();

    const QString panel = QStringLiteral("Control Panel");
    const std::vector<TMenuWalkEntry> entries = TrayEntries();
    for (const TMenuWalkEntry& e : entries) {
        // Those that bring up the panel end the logon start's part: last.
        if (e.Window && QLatin1String(e.Window) == panel) continue;
        ASSERT_NO_FATAL_FAILURE(Walk(QString(), e, [this] { return OpenTrayMenu(); })) << output_.toStdString();
    }
    ASSERT_TRUE(OpenTrayMenu()) << output_.toStdString();
    ASSERT_EQ(x_.Xdo({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60"), QStringLiteral("Down"),
                      QStringLiteral("Return")})
                  .ExitCode,
              0);
    ASSERT_TRUE(Serving([&] { return !x_.WaitForWindow(panel, 100).isEmpty() || ErrorBoxShown(); }))
        << "\"Control Panel\" opened nothing; windows:\n" << Titles().toStdString() << output_.toStdString();
    // The panel's own notes (the scheduler's page says why it cannot act)
    // are no error: a box would be.
    EXPECT_FALSE(ErrorBoxShown()) << desktop_.ShownNames().join(QLatin1String(" | ")).toStdString();
    EXPECT_TRUE(Serving([&] { return output_.contains("hands the automatic backups to the control panel"); }))
        << output_.toStdString();
    EXPECT_EQ(program_.state(), QProcess::Running) << "the program ended with the logon start";
    RecordProperty("skipped", SkippedText(SkippedTrayEntries) +
                                  "Reset program: brings the panel up as \"Control Panel\" does (walked last)");

    program_.terminate();
    ASSERT_TRUE(Serving([&] { return program_.state() == QProcess::NotRunning; })) << output_.toStdString();
}

// "Quit program" in the icon's menu ends the program kept running in the
// notification area, as the panel's "Exit" does.
TEST_F(MenuEntriesJourney, QuitProgramInTheNotificationAreaMenuEndsTheProgram)
{
    QString panel;
    ASSERT_NO_FATAL_FAILURE(OpenPanel(panel));
    ASSERT_TRUE(Tick(x_, desktop_, panel, QStringLiteral("Control Panel"), QStringLiteral("Keep running in background"),
                     QStringLiteral("alt+k")));
    ASSERT_TRUE(x_.Keys(panel, {QStringLiteral("Escape")}));
    ASSERT_TRUE(Serving([&] { return ProgramTitles().isEmpty(); })) << ProgramTitles().toStdString();
    ASSERT_EQ(program_.state(), QProcess::Running);

    ASSERT_TRUE(OpenTrayMenu()) << output_.toStdString();
    // "Quit program" stands above the last entry, "Cancel".
    ASSERT_EQ(x_.Xdo({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60"), QStringLiteral("Up"),
                      QStringLiteral("Up"), QStringLiteral("Return")})
                  .ExitCode,
              0);
    EXPECT_TRUE(Serving([&] { return program_.state() == QProcess::NotRunning; }))
        << "still running after \"Quit program\"; windows:\n" << Titles().toStdString() << output_.toStdString();
    EXPECT_EQ(program_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program_.exitCode(), 0);
}

// The utility programs a person listed in the settings are started from the
// control panel's "Utility programs" button and from the notification
// area's "Utilities" submenu, with no error box on the way.
TEST_F(MenuEntriesJourney, TheUtilitiesMenusStartTheListedProgram)
{
    // A utility that writes down each start of it.
    const QString started = Path(QStringLiteral("utility-started.txt"));
    const QString utility = Path(QStringLiteral("note-taker"));
    {
        QFile script(utility);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\necho started >> '%1'\n").arg(started).toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QString settings = Path(QStringLiteral("home/.config/corvasta/corvasta.ini"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(settings).path()));
    {
        TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(settings, false);
        ini.WriteInteger(QStringLiteral("Utilities"), QStringLiteral("Count"), 1);
        ini.WriteString(QStringLiteral("Utilities"), QStringLiteral("App00"), QStringLiteral("Note taker|") + utility);
        ini.UpdateFile();
    }
    const auto starts = [&] {
        QFile f(started);
        return f.open(QIODevice::ReadOnly) ? f.readAll().count('\n') : qsizetype(0);
    };

    QString panel;
    ASSERT_NO_FATAL_FAILURE(OpenPanel(panel));
    // The button's menu: the listed program is its last entry.
    ASSERT_TRUE(x_.Keys(panel, {QStringLiteral("alt+y"), QStringLiteral("Up"), QStringLiteral("Return")}));
    ASSERT_TRUE(Serving([&] { return starts() == 1 || !ErrorShown().isEmpty(); }))
        << "nothing started; windows:\n" << Titles().toStdString();
    ASSERT_EQ(ErrorShown().toStdString(), "");
    ASSERT_TRUE(Serving([&] { return x_.Activate(panel); }));

    // The icon's menu, with no window of the program shown: its Utilities
    // submenu comes above the last four entries.
    ASSERT_TRUE(Tick(x_, desktop_, panel, QStringLiteral("Control Panel"), QStringLiteral("Keep running in background"),
                     QStringLiteral("alt+k")));
    ASSERT_TRUE(x_.Keys(panel, {QStringLiteral("Escape")}));
    ASSERT_TRUE(Serving([&] { return ProgramTitles().isEmpty(); })) << ProgramTitles().toStdString();
    ASSERT_TRUE(OpenTrayMenu());
    const QString up = QStringLiteral("Up");
    ASSERT_EQ(x_.Xdo({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60"), up, up, up, up,
                      QStringLiteral("Right"), up, QStringLiteral("Return")})
                  .ExitCode,
              0);
    ASSERT_TRUE(Serving([&] { return starts() == 2 || !ErrorShown().isEmpty(); }))
        << "nothing started; windows:\n" << Titles().toStdString();
    ASSERT_EQ(ErrorShown().toStdString(), "");
    ASSERT_TRUE(Serving([&] { return ProgramTitles().isEmpty() && ShownWindows(x_) <= trayBase_; }))
        << ProgramTitles().toStdString();

    program_.terminate();
    ASSERT_TRUE(Serving([&] { return program_.state() == QProcess::NotRunning; })) << output_.toStdString();
}

TEST_F(MenuEntriesJourney, EveryEntryOfTheTaskEditorsMenusOpensAndClosesWithoutAnError)
{
    QString panel, editor;
    ASSERT_NO_FATAL_FAILURE(OpenPanel(panel));
    ASSERT_NO_FATAL_FAILURE(OpenEditor(panel, editor));

    const QString down = QStringLiteral("Down"), right = QStringLiteral("Right"), ret = QStringLiteral("Return");
    // F10 opens the editor's menu as its "Menu" button does.
    const QString menu = QStringLiteral("F10");
    const QStringList task{menu, down, right}, actions{menu, down, down, right}, help{menu, down, down, down, right};
    const TMenuWalkEntry entries[] = {
        {"Menu > Backup task > Open ...", task + QStringList{down, ret}, "^Select backup task$", nullptr},
        {"Menu > Backup task > Open from task directory ...", task + QStringList{down, down, ret}, "^Select backup task$", nullptr},
        {"Menu > Backup task > Save as ...", task + QStringList{down, down, down, ret}, "^Save current task$", nullptr},
        {"Menu > Backup task > Reset count ...", task + QStringList{down, down, down, down, ret}, "^Confirm", nullptr},
        {"Menu > Backup task > Import ...", task + QStringList{down, down, down, down, down, ret},
         "^Import directories from other task$", nullptr},
        {"Menu > Backup task > Export ...", task + QStringList{down, down, down, down, down, down, ret},
         "exported", nullptr},
        {"Menu > Actions > Add directory to task ...", actions + QStringList{down, ret},
         "^Select directory to be backed up$", nullptr},
        {"Menu > Actions > Verify backup ...", actions + QStringList{down, down, ret}, "Verif", nullptr},
        {"Menu > Actions > Create Desktop shortcut > for current task ...",
         actions + QStringList{down, down, down, right, ret}, "shortcut", nullptr},
        {"Menu > Actions > Create Desktop shortcut > for several tasks ...",
         actions + QStringList{down, down, down, right, down, ret}, "^Select one or more backup tasks", nullptr},
        {"Menu > Actions > Logs > Current log > Show ...",
         actions + QStringList{down, down, down, down, right, right, ret}, "\\[.*task\\.log\\]$", nullptr},
        {"Menu > Actions > Logs > Show other ...", actions + QStringList{down, down, down, down, right, down, ret},
         "^Load log$", nullptr},
        {"Menu > Actions > Default size", actions + QStringList{down, down, down, down, down, ret}, nullptr, nullptr},
        {"Menu > Actions > Update view", actions + QStringList{down, down, down, down, down, down, ret}, nullptr,
         nullptr},
        {"Menu > Help > Overview", help + QStringList{ret}, nullptr, "index.html"},
        {"Menu > Help > Data backups", help + QStringList{down, ret}, nullptr, "qx-editor.html"},
        {"Menu > Help > Version", help + QStringList{down, down, ret}, "^Corvasta - [0-9]+-bit( \\(Version [0-9.]+\\))?$",
         nullptr},
    };
    for (const TMenuWalkEntry& e : entries) {
        ASSERT_NO_FATAL_FAILURE(Walk(editor, e)) << output_.toStdString();
    }
    // The menu of the destination's panel, opened by the right button.
    const TMenuWalkEntry destination[] = {
        {"Destination > Save task as ...", {down, ret}, "^Save current task$", nullptr},
        {"Destination > Create Desktop shortcut ...", {down, down, down, ret}, "shortcut", nullptr},
        {"Destination > Log settings", {down, down, down, down, ret}, nullptr, nullptr},
        {"Destination > Task description", {down, down, down, down, down, ret}, nullptr, nullptr},
        {"Destination > Cancel", {QStringLiteral("Up"), ret}, nullptr, nullptr},
    };
    for (const TMenuWalkEntry& e : destination) {
        ASSERT_NO_FATAL_FAILURE(Walk(editor, e, [&] { return OpenDestinationMenu(editor); })) << output_.toStdString();
    }
    RecordProperty("skipped", SkippedText(SkippedEditorEntries));
    ASSERT_TRUE(x_.Keys(editor, {QStringLiteral("alt+c")}));
    ASSERT_TRUE(Serving([&] { return x_.WaitForWindow(QStringLiteral("Configure backup task"), 100).isEmpty(); }));
    ASSERT_NO_FATAL_FAILURE(Exit(panel));
}

// "Insert entry in folder context menu" on the preferences' last page, for
// a user who has Nautilus: ticked, it asks for the default task the entry
// backs up with, and OK writes the entry into Nautilus' scripts folder,
// starting this program on the folder; the preferences opened again show it
// ticked, and unticked on OK the entry is gone.
TEST_F(MenuEntriesJourney, TheFolderMenuBoxOfThePreferencesWritesAndRemovesTheEntry)
{
    ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("home/.local/share/nautilus"))));
    const QString script = Path(QStringLiteral("home/.local/share/nautilus/scripts/Backup this folder using Corvasta .."));
    QString panel;
    ASSERT_NO_FATAL_FAILURE(OpenPanel(panel));
    const QString down = QStringLiteral("Down");
    const QStringList other{QStringLiteral("alt+m"), down, down, down, QStringLiteral("Right"), down, down, down,
                            down, down, down, down, QStringLiteral("Return")};
    const QString title = QStringLiteral("^Program preferences$"), box = QStringLiteral("Insert entry in folder context menu");
    const QString checkBox = QStringLiteral("check box");
    const auto open = [&](QString& prefs) {
        ASSERT_TRUE(x_.Keys(panel, other));
        ASSERT_TRUE(Serving([&] { return !(prefs = x_.WaitForWindow(title, 100)).isEmpty(); })) << Titles().toStdString();
        ASSERT_TRUE(Serving([&] { return desktop_.TakesKeys(title, box, checkBox); })) << output_.toStdString();
    };

    // Ticked as a screen reader ticks it.
    QString prefs;
    ASSERT_NO_FATAL_FAILURE(open(prefs));
    ASSERT_TRUE(desktop_.Shows(title, box, checkBox, false));
    ASSERT_TRUE(desktop_.Press(title, box, checkBox)) << desktop_.Problem().toStdString();
    QString chooser;
    ASSERT_TRUE(Serving([&] { return !(chooser = x_.WaitForWindow(QStringLiteral("^Select default backup task$"), 100)).isEmpty(); }))
        << Titles().toStdString();
    const QString task = Path(QStringLiteral("daily.buj"));
    ASSERT_TRUE(QFileInfo::exists(task));
    ASSERT_TRUE(x_.Type(chooser, task));
    ASSERT_TRUE(x_.Keys(chooser, {QStringLiteral("Return")}));
    ASSERT_TRUE(Serving([&] { return x_.WaitForWindow(QStringLiteral("^Select default backup task$"), 100).isEmpty(); }));
    ASSERT_TRUE(Serving([&] { return desktop_.Shows(title, box, checkBox, true); }));
    ASSERT_TRUE(x_.Keys(prefs, {QStringLiteral("Return")}));
    ASSERT_TRUE(Serving([&] { return QFileInfo::exists(script) && x_.WaitForWindow(title, 100).isEmpty(); }))
        << Titles().toStdString() << output_.toStdString();
    QFile written(script);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    EXPECT_TRUE(text.contains("/hide \"/dir:$item\"")) << text.constData();
    EXPECT_TRUE(text.contains(QFileInfo(ProgramFile()).canonicalFilePath().toUtf8())) << text.constData();
    EXPECT_TRUE(QFileInfo(script).isExecutable());
    EXPECT_EQ(ErrorShown().toStdString(), "");

    // Unticked from the keyboard this time: the box focused, then its space.
    ASSERT_NO_FATAL_FAILURE(open(prefs));
    ASSERT_TRUE(desktop_.Shows(title, box, checkBox, true));
    ASSERT_TRUE(Serving([&] { return desktop_.Focus(title, box, checkBox) && desktop_.HasFocus(title, box, checkBox); }));
    ASSERT_TRUE(x_.Keys(prefs, {QStringLiteral("space")}));
    ASSERT_TRUE(Serving([&] { return desktop_.Shows(title, box, checkBox, false); }));
    ASSERT_TRUE(x_.Keys(prefs, {QStringLiteral("Return")}));
    ASSERT_TRUE(Serving([&] { return !QFileInfo::exists(script) && x_.WaitForWindow(title, 100).isEmpty(); }))
        << Titles().toStdString() << output_.toStdString();
    EXPECT_EQ(ErrorShown().toStdString(), "");
    ASSERT_NO_FATAL_FAILURE(Exit(panel));
}

// With an update source the editor's help menu offers the program's
// homepage: the site of the source, handed to the desktop's opener.
TEST_F(MenuEntriesJourney, TheTaskEditorsHomepageEntryOpensTheUpdateSourcesSite)
{
    Write(QStringLiteral("home/.config/corvasta/corvasta.cfg"),
          "[Updates]\r\nServerUrl=https://updates.example.org/corvasta/download/\r\nAutoUpdate=0\r\n");
    QString panel, editor;
    ASSERT_NO_FATAL_FAILURE(OpenPanel(panel));
    ASSERT_NO_FATAL_FAILURE(OpenEditor(panel, editor));
    const QString down = QStringLiteral("Down");
    const TMenuWalkEntry homepage{"Menu > Help > Homepage",
                                  {QStringLiteral("F10"), down, down, down, QStringLiteral("Right"), down, down, down,
                                   QStringLiteral("Return")},
                                  nullptr,
                                  "https://updates.example.org"};
    ASSERT_NO_FATAL_FAILURE(Walk(editor, homepage)) << output_.toStdString();
    ASSERT_TRUE(x_.Keys(editor, {QStringLiteral("alt+c")}));
    ASSERT_TRUE(Serving([&] { return x_.WaitForWindow(QStringLiteral("Configure backup task"), 100).isEmpty(); }));
    ASSERT_NO_FATAL_FAILURE(Exit(panel));
}

// A laptop's screen: the editor opened from the panel lies inside it with
// its frame, the buttons that end the editing show on it, and each page is
// brought to the front by ctrl+Tab with its tab in sight.
TEST_F(MenuEntriesJourney, TheTaskEditorFitsASmallScreenWithEveryPageInReach)
{
    const QRect screen(0, 0, 1366, 768);
    QString panel, editor;
    ASSERT_NO_FATAL_FAILURE(OpenPanel(panel, QStringLiteral("1366x768")));
    ASSERT_NO_FATAL_FAILURE(OpenEditor(panel, editor));
    const QString title = QStringLiteral("Configure backup task");

    QRect frame;
    // The window manager places the frame once it is mapped.
    ASSERT_TRUE(Serving([&] { return (frame = x_.Frame(editor)).isValid() && x_.Frame(editor) == frame; }));
    EXPECT_TRUE(screen.contains(frame)) << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                        << frame.height();
    const QList<TAccessibleDesktop::TPlaced> buttons = desktop_.Placed(title, QStringLiteral("push button"));
    for (const char* name : {"Start backup", "Close"}) {
        const auto b = std::find_if(buttons.begin(), buttons.end(),
                                    [name](const TAccessibleDesktop::TPlaced& p) { return p.Name == QLatin1String(name); });
        ASSERT_NE(b, buttons.end()) << name << " is not shown";
        EXPECT_TRUE(screen.contains(b->Place)) << name << " lies off the screen";
    }

    // Each page's tab (those inside pages too, as their page comes to the
    // front) lies in the window and brings its page to the front when
    // clicked: none is cut off or hidden behind another.
    QSet<QString> reached;
    for (;;) {
        TAccessibleDesktop::TPlaced next;
        for (const TAccessibleDesktop::TPlaced& tab : desktop_.Placed(title, QStringLiteral("page tab")))
            if (!reached.contains(tab.Name)) {
                next = tab;
                break;
            }
        if (next.Name.isEmpty()) break;
        SCOPED_TRACE(next.Name.toStdString());
        reached << next.Name;
        ASSERT_TRUE(frame.contains(next.Place)) << "the tab lies outside the window";
        const QPoint at = next.Place.center();
        ASSERT_EQ(x_.Xdo({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
                          QStringLiteral("1")})
                      .ExitCode,
                  0);
        EXPECT_TRUE(Serving([&] {
            for (const TAccessibleDesktop::TPlaced& tab : desktop_.Placed(title, QStringLiteral("page tab")))
                if (tab.Name == next.Name && tab.Selected) return true;
            return false;
        })) << "the click did not bring the page to the front";
    }
    EXPECT_GT(reached.size(), 4);

    ASSERT_TRUE(x_.Keys(editor, {QStringLiteral("alt+c")}));
    ASSERT_TRUE(Serving([&] { return x_.WaitForWindow(title, 100).isEmpty(); }));
    ASSERT_NO_FATAL_FAILURE(Exit(panel));
}

// A dialog placed at a point near the screen's lower edge (the control
// panel moved down there, so that the point under its task's summary lies
// low) opens whole on the screen above the desktop's panel, its title bar
// counted: "Delete old log files" opened there was cut off.
TEST_F(MenuEntriesJourney, ADialogPlacedLowOnTheScreenOpensWholeAboveThePanel)
{
    QString panel;
    ASSERT_NO_FATAL_FAILURE(OpenPanel(panel, QStringLiteral("1366x768")));
    // The part of the screen the desktop's panel (28 lines at the bottom)
    // leaves to windows.
    const QRect area(0, 0, 1366, 768 - 28);
    QRect before;
    ASSERT_TRUE(Serving([&] { return (before = x_.Frame(panel)).isValid(); }));
    ASSERT_EQ(x_.Xdo({QStringLiteral("windowmove"), panel, QStringLiteral("40"), QString::number(768 - before.height() / 3)}).ExitCode, 0);
    ASSERT_TRUE(Serving([&] { return x_.Frame(panel).y() > before.y(); }));

    const QString down = QStringLiteral("Down");
    ASSERT_TRUE(x_.Keys(panel, {QStringLiteral("alt+m"), down, down, QStringLiteral("Right"), down, down, down,
                                QStringLiteral("Return")}));
    QString dialog;
    ASSERT_TRUE(Serving([&] { return !(dialog = x_.WaitForWindow(QStringLiteral("^Delete log files older than$"), 100)).isEmpty(); }))
        << output_.toStdString();
    // The window manager frames and places it once it is mapped.
    QRect frame;
    ASSERT_TRUE(Serving([&] { return (frame = x_.Frame(dialog)).isValid() && x_.Frame(dialog) == frame; }));
    EXPECT_TRUE(area.contains(frame)) << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                      << frame.height();
    ASSERT_TRUE(x_.Keys(dialog, {QStringLiteral("Escape")}));
    ASSERT_TRUE(Serving([&] { return x_.WaitForWindow(QStringLiteral("^Delete log files older than$"), 100).isEmpty(); }));
    ASSERT_NO_FATAL_FAILURE(Exit(panel));
}
