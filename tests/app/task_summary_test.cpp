// The summary of a backup task file as the backup tasks page shows it, and
// the free-space query of a network destination that may never answer.
#include "app/task_summary.h"

#include "foundation/program_vocabulary.h"
#include "run/log_service.h"

#include "support/task_folder.h"
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QElapsedTimer>

#include <condition_variable>
#include <mutex>

namespace corvasta {
namespace {

class TaskSummaryTest : public ::testing::Test, public testing::TaskFolderFixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(UseTaskFolder());
        QDir(dir_.path()).mkpath(QStringLiteral("dest"));
    }

    QString WriteTask(const QString& name, const QString& body) const { return Put(name, body.toUtf8()); }
    QString Dest() const { return dir_.filePath(QStringLiteral("dest")); }
};

TEST_F(TaskSummaryTest, AFolderTaskShowsDestinationSpaceMethodAndTotalsOfEnabledFolders)
{
    WriteTask(QStringLiteral("daily.buj"),
              QStringLiteral("[Global]\nNote=first,\"second, with comma\" #quoted#\nCompress=1\nEncrypt=1\n"
                             "Destination=%1\nDestMode=0\nDirCount=3\nLogFile=1\nLastBackup=2026-12-01 10:00\n"
                             "[Dir000]\nEnabled=0\nSource=/a\nFileCount=5\n"
                             "[Dir001]\nEnabled=1\nSource=/b/\nFileCount=3\nByteCountH=1\nByteCountL=-2147483648\n"
                             "[Dir002]\nEnabled=0\nSource=/c\n")
                  .arg(Dest()));
    const TTaskSummary s = ReadTaskSummary(QStringLiteral("daily"), {});
    ASSERT_TRUE(s.Shown);
    EXPECT_EQ(s.TaskFile, dir_.filePath(QStringLiteral("daily.buj")));
    EXPECT_EQ(s.Name, QStringLiteral("daily"));
    EXPECT_EQ(s.Destination, Dest());
    EXPECT_EQ(s.DestTag, 0);
    EXPECT_EQ(s.Status, 0);
    EXPECT_FALSE(s.QueryFreeSpace);
    // A local destination says its free space at once.
    EXPECT_TRUE(s.StatusText.contains(QStringLiteral("free"))) << s.StatusText.toStdString();
    EXPECT_TRUE(s.Method.startsWith(QStringLiteral("Method: "))) << s.Method.toStdString();
    EXPECT_GT(s.Method.size(), 8);
    EXPECT_EQ(s.ModeIcon, 2);
    EXPECT_EQ(s.Note, (QStringList{"first", "second, with comma", "quoted"}));
    // Only the enabled folder: its count, and its bytes with the low word unsigned
    // (4 GiB + 2 GiB = 6 GiB).
    EXPECT_TRUE(s.FoldersHint.contains(QStringLiteral("  /b\n"))) << s.FoldersHint.toStdString();
    EXPECT_FALSE(s.FoldersHint.contains(QStringLiteral("/a")));
    EXPECT_TRUE(s.FoldersHint.contains(QStringLiteral("3 files totaling 6")) ||
                s.FoldersHint.contains(QStringLiteral("3 files totaling 6,")))
        << s.FoldersHint.toStdString();
    EXPECT_EQ(s.LastBackup, QStringLiteral("Last backed up: 2026-12-01 10:00"));
    EXPECT_EQ(s.Schedule, QStringList{QStringLiteral("No schedule configured for this task")});
    EXPECT_TRUE(s.CanStart());
}

