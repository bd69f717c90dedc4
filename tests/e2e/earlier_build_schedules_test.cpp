// A home an earlier build used, with its task folder among the documents
// and files of its own that name the tasks there: a slot, lists, a
// scheduled task (its stored definition and the service manager's units),
// a desktop shortcut. The built program's start moves the folder and makes
// each of those files name the tasks where they now are, says so, and
// finishes the take-over at a later start wherever an earlier one stopped;
// the scheduled task then runs the backup under a real service manager.
#include "e2e_support.h"
#include "user_manager.h"

#include "foundation/date_format.h"
#include "foundation/unicode_ini_file.h"
#include "platform/desktop_links.h"
#include "scheduler/systemd_units.h"
#include "scheduler/task_command_line.h"
#include "scheduler/task_store.h"
#include "task/desktop_shortcut.h"

#include <gtest/gtest.h>

#include <QDirIterator>

#include <cmath>
#include <functional>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

const QString TaskName = QStringLiteral("Backup-daily");

class EarlierBuildSchedules : public ::testing::Test, public ProgramFixture {
public:
    QString Home(const QString& relative) const { return Path(QStringLiteral("home/") + relative); }
    QString OldFolder() const { return Home(QStringLiteral("Documents/Vellbrin")); }
    QString NewFolder() const { return Home(QStringLiteral(".local/share/corvasta")); }
    QString OldTask() const { return OldFolder() + QStringLiteral("/daily.buj"); }
    QString NewTask() const { return NewFolder() + QStringLiteral("/daily.buj"); }
    QString UnitFolder() const { return Home(QStringLiteral(".config/systemd/user")); }
    QString Service() const { return UnitFolder() + QLatin1Char('/') + TaskUnitBaseName(TaskName) + QStringLiteral(".service"); }
    QString Shortcut() const { return Home(QStringLiteral("Desktop/Qx-Bu-daily.desktop")); }
    QString Settings() const { return Home(QStringLiteral(".config/corvasta/corvasta.ini")); }
    QString StoreEntry() const
    {
        return TTaskStore(Home(QStringLiteral(".config/corvasta/scheduler"))).XmlPath(TaskName);
    }

    // What the earlier build left: its settings (a slot, the backup list,
    // the last file), its log, the task, a daily scheduled task that runs
    // it (the definition in its store, the units in the user's unit folder)
    // and a desktop shortcut that starts it.
    void PlantEarlierBuild() const
    {
        Write(QStringLiteral("src/letter.txt"), "dear reader");
        QDir().mkpath(OldFolder());
        WriteTaskFile(OldTask(), Task(Path(QStringLiteral("dst")), {Path(QStringLiteral("src"))}));
        Write(QStringLiteral("home/.config/Vellbrin6/Vellbrin.ini"),
              QStringLiteral("[Config]\nTaskCount=1\n[AutoTask0]\nName=%1\nMode=0\n"
                             "[MyBackup]\nCount=1\nTask0=%1\nLastFile=%1\n")
                  .arg(OldTask())
                  .toUtf8());
        Write(QStringLiteral("home/.local/state/Vellbrin6/Vellbrin.log"), "an earlier log\n");

        TTaskDefinitionData d;
        d.UserId = QStringLiteral("ann");
        d.Settings.DisallowOnBatteries = false;
        TProgramPage page;
        page.Tasks = TaskFieldEntry(OldFolder(), OldTask());
        TActionData a;
        a.Path = QLatin1Char('"') + ProgramFile() + QLatin1Char('"');
        a.Arguments = BuildArguments(page, paBackup, OldFolder());
        a.WorkingDirectory = OldFolder();
        d.Actions << a;
        TTriggerData daily;
        daily.Type = ttDaily;
        daily.DaysInterval = 1;
        daily.StartTime = std::floor(Now()) + 1 + 3.0 / 24;
        d.Triggers << daily;
        ASSERT_EQ(TTaskStore(Home(QStringLiteral(".config/Vellbrin6/scheduler"))).Write(TaskName, d), 0u);
        const TUnitFiles units = MakeTaskUnits(TaskName, d, ProgramFile());
        ASSERT_TRUE(units.Service.contains(OldTask())) << units.Service.toStdString();
        Write(QStringLiteral("home/.config/systemd/user/") + TaskUnitBaseName(TaskName) + QStringLiteral(".service"),
              units.Service.toUtf8());
        Write(QStringLiteral("home/.config/systemd/user/") + TaskUnitBaseName(TaskName) + QStringLiteral(".timer"),
              units.Timer.toUtf8());

        TShortcutRequest shortcut;
        shortcut.Program = ProgramFile();
        shortcut.LinkName = TaskShortcutName(OldTask());
        shortcut.Targets = TaskShortcutTargets(OldTask(), -1);
        shortcut.WorkDir = OldFolder();
        QDir().mkpath(Home(QStringLiteral("Desktop")));
        ASSERT_EQ(WriteDesktopLink(Shortcut(), ShortcutLink(shortcut)), 0u);
    }

