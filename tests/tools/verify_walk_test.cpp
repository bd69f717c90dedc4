// Plain copies are compared several at a time. The log must still name the
// results in the order of the walk, each problem at its own file (a
// difference, another size, a missing reference, a reference that is a
// folder), with a copy that is unpacked one at a time in the middle; and a
// pause or cancel from outside must act on the compares under way: nothing
// logged while paused, nothing called a failure that a cancel cut short.
#include "engine/file_copy_worker.h"
#include "engine/zip_write.h"
#include "run/log_service.h"
#include "run/run_interfaces.h"
#include "tools/verify_task.h"
#include "tools/verify_walk.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <unistd.h>

using namespace corvasta;

namespace {

class NoMail : public IRunMailReport {};

void Put(const QString& path, const QByteArray& data)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(data), data.size());
}

QByteArray Data(int seed, int size)
{
    QByteArray d(size, 0);
    for (int i = 0; i < size; ++i) d[i] = static_cast<char>((seed * 131 + i * 7 + i / 251) & 0xFF);
    return d;
}

// The names the result lines of a log give, in their order: "Verified: x
// (size)", and the error and warning lines that end in "x (D)" or "x (N)".
QStringList ResultNames(const QString& logFile)
{
    QFile f(logFile);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList names;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        const QString l = line.trimmed();
        if (const qsizetype at = l.indexOf(QLatin1String("Verified: ")); at >= 0) {
            const QString rest = l.mid(at + 10);
            names << rest.left(rest.indexOf(QLatin1String(" (")));
        } else if (!l.startsWith(QLatin1String("=>")) &&
                   (l.endsWith(QLatin1String(" (D)")) || l.endsWith(QLatin1String(" (N)")))) {
            const QString head = l.left(l.size() - 4);
            names << head.mid(head.lastIndexOf(QLatin1String(": ")) + 2);
        }
    }
    return names;
}

std::string Joined(const QStringList& names)
{
    return names.join(QLatin1Char(' ')).toStdString();
}

class VerifyWalkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        env.LogDir = dir.filePath(QStringLiteral("logs/"));
        env.TempDir = dir.filePath(QStringLiteral("temp/"));
        env.DefaultLogName = logFile;
        env.ReportEvent = [](uint32_t) {};
        log = std::make_unique<TLogService>(env);
        ASSERT_EQ(log->OpenLogFile(lmLong, logFile, false), 0u);
        task.Source = bak;
        task.Dest = src;
        task.Origin = false;
    }

    // count files of the given sizes in each folder, the same in the
    // source and the backup; the names in the order the walk meets them.
    QStringList MakeTree(const QStringList& folders, int count, const std::function<int(int)>& size)
    {
        QStringList names;
        for (const QString& folder : folders) {
            for (int i = 0; i < count; ++i) {
                const QString name = (folder.isEmpty() ? QString() : folder + QLatin1Char('/')) +
                                     QStringLiteral("f%1").arg(i, 4, 10, QLatin1Char('0'));
                const QByteArray data = Data(i, size(i));
                Put(src + QLatin1Char('/') + name, data);
                Put(bak + QLatin1Char('/') + name, data);
                names << name;
            }
        }
        return names;
    }

    // Runs the walk on a thread of its own (as a window's run does), with
    // during(control) on this one; fails rather than hangs.
    void Walk(TVerifyWalk& walk, const std::function<void()>& during = {})
    {
        auto done = std::async(std::launch::async, [&] { walk.VerifySeparatedFiles(bak, src, QString()); });
        if (during) during();
        ASSERT_EQ(done.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "the walk did not end";
        done.get();
    }

    // Waits until the log names at least n results.
    bool WaitForResults(int n)
    {
        for (int i = 0; i < 30000; ++i) {
            if (ResultNames(logFile).size() >= n) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    QTemporaryDir dir;
    QString src = dir.filePath(QStringLiteral("src"));
    QString bak = dir.filePath(QStringLiteral("bak"));
    QString logFile = dir.filePath(QStringLiteral("logs/verify.log"));
    TLogEnvironment env;
    std::unique_ptr<TLogService> log;
    TVerifyTask task = NewVerifyTask();
    NoMail mail;
    TRunControl control;
};

TEST_F(VerifyWalkTest, ResultsComeInTheOrderOfTheWalkWithEachProblemAtItsFile)
{
    // Empty, small and one file large enough to be read ahead on a thread
    // of its own, in the root and two folders: more files than compares in
    // flight, so that many finish out of order.
    QStringList order = MakeTree({QString(), QStringLiteral("a"), QStringLiteral("b")}, 30,
                                 [](int i) { return i == 20 ? (5 << 20) + 3 : (i * 997) % 40000; });
    const auto at = [&](const QString& name) { return bak + QLatin1Char('/') + name; };
    // A flipped byte and another size in the middle of a folder, a missing
    // reference and one that is a folder.
    {
        QFile f(at(QStringLiteral("f0010")));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(5000));
        f.putChar('\x5A' ^ Data(10, 6000)[5000]);
    }
    Put(at(QStringLiteral("a/f0005")), Data(5, (5 * 997) % 40000 + 1));
    ASSERT_TRUE(QFile::remove(src + QStringLiteral("/a/f0012")));
    ASSERT_TRUE(QFile::remove(src + QStringLiteral("/b/f0003")));
    ASSERT_TRUE(QDir().mkpath(src + QStringLiteral("/b/f0003")));
    // A packed copy in the middle (compared on its own, after the ones
    // before it), and a link, which the walk leaves alone.
    ASSERT_TRUE(QFile::remove(at(QStringLiteral("f0015"))));
    {
        TFileCopyWorker gz(src + QStringLiteral("/f0015"), at(QStringLiteral("f0015.gz")), nullptr, {coCompress},
                          0x10000);
        gz.Start();
        gz.WaitUntilDone();
        ASSERT_EQ(gz.ErrorCode(), 0);
    }
    order[15] = QStringLiteral("f0015.gz");
    ASSERT_EQ(symlink("f0001", QFile::encodeName(at(QStringLiteral("link"))).constData()), 0);

    TVerifyWalk walk(task, *log, mail, &control, 0);
    Walk(walk);

    EXPECT_EQ(Joined(ResultNames(logFile)), Joined(order));
    EXPECT_EQ(walk.Count, 90u);
    EXPECT_EQ(walk.Errors, 2);
    EXPECT_EQ(walk.NotFound, 2);
    QFile f(logFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    for (const char* line : {"f0010 (D)", "a/f0005 (D)", "a/f0012 (N)", "b/f0003 (N)", "Verified: f0015.gz",
                             "Verified: f0020 (5"})
        EXPECT_TRUE(text.contains(QLatin1String(line))) << line << "\n" << text.toStdString();
}

TEST_F(VerifyWalkTest, APauseHoldsTheComparesAndACancelEndsThemWithoutAFailure)
{
    const QStringList order =
        MakeTree({QString(), QStringLiteral("d")}, 400, [](int i) { return i % 100 == 7 ? 5 << 20 : 3000 + i; });

    // Paused mid-way: the walk holds before its end (a compare that had
    // ended by then may still be logged, as the pause reached it too late),
    // logs nothing while it holds, and when it goes on every file is
    // verified in order. The hold is watched for as long as the walk took
    // for its first 40 results: a walk that went on would log some in that
    // time.
    {
        TVerifyWalk walk(task, *log, mail, &control, 0);
        Walk(walk, [&] {
            const auto start = std::chrono::steady_clock::now();
            ASSERT_TRUE(WaitForResults(40));
            const auto pace = std::max<std::chrono::steady_clock::duration>(std::chrono::steady_clock::now() - start,
                                                                            std::chrono::milliseconds(100));
            control.Pause(true);
            ASSERT_TRUE(control.WaitFor(std::chrono::steady_clock::now() + std::chrono::seconds(60),
                                        [&] { return control.Held(); }))
                << "the walk did not hold for the pause";
            const qsizetype held = ResultNames(logFile).size();
            EXPECT_LT(held, order.size());
            std::this_thread::sleep_for(pace);
            EXPECT_TRUE(control.Held());
            EXPECT_EQ(ResultNames(logFile).size(), held) << "results logged while paused";
            control.Pause(false);
        });
        EXPECT_EQ(Joined(ResultNames(logFile)), Joined(order));
        EXPECT_EQ(walk.Count, static_cast<uint32_t>(order.size()));
        EXPECT_EQ(walk.Errors + walk.NotFound, 0);
    }

    // Cancelled mid-way, also while paused: the compares under way end, the
    // log holds the results done by then in order, and none is a failure.
    for (const bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "running");
        logFile = dir.filePath(paused ? QStringLiteral("logs/paused.log") : QStringLiteral("logs/running.log"));
        ASSERT_EQ(log->OpenLogFile(lmLong, logFile, false), 0u);
        control.Reset();
        TVerifyWalk walk(task, *log, mail, &control, 0);
        Walk(walk, [&] {
            ASSERT_TRUE(WaitForResults(40));
            if (paused) control.Pause(true);
            control.Cancel();
        });
        EXPECT_TRUE(walk.Stopped());
        const QStringList logged = ResultNames(logFile);
        EXPECT_LT(logged.size(), order.size());
        // A compare the cancel cut short is not logged; those that were
        // done by then are, in their places.
        qsizetype last = -1;
        for (const QString& name : logged) {
            const qsizetype at = order.indexOf(name);
            EXPECT_GT(at, last) << name.toStdString() << " out of order";
            last = at;
        }
        EXPECT_EQ(walk.Errors + walk.NotFound, 0);
        EXPECT_LE(walk.Count, static_cast<uint32_t>(order.size()));
    }
}

// A zip backup's verify holds for a pause as the folder walk does: paused,
// it reads no further entry and logs nothing until it goes on, and then
// ends with every entry verified.
TEST_F(VerifyWalkTest, APausedZipVerifyReadsNoFurtherEntryUntilItGoesOn)
{
    const QStringList order = MakeTree({QString(), QStringLiteral("d")}, 15, [](int i) { return 2000 + i * 37; });
    const QString archive = dir.filePath(QStringLiteral("zip/Backup.zip"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("zip"))));
    {
        TZipWrite zip(archive, src);
        for (const QString& name : order) zip.AddFile(src + QLatin1Char('/') + name, name, true);
        zip.WriteDirectory();
    }

    control.Pause(true);
    TVerifyWalk walk(task, *log, mail, &control, 0);
    std::atomic<bool> ended{false};
    auto done = std::async(std::launch::async, [&] {
        walk.VerifySingleZip(archive, src);
        ended = true;
        control.notify();
    });
    ASSERT_TRUE(control.WaitFor(std::chrono::steady_clock::now() + std::chrono::seconds(60),
                                [&] { return control.Held() || ended.load(); }));
    EXPECT_FALSE(ended.load()) << "the verify went on while paused";
    EXPECT_TRUE(control.Held());
    EXPECT_EQ(walk.Count, 0u);
    EXPECT_TRUE(ResultNames(logFile).isEmpty()) << Joined(ResultNames(logFile));

    control.Pause(false);
    ASSERT_EQ(done.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "the verify did not end";
    done.get();
    EXPECT_EQ(walk.Count, static_cast<uint32_t>(order.size()));
    EXPECT_EQ(walk.Errors + walk.NotFound, 0);
    EXPECT_EQ(Joined(ResultNames(logFile)), Joined(order));
}

}  // namespace
