/*
 * Runs snapshot jobs against a provider that makes no real snapshot, and checks stale snapshot
 * records and outside commands with temporary folders and /bin/sh. Each job owns a FakeProvider,
 * which shares a FakeTrace with the test: the test sets `fail` or `stuck` before Start, the
 * provider counts what it creates and releases, and the test reads the counts afterwards. Create
 * runs on another thread than the test, so the trace and the collected status texts each have a
 * mutex.
 */
#include "platform/snapshot_job.h"
#include "platform/sys_errors.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <unistd.h>

using namespace corvasta;

namespace {

// What a fake provider was asked and did; outlives the job, so that a
// worker that was abandoned can still be watched.
struct FakeTrace {
    // Guards the fields below once a job has started; `fail` and `stuck` are set without it,
    // before Start, when no worker can read them yet.
    std::mutex m;
    std::condition_variable cv;
    bool fail = false;
    bool stuck = false;        // Create waits for `unstick`, deaf to cancel
    bool unstick = false;
    bool sawCancel = false;
    int created = 0;
    int released = 0;

    // Sets the flag under the mutex that Create waits with, so the wake-up cannot fall between its
    // check and its sleep.
    void Unstick()
    {
        std::lock_guard<std::mutex> lock(m);
        unstick = true;
        cv.notify_all();
    }
    int Released()
    {
        std::lock_guard<std::mutex> lock(m);
        return released;
    }
};

class FakeProvider : public ISnapshotProvider {
public:
    // Shared ownership keeps the trace alive for whichever ends last, the test or an abandoned
    // worker.
    explicit FakeProvider(std::shared_ptr<FakeTrace> t) : t_(std::move(t)) {}
    QString Name() const override { return QStringLiteral("fake"); }
    // Reports 14, waits if stuck, then either raises or counts a snapshot, reports 15 and hands
    // out fixed roots. After a raise the roots stay unset.
    void Create(const QString&, const std::atomic<bool>& cancel, const TSnapshotLogLine& log,
                const std::function<void(int, const QString&)>& status, QString& volumeRoot,
                QString& snapshotRoot) override
    {
        status(14, QString());
        {
            std::unique_lock<std::mutex> lock(t_->m);
            if (t_->stuck) t_->cv.wait(lock, [&] { return t_->unstick; });
            // Read after the wait, so a stuck provider records the cancel flag as it stands on
            // waking, not as it was at the start.
            t_->sawCancel = cancel;
            if (t_->fail) {
                lock.unlock();
                RaiseSnapshotError(log, QStringLiteral("fake snapshot"), 28, QStringLiteral("No space left on device"));
            }
            ++t_->created;
        }
        status(15, QString());
        volumeRoot = QStringLiteral("/vol");
        snapshotRoot = QStringLiteral("/vol/.snaps/s1");
    }
    void Release(const TSnapshotLogLine&) override
    {
        std::lock_guard<std::mutex> lock(t_->m);
        // Counts only while a created snapshot is still out: after a failed Create `created` is 0,
        // so the count stays 0.
        if (t_->created > t_->released) ++t_->released;
    }

private:
    std::shared_ptr<FakeTrace> t_;
};

QString ReadText(const QString& name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<missing>");
}

class SnapshotJobTest : public ::testing::Test {
protected:
    // The provider takes the trace the fixture holds now, so a test that replaces `trace` must do
    // so before this call.
    std::unique_ptr<TSnapshotJob> MakeJob()
    {
        auto job = std::make_unique<TSnapshotJob>(std::make_unique<FakeProvider>(trace));
        job->SetLogFileName(dir.filePath(QStringLiteral("QxVss.log")));
        job->SetOnStatusMessage([this](const QString& s) {
            std::lock_guard<std::mutex> lock(statusMutex);
            statuses << s;
        });
        return job;
    }

