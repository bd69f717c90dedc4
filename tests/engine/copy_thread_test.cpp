/*
 * Drives the copy worker from its single stages up to whole runs on a thread of its own. A test
 * subclass brings the protected stages into reach and runs a job supplied by the test, so a stage
 * can be tried on a started worker or called directly on one that was never started. Tests that
 * interrupt a worker hold it inside a progress report or a job with promises, so that the
 * interruption falls while it is busy. Handlers, jobs and options are set before the start. Exact
 * result codes are compared throughout, since they carry the stage, the file at fault and the kind
 * of failure.
 */
#include "engine/copy_thread.h"

#include "engine/copy_error_msg.h"
#include "engine/write_streams.h"
#include "engine_test_support.h"
#include "foundation/file_attributes.h"
#include "foundation/program_folders.h"
#include "support/file_fixtures.h"
#include "support/tiny_fs.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>
#include <mutex>
#include <thread>
#include <vector>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

// A worker whose job the test chooses, with the building blocks in reach.
class TestCopy : public TCopyThread {
public:
    TestCopy(const QString& source, const QString& dest, int bufSize = TestBlock, TThreadPriority priority = tpNormal)
        : TCopyThread(source, dest, bufSize, priority)
    {
    }
    // Stops the thread while Job and Summary still exist; in the base destructor they would
    // already be gone, and Execute would no longer be the one of this class.
    ~TestCopy() override { StopWorker(); }

    // Runs on the worker's thread, and its return value becomes the result of the worker. When
    // left empty, the worker makes a plain copy.
    std::function<EngineError()> Job;
    // Stands in for CopySummary, so a test can make that one completion step fail without needing
    // a file that provokes it.
    std::function<EngineError()> Summary;

    using TCopyThread::CompareStreams;
    using TCopyThread::CompressStream;
    using TCopyThread::CopyStream;
    using TCopyThread::CreateStaging;
    using TCopyThread::CTotal;
    using TCopyThread::DecompressStream;
    using TCopyThread::FCompress;
    using TCopyThread::FCrc;
    using TCopyThread::FSysError;
    using TCopyThread::FVerify;
    using TCopyThread::GUnzipStream;
    using TCopyThread::OpenForVerify;
    using TCopyThread::PlainCopy;
    using TCopyThread::SetSysError;
    using TCopyThread::StagingOverflow;
    using TCopyThread::SystemCopy;
    using TCopyThread::UTotal;
    using TCopyThread::VerifyCopy;
    using TCopyThread::WrittenDestName;

protected:
    // Finish receives the code of the job in either case, so a job must return its result and not
    // call Finish itself.
    void Execute() override { Finish(Job ? Job() : PlainCopy()); }
    EngineError CopySummary() override { return Summary ? Summary() : TCopyThread::CopySummary(); }
};

// A negative count announces the total of a stage, a later one gives the amount done: for 100
// bytes the first report has -100 and the last 100.
struct Report {
    TFileAction action;
    int64_t count;
    bool speedLimit;
};

// Collects progress reports (from whatever thread delivers them).
struct ProgressLog {
    // Guards both vectors, which grow together, so entry i of threads belongs to entry i of
    // reports.
    std::mutex mutex;
    std::vector<Report> reports;
    std::vector<std::thread::id> threads;

    // The returned handler keeps a pointer to this log, so the log must stay alive for as long as
    // the worker may report.
    TFileProgressEvent Handler()
    {
        return [this](TFileAction a, int64_t c, bool s) {
            std::lock_guard lock(mutex);
            reports.push_back({a, c, s});
            threads.push_back(std::this_thread::get_id());
        };
    }
    // Returns a copy made under the lock, so the caller can walk through it while further reports
    // come in. The order of arrival is kept.
    std::vector<Report> Of(TFileAction action)
    {
        std::lock_guard lock(mutex);
        std::vector<Report> result;
        for (const auto& r : reports)
            if (r.action == action) result.push_back(r);
        return result;
    }
};

// The negative window size asks zlib for raw deflate without its own header and checksum, the form
// found inside gzip and zip files. Finish writes the last block and has to come before the data is
// taken out.
QByteArray Deflate(const QByteArray& data)
{
    TMemoryStream out;
    TZCompressionStream z(out, TZCompressionLevel::zcDefault, -15);
    z.WriteBuffer(data.constData(), data.size());
    z.Finish();
    return out.Data();
}

}  // namespace

