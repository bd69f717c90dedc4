// "Use wizard for new tasks" switched off in the settings file: "New" in
// the editor of the built program (real X server and window manager)
// empties the editor for a task made by hand and opens no wizard. With the
// setting on, the backup wizard journey meets the wizard at the same key.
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

}  // namespace
