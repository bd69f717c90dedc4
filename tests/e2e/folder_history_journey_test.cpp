// The folder browser of the built program remembers its folders and its
// size from one start to the next: a person picks a folder in it, makes it
// taller and ends the program; at the next start the browser opens as tall
// and the folder picked then joins the one from before.
#include "journey_support.h"
#include "foundation/unicode_ini_file.h"
#include "support/external_tool.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

// Drives the editor twice on one virtual display and compares what the second run shows and stores
// with what the first left behind. Each run goes through OpenBrowser, then Browse, then End, and
// the settings file is read only after End has seen the process exit. OpenBrowser hands the
// wizard's window id back through a reference because End needs it to close that window. Both runs
// share the fixture's folder, so the settings file is what carries the folders and the height
// across.
class FolderHistoryJourney : public ::testing::Test, public JourneyFixture {
protected:
    QString SettingsFile() const { return Path(QStringLiteral("home/.config/corvasta/corvasta.ini")); }

    // The browser's height as the window manager has it; 0 when unknown.
    static int Height(const TXSession& x, const QString& window)
    {
        // Group 1 is the width and group 2 the height: "Geometry: 760x497" gives 497.
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Geometry: (\\d+)x(\\d+)"))
                                              .match(x.Xdo({QStringLiteral("getwindowgeometry"), window}).Output);
        return m.hasMatch() ? m.captured(2).toInt() : 0;
    }

    // Starts the editor and opens the browser through the wizard's "Add
    // directory ..."; the browser's window, empty with a failure.
    QString OpenBrowser(const TXSession& x, const TAccessibleDesktop& desktop, QProcess& program, QString& wizard)
    {
        // Records the failure without leaving the function, since gtest's ASSERT macros work only
        // in functions returning void. Its empty string lets each step below report and return in
        // one statement.
        const auto fail = [&program](const std::string& why) {
            ADD_FAILURE() << why << ": " << program.readAll().toStdString();
            return QString();
        };
        StartOn(program, x, desktop, {QStringLiteral("/edit")});
        if (!program.waitForStarted(10000)) return fail("the program did not start");
        const QString editor = x.WaitForWindow(QStringLiteral("Configure backup task"));
        if (editor.isEmpty()) return fail("no editor");
        if (!x.Keys(editor, {QStringLiteral("alt+n")})) return fail("no New");
        wizard = x.WaitForWindow(QStringLiteral("^Backup wizard$"));
        if (wizard.isEmpty()) return fail("no wizard");
        const auto keysFor = [&](const char* name, const char* role, const QStringList& keys) {
            return KeysFor(x, desktop, wizard, QStringLiteral("^Backup wizard$"), QString::fromLatin1(name),
                           QString::fromLatin1(role), keys);
        };
        // The steps are joined with || so that the first one that fails stops the rest; later keys
        // would otherwise land on the wrong page.
        if (!keysFor("Start wizard", "push button", {QStringLiteral("alt+w")}) ||
            !keysFor("Destination directory:", "text", {QStringLiteral("alt+d")}) ||
            !x.Type(wizard, Path(QStringLiteral("backups"))) || !x.Keys(wizard, {QStringLiteral("alt+n")}) ||
            !keysFor("Add directory ...", "push button", {QStringLiteral("alt+a")}))
            return fail("the wizard's pages did not take the keys");
        const QString browser = x.WaitForWindow(QStringLiteral("^Select directory to be backed up$"));
        return browser.isEmpty() ? fail("no folder browser") : browser;
    }