// Runs the copy and the read-back as one job and checks the result from three sides: contents and
// checksum, time and directory, and the exact series of progress reports.
TEST(CopyThread, PlainCopyAndReadBackForEveryFixtureSize)
{
    QTemporaryDir tmp;
    for (const qsizetype size : FixtureSizes) {
        SCOPED_TRACE(size);
        const QString source = tmp.filePath(QStringLiteral("source-%1.bin").arg(size));
        const QString destDir = tmp.filePath(QStringLiteral("dest-%1").arg(size));
        ASSERT_TRUE(QDir().mkpath(destDir));
        const QString dest = destDir + QStringLiteral("/copy.bin");
        const QByteArray data = RandomData(size, static_cast<quint32>(size) + 7);
        ASSERT_TRUE(PutFile(source, data));
        // The fraction is a multiple of 100 ns, the unit in which the two times are compared
        // below, so nothing of it may get lost.
        SetMtime(source, 1500000000, 123456700);

        TestCopy worker(source, dest);
        ProgressLog log;
        worker.SetOnProgress(log.Handler());
        worker.Job = [&] {
            worker.FVerify = true;  // the checksum is kept only for a read-back
            EngineError code = worker.PlainCopy();
            // The read-back follows only a copy that succeeded; otherwise the first failure stays
            // the result.
            if (code == 0) code = worker.VerifyCopy();
            return code;
        };
        EXPECT_EQ(RunWorker(worker), 0) << worker.SysErrorMsg().toStdString();
        EXPECT_EQ(GetFile(dest), data);
        EXPECT_EQ(worker.Crc(), Crc32(data));
        EXPECT_EQ(worker.Ratio(), -1) << "no ratio for an uncompressed copy";
        EXPECT_EQ(MtimeNs(dest) / 100, MtimeNs(source) / 100);
        // The destination has a directory of its own so that this listing shows leftovers of the
        // copy and nothing else.
        EXPECT_EQ(Entries(destDir), QStringList{QStringLiteral("copy.bin")}) << "no temporary file is left behind";

        const auto copyReports = log.Of(acCopy);
        ASSERT_FALSE(copyReports.empty());
        EXPECT_EQ(copyReports.front().count, -size) << "the stage announces its total";
        EXPECT_EQ(copyReports.back().count, size);
        // Rounds up to whole blocks and adds one for the announced total. A size of TestBlock + 1
        // takes two blocks and gives three reports; size 0 still gives two.
        EXPECT_EQ(copyReports.size(), 1 + std::max<size_t>(1, (size + TestBlock - 1) / TestBlock))
            << "one report per block; an empty file makes one empty pass";
        const auto verifyReports = log.Of(acVerify);
        ASSERT_FALSE(verifyReports.empty());
        EXPECT_EQ(verifyReports.front().count, -size);
        // The read-back must reach the full size too, so it cannot have stopped early and been
        // lucky.
        EXPECT_EQ(verifyReports.back().count, size);
    }
}

// By default a report is carried over to the thread that owns the worker, which RunWorker has to
// service; otherwise it runs directly on the worker's thread.
TEST(CopyThread, ProgressRunsOnTheOwnerThreadOrOnTheWorkerWhenAsked)
{
    QTemporaryDir tmp;
    const QString source = tmp.filePath(QStringLiteral("s.bin"));
    ASSERT_TRUE(PutFile(source, RandomData(5 * TestBlock, 1)));
    for (const bool synchronized : {true, false}) {
        SCOPED_TRACE(synchronized);
        const QString dest = tmp.filePath(QStringLiteral("d-%1.bin").arg(synchronized));
        TestCopy worker(source, dest);
        worker.SetSynchronizedProgress(synchronized);
        ProgressLog log;
        worker.SetOnProgress(log.Handler());
        ASSERT_EQ(RunWorker(worker), 0);
        // Without this an empty list would let the loop below pass without having checked
        // anything.
        ASSERT_FALSE(log.threads.empty());
        for (const auto id : log.threads) {
            if (synchronized) EXPECT_EQ(id, std::this_thread::get_id());
            else EXPECT_NE(id, std::this_thread::get_id());
        }
    }
}

// The same destination is tried twice, first without Overwrite and then with it, so the first
// round also has to leave the file as it was.
TEST(CopyThread, ExistingDestinationIsReplacedOnlyWithOverwriteAndKeepsItsAccess)
{
    QTemporaryDir tmp;
    const QString source = tmp.filePath(QStringLiteral("s.bin"));
    const QString dest = tmp.filePath(QStringLiteral("d.bin"));
    ASSERT_TRUE(PutFile(source, "new contents"));
    ASSERT_TRUE(PutFile(dest, "old contents"));
    // Mode 0400 makes the old file read-only, which is the harder case for the replacement.
    ASSERT_EQ(chmod(QFile::encodeName(dest).constData(), 0400), 0);

    {
        TestCopy worker(source, dest);
        EXPECT_EQ(RunWorker(worker), 0x1101);
        EXPECT_EQ(GetFile(dest), QByteArray("old contents"));
        EXPECT_FALSE(worker.SysErrorMsg().isEmpty());
    }
    {
        TestCopy worker(source, dest);
        worker.SetOverwrite(true);
        // With attributes copied, the access of the source would be applied; without them the
        // result shows what was taken over from the replaced file.
        worker.SetCopyAttr(false);
        EXPECT_EQ(RunWorker(worker), 0) << worker.SysErrorMsg().toStdString();
        EXPECT_EQ(GetFile(dest), QByteArray("new contents")) << "a read-only destination is replaced too";
        // The old 0400 gains write access for the owner and nothing for others: 0600.
        EXPECT_EQ(StatOf(dest).st_mode & 0777, 0600u) << "the replaced file is no more readable than the old one";
    }
    EXPECT_EQ(Entries(tmp.path()), (QStringList{QStringLiteral("d.bin"), QStringLiteral("s.bin")}));
}

TEST(CopyThread, CancelFromAnotherThreadInTheMiddleKeepsTheOldFile)
{
    QTemporaryDir tmp;
    const QString source = tmp.filePath(QStringLiteral("big.bin"));
    const QString dest = tmp.filePath(QStringLiteral("copy.bin"));
    // Much larger than the 1 MiB mark, so a worker that ignored the cancel would be seen going far
    // beyond it.
    ASSERT_TRUE(PutFile(source, RandomData(16 * 1024 * 1024, 3)));
    ASSERT_TRUE(PutFile(dest, "the previous copy"));

    TestCopy worker(source, dest);
    worker.SetOverwrite(true);
    std::promise<void> reached, cancelled;
    auto cancelledFuture = cancelled.get_future().share();
    // An ordinary bool is enough because the handler runs on the owner's thread alone.
    bool signalled = false;
    int64_t last = 0;
    // Runs on the owner's thread; holds the worker in this report until the
    // other thread has cancelled.
    worker.SetOnProgress([&](TFileAction, int64_t count, bool) {
        last = count;
        // The first report at or above 1 MiB sets the promise; the flag keeps later ones from
        // setting it again, which would throw.
        if (!signalled && count >= 1024 * 1024) {
            signalled = true;
            reached.set_value();
            cancelledFuture.wait();
        }
    });
    std::thread canceller([&] {
        reached.get_future().wait();
        worker.Cancel();
        cancelled.set_value();
    });
    const EngineError code = RunWorker(worker);
    canceller.join();
    // The low byte 0x80 is the user's break, and 0x1000 is the copying it interrupted, as the
    // message text on the next line confirms.
    EXPECT_EQ(code, 0x1080);
    EXPECT_EQ(GetCopyErrorMsg(code), QStringLiteral("Terminated by user (-> Copy)"));
    // The worker was held at the first report past 1 MiB and was cancelled before it could go on,
    // so reports up to 2 MiB would mean that many further blocks were copied.
    EXPECT_LT(last, 2 * 1024 * 1024) << "the worker stops after its current block";
    EXPECT_EQ(GetFile(dest), QByteArray("the previous copy"));
    // Shows that the unfinished temporary file was removed as well.
    EXPECT_EQ(Entries(tmp.path()), (QStringList{QStringLiteral("big.bin"), QStringLiteral("copy.bin")}));
}

