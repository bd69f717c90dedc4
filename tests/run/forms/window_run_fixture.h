#pragma once
// Runs in the progress window: without sound, the end display counting
// down one second, and the program's settings given back after each test;
// the task file they run, and a task slow enough to watch at work.
#include "foundation/program_vocabulary.h"
#include "run/backup_job.h"
#include "run/run_fixture.h"
#include "task/task_file.h"

#include <gtest/gtest.h>

namespace corvasta::testing {

class WindowRunFixture : public RunFixture {
protected:
    void SetUp() override
    {
        RunFixture::SetUp();
        saved_ = ProgramSettings;
        ProgramSettings.ViewSettings.PlaySound = false;
        ProgramSettings.ViewSettings.AutoWaitTime = 1;
    }
    void TearDown() override { ProgramSettings = saved_; }

    QString TaskFile() const { return root + QLatin1String("/daily.buj"); }

    // A task whose one big file takes about two seconds to copy.
    TTaskSettings SlowTask()
    {
        MakeFile(QStringLiteral("big.bin"), QByteArray(1 << 20, 'x'));
        MakeFile(QStringLiteral("small.txt"), "small");
        TTaskSettings task = NewTask(dmOneDir);
        task.Speed = 512;  // kByte/s
        task.BufferSize = 65536;
        return task;
    }
    void SaveTask(const TTaskSettings& task)
    {
        const TTaskFileResult w = WriteTaskFile(TaskFile(), task);
        ASSERT_TRUE(w.Ok) << w.Error.toStdString();
    }

    // What a /force start gives the job, with the quiet settings above.
    TBackupJobEnv JobEnv()
    {
        ExitStatus = 0;
        TBackupJobEnv env;
        env.Ctx = Request(TTaskSettings{}).Ctx;
        env.Ctx.Settings.ViewSettings.AutoWaitTime = 1;
        env.Ctx.Settings.ViewSettings.PlaySound = false;
        env.Services = Services();
        return env;
    }

private:
    TQxSettings saved_;
};

}  // namespace corvasta::testing
