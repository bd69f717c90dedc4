// No dead ends: a person opens every entry of the control panel's main
// menu once, by keys, under a real X server and window manager. An entry
// that opens a window is closed again; one that opens the manual hands an
// address to the desktop's opener (a recording stand-in for xdg-open on
// PATH), and that address names a page of the manual beside the program.
// Any error or warning box on the way fails the journey and names the
// entry (a box that tells why there is nothing to show yet, such as a log
// no run has written, is no dead end). Entries that act (a deletion, a language switch) are left out and
// listed with the reason.
#include "journey_support.h"

#include "foundation/unicode_ini_file.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

// One entry: the keys from the control panel that choose it, and what it
// opens: a window whose title matches Window (closed with Escape), or the
// manual's page Page through the desktop's opener.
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
    {"Quit program", "ends the program"},
    {"Taskbar icon > (a style)", "changes the icon and keeps it in the settings"},
    {"Check for update ...", "not offered without an update source"},
};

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
        return WaitFor(
            [&] {
                program_.waitForReadyRead(0);
                output_ += program_.readAll();
                return done();
            },
            ms);
    }

    // The visible windows' titles, one a line.
    QString Titles() const
    {
        QString list;
        const ToolResult ids = x_.Xdo({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QStringLiteral(".")});
        for (const QString& id : ids.Output.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            list += x_.Xdo({QStringLiteral("getwindowname"), id}).Output.trimmed() + QLatin1Char('\n');
        return list;
    }

    // What tells of an error in the program's windows now, beyond what
    // they showed before the walk (a page's note that says what cannot be
    // done here is no dead end); empty when nothing.
    QString ErrorShown() const
    {
        static const QRegularExpression box(QStringLiteral("^(Error|Warning)$"), QRegularExpression::MultilineOption);
        const QString titles = Titles();
        if (box.match(titles).hasMatch()) return QStringLiteral("an error box: ") + desktop_.Names().join(QLatin1String(" | "));
        for (const QString& text : desktop_.Names())
            if (!standing_.contains(text))
                for (const char* phrase : {"not found", "not available", "Cannot open", "cannot be opened"})
                    if (text.contains(QLatin1String(phrase), Qt::CaseInsensitive)) return text;
        return QString();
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
            if (id != icon) list += x_.Xdo({QStringLiteral("getwindowname"), id}).Output.trimmed() + QLatin1Char('\n');
        return list;
    }

    // Right-clicks the program's icon in the notification area and waits
    // for its menu.
    ::testing::AssertionResult OpenTrayMenu()
    {
        QString icon;
        if (!Serving([&] { return !(icon = x_.TrayIcon(program_.processId())).isEmpty(); }))
            return ::testing::AssertionFailure() << "no icon in the notification area";
        const qsizetype before = trayBase_ = ShownWindows(x_);
        // The pointer comes from elsewhere, as a person's does.
        x_.Xdo({QStringLiteral("mousemove"), QStringLiteral("300"), QStringLiteral("300")});
        if (x_.Xdo({QStringLiteral("mousemove"), QStringLiteral("--window"), icon, QStringLiteral("4"), QStringLiteral("4"),
                    QStringLiteral("click"), QStringLiteral("3")})
                .ExitCode != 0)
            return ::testing::AssertionFailure() << "the click on the icon failed";
        if (!Serving([&] { return ShownWindows(x_) > before; }))
            return ::testing::AssertionFailure() << "no menu at the icon; windows:\n" << Titles().toStdString();
        return ::testing::AssertionSuccess();
    }

    // Chooses the entry (from the panel's window, or with no panel from the
    // icon's menu) and checks what it opens, closing it again.
    void Walk(const QString& panel, const TMenuWalkEntry& e)
    {
        SCOPED_TRACE(e.Entry);
        QFile::remove(record_);
        if (!panel.isEmpty()) {
            ASSERT_TRUE(x_.Keys(panel, e.Keys));
        } else {
            ASSERT_TRUE(OpenTrayMenu());
            QStringList args{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60")};
            ASSERT_EQ(x_.Xdo(args + e.Keys).ExitCode, 0);
        }
        if (e.Window) {
            const QString title = QString::fromLatin1(e.Window);
            QString shown;
            ASSERT_TRUE(Serving([&] {
                shown = x_.WaitForWindow(title, 100);
                return !shown.isEmpty() || !ErrorShown().isEmpty();
            })) << e.Entry << " opened nothing; windows:\n"
                << Titles().toStdString();
            ASSERT_EQ(ErrorShown().toStdString(), "") << e.Entry;
            ASSERT_FALSE(shown.isEmpty()) << e.Entry;
            ASSERT_TRUE(x_.Keys(shown, {QStringLiteral("Escape")}));
            ASSERT_TRUE(Serving([&] { return x_.WaitForWindow(title, 100).isEmpty(); }))
                << e.Entry << " stayed open";
        } else if (e.Page) {
            ASSERT_TRUE(Serving([&] { return QFile::exists(record_) || !ErrorShown().isEmpty(); }))
                << e.Entry << " opened nothing; windows:\n"
                << Titles().toStdString();
            ASSERT_EQ(ErrorShown().toStdString(), "") << e.Entry;
            QFile f(record_);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QUrl address(QString::fromUtf8(f.readAll()));
            EXPECT_TRUE(address.isLocalFile()) << address.toString().toStdString();
            EXPECT_EQ(QFileInfo(address.toLocalFile()).fileName().toStdString(), e.Page) << e.Entry;
            EXPECT_TRUE(QFileInfo(address.toLocalFile()).isFile()) << address.toString().toStdString();
        }
        if (!panel.isEmpty()) {
            // Back at the panel, with nothing left in front of it.
            ASSERT_TRUE(Serving([&] { return x_.Activate(panel); }));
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
    void OpenPanel(QString& panel)
    {
        Write(QStringLiteral("src/a.txt"), "alpha");
        const QString task = Save(Task(Path(QStringLiteral("dst")), {Path(QStringLiteral("src"))}));
        ASSERT_EQ(RunProgram({QStringLiteral("/force"), task}).ExitCode, 0);
        QString error;
        ASSERT_TRUE(x_.Start(true, error)) << error.toStdString();
        ASSERT_TRUE(desktop_.Start(Environment(), Path(QStringLiteral("runtime")), error)) << error.toStdString();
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
         {menu, down, down, down, right, down, down, down, down, down, down, down, down, ret}, "^Utility programs$", nullptr},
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

    const QString down = QStringLiteral("Down"), right = QStringLiteral("Right"), ret = QStringLiteral("Return");
    const TMenuWalkEntry entries[] = {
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
    };
    for (const TMenuWalkEntry& e : entries) {
        ASSERT_NO_FATAL_FAILURE(Walk(QString(), e)) << output_.toStdString();
    }
    RecordProperty("skipped", SkippedText(SkippedTrayEntries));

    // Told to end, the program ends (its "Quit program" acts and is left out).
    program_.terminate();
    ASSERT_TRUE(Serving([&] { return program_.state() == QProcess::NotRunning; })) << output_.toStdString();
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