TEST_F(TaskSummaryTest, ZipAndFtpDestinationsAndSlots)
{
    WriteTask(QStringLiteral("zip.buj"), QStringLiteral("[Global]\nDestination=%1\nDestMode=4\n").arg(Dest()));
    TTaskSummary s = ReadTaskSummary(QStringLiteral("zip.buj"), {});
    EXPECT_EQ(s.DestTag, 1);
    EXPECT_EQ(s.Destination, Dest() + QStringLiteral("/QX-Zip-%date%.zip"));
    EXPECT_EQ(s.Status, 0);

    const QString ftp = WriteTask(QStringLiteral("ftp.buj"),
                                  QStringLiteral("[Global]\nFtpBackup=1\nDestMode=5\nZipName=arch\nLogName=%DEST%/x.log\n"
                                                 "[Ftp]\nHost=ftp.example.org\nDirectory=/backups\n"));
    std::vector<TAutoTask> autoTasks(8);
    autoTasks[2].TaskName = QStringLiteral("ftp");
    autoTasks[2].TaskPath = ftp;
    autoTasks[6].TaskName = QStringLiteral("ftp");
    autoTasks[6].TaskPath = ftp.toUpper();  // names compare without regard to case
    autoTasks[6].BuProcess = asByRequest;
    autoTasks[4].TaskPath = ftp;  // a slot without a name is free
    s = ReadTaskSummary(QStringLiteral("ftp"), autoTasks);
    EXPECT_EQ(s.DestTag, 2);
    EXPECT_TRUE(s.Destination.contains(QStringLiteral("ftp.example.org"))) << s.Destination.toStdString();
    EXPECT_TRUE(s.Destination.endsWith(QStringLiteral("/arch.zip"))) << s.Destination.toStdString();
    EXPECT_EQ(s.Status, 1);
    EXPECT_FALSE(s.QueryFreeSpace);
    EXPECT_EQ(s.Schedule.size(), 2);
    EXPECT_TRUE(s.Schedule[0].startsWith(QStringLiteral("1: ")) && s.Schedule[0].endsWith(QStringLiteral("(3)")));
    EXPECT_EQ(s.Schedule[1], QStringLiteral("2: By request (7)"));
    EXPECT_EQ(s.ScheduleSlots, (std::vector<int>{3, 7}));
}

TEST_F(TaskSummaryTest, AMissingOrUnreadableTaskShowsNoSummary)
{
    TTaskSummary s = ReadTaskSummary(QStringLiteral("gone"), {});
    EXPECT_FALSE(s.Shown);
    EXPECT_TRUE(s.Missing);
    EXPECT_TRUE(s.StatusText.contains(QStringLiteral("not found")));
    EXPECT_FALSE(s.CanStart());
    EXPECT_TRUE(s.CanEdit());

    // A folder where the file should be cannot be read as a task.
    QDir(dir_.path()).mkpath(QStringLiteral("odd.buj"));
    s = ReadTaskSummary(QStringLiteral("odd"), {});
    EXPECT_FALSE(s.Shown);
    EXPECT_TRUE(s.Missing);

    s = ReadTaskSummary(QString(), {});
    EXPECT_FALSE(s.Shown);
    EXPECT_TRUE(s.TaskFile.isEmpty());
}