// Samples the count twice during the pause: equal values mean that nothing moved. The finished
// copy must still be complete afterwards.
TEST(CopyThread, PauseFromAnotherThreadHoldsTheWorkerUntilResumed)
{
    QTemporaryDir tmp;
    const QString source = tmp.filePath(QStringLiteral("big.bin"));
    const QString dest = tmp.filePath(QStringLiteral("copy.bin"));
    const QByteArray data = RandomData(8 * 1024 * 1024, 4);
    ASSERT_TRUE(PutFile(source, data));

    TestCopy worker(source, dest);
    // Shared by the handler on the owner's thread and the controller thread.
    std::atomic<int64_t> last{0};
    std::promise<void> reached, pausing;
    bool signalled = false;
    worker.SetOnProgress([&](TFileAction a, int64_t count, bool) {
        // The negative total would otherwise be stored as progress and could fake a change between
        // the two samples.
        if (a != acCopy || count < 0) return;
        last = count;
        if (!signalled && count >= 1024 * 1024) {
            signalled = true;
            reached.set_value();
            // The worker waits for this report: it cannot finish the copy
            // before the other thread got to pause it.
            pausing.get_future().wait();
        }
    });
    std::atomic<bool> heldStill{false};
    std::atomic<bool> notDoneWhilePaused{false};
    std::thread controller([&] {
        reached.get_future().wait();
        worker.SetPaused(true);
        pausing.set_value();
        // A block that was under way may still be reported after the pause is set; the first
        // sample is taken once that has settled.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const int64_t before = last;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        heldStill = last == before;
        // Rules out that the count stands still only because the copy has ended.
        notDoneWhilePaused = !worker.Done();
        // RunWorker below returns only when the worker is done, so without this line the test
        // would wait forever.
        worker.SetPaused(false);
    });
    EXPECT_EQ(RunWorker(worker), 0);
    controller.join();
    EXPECT_TRUE(heldStill) << "no block moves while paused";
    EXPECT_TRUE(notDoneWhilePaused);
    EXPECT_EQ(GetFile(dest), data);
}

TEST(CopyThread, CancelOfAPausedWorkerTakesEffectOnlyAfterResume)
{
    QTemporaryDir tmp;
    const QString source = tmp.filePath(QStringLiteral("big.bin"));
    ASSERT_TRUE(PutFile(source, RandomData(4 * 1024 * 1024, 5)));
    TestCopy worker(source, tmp.filePath(QStringLiteral("copy.bin")));
    // The handler then runs on the worker's thread, so the worker pauses itself in the middle of a
    // report and no owner has to service it.
    worker.SetSynchronizedProgress(false);
    std::promise<void> reached;
    std::atomic<bool> signalled{false};
    worker.SetOnProgress([&](TFileAction, int64_t count, bool) {
        // exchange returns the old value, so the pause is set by the first report with data and by
        // no other. A second one would halt the worker again after the resume.
        if (count > 0 && !signalled.exchange(true)) {
            worker.SetPaused(true);
            reached.set_value();
        }
    });
    worker.Start();
    reached.get_future().wait();
    worker.CancelThread();
    // Gives a worker that was wrongly woken by the cancel time to end, which the next line would
    // then see.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_FALSE(worker.Done()) << "a paused worker stays paused";
    worker.SetPaused(false);
    ASSERT_TRUE(worker.WaitUntilDone());
    // The cancel was kept during the pause and is acted on after it, with the usual code of a
    // cancelled copy.
    EXPECT_EQ(worker.ErrorCode(), 0x1080);
}

