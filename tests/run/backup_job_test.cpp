// The unattended entry: a task file run as the command line runs it.
#include "run/run_fixture.h"

#include "foundation/windows_api_utils.h"

#include <cmath>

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
