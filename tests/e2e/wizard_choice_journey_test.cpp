// "Use wizard for new tasks" switched off in the settings file: "New" in
// the editor of the built program (real X server and window manager)
// empties the editor for a task made by hand and opens no wizard. With the
// setting on, the backup wizard journey meets the wizard at the same key,
// and the wizard's destination can be turned to an FTP server by an arrow
// key.
#include "journey_support.h"
#include "support/external_tool.h"

#include <gtest/gtest.h>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class WizardChoiceJourney : public ::testing::Test, public JourneyFixture {};

TEST_F(WizardChoiceJourney, NewWithoutTheWizardEmptiesTheEditor)
{
    for (const char* tool : {"Xvfb", "jwm", "xdotool", "xprop"}) CORVASTA_REQUIRE_TOOL(tool);
    Write(QStringLiteral("home/.config/corvasta/corvasta.ini"), "[Config]\r\nUseWizard=0\r\n");
    Write(QStringLiteral("docs/letter.txt"), "dear reader");
    Write(QStringLiteral("daily.buj"),
          QStringLiteral("[Global]\r\nDestination=%1\r\nDirCount=1\r\n[Dir000]\r\nDir=%2\r\n")
              .arg(Path(QStringLiteral("backups")), Path(QStringLiteral("docs")))
              .toUtf8());

    TXSession x;
    TAccessibleDesktop desktop;
    QProcess program;
    QString editor;
    ASSERT_NO_FATAL_FAILURE(OpenEditor(x, desktop, program, {QStringLiteral("/edit"), Path(QStringLiteral("daily.buj"))}, editor));
    ASSERT_TRUE(WaitFor([&] { return desktop.Names().contains(QStringLiteral("daily.buj"), Qt::CaseInsensitive) ||
                                     desktop.Names().join(QLatin1Char('\n')).contains(QStringLiteral("daily")); }))
        << desktop.Names().join(QLatin1Char('|')).toStdString();

    EXPECT_TRUE(KeysThen(
        x, editor, {QStringLiteral("alt+n")},
        [&] { return desktop.Names().contains(QStringLiteral("New backup task")); }, "the editor's new task"))
        << desktop.Names().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(x.WaitForWindow(QStringLiteral("^Backup wizard$"), 500).isEmpty()) << "the wizard opened";

    program.terminate();
    if (!program.waitForFinished(15000)) program.kill();
}

// The wizard's destination turned to the FTP server by an arrow key, not a
// click: the server's settings are asked for and the wizard then shows the
// server as the destination, as it does after a click.
TEST_F(WizardChoiceJourney, AnArrowKeyChoosesTheFtpServer)
{
    for (const char* tool : {"Xvfb", "jwm", "xdotool", "xprop"}) CORVASTA_REQUIRE_TOOL(tool);
    TXSession x;
    TAccessibleDesktop desktop;
    QProcess program;
    ASSERT_NO_FATAL_FAILURE(StartWithDesktop(x, desktop, program, {QStringLiteral("/edit")}));
    const QString editor = x.WaitForWindow(QStringLiteral("Configure backup task"));
    ASSERT_FALSE(editor.isEmpty()) << program.readAll().toStdString();
    ASSERT_TRUE(x.Keys(editor, {QStringLiteral("alt+n")}));
    const QString title = QStringLiteral("^Backup wizard$");
    const QString wizard = x.WaitForWindow(title);
    ASSERT_FALSE(wizard.isEmpty()) << program.readAll().toStdString();
    ASSERT_TRUE(KeysFor(x, desktop, wizard, title, QStringLiteral("Start wizard"), QStringLiteral("push button"),
                        {QStringLiteral("alt+w")}));

    const QString local = QStringLiteral("Local drive or network share");
    ASSERT_TRUE(WaitFor([&] {
        return desktop.TakesKeys(title, local, QStringLiteral("radio button")) &&
               desktop.Focus(title, local, QStringLiteral("radio button")) &&
               desktop.HasFocus(title, local, QStringLiteral("radio button"));
    })) << desktop.Problem().toStdString();
    ASSERT_TRUE(x.Keys(wizard, {QStringLiteral("Right")}));
    const QString settingsTitle = QStringLiteral("^FTP connection settings$");
    const QString settings = x.WaitForWindow(settingsTitle);
    ASSERT_FALSE(settings.isEmpty()) << "the arrow key's choice asked for no server; "
                                     << desktop.Names().join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(WaitFor([&] {
        return desktop.TakesKeys(settingsTitle, QStringLiteral("Specify password"), QStringLiteral("push button"));
    })) << program.readAll().toStdString();
    ASSERT_TRUE(x.Keys(settings, {QStringLiteral("alt+s"), QStringLiteral("ctrl+a")}));
    ASSERT_TRUE(x.Type(settings, QStringLiteral("ftp.example.test")));
    ASSERT_TRUE(x.Keys(settings, {QStringLiteral("alt+u"), QStringLiteral("ctrl+a")}));
    ASSERT_TRUE(x.Type(settings, QStringLiteral("reader")));
    ASSERT_TRUE(WaitFor([&] { return desktop.Press(settingsTitle, QStringLiteral("OK"), QStringLiteral("push button")); }));
    ASSERT_TRUE(WaitFor([&] { return x.WaitForWindow(settingsTitle, 100).isEmpty(); })) << program.readAll().toStdString();

    // The server is the destination shown, its address in the wizard.
    QStringList shown;
    EXPECT_TRUE(WaitFor([&] {
        shown = desktop.Names();
        return desktop.Shows(title, QStringLiteral("FTP server"), QStringLiteral("radio button"), true) &&
               shown.join(QLatin1Char('\n')).contains(QStringLiteral("ftp.example.test"));
    })) << shown.join(QLatin1Char('|')).toStdString();

    program.terminate();
    if (!program.waitForFinished(15000)) program.kill();
}

}  // namespace
