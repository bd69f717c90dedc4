// The run's watch over its uploads to an FTP server (pyftpdlib on
// 127.0.0.1), as over its local copies: progress within a file reaches the
// observer, and a pause holds an upload without its time counting as a
// stall.
#include "run/run_fixture.h"
#include "services/ftp_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

namespace corvasta::testing {
namespace {

class StepObserver : public RecordingObserver {
public:
    // The lock ends before OnStep runs, so the callback may call Steps() or take its time without
    // blocking a reader. The percentage is stored first, so Steps() already holds it when the
    // callback looks.
    void StepProgress(int percent) override
    {
        RecordingObserver::StepProgress(percent);
        {
            std::lock_guard lock(mutex_);
            steps_.push_back(percent);
        }
        if (OnStep) OnStep(percent);
    }
    std::vector<int> Steps() const
    {
        std::lock_guard lock(mutex_);
        return steps_;
    }
    std::function<void(int)> OnStep;

private:
    mutable std::mutex mutex_;
    std::vector<int> steps_;
};

class FtpWatchTest : public RunFixture {
protected:
    void SetUp() override
    {
        CORVASTA_REQUIRE(PyFtpdlibAvailable(), "python3-pyftpdlib");
        RunFixture::SetUp();
        server = std::make_unique<PyFtpServer>(QStringList{});
        ASSERT_GT(server->Port(), 0);
    }

    TTaskSettings FtpTask() const
    {
        TTaskSettings t = NewTask(dmRoot);
        t.FtpBackup = true;
        t.FtpPar.Host = QStringLiteral("127.0.0.1");
        t.FtpPar.Port = server->Port();
        t.FtpPar.Username = QStringLiteral("anna");
        t.FtpPar.Password = QStringLiteral("s3cret");
        t.FtpPar.Directory = QStringLiteral("backup");
        t.FtpPar.ResponseTimeOut = 5000;
        t.FtpPar.ConnTimeout = 5000;
        return t;
    }

    // Goes through the same steps as RunFixture::Run(), but puts steps in the observer's place, so
    // the fixture's own observer records nothing of these runs.
    TRunOutcome RunWatched(const TTaskSettings& task)
    {
        control.Reset();
        log->OpenLogFile(task.LogFile, root + QLatin1String("/logs/run.log"), false);
        TRunServices s = Services();
        s.Observer = &steps;
        TRunOutcome o = RunBackup(Request(task), s);
        log->CloseLogFile(o.ExitCode != 0);
        return o;
    }

    QByteArray OnServer(const QString& rel) const
    {
        return ReadAll(server->Root() + QStringLiteral("/backup/src/") + rel);
    }

    std::unique_ptr<PyFtpServer> server;
    StepObserver steps;
};

QByteArray Data(int size)
{
    QByteArray b(size, '\0');
    // Unsigned arithmetic wraps round for a large i where a signed product would overflow. Index 1
    // gives 7919 >> 5 = 247, the byte 0xF7.
    for (int i = 0; i < size; ++i) b[i] = static_cast<char>((static_cast<uint32_t>(i) * 7919u) >> 5);
    return b;
}

TEST_F(FtpWatchTest, ProgressWithinAnUploadReachesTheObserver)
{
    MakeFile(QStringLiteral("big.bin"), Data(3 << 20));
    const TRunOutcome o = RunWatched(FtpTask());
    ASSERT_EQ(o.ExitCode, 0) << LogText().toStdString();
    EXPECT_EQ(OnServer(QStringLiteral("big.bin")), Data(3 << 20));
    // A set counts a repeated percentage once, and the ends 0 and 100 say nothing about movement
    // within the file: reports of 0, 40, 40 and 100 count as one.
    std::set<int> within;
    for (const int p : steps.Steps())
        if (p > 0 && p < 100) within.insert(p);
    EXPECT_GE(within.size(), 3u) << "the bar moves while the file is sent";
}

TEST_F(FtpWatchTest, APauseHoldsAnUploadAndIsNoStall)
{
    MakeFile(QStringLiteral("big.bin"), Data(4 << 20));
    TTaskSettings task = FtpTask();
    task.Timeout = 1;
    std::atomic<bool> paused{false};
    std::atomic<int> whilePaused{0};
    bool pausedWithin = false;
    std::thread resumer;
    steps.OnStep = [&](int percent) {
        if (paused.load()) {
            ++whilePaused;
            return;
        }
        // A started thread stays joinable until it is joined, so only the first report from 1 to
        // 49 pauses the run. Assigning a second thread over a joinable one would terminate the
        // program.
        if (resumer.joinable() || percent <= 0 || percent >= 50) return;
        pausedWithin = true;
        paused = true;
        control.Pause(true);
        // Paused longer than the time-out.
        resumer = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            // Cleared before the run goes on, so that the first report after resuming is not
            // counted as one made during the pause.
            paused = false;
            control.Pause(false);
        });
    };
    const TRunOutcome o = RunWatched(task);
    // Joined before the assertions, as a failed ASSERT_EQ returns at once: destroying a joinable
    // thread terminates the program, and this one still uses locals of the test.
    if (resumer.joinable()) resumer.join();
    ASSERT_EQ(o.ExitCode, 0) << LogText().toStdString();
    EXPECT_EQ(OnServer(QStringLiteral("big.bin")), Data(4 << 20));
    EXPECT_EQ(whilePaused.load(), 0) << "nothing was sent while paused";
    // With no report from 1 to 49 the run would never pause, and the checks above would hold
    // without proving anything.
    EXPECT_TRUE(pausedWithin) << "the pause came within the file";
}

}  // namespace
}  // namespace corvasta::testing