    QTemporaryDir dir;
    std::shared_ptr<FakeTrace> trace = std::make_shared<FakeTrace>();
    std::mutex statusMutex;
    QStringList statuses;
};

TEST_F(SnapshotJobTest, ASnapshotMapsOnlyPathsOfItsVolumeAndIsReleasedOnce)
{
    auto job = MakeJob();
    job->Start(QStringLiteral("/vol/data"));
    // Waits at most 10000 ms; the empty second argument leaves out the caller's cancel check.
    ASSERT_TRUE(job->Wait(10000, {}));
    EXPECT_TRUE(job->Done());
    EXPECT_TRUE(job->Success());
    EXPECT_EQ(statuses, (QStringList{SnapshotStatusText(14), SnapshotStatusText(15)}));

    const struct {
        const char* live;
        const char* read;
    } cases[] = {
        {"/vol/data/a.txt", "/vol/.snaps/s1/data/a.txt"},
        {"/vol", "/vol/.snaps/s1"},
        {"/vol/", "/vol/.snaps/s1/"},
        {"/volume/a.txt", "/volume/a.txt"},  // another folder that begins alike
        {"/other/a.txt", "/other/a.txt"},
    };
    // With /vol as the volume root, /vol/data/a.txt leaves /data/a.txt, which goes behind
    // /vol/.snaps/s1. The match must end at a slash or at the end of the path: a bare prefix test
    // would turn /volume/a.txt into /vol/.snaps/s1ume/a.txt.
    for (const auto& c : cases)
        EXPECT_EQ(job->MapPath(QString::fromLatin1(c.live)), QString::fromLatin1(c.read)) << c.live;

    const QString doc = dir.filePath(QStringLiteral("VssBackupDoc.xml"));
    ASSERT_TRUE(job->SaveDescriptor(doc));
    EXPECT_TRUE(ReadText(doc).contains(QStringLiteral("<SnapshotRoot>/vol/.snaps/s1</SnapshotRoot>")));

    job->Release();
    EXPECT_EQ(trace->Released(), 1);
    // Released: nothing is read through it any more.
    EXPECT_FALSE(job->Success());
    EXPECT_EQ(job->MapPath(QStringLiteral("/vol/data/a.txt")), QStringLiteral("/vol/data/a.txt"));
    job.reset();
    EXPECT_EQ(trace->Released(), 1);
}

TEST_F(SnapshotJobTest, AJobDroppedWithoutReleaseStillReleases)
{
    auto job = MakeJob();
    job->Start(QStringLiteral("/vol/data"));
    ASSERT_TRUE(job->Wait(10000, {}));
    // The destructor has to release before it returns, since the count is read right after it.
    job.reset();
    EXPECT_EQ(trace->Released(), 1);
}

TEST_F(SnapshotJobTest, AFailureIsLoggedAndLeavesTheLiveFiles)
{
    trace->fail = true;
    auto job = MakeJob();
    job->SetWriteLog(true);
    job->Start(QStringLiteral("/vol/data"));
    EXPECT_FALSE(job->Wait(10000, {}));
    EXPECT_TRUE(job->Done());
    EXPECT_FALSE(job->Success());
    EXPECT_EQ(job->MapPath(QStringLiteral("/vol/data/a.txt")), QStringLiteral("/vol/data/a.txt"));
    EXPECT_FALSE(job->SaveDescriptor(dir.filePath(QStringLiteral("VssBackupDoc.xml"))));
    // Ending the job here covers the destructor too: no snapshot was made, so the count below must
    // still be 0.
    job.reset();

    const QString log = ReadText(dir.filePath(QStringLiteral("QxVss.log")));
    EXPECT_TRUE(log.contains(QStringLiteral("Starting snapshot creation for \"/vol/data\"\r\n")));
    // The fake's call name and text come back twice: in three lines for the failed call, then in
    // one line that sums up the error.
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR : Call \"fake snapshot\" failed.\r\n"
                                            "- Returned code = 28\r\n"
                                            "- Error text: No space left on device\r\n"
                                            "ERROR : fake snapshot (No space left on device)\r\n")))
        << log.toStdString();
    EXPECT_EQ(trace->Released(), 0);
}

TEST_F(SnapshotJobTest, TheLogIsAppendedAfterAnEmptyLineAndOnlyWhenSwitchedOn)
{
    const QString name = dir.filePath(QStringLiteral("QxVss.log"));
    {
        auto job = MakeJob();
        job->Start(QStringLiteral("/vol/data"));
        ASSERT_TRUE(job->Wait(10000, {}));
        job->WriteLineToLog(QStringLiteral("not written"));
    }
    EXPECT_FALSE(QFile::exists(name));
    EXPECT_EQ(statuses.size(), 2);  // status texts do not depend on the log

    {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("earlier run\r\n");
    }
    auto job = MakeJob();
    job->SetWriteLog(true);
    job->WriteLineToLog(QStringLiteral("header"));
    // A log that already has content gets one empty line before the first new one. The job is
    // still alive here, so the text cannot have come from closing the file.
    EXPECT_EQ(ReadText(name), QStringLiteral("earlier run\r\n\r\nheader\r\n"));  // flushed at once
}

