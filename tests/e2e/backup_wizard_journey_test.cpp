// A newcomer makes a first backup task with the wizard of the built
// program under a real X server and window manager, keys only: the
// destination, two sources added through the folder browser, one zip
// archive, a daily start. The task file is written, the settings file's
// slot names it, a batch start of it writes the archive, and the editor
// opens it again.
#include "journey_support.h"
#include "foundation/unicode_ini_file.h"
#include "support/external_tool.h"

#include <gtest/gtest.h>

#include <QDirIterator>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class BackupWizardJourney : public ::testing::Test, public JourneyFixture {
protected:
    QString SettingsFile() const { return Path(QStringLiteral("home/.config/corvasta/corvasta.ini")); }
};

TEST_F(BackupWizardJourney, FromStartToDoneThenTheBatchRunAndTheEditor)
{
    for (const char* tool : {"Xvfb", "jwm", "xdotool", "xprop", "unzip"}) CORVASTA_REQUIRE_TOOL(tool);
    Write(QStringLiteral("docs/letter.txt"), "dear reader");
    Write(QStringLiteral("photos/summer/beach.txt"), "sand");
    QDir().mkpath(Path(QStringLiteral("backups")));
    const QString taskFile = Path(QStringLiteral("first.buj"));

    TXSession x;
    TAccessibleDesktop desktop;
    QProcess program;
    QString editor, wizard;
    ASSERT_NO_FATAL_FAILURE(OpenBackupWizard(x, desktop, program, editor, wizard));
    // Each page's keys wait for their control: a button or choice pressed
    // by its key turns the page or shows the control only as its click
    // lands, 100 ms after the key.
    const auto keysFor = [&](const char* name, const char* role, const QStringList& keys) {
        return KeysFor(x, desktop, wizard, QStringLiteral("^Backup wizard$"), QString::fromLatin1(name),
                       QString::fromLatin1(role), keys);
    };

    // Where: the destination typed.
    ASSERT_TRUE(keysFor("Destination directory:", "text", {QStringLiteral("alt+d")})) << program.readAll().toStdString();
    ASSERT_TRUE(x.Type(wizard, Path(QStringLiteral("backups"))));
    ASSERT_TRUE(x.Keys(wizard, {QStringLiteral("alt+n")}));

    // What: two folders from the folder browser.
    for (const char* folder : {"docs", "photos"}) {
        ASSERT_TRUE(keysFor("Add directory ...", "push button", {QStringLiteral("alt+a")})) << program.readAll().toStdString();
        Browse(x, program, QStringLiteral("^Select directory to be backed up$"), Path(QString::fromLatin1(folder)));
    }
    ASSERT_TRUE(x.Keys(wizard, {QStringLiteral("alt+n")}));

    // How: one zip archive named "first"; the name's box is shown by the
    // zip choice's click.
    ASSERT_TRUE(keysFor("Into zip archive(s)", "radio button", {QStringLiteral("alt+z")})) << program.readAll().toStdString();
    ASSERT_TRUE(keysFor("Name of zip archive:", "text", {QStringLiteral("alt+a"), QStringLiteral("ctrl+a")}))
        << program.readAll().toStdString();
    ASSERT_TRUE(x.Type(wizard, QStringLiteral("first")));
    // docs/make-screenshot.sh backup-wizard takes the README's picture here.
    EXPECT_EQ(x.TakeScreenshotIfAsked(wizard, QStringLiteral("backup-wizard")), QString());
    ASSERT_TRUE(x.Keys(wizard, {QStringLiteral("alt+n")}));

    // When: daily at the proposed time; Done names the task file.
    ASSERT_TRUE(WaitFor([&] {
        return desktop.TakesKeys(QStringLiteral("^Backup wizard$"), QStringLiteral("Using following time schedule"),
                                 QStringLiteral("radio button"));
    })) << program.readAll().toStdString();
    ASSERT_TRUE(Tick(x, desktop, wizard, QStringLiteral("^Backup wizard$"), QStringLiteral("Using following time schedule"),
                     QStringLiteral("alt+u"), true, QStringLiteral("radio button")))
        << program.readAll().toStdString();
    ASSERT_TRUE(x.Keys(wizard, {QStringLiteral("alt+d")}));
    const QString save = x.WaitForWindow(QStringLiteral("^Save current task$"));
    ASSERT_FALSE(save.isEmpty()) << program.readAll().toStdString();
    ASSERT_TRUE(x.Keys(save, {QStringLiteral("ctrl+a")}));
    ASSERT_TRUE(x.Type(save, taskFile));
    ASSERT_TRUE(x.Keys(save, {QStringLiteral("Return")}));
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(taskFile); })) << program.readAll().toStdString();
    ASSERT_TRUE(WaitFor([&] { return x.WaitForWindow(QStringLiteral("^Backup wizard$"), 100).isEmpty(); }));

    TTaskSettings made;
    ASSERT_TRUE(ReadTaskFile(taskFile, made).Ok);
    ASSERT_EQ(made.Sources.size(), 2u);
    EXPECT_EQ(QDir::cleanPath(made.Sources[0].VPath), Path(QStringLiteral("docs")));
    EXPECT_EQ(QDir::cleanPath(made.Sources[1].VPath), Path(QStringLiteral("photos")));
    EXPECT_EQ(made.Destination, Path(QStringLiteral("backups")));
    EXPECT_EQ(made.DestMode, dmOneZip);
    EXPECT_EQ(made.ZipName, QStringLiteral("first"));

    // The settings file's first slot runs the task daily.
    ASSERT_TRUE(WaitFor([&] {
        if (!QFileInfo::exists(SettingsFile())) return false;
        const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(SettingsFile());
        return ini.ReadString(QStringLiteral("AutoTask0"), QStringLiteral("Name"), QString()) == taskFile;
    })) << QString::fromUtf8(ReadFile(SettingsFile())).toStdString();
    {
        const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(SettingsFile());
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("AutoTask0"), QStringLiteral("Mode"), -1), int(asDailyAt));
    }

    // Close: the task is saved, nothing is asked.
    ASSERT_TRUE(x.Keys(editor, {QStringLiteral("alt+c")}));
    ASSERT_TRUE(program.waitForFinished(20000)) << program.readAll().toStdString();
    EXPECT_EQ(program.exitCode(), 0);

    // The batch start of the new task writes the archive.
    const ProgramRun run = RunProgram({QStringLiteral("/force"), taskFile});
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString();
    QDirIterator zips(Path(QStringLiteral("backups")), {QStringLiteral("*.zip")}, QDir::Files, QDirIterator::Subdirectories);
    ASSERT_TRUE(zips.hasNext()) << run.Output.toStdString();
    const QString zip = zips.next();
    EXPECT_EQ(QFileInfo(zip).fileName(), QStringLiteral("first.zip"));
    const ToolResult test = RunTool(QStringLiteral("unzip"), {QStringLiteral("-t"), zip});
    EXPECT_EQ(test.ExitCode, 0) << test.Output.toStdString();
    const ToolResult list = RunTool(QStringLiteral("unzip"), {QStringLiteral("-Z1"), zip});
    EXPECT_TRUE(list.Output.contains(QStringLiteral("letter.txt"))) << list.Output.toStdString();
    EXPECT_TRUE(list.Output.contains(QStringLiteral("summer/beach.txt"))) << list.Output.toStdString();

    // The editor opens the task the wizard made.
    QProcess again;
    Start(again, x, {QStringLiteral("/edit"), taskFile});
    ASSERT_TRUE(again.waitForStarted(10000));
    const QString reopened = x.WaitForWindow(QStringLiteral("Configure backup task"));
    ASSERT_FALSE(reopened.isEmpty()) << again.readAll().toStdString();
    ASSERT_TRUE(x.Keys(reopened, {QStringLiteral("alt+c")}));
    ASSERT_TRUE(again.waitForFinished(20000)) << again.readAll().toStdString();
    EXPECT_EQ(again.exitCode(), 0);
    if (program.state() != QProcess::NotRunning) program.kill();
    if (again.state() != QProcess::NotRunning) again.kill();
}

}  // namespace