// Covers two ways of being stuck: waiting for an owner that never runs the report, and waiting on
// the pause event. The destructor must release the worker from both.
TEST(CopyThread, FreeingAWorkerThatWaitsOnItsOwnerOrIsPausedDoesNotHang)
{
    QTemporaryDir tmp;
    const QString source = tmp.filePath(QStringLiteral("s.bin"));
    ASSERT_TRUE(PutFile(source, RandomData(4 * TestBlock, 6)));
    for (const bool pause : {false, true}) {
        SCOPED_TRACE(pause);
        auto worker = std::make_unique<TestCopy>(source, tmp.filePath(QStringLiteral("d.bin")));
        std::atomic<int> calls{0};
        worker->SetOnProgress([&](TFileAction, int64_t, bool) { ++calls; });
        // Set before Start, so the worker meets the pause before it has copied anything.
        if (pause) worker->SetPaused(true);
        worker->Start();
        // Nobody services the worker's report: it waits on its owner (or
        // on the pause event) when it is freed.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Freeing happens on a second thread so that the test can give up waiting after ten
        // seconds instead of hanging with it.
        auto freed = std::async(std::launch::async, [&] { worker.reset(); });
        ASSERT_EQ(freed.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        // The handler uses locals of this test. A pending report must be dropped when the worker
        // is freed, not handed to the thread that frees it.
        EXPECT_EQ(calls, 0) << "a report nobody ran is dropped, not run on the wrong thread";
        EXPECT_FALSE(Exists(tmp.filePath(QStringLiteral("d.bin"))));
    }
}

TEST(CopyThread, AStalledWorkerIsAbandonedAndFreesItselfWhenItReturns)
{
    QTemporaryDir tmp;
    const QString source = tmp.filePath(QStringLiteral("s.bin"));
    ASSERT_TRUE(PutFile(source, RandomData(8 * TestBlock, 7)));
    // The count belongs to the whole process, so the checks are relative to what earlier tests may
    // have left.
    const int before = TCopyThread::AbandonedCount();

    auto worker = std::make_unique<TestCopy>(source, tmp.filePath(QStringLiteral("d.bin")));
    // Lets the stall happen on the worker's thread; a synchronized report would block the owner
    // instead.
    worker->SetSynchronizedProgress(false);
    std::promise<void> release;
    auto released = release.get_future().share();
    std::atomic<int> calls{0};
    // Stands for a read that hangs (a lost network mount).
    worker->SetOnProgress([&, released](TFileAction, int64_t count, bool) {
        ++calls;
        if (count > 0) released.wait();
    });
    worker->Start();
    const auto start = std::chrono::steady_clock::now();
    // The condition makes the wait give up after 100 ms. False means that the worker is still
    // running, not that it failed.
    const bool done = worker->WaitUntilDone(
        [&] { return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(100); }, 5);
    ASSERT_FALSE(done);
    // Ownership goes over with the pointer: from here on the worker has to delete itself, and this
    // test must not touch it again.
    EXPECT_EQ(TCopyThread::Abandon(std::move(worker)), 0x111);
    EXPECT_EQ(TCopyThread::AbandonedCount(), before + 1);
    // Read after Abandon, so that any report made later counts as one too many.
    const int callsAtAbandon = calls;

    release.set_value();
    // Has to be waited for before the test returns, because the handler still refers to locals
    // such as calls.
    EXPECT_TRUE(AbandonedWorkersGone(before));
    EXPECT_EQ(calls, callsAtAbandon) << "an abandoned worker reports nothing more to its owner";
    EXPECT_EQ(Entries(tmp.path()), QStringList{QStringLiteral("s.bin")}) << "it cleans up after itself";
}

namespace {

// What the thread that ran a worker's job was: its kernel id (never
// recycled within a test) and its nice value.
struct RanOn {
    pid_t Tid = 0;
    int Nice = 0;
};

// On Linux the nice value belongs to the single thread, so asking with the thread id gives the
// value of the caller and not of the whole process.
RanOn CurrentThread()
{
    RanOn r;
    r.Tid = gettid();
    errno = 0;
    r.Nice = getpriority(PRIO_PROCESS, static_cast<id_t>(r.Tid));
    return r;
}

// The kernel lists a thread here for as long as it exists, so a missing entry means that it has
// ended.
bool ThreadAlive(pid_t tid)
{
    return QFileInfo::exists(QStringLiteral("/proc/self/task/%1").arg(tid));
}

// Tells which thread served a worker. The lambda writes to a local by reference, which is sound
// because RunWorker returns only when the job is over. The job opens no file, so the paths are
// never used.
RanOn RunJob(const QString& dir, TThreadPriority priority)
{
    RanOn r;
    TestCopy worker(QString(), dir + QStringLiteral("/unused"), TestBlock, priority);
    worker.Job = [&] {
        r = CurrentThread();
        return EngineError(0);
    };
    EXPECT_EQ(RunWorker(worker), 0);
    return r;
}

}  // namespace

// Follows the thread ids across successive workers: a thread may be used again by a worker of
// equal niceness, never by one that should run at another.
TEST(CopyThread, SuccessiveWorkersShareAThreadOfTheirOwnPriority)
{
    QTemporaryDir tmp;
    const RanOn first = RunJob(tmp.path(), tpNormal);
    const RanOn second = RunJob(tmp.path(), tpNormal);
    EXPECT_EQ(second.Tid, first.Tid) << "a finished worker's thread runs the next one";
    EXPECT_NE(second.Tid, gettid());

    // A thread that lowered its priority for one worker cannot raise it
    // again: it never runs a worker of normal priority.
    const RanOn lower = RunJob(tmp.path(), tpLower);
    EXPECT_NE(lower.Tid, first.Tid);
    // At least 5, or as nice as the owner if that is more: an owner at 0 expects 5 or above, one
    // at 10 expects 10 or above.
    EXPECT_GE(lower.Nice, std::max(CurrentThread().Nice, 5));
    const RanOn normal = RunJob(tmp.path(), tpNormal);
    EXPECT_NE(normal.Tid, lower.Tid);
    EXPECT_EQ(normal.Nice, CurrentThread().Nice);
    // The lowered thread is not wasted: the next worker of low priority gets it back.
    EXPECT_EQ(RunJob(tmp.path(), tpLower).Tid, lower.Tid);

    // A worker of normal priority runs as nice as its owner, whatever
    // thread made the idle ones.
    RanOn ofNiceOwner;
    // Only this helper thread becomes nicer, and raising the value needs no privilege. The test
    // thread keeps its own value for the checks after the join.
    std::thread niceOwner([&] {
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), std::max(CurrentThread().Nice, 12));
        ofNiceOwner = RunJob(tmp.path(), tpNormal);
    });
    niceOwner.join();
    EXPECT_GE(ofNiceOwner.Nice, 12);
    EXPECT_NE(ofNiceOwner.Tid, normal.Tid);
    // The thread from before is still idle and still fits, so the nice owner's worker has not
    // displaced it.
    EXPECT_EQ(RunJob(tmp.path(), tpNormal).Tid, normal.Tid);
}