TEST_F(SnapshotJobTest, AStuckProviderIsGivenUpAndItsLateSnapshotRemoved)
{
    // Ended by the time-out, and by the caller's cancel.
    for (const bool byCancel : {false, true}) {
        SCOPED_TRACE(byCancel ? "cancel" : "time-out");
        // Each round needs its own trace, as the one from the round before already counts a
        // release.
        trace = std::make_shared<FakeTrace>();
        trace->stuck = true;
        auto job = MakeJob();
        job->Start(QStringLiteral("/vol/data"));
        QElapsedTimer t;
        t.start();
        // The cancel round has a limit of 60000 ms, so only its check, true after 50 ms, can end
        // it within the 5000 ms allowed below. The other round runs into its own limit of 50 ms.
        const bool ok = byCancel ? job->Wait(60000, [&] { return t.elapsed() > 50; }) : job->Wait(50, {});
        EXPECT_FALSE(ok);
        EXPECT_LT(t.elapsed(), 5000);
        EXPECT_FALSE(job->Success());
        job.reset();  // must not wait for the provider
        // The same timer spans the wait and the destructor. The provider is still blocked here, so
        // a destructor that joined the worker would hang.
        EXPECT_LT(t.elapsed(), 5000);

        // Lets Create run to its end. It makes a snapshot that no job waits for, so the abandoned
        // worker has to release it.
        trace->Unstick();
        QElapsedTimer w;
        w.start();
        while (trace->Released() == 0 && w.elapsed() < 10000) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(trace->Released(), 1);
        std::lock_guard<std::mutex> lock(trace->m);
        EXPECT_TRUE(trace->sawCancel);
    }
}

TEST(SnapshotRecordsTest, OnlySnapshotsOfProcessesThatAreGoneAreRemoved)
{
    QTemporaryDir settings;
    // A process that has ended: its number is free.
    QProcess gone;
    gone.start(QStringLiteral("/bin/true"));
    ASSERT_TRUE(gone.waitForFinished());
    const qint64 deadPid = gone.processId() > 0 ? gone.processId() : 999999;

    TSnapshotRecords records(settings.path());
    const QString mine = settings.filePath(QStringLiteral("corvasta-mine"));
    // Recorded by the running test process, so RemoveStale must not even ask about this one.
    ASSERT_TRUE(records.Add(mine));
    QDir().mkpath(mine);

    const struct {
        const char* name;
        qint64 pid;
        const char* startTime;
    } stale[] = {
        {"corvasta-stale", deadPid, ""},
        {"corvasta-stuck", deadPid, ""},          // its removal fails
        {"corvasta-reused", getpid(), "1"},       // this number, another process
    };
    for (const auto& s : stale) {
        const QString path = settings.filePath(QString::fromLatin1(s.name));
        QDir().mkpath(path);
        // QFile creates no folders: "Snapshots" exists because Add has stored its record there.
        QFile f(settings.filePath(QStringLiteral("Snapshots/%1.snapshot").arg(QString::fromLatin1(s.name))));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A record has three lines: process id, path and start time. For corvasta-reused the id is
        // that of this test, but the start time 1 is not, so the record counts as one of a process
        // that is gone.
        f.write(QByteArray::number(s.pid) + '\n' + QFile::encodeName(path) + '\n' + s.startTime + '\n');
    }

    QStringList asked;
    QStringList removed = records.RemoveStale([&](const QString& path) {
        asked << QFileInfo(path).fileName();
        // Refuses the stuck folder without touching it, as && stops there; true tells RemoveStale
        // that the folder is gone.
        return !path.endsWith(QLatin1String("stuck")) && QDir(path).removeRecursively();
    });
    asked.sort();
    EXPECT_EQ(asked, (QStringList{QStringLiteral("corvasta-reused"), QStringLiteral("corvasta-stale"),
                                  QStringLiteral("corvasta-stuck")}));
    removed.sort();
    EXPECT_EQ(removed, (QStringList{settings.filePath(QStringLiteral("corvasta-reused")),
                                    settings.filePath(QStringLiteral("corvasta-stale"))}));
    // What could not be removed keeps its record for the next start.
    QStringList left = QDir(settings.filePath(QStringLiteral("Snapshots"))).entryList(QDir::Files);
    left.sort();
    EXPECT_EQ(left, (QStringList{QStringLiteral("corvasta-mine.snapshot"), QStringLiteral("corvasta-stuck.snapshot")}));
}

}  // namespace

