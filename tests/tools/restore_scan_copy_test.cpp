// What the scan of a backup saw is carried to the copy so that no file is
// looked at twice; the copy must still act on what is there when it runs.
// A folder put where the scan saw nothing, a stored file replaced and one
// removed after the scan: each is an error or the file as it is now, never
// a success with stale data.
#include "foundation/date_format.h"
#include "run/log_service.h"
#include "run/link_files.h"
#include "tools/backup_walk_parts.h"
#include "tools/local_restore.h"
#include "tools/restore_copy.h"
#include "tools/restore_scan.h"
#include "tools/tool_progress.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <utime.h>
#include <vector>

using namespace corvasta;

namespace {

void WriteFile(const QString& path, const QByteArray& data)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

TEST(RestoreScanThenCopy, ChangesBetweenTheScanAndTheCopyAreActedOnNotTheScansView)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString backup = dir.filePath(QStringLiteral("backup"));
    const QString out = dir.filePath(QStringLiteral("out"));
    WriteFile(backup + QStringLiteral("/a/kept.txt"), "kept");
    WriteFile(backup + QStringLiteral("/a/replaced.txt"), "old");
    WriteFile(backup + QStringLiteral("/a/blocked.txt"), "blocked");
    WriteFile(backup + QStringLiteral("/b/removed.txt"), "removed");
    WriteFile(backup + QStringLiteral("/b/other.txt"), "other");

    TRestoreTask task = NewRestoreTask();
    task.Source = backup;
    task.Dest = out;
    task.RestMode = rmSeparated;
    TFileTransferList list;
    TRestoreScanner scanner(task, list, 0, nullptr);
    ASSERT_EQ(scanner.ScanRoots(backup, QString()), 1);
    ASSERT_EQ(scanner.Count(), 5);

    // A folder where the scan saw no file; a stored file replaced by a
    // longer one with another time; a stored file gone.
    ASSERT_TRUE(QDir().mkpath(out + QStringLiteral("/a/blocked.txt")));
    ASSERT_TRUE(QFile::remove(backup + QStringLiteral("/a/replaced.txt")));
    WriteFile(backup + QStringLiteral("/a/replaced.txt"), "the newer contents");
    struct utimbuf times {1700000000, 1700000000};
    ASSERT_EQ(utime(QFile::encodeName(backup + QStringLiteral("/a/replaced.txt")).constData(), &times), 0);
    ASSERT_TRUE(QFile::remove(backup + QStringLiteral("/b/removed.txt")));

    TLogEnvironment env;
    env.LogDir = dir.filePath(QStringLiteral("logs/"));
    env.TempDir = dir.filePath(QStringLiteral("temp/"));
    env.DefaultLogName = env.LogDir + QStringLiteral("restore.log");
    env.ReportEvent = [](uint32_t) {};
    TLogService log(env);
    TRestoreCopier copier(task, log, nullptr, nullptr);
    TRestoreCounts counts;
    copier.RestoreFiles(list, counts);

