// A new user's first steps with the built program under a real X server and
// window manager, in an empty home: a task made with the wizard and run from
// the control panel. Every folder and file the program wrote then carries
// the program's own name, in the place the desktop's conventions give it
// (settings in the configuration folder, logs in the state folder, task
// files in the data folder, outside every folder the wizard offers to back
// up), nothing else appeared in the home folder, and the preferences'
// folders page names those same folders. A home an earlier build wrote is
// taken over at the first start and only then.
#include "journey_support.h"
#include "foundation/unicode_ini_file.h"

#include <gtest/gtest.h>

#include <QDirIterator>

#include <algorithm>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class ProgramNamesJourney : public ::testing::Test, public JourneyFixture {
protected:
    void SetUp() override
    {
        for (const char* tool : {"Xvfb", "jwm", "xdotool", "xprop"}) CORVASTA_REQUIRE_TOOL(tool);
    }

    QString Home(const QString& relative) const { return Path(QStringLiteral("home/") + relative); }

    // Everything below the home folder, relative to it, folders with "/".
    QStringList HomeEntries() const
    {
        QStringList entries;
        QDirIterator it(Home(QString()), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QFileInfo info(path);
            entries << QDir(Home(QString())).relativeFilePath(path) +
                           (info.isDir() && !info.isSymLink() ? QStringLiteral("/") : QString());
        }
        entries.sort();
        return entries;
    }

    // The entries of HomeEntries that lie neither in one of the program's
    // own folders nor on the way to one: what the program wrote under a
    // name other than its own.
    QStringList ForeignEntries() const
    {
        static const QStringList way{QStringLiteral(".config/"), QStringLiteral(".config/autostart/"),
                                     QStringLiteral(".local/"), QStringLiteral(".local/share/"),
                                     QStringLiteral(".local/state/"), QStringLiteral(".cache/")};
        static const QStringList own{QStringLiteral(".config/corvasta/"), QStringLiteral(".local/share/corvasta/"),
                                     QStringLiteral(".local/state/corvasta/"), QStringLiteral(".cache/corvasta/")};
        QStringList foreign;
        for (const QString& entry : HomeEntries()) {
            if (way.contains(entry) || entry == QStringLiteral(".config/autostart/corvasta.desktop")) continue;
            if (std::any_of(own.begin(), own.end(), [&](const QString& o) { return entry.startsWith(o); })) {
                // Inside the program's folders, a file named after a program
                // is named after this one.
                const QString name = QFileInfo(entry.endsWith(QLatin1Char('/')) ? entry.chopped(1) : entry).fileName();
                if (!name.contains(QStringLiteral("vellbrin"), Qt::CaseInsensitive) &&
                    (!name.contains(QStringLiteral("corvasta"), Qt::CaseInsensitive) ||
                     name.startsWith(QStringLiteral("corvasta"))))
                    continue;
            }
            foreign << entry;
        }
        return foreign;
    }

    // The preferences from the control panel's main menu, once their folders
    // page names its folders; the window's id.
    QString OpenFoldersPage(const TXSession& x, const TAccessibleDesktop& desktop, const QString& panel,
                            QProcess& program) const
    {
        // Delete task files, Logs, Preferences, then its first page.
        if (!x.Keys(panel, {QStringLiteral("alt+m"), QStringLiteral("Down"), QStringLiteral("Down"),
                            QStringLiteral("Down"), QStringLiteral("Right"), QStringLiteral("Return")}))
            return QString();
        const QString settings = x.WaitForWindow(QStringLiteral("^Program preferences$"));
        if (settings.isEmpty()) {
            ADD_FAILURE() << "no preferences: " << program.readAll().toStdString();
            return QString();
        }
        // The folders page's fields are read as a screen reader reads them
        // (every page of the dialog is in its tree).
        if (!WaitFor([&] {
                return !desktop
                            .Descriptions(QStringLiteral("^Program preferences$"),
                                          QStringLiteral("Folder for log files"), QStringLiteral("text"))
                            .isEmpty();
            })) {
            ADD_FAILURE() << "the folders page names no folder: " << desktop.Problem().toStdString();
            return QString();
        }
        return settings;
    }

    // What the folders page's field Name shows while "Default" is chosen.
    static QString DefaultShown(const TAccessibleDesktop& desktop, const QString& name)
    {
        return desktop.Descriptions(QStringLiteral("^Program preferences$"), name, QStringLiteral("text")).value(0);
    }

    // The program's end by the control panel's Exit.
    static void Exit(const TXSession& x, const QString& panel, QProcess& program)
    {
        ASSERT_TRUE(x.Keys(panel, {QStringLiteral("alt+x")}));
        if (!program.waitForFinished(30000)) {
            program.kill();
            program.waitForFinished();
            FAIL() << "the program did not end: " << program.readAll().toStdString();
        }
        EXPECT_EQ(program.exitCode(), 0);
    }
};