namespace {

// A command run for the snapshot client sits between two dash lines; one
// that fails or cannot start raises, names itself and its cause, and still
// closes its lines. Parameters reach it as they are, blanks and quotes too.
TEST(SnapshotCommand, RunsACommandAndRaisesForAFailure)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Written by the script of the first case: sh -c takes this path as $0, so "$@" holds only the
    // two parameters after it.
    const QString out = dir.filePath(QStringLiteral("args"));
    const QString dashes(53, QLatin1Char('-'));
    const QString notFound = SysErrorText(ERROR_FILE_NOT_FOUND).value_or(QString());
    // A command killed by a signal reports 128 plus the signal number, here 128 + 9 = 137. In the
    // logged command line a parameter with a blank is put in quotes, and quotes inside it stay as
    // they are. A command that cannot start gets no "Command completed." line, but still the
    // closing dashes.
    const struct {
        const char* what;
        QString command;
        QStringList parameters;
        QStringList lines;  // after the opening dash line
        QString raised;     // empty: none
    } cases[] = {
        {"ends with 0", QStringLiteral("/bin/sh"),
         {QStringLiteral("-c"), QStringLiteral("printf '%s|' \"$@\" > \"$0\""), out, QStringLiteral("a b"), QStringLiteral("\"q\"")},
         {QStringLiteral("- Executing command \"/bin/sh -c \"printf '%s|' \"$@\" > \"$0\"\" %1 \"a b\" \"q\"\" ...").arg(out),
          QStringLiteral("- Command completed."), dashes},
         QString()},
        {"ends with 3", QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exit 3")},
         {QStringLiteral("- Executing command \"/bin/sh -c \"exit 3\"\" ..."), QStringLiteral("- Command completed."),
          QStringLiteral("ERROR : Command line \"/bin/sh -c \"exit 3\"\" failed!"), QStringLiteral("- Returned error code: 3"),
          dashes},
         QStringLiteral("Command line \"/bin/sh -c \"exit 3\"\" failed with exit code 3")},
        {"killed by a signal", QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("kill -9 $$")},
         {QStringLiteral("- Executing command \"/bin/sh -c \"kill -9 $$\"\" ..."), QStringLiteral("- Command completed."),
          QStringLiteral("ERROR : Command line \"/bin/sh -c \"kill -9 $$\"\" failed!"),
          QStringLiteral("- Returned error code: 137"), dashes},
         QStringLiteral("failed with exit code 137")},
        {"cannot start", QStringLiteral("/no/such/command"), {},
         {QStringLiteral("- Executing command \"/no/such/command\" ..."),
          QStringLiteral("ERROR : Call \"start(/no/such/command)\" failed."), QStringLiteral("- Returned code = 2"),
          QStringLiteral("- Error text: ") + notFound, dashes},
         QStringLiteral("start(/no/such/command) (") + notFound + QLatin1Char(')')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList log;
        QString raised;
        try {
            ExecuteSnapshotCommand(c.command, c.parameters, [&log](const QString& line) { log << line; });
        } catch (const ESnapshotError& e) {
            raised = e.Message();
        }
        ASSERT_FALSE(log.isEmpty());
        EXPECT_EQ(log.first(), dashes);
        EXPECT_EQ(log.mid(1), c.lines);
        if (c.raised.isEmpty()) EXPECT_TRUE(raised.isEmpty()) << raised.toStdString();
        else EXPECT_TRUE(raised.contains(c.raised)) << raised.toStdString();
    }
    // printf repeats its format for each argument, so the bars show where one parameter ended: the
    // blank did not split "a b".
    QFile written(out);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("a b|\"q\"|"));
}

}  // namespace