    // Moves as a start did that ended before the rest.
    void Move(const QString& from, const QString& to) const
    {
        QDir().mkpath(QFileInfo(Home(to)).path());
        ASSERT_TRUE(QDir().rename(Home(from), Home(to))) << from.toStdString();
    }
    // A file rewritten by a start that ended after it.
    void Rewrite(const QString& file) const
    {
        QByteArray text = ReadFile(file);
        ASSERT_TRUE(text.contains(OldFolder().toUtf8())) << file.toStdString();
        text.replace(OldFolder().toUtf8(), NewFolder().toUtf8());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    // Everything names the task where it is now, nothing the earlier folder.
    void ExpectTakenOver() const
    {
        EXPECT_TRUE(QFileInfo(NewTask()).isFile());
        EXPECT_FALSE(QFileInfo::exists(OldFolder()));
        EXPECT_FALSE(QFileInfo::exists(Home(QStringLiteral(".config/corvasta/Vellbrin.ini"))));
        EXPECT_EQ(ReadFile(Home(QStringLiteral(".local/state/corvasta/corvasta.log"))), QByteArray("an earlier log\n"));
        const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(Settings());
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("Config"), QStringLiteral("TaskCount"), 0), 1);
        for (const auto& [section, key] : {std::pair{"AutoTask0", "Name"}, std::pair{"MyBackup", "Task0"},
                                           std::pair{"MyBackup", "LastFile"}})
            EXPECT_EQ(ini.ReadString(QString::fromLatin1(section), QString::fromLatin1(key), QString()), NewTask())
                << section << "/" << key;

        TTaskDefinitionData stored;
        QString error;
        ASSERT_TRUE(TTaskStore(Home(QStringLiteral(".config/corvasta/scheduler"))).Read(TaskName, stored, error))
            << error.toStdString();
        ASSERT_EQ(stored.Actions.size(), 1);
        EXPECT_EQ(SplitActionArguments(stored.Actions[0].Arguments).value(0), NewTask())
            << stored.Actions[0].Arguments.toStdString();
        EXPECT_EQ(stored.Actions[0].WorkingDirectory, NewFolder());

        const QString unit = QString::fromUtf8(ReadFile(Service()));
        EXPECT_FALSE(unit.contains(OldFolder())) << unit.toStdString();
        EXPECT_TRUE(unit.contains(QStringLiteral("ExecStart=") + EscapeExecArgument(ProgramFile()) + QLatin1Char(' ') +
                                  EscapeExecArgument(NewTask())))
            << unit.toStdString();
        EXPECT_TRUE(unit.contains(QStringLiteral("\nWorkingDirectory=") + NewFolder() + QLatin1Char('\n')))
            << unit.toStdString();

        DesktopLink link;
        ASSERT_EQ(ReadDesktopLink(Shortcut(), link), 0u);
        EXPECT_EQ(link.target, ProgramFile());
        EXPECT_EQ(link.arguments.value(0), NewTask()) << link.arguments.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(link.workDir, NewFolder());
    }

    // The start's own words for a file it rewrote.
    static QString Said(const QString& file) { return QStringLiteral("Rewritten for the moved task folder: ") + file; }
};