// The task buttons of the backup page follow what the summary could read:
// a task that is there acts on all of them, the scheduled task only with a
// reachable task service; one that cannot be read opens in no editor.
TEST_F(TaskSummaryTest, TheTaskButtonsFollowTheSummaryAndTheTaskService)
{
    WriteTask(QStringLiteral("daily.buj"), QStringLiteral("[Global]\nDestination=%1\n").arg(Dest()));
    QDir(dir_.path()).mkpath(QStringLiteral("odd.buj"));
    const auto buttons = [](const TTaskButtons& b) {
        return QList<bool>{b.Start, b.ViewLog, b.Shortcut, b.AddSchedule, b.Scheduler, b.Edit};
    };
    const struct {
        const char* entry;
        bool service;
        QList<bool> enabled;  // start, log, shortcut, time schedule, scheduled task, edit
    } cases[] = {
        {"daily", true, {true, true, true, true, true, true}},
        {"daily", false, {true, true, true, true, false, true}},
        {"gone", true, {false, false, false, false, false, true}},
        {"", true, {false, false, false, false, false, true}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(buttons(TaskButtonsOf(ReadTaskSummary(QString::fromLatin1(c.entry), {}), c.service)), c.enabled)
            << c.entry << " " << c.service;
    TTaskSummary unreadable;
    unreadable.ReadError = true;
    EXPECT_EQ(buttons(TaskButtonsOf(unreadable, true)), (QList<bool>{false, false, false, false, false, false}));
}

// The log line edits what the task file holds: the kind of log follows the
// destination, the mode the one shown, the name the one stored now; a task
// not shown edits nothing. What is chosen goes into the file in place,
// leaving every other line of it as it was.
TEST_F(TaskSummaryTest, TheLogLineEditsTheTasksLogSettingsInItsFile)
{
    const QString daily = WriteTask(QStringLiteral("daily.buj"),
                                     QStringLiteral("; kept by hand\n[Global]\nDestination=%1\nLogFile=2\n"
                                                    "LogName=/logs/old.log\nNote=first\n[Dir000]\nSource=/a\n")
                                         .arg(Dest()));
    WriteTask(QStringLiteral("ftp.buj"), QStringLiteral("[Global]\nFtpBackup=1\n[Ftp]\nHost=ftp.example.org\n"));
    TTaskSummary s = ReadTaskSummary(QStringLiteral("daily"), {});
    // The file changed since the summary was read: the name is read anew.
    const QByteArray before = QStringLiteral("; kept by hand\n[Global]\nDestination=%1\nLogFile=2\n"
                                             "LogName=/logs/own.log\nNote=first\n[Dir000]\nSource=/a\n")
                                  .arg(Dest())
                                  .toUtf8();
    Put(QStringLiteral("daily.buj"), before);
    TTaskLogEdit e = TaskLogEditOf(s);
    ASSERT_TRUE(e.Ok) << e.Error.toStdString();
    EXPECT_EQ(e.Kind, lkBackup);
    EXPECT_EQ(e.Mode, 2);
    EXPECT_EQ(e.Name, QStringLiteral("/logs/own.log"));

    e = TaskLogEditOf(ReadTaskSummary(QStringLiteral("ftp"), {}));
    ASSERT_TRUE(e.Ok);
    EXPECT_EQ(e.Kind, lkFtpBackup);
    EXPECT_EQ(e.Mode, 1) << "the mode of a file without one";
    EXPECT_TRUE(e.Name.isEmpty());

    for (const QString& entry : {QString(), QStringLiteral("gone")}) {
        e = TaskLogEditOf(ReadTaskSummary(entry, {}));
        EXPECT_FALSE(e.Ok) << entry.toStdString();
        EXPECT_TRUE(e.Error.isEmpty()) << entry.toStdString();
    }
    // Shown, then gone: said with its name.
    QFile::remove(dir_.filePath(QStringLiteral("ftp.buj")));
    e = TaskLogEditOf(ReadTaskSummary(QStringLiteral("ftp"), {}));
    EXPECT_FALSE(e.Ok);
    QFile::rename(daily, dir_.filePath(QStringLiteral("moved.buj")));
    e = TaskLogEditOf(s);
    EXPECT_FALSE(e.Ok);
    EXPECT_TRUE(e.Error.contains(daily)) << e.Error.toStdString();
    EXPECT_FALSE(WriteTaskLogSettings(daily, 3, QString()).isEmpty());
    EXPECT_FALSE(QFile::exists(daily)) << "a file that is gone is not made anew";
    QFile::rename(dir_.filePath(QStringLiteral("moved.buj")), daily);

    ASSERT_EQ(WriteTaskLogSettings(daily, 0x13, QStringLiteral("/logs/new.log")), QString());
    QFile f(daily);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()),
              QString::fromUtf8(before)
                  .replace(QStringLiteral("LogFile=2"), QStringLiteral("LogFile=19"))
                  .replace(QStringLiteral("/logs/own.log"), QStringLiteral("/logs/new.log")));
    s = ReadTaskSummary(QStringLiteral("daily"), {});
    EXPECT_EQ(s.LogMode, 0x13);
    EXPECT_EQ(s.LogText, QStringLiteral("Log: ") + ShowProtMode(0x13));
}