TEST_F(ProgramNamesJourney, ANewUsersFilesCarryTheProgramsNameWhereThePreferencesSayTheyAre)
{
    ASSERT_TRUE(HomeEntries().isEmpty()) << HomeEntries().join(QLatin1Char('\n')).toStdString();
    Write(QStringLiteral("docs/letter.txt"), "dear reader");
    QDir().mkpath(Path(QStringLiteral("backups")));

    // The very first start: the editor, whose New starts the wizard.
    TXSession x;
    TAccessibleDesktop desktop;
    QProcess editing;
    ASSERT_NO_FATAL_FAILURE(StartWithDesktop(x, desktop, editing, {QStringLiteral("/edit")}));
    const QString editor = x.WaitForWindow(QStringLiteral("Configure backup task"));
    ASSERT_FALSE(editor.isEmpty()) << editing.readAll().toStdString();
    ASSERT_TRUE(x.Keys(editor, {QStringLiteral("alt+n")}));
    const QString wizard = x.WaitForWindow(QStringLiteral("^Backup wizard$"));
    ASSERT_FALSE(wizard.isEmpty()) << editing.readAll().toStdString();
    const auto keysFor = [&](const char* name, const char* role, const QStringList& keys) {
        return KeysFor(x, desktop, wizard, QStringLiteral("^Backup wizard$"), QString::fromLatin1(name),
                       QString::fromLatin1(role), keys);
    };
    ASSERT_TRUE(keysFor("Start wizard", "push button", {QStringLiteral("alt+w")}));
    ASSERT_TRUE(keysFor("Destination directory:", "text", {QStringLiteral("alt+d")})) << editing.readAll().toStdString();
    ASSERT_TRUE(x.Type(wizard, Path(QStringLiteral("backups"))));
    ASSERT_TRUE(x.Keys(wizard, {QStringLiteral("alt+n")}));
    ASSERT_TRUE(keysFor("Add directory ...", "push button", {QStringLiteral("alt+a")})) << editing.readAll().toStdString();
    Browse(x, editing, QStringLiteral("^Select directory to be backed up$"), Path(QStringLiteral("docs")));
    ASSERT_TRUE(x.Keys(wizard, {QStringLiteral("alt+n")}));
    ASSERT_TRUE(keysFor("Into zip archive(s)", "radio button", {QStringLiteral("alt+z")})) << editing.readAll().toStdString();
    ASSERT_TRUE(keysFor("Name of zip archive:", "text", {QStringLiteral("alt+a"), QStringLiteral("ctrl+a")}));
    ASSERT_TRUE(x.Type(wizard, QStringLiteral("first")));
    ASSERT_TRUE(x.Keys(wizard, {QStringLiteral("alt+n")}));
    ASSERT_TRUE(WaitFor([&] {
        return desktop.TakesKeys(QStringLiteral("^Backup wizard$"), QStringLiteral("Using following time schedule"),
                                 QStringLiteral("radio button"));
    })) << editing.readAll().toStdString();
    ASSERT_TRUE(x.Keys(wizard, {QStringLiteral("alt+d")}));

    // Saved under a bare name: the file dialog is at the program's task
    // folder, so that is where the task goes.
    const QString taskFolder = Home(QStringLiteral(".local/share/corvasta"));
    const QString taskFile = taskFolder + QStringLiteral("/first.buj");
    const QString save = x.WaitForWindow(QStringLiteral("^Save current task$"));
    ASSERT_FALSE(save.isEmpty()) << editing.readAll().toStdString();
    ASSERT_TRUE(x.Keys(save, {QStringLiteral("ctrl+a")}));
    ASSERT_TRUE(x.Type(save, QStringLiteral("first")));
    ASSERT_TRUE(x.Keys(save, {QStringLiteral("Return")}));
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(taskFile); }))
        << HomeEntries().join(QLatin1Char('\n')).toStdString() << editing.readAll().toStdString();
    ASSERT_TRUE(WaitFor([&] { return x.WaitForWindow(QStringLiteral("^Backup wizard$"), 100).isEmpty(); }));
    ASSERT_TRUE(x.Keys(editor, {QStringLiteral("alt+c")}));
    ASSERT_TRUE(editing.waitForFinished(20000)) << editing.readAll().toStdString();
    EXPECT_EQ(editing.exitCode(), 0);

    // The control panel opens the task and runs it in its window.
    QProcess program;
    StartOn(program, x, desktop, {});
    ASSERT_TRUE(program.waitForStarted(10000));
    const QString panel = x.WaitForWindow(QStringLiteral("Control Panel"));
    ASSERT_FALSE(panel.isEmpty()) << program.readAll().toStdString();
    ASSERT_TRUE(x.Keys(panel, {QStringLiteral("alt+o")}));
    const QString dialog = x.WaitForWindow(QStringLiteral("^Select backup task$"));
    ASSERT_FALSE(dialog.isEmpty()) << program.readAll().toStdString();
    ASSERT_TRUE(x.Type(dialog, taskFile));
    QStringList shown;
    ASSERT_TRUE(KeysThen(
        x, dialog, {QStringLiteral("Return")},
        [&] {
            shown = desktop.Names();
            return !shown.filter(Path(QStringLiteral("backups"))).isEmpty();
        },
        "the task's summary"))
        << shown.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(x.Keys(panel, {QStringLiteral("alt+s")}));
    EXPECT_TRUE(WaitFor(
        [&] {
            return QDirIterator(Path(QStringLiteral("backups")), {QStringLiteral("first.zip")}, QDir::Files,
                                QDirIterator::Subdirectories)
                .hasNext();
        },
        60000));
    // The progress window waits at the end of the run until it is closed.
    const QString progress = x.WaitForWindow(QStringLiteral("=> Backup task"));
    ASSERT_FALSE(progress.isEmpty()) << program.readAll().toStdString();
    ASSERT_TRUE(KeysThen(
        x, progress, {QStringLiteral("Return")}, [&] { return x.WaitForWindow(QStringLiteral("=> Backup task"), 100).isEmpty(); },
        "the progress window's end"));

    // The folders page names where the files are: the task folder, the
    // log folder and the settings folder as "Default".
    const QString settings = OpenFoldersPage(x, desktop, panel, program);
    ASSERT_FALSE(settings.isEmpty());
    const auto folder = [](const QString& f) { return QDir::cleanPath(f); };
    EXPECT_EQ(folder(DefaultShown(desktop, QStringLiteral("Folder for backup tasks"))), taskFolder);
    EXPECT_EQ(folder(DefaultShown(desktop, QStringLiteral("Folder for log files"))),
              Home(QStringLiteral(".local/state/corvasta")));
    EXPECT_EQ(folder(DefaultShown(desktop, QStringLiteral("Folder for settings files"))),
              Home(QStringLiteral(".config/corvasta")));
    ASSERT_TRUE(KeysThen(
        x, settings, {QStringLiteral("Escape")},
        [&] { return x.WaitForWindow(QStringLiteral("^Program preferences$"), 100).isEmpty(); }, "the preferences' end"));
    ASSERT_NO_FATAL_FAILURE(Exit(x, panel, program));

    // On disk: the settings, the run's log and the task where the page
    // said, nothing under any other name, and the task folder in none of
    // the folders the wizard offers to back up (the user's documents,
    // settings, music, pictures, videos, desktop and downloads).
    EXPECT_TRUE(QFileInfo(Home(QStringLiteral(".config/corvasta/corvasta.ini"))).isFile());
    EXPECT_FALSE(QDir(Home(QStringLiteral(".local/state/corvasta")))
                     .entryList({QStringLiteral("*.log")}, QDir::Files)
                     .isEmpty())
        << HomeEntries().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(QFileInfo(taskFile).isFile());
    EXPECT_EQ(ForeignEntries(), QStringList()) << HomeEntries().join(QLatin1Char('\n')).toStdString();
    for (const char* offered : {"Documents", ".config", "Music", "Pictures", "Videos", "Desktop", "Downloads"})
        EXPECT_FALSE(taskFile.startsWith(Home(QString::fromLatin1(offered)) + QLatin1Char('/'))) << offered;
    if (program.state() != QProcess::NotRunning) program.kill();
    if (editing.state() != QProcess::NotRunning) editing.kill();
}