// Each cut of the take-over, as a start that ended there leaves the home:
// the next start finishes what is left and says what it rewrote; the one
// after finds nothing to do.
TEST_F(EarlierBuildSchedules, EachCutOfTheTakeOverIsFinishedByTheNextStart)
{
    enum Left { Settings_ = 1, Store = 2, Unit = 4, Link = 8, All = 15 };
    struct Case {
        const char* what;
        std::function<void(const EarlierBuildSchedules&)> cut;
        int left;  // the files still naming the earlier folder
    };
    const auto movedAll = [](const EarlierBuildSchedules& t) {
        t.Move(QStringLiteral(".config/Vellbrin6"), QStringLiteral(".config/corvasta"));
        t.Move(QStringLiteral(".config/corvasta/Vellbrin.ini"), QStringLiteral(".config/corvasta/corvasta.ini"));
        t.Move(QStringLiteral(".local/state/Vellbrin6"), QStringLiteral(".local/state/corvasta"));
        t.Move(QStringLiteral(".local/state/corvasta/Vellbrin.log"), QStringLiteral(".local/state/corvasta/corvasta.log"));
        t.Move(QStringLiteral("Documents/Vellbrin"), QStringLiteral(".local/share/corvasta"));
    };
    const Case cases[] = {
        {"the first start", [](const EarlierBuildSchedules&) {}, All},
        {"the settings folder moved, its files under the earlier name",
         [](const EarlierBuildSchedules& t) {
             t.Move(QStringLiteral(".config/Vellbrin6"), QStringLiteral(".config/corvasta"));
         },
         All},
        {"the settings and log folders moved, their files under the earlier names",
         [](const EarlierBuildSchedules& t) {
             t.Move(QStringLiteral(".config/Vellbrin6"), QStringLiteral(".config/corvasta"));
             t.Move(QStringLiteral(".local/state/Vellbrin6"), QStringLiteral(".local/state/corvasta"));
         },
         All},
        {"every folder moved, nothing rewritten", movedAll, All},
        {"the settings rewritten",
         [&](const EarlierBuildSchedules& t) {
             movedAll(t);
             t.Rewrite(t.Settings());
         },
         Store | Unit | Link},
        {"the scheduled task's definition rewritten",
         [&](const EarlierBuildSchedules& t) {
             movedAll(t);
             t.Rewrite(t.Settings());
             t.Rewrite(t.StoreEntry());
         },
         Unit | Link},
        {"the units rewritten",
         [&](const EarlierBuildSchedules& t) {
             movedAll(t);
             t.Rewrite(t.Settings());
             t.Rewrite(t.StoreEntry());
             t.Rewrite(t.Service());
         },
         Link},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(Path(QStringLiteral("home"))).removeRecursively();
        QDir(Path(QStringLiteral("dst"))).removeRecursively();
        ASSERT_NO_FATAL_FAILURE(PlantEarlierBuild());
        ASSERT_NO_FATAL_FAILURE(c.cut(*this));

        const ProgramRun run = RunProgram({QStringLiteral("/force"), NewTask()});
        EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString();
        ExpectTakenOver();
        const std::pair<int, QString> files[] = {
            {Settings_, Settings()}, {Store, StoreEntry()}, {Unit, Service()}, {Link, Shortcut()}};
        for (const auto& [kind, file] : files)
            EXPECT_EQ(run.Output.contains(Said(file)), (c.left & kind) != 0) << file.toStdString() << "\n"
                                                                              << run.Output.toStdString();
        QDirIterator copies(Path(QStringLiteral("dst")), {QStringLiteral("letter.txt")}, QDir::Files,
                            QDirIterator::Subdirectories);
        EXPECT_TRUE(copies.hasNext()) << run.Output.toStdString();

        const ProgramRun again = RunProgram({QStringLiteral("/force"), NewTask()});
        EXPECT_EQ(again.ExitCode, 0) << again.Output.toStdString();
        EXPECT_FALSE(again.Output.contains(QStringLiteral("Taken over")) ||
                     again.Output.contains(QStringLiteral("Rewritten")))
            << again.Output.toStdString();
    }
}

// The scheduled backup goes on after the take-over: the service manager,
// told of the rewritten units by the start, runs the task from its new
// place.
TEST_F(EarlierBuildSchedules, TheScheduledBackupRunsFromTheNewPlace)
{
    ASSERT_NO_FATAL_FAILURE(PlantEarlierBuild());
    TUserManager manager;
    ASSERT_TRUE(manager.Start(Environment())) << manager.Error.toStdString();
    const QString service = QFileInfo(Service()).fileName();
    QString out;
    manager.Systemctl({QStringLiteral("show"), QStringLiteral("--property=LoadState"), service}, &out);
    ASSERT_TRUE(out.contains(QStringLiteral("LoadState=loaded"))) << out.toStdString();

    // Any start takes the folders over; this one fails on a task that is
    // not there.
    const ProgramRun run = RunProgram({QStringLiteral("/force"), Path(QStringLiteral("none.buj"))});
    EXPECT_TRUE(run.Output.contains(Said(Service()))) << run.Output.toStdString();
    EXPECT_FALSE(run.Output.contains(QStringLiteral("service manager was not told"))) << run.Output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("dst"))));

    // The user starts it from the task list: the gate lets it through once.
    const TTaskStore store(Home(QStringLiteral(".config/corvasta/scheduler")));
    TTaskRunState state = store.ReadState(TaskName);
    state.RunRequested = true;
    ASSERT_EQ(store.WriteState(TaskName, state), 0u);
    EXPECT_EQ(manager.Systemctl({QStringLiteral("start"), service}, &out), 0) << out.toStdString();
    manager.Systemctl({QStringLiteral("show"), QStringLiteral("--property=Result,ExecMainStatus"), service}, &out);
    EXPECT_TRUE(out.contains(QStringLiteral("ExecMainStatus=0"))) << out.toStdString() << Log().toStdString();
    QDirIterator copies(Path(QStringLiteral("dst")), {QStringLiteral("letter.txt")}, QDir::Files,
                        QDirIterator::Subdirectories);
    EXPECT_TRUE(copies.hasNext()) << Log().toStdString();
}

}  // namespace