TEST(EditorPageOfIcon, TheModeIconOpensTheSettingsTheOthersTheOtherOptions)
{
    const struct {
        const char* icon;
        int page;
    } cases[] = {{"imgMode", 1}, {"imgSec", 2}, {"imgMail", 2}, {"imgExec", 2}, {"imgSched", -1}, {"", -1}};
    for (const auto& c : cases) EXPECT_EQ(EditorPageOfIcon(QString::fromLatin1(c.icon)), c.page) << c.icon;
}

// The time of the last backup as the task file keeps it (the run writes
// milliseconds when there are any) is shown to the minute; what is no time
// is shown as it stands, nothing stored shows nothing.
TEST(LastBackupText, ShownToTheMinute)
{
    const struct {
        const char* stored;
        const char* shown;
    } cases[] = {
        {"2026-12-13 03:31:54.065", "Last backed up: 2026-12-13 03:31"},
        {"2026-12-13 03:31:59", "Last backed up: 2026-12-13 03:31"},
        {"2026-01-02 23:59:59.999", "Last backed up: 2026-01-02 23:59"},
        {"2026-12-01 10:00", "Last backed up: 2026-12-01 10:00"},
        {"2026-12-01", "Last backed up: 2026-12-01 00:00"},
        {"yesterday", "Last backed up: yesterday"},
        {"2026-13-40 10:00", "Last backed up: 2026-13-40 10:00"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LastBackupText(QString::fromLatin1(c.stored)), QString::fromLatin1(c.shown)) << c.stored;
}

// A measurement that blocks until the test lets it go, like statvfs on a
// server that does not answer.
class TBlockedMeasure {
public:
    bool Measure(const QString& path, int64_t& freeBytes, int64_t& totalBytes)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        ++started_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return released_.contains(path); });
        freeBytes = path.size();
        totalBytes = 100;
        return true;
    }
    void Release(const QString& path)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ << path;
        changed_.notify_all();
    }
    void WaitStarted(int n)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return started_ >= n; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    QStringList released_;
    int started_ = 0;
};

TEST(FreeSpaceQuery, OnlyTheNewestQuerysAnswerIsShownAndNoneIsWaitedFor)
{
    auto blocked = std::make_shared<TBlockedMeasure>();
    QStringList answers;
    {
        TFreeSpaceQuery query([blocked](const QString& p, int64_t& f, int64_t& t) { return blocked->Measure(p, f, t); });
        query.Start(QStringLiteral("//first"), [&answers](bool, int64_t f, int64_t) { answers << QString::number(f); });
        query.Start(QStringLiteral("//second-one"),
                    [&answers](bool, int64_t f, int64_t) { answers << QString::number(f); });
        blocked->WaitStarted(2);
        // The second answers first; the first answers late and is dropped.
        blocked->Release(QStringLiteral("//second-one"));
        QElapsedTimer clock;
        clock.start();
        while (answers.isEmpty() && clock.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_EQ(answers, QStringList{QStringLiteral("12")});
        blocked->Release(QStringLiteral("//first"));
        // A third query abandoned before it ends, and the owner goes while
        // it still blocks: the program does not wait for it.
        query.Start(QStringLiteral("//third"), [&answers](bool, int64_t, int64_t) { answers << QStringLiteral("x"); });
        blocked->WaitStarted(3);
    }
    blocked->Release(QStringLiteral("//third"));
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(answers, QStringList{QStringLiteral("12")});
}

TEST(FreeSpaceQuery, TheRealMeasureAnswersForALocalFolder)
{
    TFreeSpaceQuery query;
    bool got = false, ok = false;
    int64_t total = 0;
    query.Start(QDir::tempPath(), [&](bool o, int64_t, int64_t t) {
        got = true;
        ok = o;
        total = t;
    });
    QElapsedTimer clock;
    clock.start();
    while (!got && clock.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(got && ok);
    EXPECT_GT(total, 0);
    EXPECT_TRUE(NetworkSpaceText(true, 1, 2).contains(QStringLiteral(" free of ")));
    EXPECT_TRUE(NetworkSpaceText(false, 0, 0).contains(QStringLiteral("not connected")));
}

}  // namespace
}  // namespace corvasta