    // Leaves the wizard and the editor; the program ends.
    void End(const TXSession& x, QProcess& program, const QString& wizard)
    {
        // A failed ASSERT leaves only End, not the test that called it.
        ASSERT_TRUE(KeysThen(x, wizard, {QStringLiteral("Escape")},
                             [&] { return x.WaitForWindow(QStringLiteral("^Backup wizard$"), 100).isEmpty(); },
                             "the wizard closing"));
        const QString editor = x.WaitForWindow(QStringLiteral("Configure backup task"));
        ASSERT_FALSE(editor.isEmpty());
        ASSERT_TRUE(x.Keys(editor, {QStringLiteral("alt+c")}));
        ASSERT_TRUE(program.waitForFinished(20000)) << program.readAll().toStdString();
        EXPECT_EQ(program.exitCode(), 0) << program.readAll().toStdString();
    }

    // Opens the file anew on each call, so it sees what the latest run wrote. A missing key gives
    // an empty string, which fails a startsWith check and converts to 0 as a height.
    QString Directories(const QString& key) const
    {
        return TUnicodeIniFile::CreateForRead(SettingsFile()).ReadString(QStringLiteral("Directories"), key, QString());
    }
};

TEST_F(FolderHistoryJourney, TheBrowsersFoldersAndSizeOutliveTheProgram)
{
    for (const char* tool : {"Xvfb", "jwm", "xdotool"}) CORVASTA_REQUIRE_TOOL(tool);
    Write(QStringLiteral("docs/letter.txt"), "dear reader");
    Write(QStringLiteral("photos/beach.txt"), "sand");
    QDir().mkpath(Path(QStringLiteral("backups")));
    TXSession x;
    TAccessibleDesktop desktop;
    QString error;
    ASSERT_TRUE(x.Start(true, error)) << error.toStdString();
    ASSERT_TRUE(desktop.Start(Environment(), error)) << error.toStdString();

    // Declared after the display and the desktop, so on an early return the process is destroyed,
    // and thereby killed, before they go.
    QProcess first;
    QString wizard;
    QString browser = OpenBrowser(x, desktop, first, wizard);
    ASSERT_FALSE(browser.isEmpty());
    // The added 97 makes the target differ from the height the browser first opened with, so a
    // second start at that height cannot pass: 400 becomes 497.
    const int tall = Height(x, browser) + 97;
    ASSERT_EQ(x.Xdo({QStringLiteral("windowsize"), browser, QStringLiteral("760"), QString::number(tall)}).ExitCode, 0);
    // xdotool's success means only that the resize was requested; the window manager applies it
    // later, so the height is polled.
    ASSERT_TRUE(WaitFor([&] { return Height(x, browser) == tall; })) << "the browser was not made taller";
    Browse(x, first, QStringLiteral("^Select directory to be backed up$"), Path(QStringLiteral("docs")));
    End(x, first, wizard);
    // Compared as a prefix, so a trailing separator after the folder would not matter.
    EXPECT_TRUE(Directories(QStringLiteral("History0")).startsWith(Path(QStringLiteral("docs"))))
        << QString::fromUtf8(ReadFile(SettingsFile())).toStdString();
    EXPECT_EQ(Directories(QStringLiteral("Height")).toInt(), tall);

    QProcess second;
    browser = OpenBrowser(x, desktop, second, wizard);
    ASSERT_FALSE(browser.isEmpty());
    // The window can appear before it has its final size, hence the wait instead of a single
    // reading.
    EXPECT_TRUE(WaitFor([&] { return Height(x, browser) == tall; }, 5000)) << "opened " << Height(x, browser) << " high";
    Browse(x, second, QStringLiteral("^Select directory to be backed up$"), Path(QStringLiteral("photos")));
    End(x, second, wizard);
    // The newest folder takes entry 0 and moves the earlier one to entry 1.
    EXPECT_TRUE(Directories(QStringLiteral("History0")).startsWith(Path(QStringLiteral("photos"))));
    EXPECT_TRUE(Directories(QStringLiteral("History1")).startsWith(Path(QStringLiteral("docs"))))
        << QString::fromUtf8(ReadFile(SettingsFile())).toStdString();
    // Reached with a program still running when an assertion inside End failed.
    for (QProcess* p : {&first, &second})
        if (p->state() != QProcess::NotRunning) p->kill();
}

}  // namespace