    EXPECT_EQ(counts.Done, 5);
    EXPECT_EQ(counts.Errors, 2) << "the blocked and the removed file";
    EXPECT_EQ(FileBytes(out + QStringLiteral("/a/kept.txt")), "kept");
    EXPECT_EQ(FileBytes(out + QStringLiteral("/b/other.txt")), "other");
    EXPECT_EQ(FileBytes(out + QStringLiteral("/a/replaced.txt")), "the newer contents");
    EXPECT_EQ(QFileInfo(out + QStringLiteral("/a/replaced.txt")).lastModified().toSecsSinceEpoch(), 1700000000);
    EXPECT_TRUE(QFileInfo(out + QStringLiteral("/a/blocked.txt")).isDir());
    EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/b/removed.txt")));
    // Nothing half-written is left beside the restored files.
    EXPECT_EQ(QDir(out + QStringLiteral("/a")).entryList(QDir::Files | QDir::Hidden).size(), 2);
    EXPECT_EQ(QDir(out + QStringLiteral("/b")).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// Holds the scan in the folder it enters as its third until a copy has
// started (or a generous limit passed, which fails the test): a restore
// that lists the whole backup before its first copy never gets one. Keeps
// the share of the total shown and the scan's counts.
class ScanHeldUntilACopy : public TRunObserver {
public:
    void Prompt(TSourceSelection kind, const QString&, const QString&, int64_t) override
    {
        // What the run is doing shown without a place: neither a folder nor a copy.
        if (kind == ssNoSrc) return;
        std::unique_lock lock(mutex_);
        if (kind != ssDir) {
            copyStarted_ = true;
            changed_.notify_all();
            return;
        }
        if (++folders_ != 3) return;
        heldUntilCopy_ = changed_.wait_for(lock, std::chrono::seconds(60), [this] { return copyStarted_; });
    }
    void TotalProgress(int percent) override
    {
        std::lock_guard lock(mutex_);
        totals_.push_back(percent);
    }
    void StatusLine(int index, const QString& text) override
    {
        std::lock_guard lock(mutex_);
        if (index == 1) lastFound_ = text;
    }

    bool HeldUntilCopy() const
    {
        std::lock_guard lock(mutex_);
        return heldUntilCopy_;
    }
    std::vector<int> Totals() const
    {
        std::lock_guard lock(mutex_);
        return totals_;
    }
    QString LastFound() const
    {
        std::lock_guard lock(mutex_);
        return lastFound_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int folders_ = 0;
    bool copyStarted_ = false;
    bool heldUntilCopy_ = false;
    std::vector<int> totals_;
    QString lastFound_;
};

// Runs task unattended, as a start without windows does, with observer
// and a long log in dir; the run's result, the log's file in logName.
TBuResult RunWithLongLog(const QTemporaryDir& dir, const TRestoreTask& task, TRunObserver& observer, QString& logName)
{
    TLogEnvironment env;
    env.LogDir = dir.filePath(QStringLiteral("logs/"));
    env.TempDir = dir.filePath(QStringLiteral("temp/"));
    env.DefaultLogName = env.LogDir + QStringLiteral("restore.log");
    env.ReportEvent = [](uint32_t) {};
    TLogService log(env);
    log.OpenLogFile(lmLong, env.DefaultLogName, false);
    TRunControl control;
    TRestoreServices services;
    services.Log = &log;
    services.Control = &control;
    services.Observer = &observer;
    services.ReportEvent = [](uint32_t, const QStringList&) {};
    services.Console = [](const QString&) {};
    int status = 0;
    ExitStatus = 0;
    logName = env.DefaultLogName;
    return RunLocalRestore(task, QString(), iaNone, services, status);
}

TEST(RestoreScanThenCopy, CopiesStartWhileTheScanGoesOnAndEveryFileComesBackOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString backup = dir.filePath(QStringLiteral("backup"));
    const QString out = dir.filePath(QStringLiteral("out"));
    constexpr int Folders = 8;
    constexpr int PerFolder = 6;
    for (int d = 0; d < Folders; ++d)
        for (int f = 0; f < PerFolder; ++f)
            WriteFile(backup + QStringLiteral("/d%1/f%2.txt").arg(d).arg(f), QByteArray::number(d * 100 + f));
    // A compressed copy whose header cannot be read, in a folder the scan
    // reaches while copies are under way: still one failed file of the run.
    WriteFile(backup + QStringLiteral("/d7/broken.txt.gz"), QByteArray("\x1f\x8b\x08", 3));

    TRestoreTask task = NewRestoreTask();
    task.Source = backup;
    task.Dest = out;
    task.RestMode = rmSeparated;
    task.GzUnpack = true;
    ScanHeldUntilACopy observer;
    QString logName;
    EXPECT_EQ(RunWithLongLog(dir, task, observer, logName), brError);
    EXPECT_EQ(ExitStatus, 4);

    EXPECT_TRUE(observer.HeldUntilCopy()) << "no copy started before the scan had read the whole backup";
    for (int d = 0; d < Folders; ++d)
        for (int f = 0; f < PerFolder; ++f)
            EXPECT_EQ(FileBytes(out + QStringLiteral("/d%1/f%2.txt").arg(d).arg(f)), QByteArray::number(d * 100 + f));
    const QString text = QString::fromUtf8(FileBytes(logName));
    EXPECT_EQ(text.count(QStringLiteral("Restored: ")), Folders * PerFolder) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("broken.txt.gz"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("1 error(s) during restore (%1 files restored)").arg(Folders * PerFolder)))
        << text.toStdString();
    // The scan ends with all it found; the bar is shown once the whole is
    // known, and only rises.
    EXPECT_EQ(observer.LastFound(), FoundText(Folders * PerFolder));
    const std::vector<int> totals = observer.Totals();
    ASSERT_FALSE(totals.empty());
    for (size_t i = 1; i < totals.size(); ++i) EXPECT_GE(totals[i], totals[i - 1]);
    EXPECT_EQ(totals.back(), 100);
}

// A backup of many files copied while its scan goes on: the run lets go of
// the lines it is done with and the scan waits for the copies, and still
// every file comes back once, the folders get their times after their
// files went in, a folder link is made at the end, and the bar's total is
// of every file.
TEST(RestoreScanThenCopy, ALongRunLetsGoOfTheLinesItIsDoneWithAndLosesNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString backup = dir.filePath(QStringLiteral("backup"));
    const QString out = dir.filePath(QStringLiteral("out"));
    constexpr int Folders = 30;
    constexpr int PerFolder = 100;
    for (int d = 0; d < Folders; ++d)
        for (int f = 0; f < PerFolder; ++f)
            WriteFile(backup + QStringLiteral("/d%1/f%2.txt").arg(d, 2, 10, QLatin1Char('0')).arg(f),
                      QByteArray::number(d * 1000 + f));
    // A folder link, in the first folder: its line is one of the first the
    // run is done with.
    WriteFile(backup + QStringLiteral("/d00/there.") + QLatin1String(LinkFileExt),
              QByteArray("link\r\n") + QFile::encodeName(dir.path()) + QByteArray("\r\n2\r\n"));
    const time_t old = 978307200;  // 1 Jan 2001
    for (int d = 0; d < Folders; ++d) {
        const utimbuf times{old + d, old + d};
        ASSERT_EQ(::utime(QFile::encodeName(backup + QStringLiteral("/d%1").arg(d, 2, 10, QLatin1Char('0'))).constData(), &times), 0);
    }

    TRestoreTask task = NewRestoreTask();
    task.Source = backup;
    task.Dest = out;
    task.RestMode = rmSeparated;
    task.AllowJunctions = true;
    ScanHeldUntilACopy observer;
    QString logName;
    EXPECT_EQ(RunWithLongLog(dir, task, observer, logName), brOK);
    EXPECT_EQ(ExitStatus, 0);

    for (int d = 0; d < Folders; ++d) {
        const QString folder = out + QStringLiteral("/d%1").arg(d, 2, 10, QLatin1Char('0'));
        for (int f = 0; f < PerFolder; ++f)
            ASSERT_EQ(FileBytes(folder + QStringLiteral("/f%1.txt").arg(f)), QByteArray::number(d * 1000 + f))
                << folder.toStdString() << " f" << f;
        EXPECT_EQ(QFileInfo(folder).lastModified().toSecsSinceEpoch(), old + d) << folder.toStdString();
    }
    EXPECT_EQ(QFileInfo(out + QStringLiteral("/d00/there")).symLinkTarget(), dir.path());
    const QString text = QString::fromUtf8(FileBytes(logName));
    EXPECT_EQ(text.count(QStringLiteral("Restored: ")), Folders * PerFolder);
    const std::vector<int> totals = observer.Totals();
    ASSERT_FALSE(totals.empty());
    for (size_t i = 1; i < totals.size(); ++i) EXPECT_GE(totals[i], totals[i - 1]);
    EXPECT_EQ(totals.back(), 100);
    EXPECT_EQ(observer.LastFound(), FoundText(Folders * PerFolder + 1));
}

// The listed times of copies are local: the same as Qt's own conversion on
// both sides of a change to and from summer time, before 1970 and far ahead.
TEST(RestoreListTimes, LocalTimesAgreeWithQtAcrossSummerTimeChanges)
{
    const QByteArray before = qgetenv("TZ");
    const bool had = qEnvironmentVariableIsSet("TZ");
    for (const char* zone : {"CET-1CEST,M3.5.0,M10.5.0/3", "UTC0", "NZST-12NZDT,M9.5.0,M4.1.0/3"}) {
        qputenv("TZ", zone);
        tzset();
        for (const int64_t t : {int64_t{0}, int64_t{-86400 * 400 - 1}, int64_t{1711846799}, int64_t{1711846800},
                                int64_t{1729990799}, int64_t{1729990800}, int64_t{1729994400}, int64_t{4102444800}})
            EXPECT_NEAR(LocalOf(t), DateTimeFromQDateTime(QDateTime::fromSecsSinceEpoch(t).toLocalTime()),
                        0.1 / 86400)
                << zone << " at " << t;
    }
    if (had) qputenv("TZ", before);
    else qunsetenv("TZ");
    tzset();
}

}  // namespace