TEST_F(ProgramNamesJourney, AnEarlierBuildsFoldersAreTakenOverAtTheFirstStartOnly)
{
    // What an earlier build left: its settings with a slot naming a task
    // in its task folder, a log, the task and its autostart entry.
    Write(QStringLiteral("docs/letter.txt"), "dear reader");
    const QString oldTask = Home(QStringLiteral("Documents/Vellbrin/daily.buj"));
    QDir().mkpath(QFileInfo(oldTask).path());
    WriteTaskFile(oldTask, Task(Path(QStringLiteral("dst")), {Path(QStringLiteral("docs"))}));
    // The slot starts at every logon, so the program wants its autostart
    // entry as the earlier build left it, switched off by the user.
    Write(QStringLiteral("home/.config/Vellbrin6/Vellbrin.ini"),
          QStringLiteral("[Config]\nTaskCount=1\n[AutoTask0]\nName=%1\nMode=1\n").arg(oldTask).toUtf8());
    Write(QStringLiteral("home/.local/state/Vellbrin6/Vellbrin.log"), "an earlier log\n");
    const QByteArray entry(QStringLiteral("[Desktop Entry]\nType=Application\nName=Corvasta\nExec=%1 /auto\n"
                                          "X-GNOME-Autostart-enabled=false\n")
                               .arg(ProgramFile())
                               .toUtf8());
    Write(QStringLiteral("home/.config/autostart/Corvasta.desktop"), entry);

    TXSession x;
    TAccessibleDesktop desktop;
    QProcess program;
    QString panel;
    ASSERT_NO_FATAL_FAILURE(OpenControlPanel(x, desktop, program, panel));
    const QString newTask = Home(QStringLiteral(".local/share/corvasta/daily.buj"));
    // Its folders page names the folders taken over.
    const QString settings = OpenFoldersPage(x, desktop, panel, program);
    ASSERT_FALSE(settings.isEmpty());
    EXPECT_EQ(QDir::cleanPath(DefaultShown(desktop, QStringLiteral("Folder for backup tasks"))),
              QFileInfo(newTask).path());
    ASSERT_TRUE(KeysThen(
        x, settings, {QStringLiteral("Escape")},
        [&] { return x.WaitForWindow(QStringLiteral("^Program preferences$"), 100).isEmpty(); }, "the preferences' end"));
    ASSERT_NO_FATAL_FAILURE(Exit(x, panel, program));
    const QString said = QString::fromUtf8(program.readAll());
    EXPECT_TRUE(said.contains(QStringLiteral("Taken over: "))) << said.toStdString();

    EXPECT_EQ(ReadFile(Home(QStringLiteral(".local/state/corvasta/corvasta.log"))), QByteArray("an earlier log\n"));
    EXPECT_TRUE(QFileInfo(newTask).isFile());
    EXPECT_EQ(ReadFile(Home(QStringLiteral(".config/autostart/corvasta.desktop"))), entry)
        << "the entry keeps what it held, switched off and all";
    {
        const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(Home(QStringLiteral(".config/corvasta/corvasta.ini")));
        EXPECT_EQ(ini.ReadString(QStringLiteral("AutoTask0"), QStringLiteral("Name"), QString()), newTask);
    }
    // The documents folder was the user's before; only its "Vellbrin" went.
    EXPECT_EQ(ForeignEntries(), QStringList{QStringLiteral("Documents/")})
        << HomeEntries().join(QLatin1Char('\n')).toStdString();

    // A later start finds nothing to take over, even where an earlier
    // folder shows up again; the task taken over runs from its new place.
    Write(QStringLiteral("home/.local/state/Vellbrin6/Vellbrin.log"), "again\n");
    const ProgramRun run = RunProgram({QStringLiteral("/force"), newTask});
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString();
    EXPECT_FALSE(run.Output.contains(QStringLiteral("Taken over"))) << run.Output.toStdString();
    EXPECT_EQ(ReadFile(Home(QStringLiteral(".local/state/Vellbrin6/Vellbrin.log"))), QByteArray("again\n"));
    QDirIterator copies(Path(QStringLiteral("dst")), {QStringLiteral("letter.txt")}, QDir::Files,
                        QDirIterator::Subdirectories);
    EXPECT_TRUE(copies.hasNext()) << run.Output.toStdString();
    if (program.state() != QProcess::NotRunning) program.kill();
}

}  // namespace
