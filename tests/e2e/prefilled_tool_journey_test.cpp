// A person opens a tool window from the control panel's tools page with
// "New", which fills it from the backup task selected on the backup page,
// looks at it and closes it again: nothing was changed, so nothing is asked
// and no task file is written.
#include "journey_support.h"
#include "slot_support.h"
#include "support/accessible_desktop.h"
#include "support/x_session.h"

#include <gtest/gtest.h>

#include <QDirIterator>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class PrefilledToolJourney : public ::testing::Test, public JourneyOn<SlotFixture> {
protected:
    void SetUp() override
    {
        for (const char* tool : {"Xvfb", "jwm", "xdotool", "xprop"}) CORVASTA_REQUIRE_TOOL(tool);
    }

    // The tool task files below the test's folder (none are there at first).
    QStringList ToolTaskFiles() const
    {
        QStringList found;
        QDirIterator it(Path(QString()), {QStringLiteral("*.rsj"), QStringLiteral("*.vfj"), QStringLiteral("*.cuj")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) found << it.next();
        return found;
    }
};

TEST_F(PrefilledToolJourney, EachToolWindowFilledFromTheBackupTaskClosesWithoutAQuestion)
{
    Write(QStringLiteral("src/a.txt"), "alpha");
    const QString backupTask = Save(Task(Path(QStringLiteral("dst")), {Path(QStringLiteral("src"))}));
    ASSERT_EQ(RunProgram({QStringLiteral("/force"), backupTask}).ExitCode, 0) << Log().toStdString();
    // The backup task is the one selected on the backup page.
    WriteSettings({}, [&](TUnicodeIniFile& ini) {
        ini.WriteInteger(QStringLiteral("MyBackup"), QStringLiteral("Count"), 1);
        ini.WriteString(QStringLiteral("MyBackup"), QStringLiteral("Task0"), backupTask);
        ini.WriteString(QStringLiteral("Backup"), QStringLiteral("LastFile"), backupTask);
    });

    TXSession x;
    TAccessibleDesktop desktop;
    QProcess program;
    StartWithDesktop(x, desktop, program, {});
    const QString panel = x.WaitForWindow(QStringLiteral("Control Panel"));
    ASSERT_FALSE(panel.isEmpty()) << program.readAll().toStdString();

    const struct {
        const char* page;   // the key that shows the tool on the tools page
        const char* title;  // the tool window's title
    } tools[] = {
        {"ctrl+r", "Restore files from backup"},
        {"ctrl+v", "Verify backed-up files"},
        {"ctrl+c", "Clean up backup directory"},
    };
    for (const auto& tool : tools) {
        SCOPED_TRACE(tool.title);
        const QString title = QLatin1String(tool.title);
        ASSERT_TRUE(x.Keys(panel, {QLatin1String(tool.page)}));
        ASSERT_TRUE(KeysFor(x, desktop, panel, QStringLiteral("Control Panel"), QStringLiteral("New"),
                            QStringLiteral("push button"), {QStringLiteral("alt+w")}));
        const QString window = x.WaitForWindow(title);
        ASSERT_FALSE(window.isEmpty()) << program.readAll().toStdString();
        // Filled in: the backup's destination is in the window.
        ASSERT_TRUE(WaitFor([&] { return !desktop.Names().filter(Path(QStringLiteral("dst"))).isEmpty(); }))
            << desktop.Names().join(QLatin1Char('\n')).toStdString();
        // Escape closes it; a question would hold it open.
        ASSERT_TRUE(KeysThen(
            x, window, {QStringLiteral("Escape")},
            [&] { return x.WaitForWindow(title, 100).isEmpty() || !x.WaitForWindow(QStringLiteral("^Confirm"), 100).isEmpty(); },
            "the window's closing"));
        const QString question = x.WaitForWindow(QStringLiteral("^Confirm"), 100);
        if (!question.isEmpty()) {
            const QStringList asked = desktop.Names();
            x.Keys(question, {QStringLiteral("alt+n")});
            FAIL() << "closing the unchanged window asked:\n" << asked.join(QLatin1Char('\n')).toStdString();
        }
        EXPECT_EQ(ToolTaskFiles(), QStringList()) << "a task file was written for an unchanged window";
    }

    ASSERT_TRUE(x.Keys(panel, {QStringLiteral("alt+x")}));
    if (!program.waitForFinished(30000)) {
        program.kill();
        program.waitForFinished();
        FAIL() << "the program did not end: " << program.readAll().toStdString();
    }
}

}  // namespace