TEST(CopyThread, AWorkerStartedWhileAnotherRunsGetsAThreadOfItsOwn)
{
    QTemporaryDir tmp;
    RunJob(tmp.path(), tpNormal);  // an idle thread to be had
    std::promise<void> release;
    auto released = release.get_future().share();
    std::promise<RanOn> firstRan;
    TestCopy first(QString(), tmp.filePath(QStringLiteral("a")));
    // Signals that it runs and then blocks, which keeps its thread busy for as long as the test
    // needs. The shared future is captured by value, so the job holds its own handle on it.
    first.Job = [&, released] {
        firstRan.set_value(CurrentThread());
        released.wait();
        return EngineError(0);
    };
    first.Start();
    // Returns when the first job is really running, so the second worker cannot start before the
    // idle thread is taken.
    const RanOn a = firstRan.get_future().get();
    const RanOn b = RunJob(tmp.path(), tpNormal);
    EXPECT_NE(a.Tid, b.Tid);
    EXPECT_FALSE(first.Done());
    // Must precede the wait below, since the first job ends only after this.
    release.set_value();
    EXPECT_TRUE(first.WaitUntilDone());
}

// The idle thread is first seen to be taken by the worker that stalls. After that its id must not
// turn up again, neither during the stall nor after it.
TEST(CopyThread, TheThreadOfAnAbandonedWorkerEndsWithItAndRunsNoOther)
{
    QTemporaryDir tmp;
    const RanOn idle = RunJob(tmp.path(), tpNormal);
    const int before = TCopyThread::AbandonedCount();
    std::promise<void> release;
    auto released = release.get_future().share();
    std::promise<RanOn> stalledRan;
    auto stalled = std::make_unique<TestCopy>(QString(), tmp.filePath(QStringLiteral("a")));
    stalled->Job = [&, released] {
        stalledRan.set_value(CurrentThread());
        released.wait();  // a read that hangs
        return EngineError(0);
    };
    stalled->Start();
    const RanOn s = stalledRan.get_future().get();
    EXPECT_EQ(s.Tid, idle.Tid) << "the idle thread was used";
    // The condition is true at once, so the wait gives up without delay and the worker counts as
    // not done.
    EXPECT_FALSE(stalled->WaitUntilDone([] { return true; }, 0));
    EXPECT_EQ(TCopyThread::Abandon(std::move(stalled)), 0x111);

    // Meanwhile and after it returned, other workers run elsewhere.
    EXPECT_NE(RunJob(tmp.path(), tpNormal).Tid, s.Tid);
    release.set_value();
    // The thread ends shortly after its worker is gone, so both facts are polled together instead
    // of being checked once.
    EXPECT_TRUE(Eventually([&] { return TCopyThread::AbandonedCount() == before && !ThreadAlive(s.Tid); }))
        << "the thread ends once its abandoned worker returned";
    EXPECT_NE(RunJob(tmp.path(), tpNormal).Tid, s.Tid);
}

TEST(CopyThread, AWarningInOneCompletionStepDoesNotSkipTheOthers)
{
    QTemporaryDir tmp;
    const QString source = tmp.filePath(QStringLiteral("s.txt"));
    const QString dest = tmp.filePath(QStringLiteral("d.txt"));
    ASSERT_TRUE(PutFile(source, "data"));
    SetMtime(source, 1400000000);
    // Read-only, so the attribute that arrives on the copy can be told from that of any newly made
    // file.
    ASSERT_EQ(chmod(QFile::encodeName(source).constData(), 0444), 0);

    TestCopy worker(source, dest);
    worker.SetCopyStorage(true);
    // Sets the system error as a real failure would and returns a warning, which must not stop the
    // steps that follow.
    worker.Summary = [&] {
        worker.FSysError = 0x80004005;
        return EngineCode(errWarning, errSummary);
    };
    // The warning and the summary code give 0x0210, and the copying adds 0x1000.
    EXPECT_EQ(RunWorker(worker), 0x1210);
    EXPECT_TRUE(worker.SysErrorMsg().contains(QStringLiteral("0x80004005"))) << worker.SysErrorMsg().toStdString();
    EXPECT_EQ(GetFile(dest), QByteArray("data")) << "a copy with a warning is complete and in place";
    EXPECT_EQ(MtimeNs(dest), int64_t{1400000000} * 1000000000) << "time stamps still applied";
    EXPECT_EQ(FileGetAttr(dest) & faReadOnly, faReadOnly) << "attributes still applied";
}

TEST(CopyThread, ArchiveBitOfTheCopyFollowsResetArchiveBitOnlyWithCopyAttr)
{
    auto dir = XattrTempDir();
    if (!dir) GTEST_SKIP() << "no file system with user extended attributes";
    const QString source = dir->filePath(QStringLiteral("s.bin"));
    ASSERT_TRUE(PutFile(source, "x"));
    // The new source must carry the archive bit to begin with; without it the cases could not show
    // that it was cleared.
    ASSERT_NE(FileGetAttr(source) & faArchive, 0);
    // The third case is the telling one: a reset without copied attributes has no effect and the
    // bit stays set.
    const struct {
        bool copyAttr, reset;
        bool archive;
    } cases[] = {{true, true, false}, {true, false, true}, {false, true, true}};
    int n = 0;
    for (const auto& c : cases) {
        const QString dest = dir->filePath(QStringLiteral("d%1.bin").arg(n++));
        TestCopy worker(source, dest);
        worker.SetCopyAttr(c.copyAttr);
        worker.SetResetArchiveBit(c.reset);
        ASSERT_EQ(RunWorker(worker), 0);
        EXPECT_EQ((FileGetAttr(dest) & faArchive) != 0, c.archive) << c.copyAttr << c.reset;
    }
}

