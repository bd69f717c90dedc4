#include "app/start_dispatcher.h"
#include "app/program_records_scope.h"
#include "app/program_settings.h"
#include "foundation/unicode_ini_file.h"
#include "run/log_service.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace corvasta;

// A log service writing into dir, as the services of a start hold one.
static std::unique_ptr<TLogService> LogIn(const QTemporaryDir& dir)
{
    TLogEnvironment env;
    env.LogDir = dir.path() + QStringLiteral("/");
    env.TempDir = env.LogDir;
    env.DefaultLogName = dir.filePath(QStringLiteral("default.log"));
    return std::make_unique<TLogService>(env);
}

TEST(StartDispatcher, TheErrorMaskDecidesWhetherTheEndActionFollows)
{
    const struct {
        int status;
        uint32_t mask;
        bool allowed;
    } cases[] = {
        {0, 31, true},  {1, 1, false}, {1, 2, true},  {2, 2, false}, {3, 4, false}, {6, 8, false},
        {4, 16, false}, {4, 15, true}, {5, 31, true}, {9, 31, true}, {4, 0, true},
        // Refused for want of a lock: nothing ran, as with a missing task file.
        {8, 1, false}, {8, 30, true},
        // The task was already running elsewhere: the end action is that run's.
        {7, 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EndActionAllowed(c.status, c.mask), c.allowed) << c.status << " " << c.mask;
}

TEST(StartDispatcher, TaskNamesComeFromTheCurrentFolderFirst)
{
    QTemporaryDir dir;
    const QString saved = QDir::currentPath();
    QDir::setCurrent(dir.path());
    QFile(dir.filePath(QStringLiteral("daily.buj"))).open(QIODevice::WriteOnly);
    const QStringList files = TaskListFiles(QStringLiteral("daily,\"/srv/tasks/two words\""));
    QDir::setCurrent(saved);
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files[0], dir.filePath(QStringLiteral("daily.buj")));
    EXPECT_EQ(files[1], QStringLiteral("/srv/tasks/two words.buj"));
}

TEST(StartDispatcher, PrioritiesOfTheCommandLineMapOntoCopyThreads)
{
    EXPECT_EQ(ThreadPriorityOf(QThread::NormalPriority), tpNormal);
    EXPECT_EQ(ThreadPriorityOf(QThread::LowestPriority), tpLowest);
    EXPECT_EQ(ThreadPriorityOf(QThread::HighestPriority), tpHighest);
}

// A start from a window runs the task with the archive name given and
// leaves the copy priority to the task file, which the run reads once.
TEST(StartDispatcher, AStartFromAWindowLeavesThePriorityToTheTaskFileAndTakesTheArchiveNameGiven)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("task.buj"));
    const TParsedCommandLine command = WindowStartCommand(file, QStringLiteral("set"));
    EXPECT_TRUE(command.Options.ForceTask);
    EXPECT_EQ(command.Options.AltZip, QStringLiteral("set"));
    EXPECT_EQ(TaskListFiles(command.Options.CmdTasks), QStringList{file});

    const std::unique_ptr<TLogService> log = LogIn(dir);
    TDispatchServices services;
    services.Log = log.get();
    QStringList ran;
    services.Runner = [&ran](int, TInteraction, TThreadPriority, const QString& run, const TBackupJobEnv& jobEnv) {
        ran << run + QLatin1Char('|') + jobEnv.Cmd.CmdZip + QLatin1Char('|') +
                   QString::number(jobEnv.Cmd.TaskPriority);
        TBackupJobResult job;
        job.Outcome.Status = bsOK;
        return job;
    };
    EXPECT_EQ(RunBackupTaskList(command.Options, services), brOK);
    EXPECT_EQ(ran, QStringList{file + QStringLiteral("|set|1")});

    // A start from the command line keeps the priority it was given.
    ran.clear();
    TCommandLineOptions typed;
    typed.CmdTasks = file;
    EXPECT_EQ(RunBackupTaskList(typed, services), brOK);
    EXPECT_EQ(ran, QStringList{file + QStringLiteral("||0")});
}

// A one-click backup without a default task asks for one; the task chosen
// runs on the folder and is kept for the next one-click backups. Declined,
// the start fails as before.
TEST(StartDispatcher, OneClickBackupAsksForTheMissingDefaultTaskAndKeepsIt)
{
    QTemporaryDir dir;
    const corvasta::testing::ProgramRecordsScope records;
    const QString ini = dir.filePath(QStringLiteral("corvasta.ini"));
    TSettingsLoadContext context;
    ProgramSettingsStore().LoadFromIni(ini, context);
    const QString task = dir.filePath(QStringLiteral("default.buj"));
    QFile(task).open(QIODevice::WriteOnly);

    const std::unique_ptr<TLogService> log = LogIn(dir);
    QStringList ran;
    TDispatchServices services;
    services.Log = log.get();
    services.Runner = [&ran](int, TInteraction, TThreadPriority, const QString& file, const TBackupJobEnv& jobEnv) {
        ran << file + QLatin1Char('|') + jobEnv.Cmd.ReplSourceDir;
        TBackupJobResult job;
        job.Outcome.Status = bsOK;
        return job;
    };
    TCommandLineOptions options;
    options.SDir = dir.path();

    int asked = 0;
    services.ChooseDefaultTask = [&asked] {
        ++asked;
        return QString();
    };
    EXPECT_EQ(RunBackupTaskList(options, services), brError);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(ran.isEmpty());

    services.ChooseDefaultTask = [&asked, &task] {
        ++asked;
        return task;
    };
    EXPECT_EQ(RunBackupTaskList(options, services), brOK);
    EXPECT_EQ(ran, QStringList{task + QLatin1Char('|') + dir.path()});
    EXPECT_EQ(TMemIniFile(ini).ReadString(QStringLiteral("Config"), QStringLiteral("DefaultTask"), QString()), task);
    // Kept: the next one-click backup asks no more.
    EXPECT_EQ(RunBackupTaskList(options, services), brOK);
    EXPECT_EQ(asked, 2);
}
