// What the scan of a backup saw is carried to the copy so that no file is
// looked at twice; the copy must still act on what is there when it runs.
// A folder put where the scan saw nothing, a stored file replaced and one
// removed after the scan: each is an error or the file as it is now, never
// a success with stale data.
#include "foundation/date_format.h"
#include "run/log_service.h"
#include "tools/backup_walk_parts.h"
#include "tools/restore_copy.h"
#include "tools/restore_scan.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <ctime>
#include <utime.h>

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