TEST(CopyThread, SysErrorRatioAndVerifyOpenTexts)
{
    TestCopy t{QString(), QString()};
    // Zero means that no error happened: nothing is stored and the answer is false.
    EXPECT_FALSE(t.SetSysError(0));
    EXPECT_EQ(t.FSysError, 0u);
    // Small codes get 7 in the upper half, so 112, which is 0x70, becomes 0x00070070. Values that
    // already use the upper bits, such as 0x80070005 or an errno with its base, are stored
    // unchanged.
    const struct {
        SysError in, stored;
    } codes[] = {{5, 0x00070005}, {112, 0x00070070}, {0x80070005, 0x80070005}, {ErrnoErrorBase | 71, ErrnoErrorBase | 71}};
    for (const auto& c : codes) {
        EXPECT_TRUE(t.SetSysError(c.in));
        EXPECT_EQ(t.FSysError, c.stored) << std::hex << c.in;
    }

    // Packed size in thousandths of the plain size, rounded to the nearest, with halves going to
    // the even number: 1 of 2000 is 0.5 and gives 0, 3 of 2000 is 1.5 and gives 2. An empty source
    // or a copy without compression gives -1.
    const struct {
        bool compress;
        int64_t u, c;
        int32_t ratio;
    } ratios[] = {{true, 1024 * 1024, 256 * 1024, 250}, {true, 2000, 1, 0}, {true, 2000, 3, 2}, {true, 0, 0, -1},
                  {false, 100, 50, -1}};
    for (const auto& r : ratios) {
        TestCopy w{QString(), QString()};
        w.Job = [&] {
            w.FCompress = r.compress;
            w.UTotal = r.u;
            w.CTotal = r.c;
            return 0;
        };
        ASSERT_EQ(RunWorker(w), 0);
        EXPECT_EQ(w.Ratio(), r.ratio) << r.u << "/" << r.c;
    }

    QTemporaryDir tmp;
    // The delay is set in seconds and shown in milliseconds, so 1 ends the message with "
    // (1000ms)".
    for (const uint32_t delay : {0u, 1u}) {
        TestCopy v{QString(), QString()};
        v.SetVerifyDelay(delay);
        v.Job = [&] { return v.OpenForVerify(tmp.filePath(QStringLiteral("missing"))); };
        EXPECT_EQ(RunWorker(v), 0x1116);
        EXPECT_TRUE(v.SysErrorMsg().endsWith(QStringLiteral(" (%1ms)").arg(delay * 1000)))
            << v.SysErrorMsg().toStdString();
    }
}

TEST(CopyThread, ReadBackOfAChangedCopyFailsAndNothingReplacesTheOldFile)
{
    QTemporaryDir tmp;
    const QString source = tmp.filePath(QStringLiteral("s.bin"));
    const QString dest = tmp.filePath(QStringLiteral("d.bin"));
    ASSERT_TRUE(PutFile(source, RandomData(3 * TestBlock, 8)));
    ASSERT_TRUE(PutFile(dest, "old"));
    TestCopy worker(source, dest);
    worker.SetOverwrite(true);
    // Copies, overwrites one byte of the written file in its second block, then reads it back. A
    // change that could not be made returns -1, which cannot pass for the expected code.
    worker.Job = [&] {
        worker.FVerify = true;
        EngineError code = worker.PlainCopy();
        if (code != 0) return code;
        QFile f(worker.WrittenDestName());
        if (!f.open(QIODevice::ReadWrite) || !f.seek(TestBlock + 5) || f.write("X", 1) != 1) return -1;
        // The buffered byte has to reach the file before the read-back opens it.
        f.close();
        return worker.VerifyCopy();
    };
    EXPECT_EQ(RunWorker(worker), 0x110C);
    EXPECT_EQ(GetFile(dest), QByteArray("old"));
    EXPECT_EQ(Entries(tmp.path()), (QStringList{QStringLiteral("d.bin"), QStringLiteral("s.bin")}));
}

TEST(CopyThread, CompareStreamsCodes)
{
    // With a block of 16 bytes the 100 bytes take seven reads, six full ones and one of 4, so a
    // difference can lie beyond the first block.
    TestCopy t{QString(), QString(), 16};
    const QByteArray data = RandomData(100, 9);
    {
        TMemoryStream a(data), b(data);
        EXPECT_EQ(t.CompareStreams(a, b, false), 0);
    }
    {
        TMemoryStream a(data);
        // Any read of this stream fails, so getting the size code proves that the sizes were
        // compared first.
        TUnreadableStream b(data + "x");
        EXPECT_EQ(t.CompareStreams(a, b, false), 0x115) << "sizes differ: nothing is read";
    }
    {
        QByteArray other = data;
        // Byte 77 lies in the fifth block, which covers 64 to 79.
        other[77] = static_cast<char>(other[77] ^ 1);
        TMemoryStream a(data), b(other);
        EXPECT_EQ(t.CompareStreams(a, b, false), 0x11E);
    }
    {
        TMemoryStream a(data);
        TUnreadableStream b(data);
        // The same failure gives 0x104 for the first stream and 0x304 for the second; the added
        // 0x200 names the copy.
        EXPECT_EQ(t.CompareStreams(a, b, false), 0x304) << "a failure of the copy is the second file's";
        TUnreadableStream c(data);
        TMemoryStream d(data);
        EXPECT_EQ(t.CompareStreams(c, d, false), 0x104);
    }
}

