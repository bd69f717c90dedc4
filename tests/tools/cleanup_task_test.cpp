// Clean-up task files: what a file holds comes back as it was written,
// the counts older files left out, the packed security-copy option, the
// values a run must not guess at, and the prefill from a backup task.
#include "foundation/date_format.h"
#include "task/task_file.h"
#include "tools/cleanup_task.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>

using namespace corvasta;

namespace {

// Writes a short task text to a temporary file, which is closed when the function returns, so the
// caller can read it at once. The tests use such files, or files written by the program's own
// writer, to check what ReadCleanupTaskFile puts into a task. Each read starts from
// NewCleanupTask, and a value that cannot be used is reported in the Invalid text while the read
// itself still succeeds. Two tests need no file at all, since they check the mapping of stored
// ages and the packed number of the security-copy age.
QString WriteText(const QTemporaryDir& dir, const QString& name, const QString& text)
{
    const QString file = dir.filePath(name);
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
    return file;
}

TEST(CleanupTaskFile, WrittenTaskReadsBackKeyForKey)
{
    QTemporaryDir dir;
    TCleanupTask t = NewCleanupTask();
    t.Directory = QStringLiteral(":Backups:/daily");
    // This and many values below differ from what a nearly empty file gives, such as mode 5
    // against 2 and count 17 against 4. A key lost in writing or reading would therefore show up
    // as its default.
    t.AgeMode = 5;
    t.TimeCount = 17;
    // Whole days only, and 40 days back, so the value cannot be mistaken for the current day that
    // stands in for a missing date.
    t.Date = std::floor(Now()) - 40;
    t.Types = 2;
    t.TypeList = QStringLiteral("TMP,BAK");
    t.Subject = csSecCopies;
    t.Compressed = false;
    t.FreeSpace = true;
    // More than 32 bits can hold (4,294,967,295), so a narrower type on the way to the file or
    // back would be noticed.
    t.SpaceSize = 5'000'000'000LL;
    t.DriveIdent = QStringLiteral("Disk?");
    t.Sync = cySyncSelect;
    t.SyncDir = QStringLiteral("/data/source");
    t.UseRecycler = true;
    t.EmptyDirs = false;
    t.EmptyRoot = false;
    t.BakSec.Selection = {ssFiles};
    t.BakSec.FileSuffix = QStringLiteral("%bdate%");
    t.SyncSec.Selection = {ssDirs};
    t.SyncSec.DirPrefix = QStringLiteral("~old");
    t.SecOptions = PackSecOptions(3, suYears, true);
    t.FilterRegular = true;
    t.FilterMode = fmExclude;
    t.Filter = QStringLiteral("^keep");
    t.ProtMode = 0x83;
    t.TaskLogName = QStringLiteral("/var/log/clean.log");
    t.UserAccount.Username = QStringLiteral("backup");
    t.UserAccount.Password = QStringLiteral("s3cret");
    const QString file = dir.filePath(QStringLiteral("t.cuj"));
    ASSERT_TRUE(WriteCleanupTaskFile(file, t).Ok);

    // The result is read into a fresh task; reusing t would hide any key that was not read.
    TCleanupTask r = NewCleanupTask();
    ASSERT_TRUE(ReadCleanupTaskFile(file, r).Ok);
    EXPECT_TRUE(r.Invalid.isEmpty()) << r.Invalid.toStdString();
    EXPECT_EQ(r.Directory, t.Directory);
    EXPECT_EQ(r.AgeMode, 5);
    EXPECT_EQ(r.TimeCount, 17);
    EXPECT_EQ(r.Date, t.Date);
    EXPECT_EQ(r.Types, 2);
    EXPECT_EQ(r.TypeList, t.TypeList);
    EXPECT_EQ(r.Subject, csSecCopies);
    EXPECT_FALSE(r.Compressed);
    EXPECT_TRUE(r.FreeSpace);
    EXPECT_EQ(r.SpaceSize, 5'000'000'000LL);
    EXPECT_EQ(r.DriveIdent, t.DriveIdent);
    EXPECT_EQ(r.Sync, cySyncSelect);
    EXPECT_EQ(r.SyncDir, t.SyncDir);
    EXPECT_TRUE(r.UseRecycler);
    EXPECT_FALSE(r.EmptyDirs);
    EXPECT_FALSE(r.EmptyRoot);
    EXPECT_TRUE(r.BakSec.Selection.Contains(ssFiles));
    EXPECT_FALSE(r.BakSec.Selection.Contains(ssDirs));
    EXPECT_EQ(r.BakSec.FileSuffix, t.BakSec.FileSuffix);
    EXPECT_TRUE(r.SyncSec.Selection.Contains(ssDirs));
    EXPECT_EQ(r.SyncSec.DirPrefix, t.SyncSec.DirPrefix);
    // The parts of the packed option: 65536 for the age switch, 8192 for years and 3 for the
    // count, 73731 in all.
    EXPECT_EQ(r.SecOptions, 65536 + 8192 + 3);
    EXPECT_TRUE(r.FilterRegular);
    EXPECT_EQ(r.FilterMode, fmExclude);
    EXPECT_EQ(r.Filter, t.Filter);
    EXPECT_EQ(r.ProtMode, 0x83);
    EXPECT_EQ(r.TaskLogName, t.TaskLogName);
    EXPECT_EQ(r.UserAccount.Username, QStringLiteral("backup"));
    EXPECT_EQ(r.UserAccount.Password, QStringLiteral("s3cret"));

    // The password is never stored as it is typed.
    QFile raw(file);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_FALSE(QString::fromUtf16(reinterpret_cast<const char16_t*>(raw.readAll().constData()))
                     .contains(QStringLiteral("s3cret")));
}

TEST(CleanupTaskFile, StoredAgeWithoutCountTakesTheCountsOfOlderFiles)
{
    const struct {
        // A count of 0 stands for a file without one. Months then get 6, weeks 4 and years 1,
        // while days become mode 2 with a count of 1, one week. A stored count is kept, but 1200
        // is cut to 999.
        int mode, count, wantMode, wantCount;
    } cases[] = {
        {3, 0, 3, 6}, {3, 2, 3, 2}, {0, 0, 0, 1}, {1, 0, 2, 1},
        {2, 0, 2, 4}, {4, 0, 4, 1}, {5, 0, 5, 1}, {1, 1200, 1, 999},
    };
    for (const auto& c : cases) {
        // Starting at -1, which no row expects, shows an output that was never set.
        int mode = -1, count = -1;
        MapStoredAge(c.mode, c.count, mode, count);
        EXPECT_EQ(mode, c.wantMode) << c.mode << "/" << c.count;
        EXPECT_EQ(count, c.wantCount) << c.mode << "/" << c.count;
    }
}

TEST(CleanupTaskFile, PackedSecurityCopyOption)
{
    // 4102 is 4096 for months plus the count 6, without the 65536 that switches the age on. Weeks
    // add nothing, so 3 weeks switched on give 65536 + 3 = 65539.
    EXPECT_EQ(SecCount(4102), 6);
    EXPECT_EQ(SecUnit(4102), suMonths);
    EXPECT_FALSE(SecAgeOn(4102));
    EXPECT_EQ(PackSecOptions(3, suWeeks, true), 65539);
    EXPECT_EQ(PackSecOptions(2, suYears, true), 73730);
}

TEST(CleanupTaskFile, DefaultsAndValuesARunMustNotGuessAt)
{
    QTemporaryDir dir;
    TCleanupTask d = NewCleanupTask();
    // The file holds only the section header, so what is checked below comes from the defaults.
    ASSERT_TRUE(ReadCleanupTaskFile(WriteText(dir, QStringLiteral("min.cuj"), QStringLiteral("[Cleanup]\n")), d).Ok);
    EXPECT_TRUE(d.Invalid.isEmpty());
    EXPECT_EQ(d.AgeMode, 2);
    EXPECT_EQ(d.TimeCount, 4);
    EXPECT_EQ(d.SpaceSize, DefaultSpaceSize);
    EXPECT_EQ(d.SecOptions, DefaultSecOptions);
    EXPECT_TRUE(d.Compressed);
    EXPECT_TRUE(d.EmptyDirs);
    EXPECT_EQ(d.Filter, QStringLiteral("*"));
    EXPECT_EQ(d.Date, std::floor(Now()));

    TCleanupTask h = NewCleanupTask();
    // A size may be written in hexadecimal; 0x100 is 256.
    ASSERT_TRUE(ReadCleanupTaskFile(WriteText(dir, QStringLiteral("hex.cuj"), QStringLiteral("[Cleanup]\nSpaceSize=0x100\n")), h).Ok);
    EXPECT_EQ(h.SpaceSize, 256);

    // Each line is either no number or outside its range. A clean-up deletes files, so such a
    // value has to be reported and must not quietly turn into a default.
    const char* damaged[] = {"Mode=9", "Mode=x", "Subject=3", "Sync=-1", "Types=5", "SpaceSize=lots",
                             "SpaceSize=-5", "FilterMode=7"};
    for (const char* line : damaged) {
        // A new task for each line keeps an earlier report out of the check. The file is the same
        // each time, and opening it for writing empties it first.
        TCleanupTask t = NewCleanupTask();
        ASSERT_TRUE(ReadCleanupTaskFile(WriteText(dir, QStringLiteral("bad.cuj"),
                                                  QStringLiteral("[Cleanup]\n") + QString::fromLatin1(line)),
                                        t)
                        .Ok);
        // The report repeats the key and value as they stand in the file.
        EXPECT_TRUE(t.Invalid.contains(QString::fromLatin1(line))) << line << " -> " << t.Invalid.toStdString();
    }
    TCleanupTask missing = NewCleanupTask();
    EXPECT_FALSE(ReadCleanupTaskFile(dir.filePath(QStringLiteral("none.cuj")), missing).Ok);
}

TEST(CleanupTaskFile, PrefilledFromABackupTask)
{
    QTemporaryDir dir;
    TTaskSettings bu = NewTaskSettings();
    bu.Destination = QStringLiteral("/backup/%date%/data");
    bu.DriveId = QStringLiteral("Drv");
    const QString buj = dir.filePath(QStringLiteral("daily.buj"));
    ASSERT_TRUE(WriteTaskFile(buj, bu).Ok);
    const TCleanupTask t = CleanupTaskFromBackupTask(buj);
    // The directory ends before the first folder with a placeholder: /backup/%date%/data gives
    // /backup/, which lies above the folders of all dates.
    EXPECT_EQ(t.Directory, QStringLiteral("/backup/"));
    // The drive of the backup task is taken over with a question mark added.
    EXPECT_EQ(t.DriveIdent, QStringLiteral("Drv?"));
    EXPECT_EQ(t.BuJobName, buj);
    EXPECT_FALSE(t.CuFtp);
    EXPECT_EQ(t.Subject, csFiles);

    const TCleanupTask none = CleanupTaskFromBackupTask(dir.filePath(QStringLiteral("missing.buj")));
    // A backup task that cannot be read still gives a usable task, set to the documents directory.
    EXPECT_EQ(none.Directory, DocumentsDir);
}

}  // namespace
