// The unattended entry: a task file run as the command line runs it.
#include "run/run_fixture.h"

#include "foundation/system_services.h"
#include "run/run_guard.h"
#include "run/source_count_view.h"

#include <cmath>
#include <functional>
#include <optional>
#include <vector>

namespace corvasta::testing {
namespace {

class BackupJobTest : public RunFixture {
protected:
    QString taskFile() const { return root + QLatin1String("/daily.buj"); }

    void Save(const TTaskSettings& task)
    {
        const TTaskFileResult w = WriteTaskFile(taskFile(), task);
        ASSERT_TRUE(w.Ok) << w.Error.toStdString();
    }

    TTaskSettings Load()
    {
        TTaskSettings t;
        EXPECT_TRUE(ReadTaskFile(taskFile(), t).Ok);
        return t;
    }

    TBackupJobResult Job(TInteraction mode = iaNone)
    {
        TBackupJobEnv env;
        env.Ctx = Request(TTaskSettings{}).Ctx;
        env.Services = Services();
        return DoBackupJob(0, mode, tpNormal, taskFile(), env);
    }

    QString DefaultLog() const { return QString::fromUtf8(ReadBytes(root + QLatin1String("/logs/Default.log"))); }
};

TEST_F(BackupJobTest, MissingTaskFileGivesExitOneAndASystemLogEntry)
{
    const TBackupJobResult r = Job(iaNone);
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(ExitStatus, 1);
    EXPECT_EQ(r.Result, brError);
    EXPECT_TRUE(DefaultLog().contains(QStringLiteral("File not found: ") + taskFile()));
    ASSERT_EQ(events.size(), 1);
    EXPECT_TRUE(events.front().startsWith(QStringLiteral("0xc000000e ")));
    EXPECT_TRUE(interaction.Asked.contains(QStringLiteral("error File\r\n\"") + taskFile() +
                                           QStringLiteral("\"\r\nnot found!")));

    // A quiet run shows nothing.
    interaction.Asked.clear();
    Job(iaQuiet);
    EXPECT_TRUE(interaction.Asked.isEmpty());
}

TEST_F(BackupJobTest, OnlyASuccessfulRunMovesTheLastBackupOn)
{
    MakeFile(QStringLiteral("a.txt"), "a");
    TTaskSettings task = NewTask(dmOneDir);
    task.BackupCount = 7;
    Save(task);

    TBackupJobResult r = Job();
    ASSERT_EQ(r.ExitCode, 0) << DefaultLog().toStdString();
    EXPECT_TRUE(r.TaskUpdated);
    TTaskSettings after = Load();
    EXPECT_EQ(after.BackupCount, 8);
    EXPECT_NEAR(after.LastBackup, r.Outcome.StartTime, 1.0 / 86400.0);
    EXPECT_TRUE(Exists(dst + QLatin1String("/a.txt")));

    // A source that is missing: the backup of the others happens, but the
    // task keeps its last complete backup.
    TExtensionList missing = task.Sources.front();
    missing.SPath = missing.VPath = root + QLatin1String("/gone");
    after.Sources.push_back(missing);
    Save(after);
    const TDateTime before = Load().LastBackup;
    ExitStatus = 0;
    r = Job();
    EXPECT_EQ(r.ExitCode, 3);
    EXPECT_FALSE(r.TaskUpdated);
    EXPECT_EQ(Load().LastBackup, before);
    EXPECT_EQ(Load().BackupCount, 8);
}

// A run of the editor's copy of a task (its unsaved state, in a folder of
// its own) is the task's run: its title names the task, not the copy, and
// the task's file gets its backup and its record, which the control panel
// shows. A task whose file is gone meanwhile runs as well.
TEST_F(BackupJobTest, ARunOfTheEditorsCopyIsTheTasksRun)
{
    MakeFile(QStringLiteral("a.txt"), "a");
    TTaskSettings task = NewTask(dmOneDir);
    task.BackupCount = 7;
    Save(task);
    const QString copy = root + QLatin1String("/unsaved-1/daily.buj");
    ASSERT_TRUE(QDir().mkpath(root + QLatin1String("/unsaved-1")));
    TTaskSettings shown = task;
    shown.Note = QStringLiteral("changed in the window");
    ASSERT_TRUE(WriteTaskFile(copy, shown).Ok);

    TBackupJobEnv env;
    env.Ctx = Request(TTaskSettings{}).Ctx;
    env.Ctx.ShownTask = taskFile();
    env.Services = Services();
    const TBackupJobResult r = DoBackupJob(0, iaNone, tpNormal, copy, env);
    ASSERT_EQ(r.ExitCode, 0) << DefaultLog().toStdString();
    EXPECT_TRUE(r.Outcome.Heading.startsWith(RunTitle(0, taskFile(), Request(TTaskSettings{}).Ctx)))
        << r.Outcome.Heading.toStdString();
    EXPECT_FALSE(r.Outcome.Heading.contains(QStringLiteral("unsaved-"))) << r.Outcome.Heading.toStdString();
    const TTaskSettings after = Load();
    EXPECT_EQ(after.BackupCount, 8);
    EXPECT_NEAR(after.LastBackup, r.Outcome.StartTime, 1.0 / 86400.0);
    EXPECT_NEAR(ReadTaskRunRecord(taskFile()).Time, r.Outcome.StartTime, 1.0 / 86400.0);
    EXPECT_EQ(after.Note, task.Note) << "the window's changes wait for its save";

    QFile::remove(taskFile());
    ExitStatus = 0;
    EXPECT_EQ(DoBackupJob(0, iaNone, tpNormal, copy, env).ExitCode, 0) << DefaultLog().toStdString();
    EXPECT_FALSE(QFileInfo::exists(taskFile()));

    // A task never saved is named as the window names it.
    env.Ctx.ShownTask = QString();
    ExitStatus = 0;
    EXPECT_TRUE(DoBackupJob(0, iaNone, tpNormal, copy, env).Outcome.Heading.startsWith(QStringLiteral("New backup task")));
}

// A run's window that waits to be closed still holds the task (its record
// is written then): a second start meanwhile hears that the last run has
// ended and its window waits, not that the task is running, also where the
// run is the editor's copy standing for the task. While the run goes on, a
// second start hears that it runs.
TEST_F(BackupJobTest, ASecondStartWhileTheRunsWindowWaitsHearsThatTheRunHasEnded)
{
    MakeFile(QStringLiteral("a.txt"), "a");
    Save(NewTask(dmOneDir));
    const QString copy = root + QLatin1String("/unsaved-1/daily.buj");
    ASSERT_TRUE(QDir().mkpath(root + QLatin1String("/unsaved-1")));
    ASSERT_TRUE(WriteTaskFile(copy, Load()).Ok);

    // What a second start is told at the run's start and at its end.
    struct TSecondStart {
        TRunGuard::TState State = TRunGuard::rgUnavailable;
        bool Ended = false;
        QString Text;
    };
    const auto secondStart = [](const QString& task) {
        const TRunGuard guard(TaskGuardNames(task), TRunGuard::grAccount);
        return TSecondStart{guard.State(), guard.HolderEnded(),
                            TaskAlreadyRunningText(task, guard.Holder(), guard.HolderEnded())};
    };
    class TAskingObserver : public TRunObserver {
    public:
        std::function<void()> AtBegin;
        void Begin(const QString&, int, bool) override { AtBegin(); }
    };
    class TAskingPresenter : public THeadlessPresenter {
    public:
        std::function<void()> AtEnd;
        int ShowFinalStatus(TResultStatus s, const QString& t, const QString& x, const QString& y, int f, int64_t b,
                            uint32_t c, int w) override
        {
            AtEnd();
            return THeadlessPresenter::ShowFinalStatus(s, t, x, y, f, b, c, w);
        }
    };

    const struct {
        const char* what;
        QString file;
        bool shown;
    } cases[] = {{"the task's file", taskFile(), false}, {"the editor's copy", copy, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<TSecondStart> running, ended;
        QString againShown;
        TAskingObserver observer;
        observer.AtBegin = [&] { running.push_back(secondStart(taskFile())); };
        TAskingPresenter presenter;
        presenter.AtEnd = [&] {
            ended.push_back(secondStart(taskFile()));
            // A start of the task's own file by the same program, as the
            // panel's Start would do.
            interaction.Asked.clear();
            TBackupJobEnv again;
            again.Ctx = Request(TTaskSettings{}).Ctx;
            again.Services = Services();
            EXPECT_EQ(DoBackupJob(0, iaNone, tpNormal, taskFile(), again).ExitCode, ExitAlreadyRunning);
            againShown = interaction.Asked.join(QLatin1Char('\n'));
        };
        // The editor holds the task it shows while its copy runs.
        std::optional<TRunGuard> editorHolds;
        if (c.shown) editorHolds.emplace(TaskGuardNames(taskFile()), TRunGuard::grAccount);
        TBackupJobEnv env;
        env.Ctx = Request(TTaskSettings{}).Ctx;
        if (c.shown) env.Ctx.ShownTask = taskFile();
        env.Services = Services();
        env.Services.Observer = &observer;
        env.Services.Presenter = &presenter;
        ExitStatus = 0;
        EXPECT_EQ(DoBackupJob(0, iaPrompt, tpNormal, c.file, env).ExitCode, 0) << DefaultLog().toStdString();

        ASSERT_EQ(running.size(), 1u);
        EXPECT_EQ(running[0].State, TRunGuard::rgBusy);
        EXPECT_FALSE(running[0].Ended);
        EXPECT_TRUE(running[0].Text.contains(QStringLiteral("is already running"))) << running[0].Text.toStdString();
        ASSERT_EQ(ended.size(), 1u);
        EXPECT_EQ(ended[0].State, TRunGuard::rgBusy);
        EXPECT_TRUE(ended[0].Ended);
        for (const QString& told : {ended[0].Text, againShown}) {
            EXPECT_TRUE(told.contains(QStringLiteral("has ended, but its window still waits to be closed with Done")))
                << told.toStdString();
            EXPECT_FALSE(told.contains(QStringLiteral("already running"))) << told.toStdString();
        }
        // Once the window is closed the task is free again.
        editorHolds.reset();
        EXPECT_EQ(secondStart(taskFile()).State, TRunGuard::rgHeld);
    }
}

TEST_F(BackupJobTest, ACancelledRunLeavesTheTaskAsItWas)
{
    MakeFile(QStringLiteral("a.txt"), "a");
    TTaskSettings task = NewTask(dmOneDir);
    task.Encrypt = 1;  // no stored password: nobody to ask, the run does not start
    Save(task);
    const TBackupJobResult r = Job();
    EXPECT_EQ(r.ExitCode, 6);
    EXPECT_FALSE(r.TaskUpdated);
    EXPECT_EQ(Load().LastBackup, 0.0);
}

// What a display of the count before the run is told; at a chosen folder it
// cancels, as Cancel in the count's window does.
class CountRecorder : public ISourceCountView {
public:
    void CountBegins() override { calls << QStringLiteral("begins"); }
    void CountFolder(const QString& folder) override
    {
        folders << folder;
        if (control && folders.size() == cancelAt) control->Cancel(false);
    }
    void CountFound(int32_t files, int64_t bytes) override
    {
        foundFiles = files;
        foundBytes = bytes;
    }
    void CountEnds() override { calls << QStringLiteral("ends"); }

    QStringList calls, folders;
    int32_t foundFiles = -1;
    int64_t foundBytes = -1;
    TRunControl* control = nullptr;
    int cancelAt = -1;
};

// A task that counts its sources before the run shows the count, which
// ends in the run; a quiet run and a task that counts nothing show none.
TEST_F(BackupJobTest, TheCountBeforeTheRunIsShown)
{
    MakeFile(QStringLiteral("a/1.txt"), "11");
    MakeFile(QStringLiteral("b/2.txt"), "222");
    TTaskSettings task = NewTask(dmOneDir);
    task.ScanDirectories = true;
    Save(task);
    CountRecorder count;
    TBackupJobEnv env;
    env.Ctx = Request(TTaskSettings{}).Ctx;
    env.Services = Services();
    const TSourceCountViewScope shown(&count);
    TBackupJobResult r = DoBackupJob(0, iaNone, tpNormal, taskFile(), env);
    ASSERT_EQ(r.ExitCode, 0) << DefaultLog().toStdString();
    EXPECT_EQ(count.calls, (QStringList{QStringLiteral("begins"), QStringLiteral("ends")}));
    EXPECT_EQ(count.folders.size(), 3) << count.folders.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(count.foundFiles, 2);
    EXPECT_EQ(count.foundBytes, 5);
    EXPECT_TRUE(Exists(dst + QLatin1String("/a/1.txt")));

    for (const bool quiet : {true, false}) {
        CountRecorder none;
        const TSourceCountViewScope nothing(&none);
        task.ScanDirectories = quiet;
        Save(task);
        ExitStatus = 0;
        r = DoBackupJob(0, quiet ? iaQuiet : iaNone, tpNormal, taskFile(), env);
        EXPECT_EQ(r.ExitCode, 0);
        EXPECT_TRUE(none.calls.isEmpty()) << (quiet ? "quiet" : "nothing to count");
    }
}

// Cancelled while its sources are counted, the job ends there: the count
// stops at once, nothing is copied, the task keeps its last backup, and the
// log and the exit code say it was cancelled. The run's control cancels the
// count whoever cancels it (the count's window, a signal).
TEST_F(BackupJobTest, ACancelWhileCountingEndsTheJobBeforeItsRun)
{
    for (const char* dir : {"a", "b", "c"}) MakeFile(QString::fromLatin1(dir) + QStringLiteral("/f.txt"), "data");
    TTaskSettings task = NewTask(dmOneDir);
    task.ScanDirectories = true;
    Save(task);
    const TTaskSettings before = Load();
    CountRecorder count;
    count.control = &control;
    count.cancelAt = 2;
    TBackupJobEnv env;
    env.Ctx = Request(TTaskSettings{}).Ctx;
    env.Services = Services();
    const TSourceCountViewScope shown(&count);
    const TBackupJobResult r = DoBackupJob(0, iaNone, tpNormal, taskFile(), env);

    EXPECT_EQ(r.ExitCode, 5);
    EXPECT_EQ(ExitStatus, 5);
    EXPECT_EQ(r.Outcome.Status, bsCanceled);
    EXPECT_NE(r.Result, brOK);
    EXPECT_EQ(count.folders.size(), 2) << "the count stops at the cancel";
    EXPECT_EQ(count.calls, (QStringList{QStringLiteral("begins"), QStringLiteral("ends")}));
    EXPECT_FALSE(Exists(dst)) << "nothing was run";
    EXPECT_TRUE(observer.Events().isEmpty()) << observer.Events().join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(r.TaskUpdated);
    EXPECT_EQ(Load().LastBackup, before.LastBackup);
    EXPECT_EQ(Load().BackupCount, before.BackupCount);
    const QString logText = QString::fromUtf8(ReadBytes(log->LastLogFile));
    EXPECT_TRUE(logText.contains(QStringLiteral("  *** Canceled by user"))) << logText.toStdString();

    // Cancelled before it began: nothing is counted either.
    ExitStatus = 0;
    CountRecorder late;
    const TSourceCountViewScope lateShown(&late);
    const TBackupJobResult again = DoBackupJob(0, iaNone, tpNormal, taskFile(), env);
    EXPECT_EQ(again.ExitCode, 5);
    EXPECT_TRUE(late.folders.isEmpty());
    EXPECT_FALSE(Exists(dst));
}

// A start from a window leaves the copy priority to the task file, read
// with the rest of the task; any other start's priority is the one given.
TEST_F(BackupJobTest, TheTaskFilesPriorityIsTakenWhenTheStartLeavesItToTheTask)
{
    MakeFile(QStringLiteral("a.txt"), "alpha");
    const QString refused = QStringLiteral("A copy priority above normal is not available");
    const struct {
        bool fromTask;
        TThreadPriority given;
        int inFile;
        bool saysRefused;
    } cases[] = {
        {true, tpNormal, tpHighest, true},
        {true, tpHighest, tpLowest, false},
        {false, tpNormal, tpHighest, false},
        {false, tpHighest, tpNormal, true},
        // A value no priority has: the one given.
        {true, tpNormal, 42, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.fromTask << " " << c.given << " " << c.inFile);
        QDir(dst).removeRecursively();
        QFile::remove(root + QLatin1String("/logs/Default.log"));
        TTaskSettings task = NewTask(dmOneDir);
        task.Priority = c.inFile;
        Save(task);
        TBackupJobEnv env;
        env.Ctx = Request(TTaskSettings{}).Ctx;
        env.Services = Services();
        env.Cmd.TaskPriority = c.fromTask;
        const TBackupJobResult r = DoBackupJob(0, iaNone, c.given, taskFile(), env);
        EXPECT_EQ(r.ExitCode, 0) << DefaultLog().toStdString();
        EXPECT_EQ(DefaultLog().contains(refused), c.saysRefused) << DefaultLog().toStdString();
    }
}

TEST_F(BackupJobTest, InvalidTaskGivesExitSix)
{
    TTaskSettings task = NewTask(dmOneDir);
    task.Destination.clear();
    Save(task);
    const TBackupJobResult r = Job();
    EXPECT_EQ(r.ExitCode, 6);
    EXPECT_FALSE(r.TaskUpdated);
}

}  // namespace
}  // namespace corvasta::testing