TEST(CopyThread, DeflateAndInflateStagesCountAndCheck)
{
    for (const qsizetype size : FixtureSizes) {
        SCOPED_TRACE(size);
        const QByteArray data = RandomData(size, static_cast<quint32>(size));
        TestCopy t{QString(), QString()};
        ProgressLog log;
        t.SetOnProgress(log.Handler());
        // The stage is called directly on the test's own thread, so there is no worker whose
        // reports would have to be carried over.
        t.SetSynchronizedProgress(false);
        TMemoryStream source(data), packed;
        ASSERT_EQ(t.CompressStream(source, packed, true), 0);
        EXPECT_EQ(t.FCrc, Crc32(data));
        EXPECT_EQ(t.UTotal, size);
        // A read that comes back short ends the stage: an exact multiple of
        // the block ends with one more, empty read.
        EXPECT_EQ(log.Of(acCompress).size(), static_cast<size_t>(size / TestBlock + 1));

        // A new object, so that its checksum and totals come from unpacking alone and not from the
        // stage before.
        TestCopy u{QString(), QString()};
        TMemoryStream in(packed.Data()), out;
        // Reading has to begin at the first packed byte.
        in.SetPosition(0);
        ASSERT_EQ(u.DecompressStream(in, &out, packed.Size(), true), 0);
        EXPECT_EQ(out.Data(), data);
        EXPECT_EQ(u.FCrc, Crc32(data));
        EXPECT_EQ(u.UTotal, size);
    }

    const QByteArray packed = Deflate(RandomData(5000, 10));
    {
        QByteArray damaged = packed;
        damaged[10] = static_cast<char>(damaged[10] ^ 0x55);
        damaged[11] = static_cast<char>(damaged[11] ^ 0x55);
        TestCopy t{QString(), QString()};
        TMemoryStream in(damaged);
        const EngineError code = t.DecompressStream(in, nullptr, damaged.size(), false);
        // Changed bits can still form a valid deflate stream, so an error is not certain. In that
        // case the checksum of the unpacked data has to differ; either outcome counts as noticed.
        EXPECT_TRUE(code == 0x104 || t.FCrc != Crc32(RandomData(5000, 10))) << "damage is noticed";
    }
    {
        TestCopy t{QString(), QString()};
        TMemoryStream in(packed.left(packed.size() / 2));
        EXPECT_EQ(t.DecompressStream(in, nullptr, packed.size() / 2, false), 0x104) << "cut-off data is damaged";
    }
    {
        // The stage of a gzip member stops before its 8-byte trailer.
        TestCopy t{QString(), QString()};
        // Eight filler bytes take the place of the gzip trailer. They are no valid end of the
        // data, so a stage that read into them would be caught by the position check below.
        TMemoryStream in(packed + QByteArray(8, 'T')), out;
        EXPECT_EQ(t.GUnzipStream(in, &out, false), 0);
        EXPECT_EQ(out.Data(), RandomData(5000, 10));
        EXPECT_EQ(in.Position(), packed.size());
        // With nothing but eight bytes there is a trailer and no data before it, which must be an
        // error and not an empty result.
        TMemoryStream tooShort(QByteArray(8, 'T'));
        EXPECT_EQ(t.GUnzipStream(tooShort, nullptr, false), 0x104);
    }
}

TEST(CopyThread, WriteFailuresTellAFullDiskFromOtherErrors)
{
    const QByteArray data = RandomData(3 * TestBlock, 11);
    const struct {
        // A factory and not a stream, because both stages need a fresh one: after the first
        // failure the stream is used up.
        std::function<std::unique_ptr<TStream>()> make;
        // The two codes differ in the last row alone, where copying reports 0x107 and compressing
        // 0x105. A new way of failing therefore needs both values looked at.
        EngineError copy, compress;
    } cases[] = {
        {[] { return std::make_unique<TFailingWriteStream<EWriteFileStreamError>>(TestBlock, EWriteFileStreamError(ERROR_DISK_FULL)); },
         0x107, 0x107},
        {[] { return std::make_unique<TFailingWriteStream<EWriteFileStreamError>>(TestBlock, EWriteFileStreamError(ERROR_ACCESS_DENIED)); },
         0x105, 0x105},
        {[] { return std::make_unique<TFailingWriteStream<EWriteError>>(TestBlock, EWriteError(QStringLiteral("no"), 0)); },
         0x105, 0x105},
        {[] { return std::make_unique<TRefusingStream>(); }, 0x107, 0x105},
    };
    for (const auto& c : cases) {
        TestCopy t{QString(), QString()};
        TMemoryStream s1(data);
        auto d1 = c.make();
        EXPECT_EQ(t.CopyStream(s1, d1.get(), data.size(), false), c.copy);
        TMemoryStream s2(data);
        auto d2 = c.make();
        EXPECT_EQ(t.CompressStream(s2, *d2, false), c.compress);
        // Every failure must leave a text for the user, also where no system code came with it.
        EXPECT_FALSE(t.SysErrorMsg().isNull());
    }
}

TEST(CopyThread, ShortReadsBeforeTheEndAreReadOn)
{
    const QByteArray data = RandomData(5 * TestBlock + 17, 12);
    TestCopy t{QString(), QString()};
    // Hands out the data in small pieces, so nearly every read is shorter than asked for although
    // more data follows.
    TDribbleStream source(data, 1000);
    TMemoryStream dest;
    ASSERT_EQ(t.CopyStream(source, &dest, data.size(), false), 0);
    EXPECT_EQ(dest.Data(), data);

    TestCopy u{QString(), QString()};
    TDribbleStream source2(data, 1000);
    TMemoryStream packed;
    ASSERT_EQ(u.CompressStream(source2, packed, false), 0);
    // In the compressing stage a short read is the sign of the end, so the pieces have to be
    // joined to a full block before that is judged.
    EXPECT_EQ(u.UTotal, data.size()) << "a short read is not taken for the end";
}

TEST(CopyThread, FullDiskEndsTheCopyAsAnErrorWithoutAFileLeft)
{
    QTemporaryDir tmp;
    const QString source = tmp.filePath(QStringLiteral("s.bin"));
    const QString destDir = tmp.filePath(QStringLiteral("small"));
    ASSERT_TRUE(QDir().mkpath(destDir));
    ASSERT_TRUE(PutFile(source, RandomData(2 * 1024 * 1024, 13)));
    // The source of 2 MiB does not fit. The lambda answers with a number, so rc tells a wrong
    // code, 1, from a file left behind, 2.
    const int rc = InTinyFileSystem(destDir, 1024, [&] {
        TestCopy worker(source, destDir + QStringLiteral("/d.bin"));
        const EngineError code = RunWorker(worker);
        if (code != 0x1107) return 1;
        if (!Entries(destDir).isEmpty()) return 2;
        return 0;
    });
    // -1 means that the small file system could not be set up, which says nothing about the copy,
    // so the test is skipped.
    if (rc == -1) GTEST_SKIP() << "no private mount possible here";
    EXPECT_EQ(rc, 0);
}

TEST(CopyThread, SystemCopyKeepsTimeAndReadsTheSourceChecksum)
{
    QTemporaryDir tmp;
    const QString source = tmp.filePath(QStringLiteral("s.bin"));
    const QString dest = tmp.filePath(QStringLiteral("d.bin"));
    const QByteArray data = RandomData(TestBlock * 2 + 3, 14);
    ASSERT_TRUE(PutFile(source, data));
    SetMtime(source, 1300000000);
    {
        // SystemCopy is followed by the same read-back as a plain copy, so it must provide the
        // source's checksum although another routine moves the data.
        TestCopy worker(source, dest);
        worker.SetShellCopy(scmCopy | scmQuiet);
        worker.Job = [&] {
            worker.FVerify = true;
            EngineError code = worker.SystemCopy();
            if (code == 0) code = worker.VerifyCopy();
            return code;
        };
        EXPECT_EQ(RunWorker(worker), 0) << worker.SysErrorMsg().toStdString();
        EXPECT_EQ(GetFile(dest), data);
        EXPECT_EQ(worker.Crc(), Crc32(data));
        EXPECT_EQ(MtimeNs(dest), int64_t{1300000000} * 1000000000);
    }
    {
        // The destination exists from the block above. The code is 0x1105 here, while the worker's
        // own copy answers 0x1101 in the same situation.
        TestCopy worker(source, dest);
        worker.SetShellCopy(scmCopy);
        worker.Job = [&] { return worker.SystemCopy(); };
        EXPECT_EQ(RunWorker(worker), 0x1105) << "an existing file is replaced only with Overwrite";
    }
}

TEST(CopyThread, StagingIsPrivateUniqueAndBounded)
{
    QTemporaryDir tmp;
    TestCopy t{QString(), QString()};
    t.SetTempDir(tmp.path());
    // The directory comes back with a slash at its end, so a file name can be appended directly.
    EXPECT_EQ(t.TempDir(), tmp.path() + QLatin1Char('/'));
    EngineError code = 0;
    auto a = t.CreateStaging(100, 10, QStringLiteral("encrypt"), code);
    ASSERT_TRUE(a) << code;
    auto b = t.CreateStaging(100, 10, QStringLiteral("encrypt"), code);
    ASSERT_TRUE(b) << code;
    EXPECT_TRUE(Entries(tmp.path()).isEmpty()) << "staging files have no name anyone could open";
    a->WriteBuffer("first", 5);
    b->WriteBuffer("second!", 7);
    // Both were asked for with the same arguments and are written in turn; separate sizes show
    // that they do not share a file.
    EXPECT_EQ(a->Size(), 5);
    EXPECT_EQ(b->Size(), 7);

    // The last argument caps the stream at 8 bytes: the eighth still fits and the ninth throws.
    auto small = t.CreateStaging(5, 10, QStringLiteral("gzip"), code, 8);
    ASSERT_TRUE(small);
    small->WriteBuffer("12345678", 8);
    EXPECT_THROW(small->WriteBuffer("9", 1), EWriteError);
    // Tells a staging stream that ran into its cap from one that did not, so a caller can separate
    // this from other write failures.
    EXPECT_TRUE(TestCopy::StagingOverflow(small.get()));
    EXPECT_FALSE(TestCopy::StagingOverflow(a.get()));

    // A directory that does not exist is not kept as the setting; the program's own one takes its
    // place, so staging always has somewhere to go.
    t.SetTempDir(tmp.filePath(QStringLiteral("missing")));
    EXPECT_EQ(t.TempDir(), GetProgramTempDir());
    EXPECT_FALSE(t.TempDir().isEmpty());
}

TEST(CopyThread, FileDataOfMissingAndExistingFiles)
{
    QTemporaryDir tmp;
    TFileData data;
    // A leftover value, so the zero below proves that the call resets the size and does not just
    // leave the structure alone.
    data.FileSize = 99;
    // False for a missing file, yet the structure is filled with usable values: the bare name
    // without its path, size 0, the archive attribute and times marked as not valid.
    EXPECT_FALSE(GetFileData(tmp.filePath(QStringLiteral("nothing.txt")), data));
    EXPECT_EQ(data.FileName, QStringLiteral("nothing.txt"));
    EXPECT_EQ(data.FileSize, 0);
    EXPECT_EQ(data.FileAttr, faArchive);
    EXPECT_FALSE(data.TimeStamps.Valid);

    const QString file = tmp.filePath(QStringLiteral("f.txt"));
    ASSERT_TRUE(PutFile(file, "12345"));
    SetMtime(file, 1600000000);
    // The same structure is used again, so the values of the missing file must all be replaced.
    ASSERT_TRUE(GetFileData(file, data));
    EXPECT_EQ(data.FileSize, 5);
    EXPECT_TRUE(data.TimeStamps.Valid);
    EXPECT_EQ(data.TimeStamps.LastWriteTime, UnixTimeToFileTime(1600000000));
}
