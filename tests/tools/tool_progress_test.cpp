// What restore, verify and clean-up runs tell whoever watches them: what
// the scan has found, the share of the files handled (known before the
// first one is handled), the copies' speed, the time since the start, and
// a closing display that says how the run ended.
#include "engine/zip_write.h"
#include "foundation/date_format.h"
#include "run/log_service.h"
#include "tools/local_cleanup.h"
#include "tools/local_restore.h"
#include "tools/local_verify.h"
#include "tools/tool_progress.h"
#include "tools/verify_walk.h"
#include "support/file_fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

using namespace corvasta;

namespace {

bool PutBytes(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// Every report, in order; reports come from the run's and the workers'
// threads.
class Recorder : public TRunObserver {
public:
    struct Report {
        QString Kind;
        QString Text;
        int64_t Value = 0;
    };
    void StatusLine(int, const QString& text) override { Add("status", text, 0); }
    void Prompt(TSourceSelection kind, const QString& hint, const QString& path, int64_t) override
    {
        if (!hint.isEmpty()) Add("hint", hint, 0);
        // What the run does, shown without a place.
        if (kind == ssNoSrc) return;
        Add(kind == ssDir ? "folder" : "item", path, 0);
    }
    void StepStyleContinuous(bool continuous) override { Add("continuous", QString(), continuous ? 1 : 0); }
    void TotalProgress(int percent) override { Add("total", QString(), percent); }
    void TrayProgress(const QString& name, int percent) override { Add("tray", name, percent); }
    void Speed(const QString& text) override { Add("speed", text, 0); }
    void Elapsed(int64_t ms) override { Add("elapsed", QString(), ms); }
    void StepProgress(int percent) override { Add("step", QString(), percent); }

    std::vector<Report> Of(const char* kind) const
    {
        std::lock_guard lock(mutex_);
        std::vector<Report> out;
        for (const Report& r : reports_)
            if (r.Kind == QLatin1String(kind)) out.push_back(r);
        return out;
    }
    // The index of the first report of kind (whose text starts with
    // prefix); -1 when there is none.
    int First(const char* kind, const QString& prefix = QString()) const
    {
        std::lock_guard lock(mutex_);
        for (size_t i = 0; i < reports_.size(); ++i)
            if (reports_[i].Kind == QLatin1String(kind) && reports_[i].Text.startsWith(prefix)) return static_cast<int>(i);
        return -1;
    }

private:
    void Add(const char* kind, const QString& text, int64_t value)
    {
        std::lock_guard lock(mutex_);
        reports_.push_back({QString::fromLatin1(kind), text, value});
    }
    mutable std::mutex mutex_;
    std::vector<Report> reports_;
};

// A status beginning with status came before the first share of the total.
void ExpectStatusBeforeTotal(const Recorder& rec, const QString& status)
{
    const int at = rec.First("status", status);
    ASSERT_GE(at, 0) << status.toStdString();
    EXPECT_LT(at, rec.First("total")) << status.toStdString();
}

void ExpectTotalsRiseTo100(const Recorder& rec)
{
    const auto totals = rec.Of("total");
    ASSERT_FALSE(totals.empty());
    for (size_t i = 1; i < totals.size(); ++i) EXPECT_GE(totals[i].Value, totals[i - 1].Value);
    EXPECT_EQ(totals.back().Value, 100);
    // The share moved in steps: the total was known before the files.
    EXPECT_GT(totals.size(), 3u);
}

class ToolProgressTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString backup = dir.filePath(QStringLiteral("backup"));
    QString out = dir.filePath(QStringLiteral("out"));
    TLogEnvironment env;
    std::unique_ptr<TLogService> log;
    std::vector<TToolEnd> ends;

    void SetUp() override
    {
        env.LogDir = dir.filePath(QStringLiteral("logs/"));
        env.TempDir = dir.filePath(QStringLiteral("temp/"));
        env.DefaultLogName = env.LogDir + QStringLiteral("tool.log");
        env.ReportEvent = [](uint32_t) {};
        log = std::make_unique<TLogService>(env);
        log->OpenLogFile(1, env.DefaultLogName, false);
        // Files big enough for the copies to report their bytes.
        for (int i = 0; i < 20; ++i)
            ASSERT_TRUE(PutBytes(backup + QStringLiteral("/d%1/f%2.bin").arg(i % 3).arg(i),
                                QByteArray(300 * 1024, static_cast<char>('a' + i))));
        ExitStatus = 0;
    }

    // A task verifying the copies in source against the folder out by their
    // own names.
    TVerifyTask VerifyAgainstOut(const QString& source) const
    {
        TVerifyTask task = NewVerifyTask();
        task.Source = source;
        task.Origin = false;
        task.Dest = out;
        return task;
    }

    // What a tool's run is given here: this log, rec as its observer, and
    // its end collected in ends; events and console lines go nowhere.
    template <class Services>
    Services ServicesFor(TRunControl& control, Recorder& rec)
    {
        Services services;
        services.Log = log.get();
        services.Control = &control;
        services.Observer = &rec;
        services.ReportEvent = [](uint32_t, const QStringList&) {};
        services.Console = [](const QString&) {};
        services.ShowEnd = [this](const TToolEnd& e) { ends.push_back(e); };
        return services;
    }
};

// The different files shown one by one (not the folders).
size_t ShownItems(const Recorder& rec)
{
    QStringList items;
    for (const auto& r : rec.Of("item"))
        if (!items.contains(r.Text)) items << r.Text;
    return static_cast<size_t>(items.size());
}

TEST_F(ToolProgressTest, ARestoreTellsWhatItFoundHowFarItIsHowFastAndHowLong)
{
    TRestoreTask task = NewRestoreTask();
    task.Source = backup;
    task.Dest = out;
    task.Overwrite = roAll;
    task.CreationTime = false;
    Recorder rec;
    TRunControl control;
    auto services = ServicesFor<TRestoreServices>(control, rec);
    // As a window runs it: the list confirmed, so the whole is known before
    // the first file. (A run without confirmation copies while it scans and
    // shows the share once the scan is over.)
    services.Confirm = [](TFileTransferList&, const TRestoreConfirmation&) { return true; };
    int status = 0;
    ASSERT_EQ(RunLocalRestore(task, dir.filePath(QStringLiteral("week.rsj")), iaPrompt, services, status), brOK);

    // The scan's finds come first, folder by folder, and end with all of them.
    ASSERT_NO_FATAL_FAILURE(ExpectStatusBeforeTotal(rec, QStringLiteral("Found: ")));
    EXPECT_GE(rec.Of("folder").size(), 4u);
    const auto statuses = rec.Of("status");
    QString lastFound;
    for (const auto& s : statuses)
        if (s.Text.startsWith(QStringLiteral("Found: "))) lastFound = s.Text;
    EXPECT_EQ(lastFound, QStringLiteral("Found: 20 files"));
    ExpectTotalsRiseTo100(rec);
    ASSERT_FALSE(rec.Of("tray").empty());
    EXPECT_EQ(rec.Of("tray").back().Text, QStringLiteral("week"));
    EXPECT_FALSE(rec.Of("speed").empty());
    EXPECT_TRUE(rec.Of("speed").back().Text.endsWith(QStringLiteral("/s")));
    const auto elapsed = rec.Of("elapsed");
    ASSERT_FALSE(elapsed.empty());
    for (size_t i = 1; i < elapsed.size(); ++i) EXPECT_GE(elapsed[i].Value, elapsed[i - 1].Value);

    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].Status, psOK);
    EXPECT_EQ(ends[0].Heading, QStringLiteral("Restore finished"));
    EXPECT_EQ(ends[0].Line1, QStringLiteral("20 files restored"));
    EXPECT_EQ(ends[0].Color, EndColorNormal);
}

// The copies' workers and the run tell the time side by side; whoever
// watches never sees it go back.
TEST(ToolProgressClock, TimesToldFromManyThreadsNeverGoBack)
{
    Recorder rec;
    TToolProgress progress(&rec, QStringLiteral("week"));
    progress.SetTotal(1000);
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&progress, t] {
            const auto worker = progress.WorkerHandler();
            worker(acCopy, -1000000, false);
            for (int i = 1; i <= 2000; ++i) {
                // Enough bytes and time that the speed is shown often.
                worker(acCopy, i * 100, false);
                if (i % 2 == t % 2) progress.FilesDone(i % 1000);
                if (i % 200 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    for (auto& thread : threads) thread.join();
    const auto elapsed = rec.Of("elapsed");
    ASSERT_GT(elapsed.size(), 1000u);
    size_t backwards = 0;
    for (size_t i = 1; i < elapsed.size(); ++i)
        if (elapsed[i].Value < elapsed[i - 1].Value) ++backwards;
    EXPECT_EQ(backwards, 0u);
}

// A restore the user declines in its confirmation list restored nothing:
// under the one heading every restore ends with, the display is a cancel's
// and its line says so.
TEST_F(ToolProgressTest, ARestoreDeclinedAtItsListEndsAsCanceled)
{
    TRestoreTask task = NewRestoreTask();
    task.Source = backup;
    task.Dest = out;
    Recorder rec;
    TRunControl control;
    auto services = ServicesFor<TRestoreServices>(control, rec);
    services.Confirm = [](TFileTransferList&, const TRestoreConfirmation&) { return false; };
    int status = 0;
    RunLocalRestore(task, dir.filePath(QStringLiteral("week.rsj")), iaPrompt, services, status);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].Status, psCancel);
    EXPECT_EQ(ends[0].Heading, QStringLiteral("Restore finished"));
    EXPECT_EQ(ends[0].Line1, QStringLiteral("Canceled by user"));
    EXPECT_FALSE(QDir(out).exists() && !QDir(out).isEmpty());
}

// The window says what a restore is doing where no file is shown: reading
// the backup (a folder tree or one zip archive), then, for a
// synchronisation, reading the restore folder and deleting what the backup
// does not hold, file by file, with the item's bar running meanwhile.
TEST_F(ToolProgressTest, ARestoreSaysWhatItReadsAndWhatItDeletes)
{
    const QString zipFolder = dir.filePath(QStringLiteral("zipped"));
    ASSERT_TRUE(QDir().mkpath(zipFolder));
    {
        TZipWrite zip(zipFolder + QStringLiteral("/all.zip"), backup);
        zip.AddFile(backup + QStringLiteral("/d0/f0.bin"), QStringLiteral("d0/f0.bin"), true);
        zip.WriteDirectory();
    }
    const struct {
        const char* what;
        int mode;
        QString source;
        bool sync;
        QStringList hints;
    } cases[] = {
        {"folder backup", rmSeparated, backup, false, {QStringLiteral("Scanning directories")}},
        {"one zip archive", rmOneZip, zipFolder + QStringLiteral("/all.zip"), false,
         {QStringLiteral("Scanning zip archive")}},
        {"synchronized", rmSeparated, backup, true,
         {QStringLiteral("Scanning directories"), QStringLiteral("Scanning directories for synchronizing"),
          QStringLiteral("Deleting files"), QStringLiteral("is being deleted")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString into = dir.filePath(QStringLiteral("into-%1").arg(QString::fromLatin1(c.what).replace(' ', '-')));
        ASSERT_TRUE(PutBytes(into + QStringLiteral("/stray.txt"), "not in the backup"));
        TRestoreTask task = NewRestoreTask();
        task.RestMode = c.mode;
        task.Source = c.source;
        task.Dest = into;
        task.Overwrite = roAll;
        task.SyncMode = c.sync;
        Recorder rec;
        TRunControl control;
        auto services = ServicesFor<TRestoreServices>(control, rec);
        int status = 0;
        EXPECT_EQ(RunLocalRestore(task, QString(), iaNone, services, status), brOK);
        EXPECT_EQ(QFileInfo::exists(into + QStringLiteral("/stray.txt")), !c.sync);

        QStringList hints;
        for (const auto& r : rec.Of("hint"))
            if (hints.isEmpty() || hints.back() != r.Text) hints << r.Text;
        EXPECT_EQ(hints, c.hints);
        // The reading came before the first file restored.
        EXPECT_LT(rec.First("hint", QStringLiteral("Scanning")), rec.First("item"));
        const auto continuous = rec.Of("continuous");
        if (c.sync) {
            ASSERT_EQ(continuous.size(), 2u);
            EXPECT_EQ(continuous[0].Value, 1);
            EXPECT_EQ(continuous[1].Value, 0);
            EXPECT_EQ(rec.Of("item").back().Text, QStringLiteral("stray.txt"));
        } else {
            EXPECT_TRUE(continuous.empty());
        }
    }
}

TEST_F(ToolProgressTest, AVerifyCountsItsFilesFirstAndEndsWithWhatDiffered)
{
    // The backup's files compared with a copy of them, one changed.
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(PutBytes(out + QStringLiteral("/d%1/f%2.bin").arg(i % 3).arg(i),
                            QByteArray(300 * 1024, static_cast<char>('a' + (i == 7 ? 1 : i)))));
    const TVerifyTask task = VerifyAgainstOut(backup);
    Recorder rec;
    TRunControl control;
    auto services = ServicesFor<TVerifyServices>(control, rec);
    QString msg;
    EXPECT_EQ(RunVerifyTask(task, QString(), iaPrompt, services, msg), brError) << msg.toStdString();

    // The count pass said how many there are before the first was compared.
    ASSERT_NO_FATAL_FAILURE(ExpectStatusBeforeTotal(rec, QStringLiteral("Found: 20 files")));
    ExpectTotalsRiseTo100(rec);
    EXPECT_FALSE(rec.Of("elapsed").empty());
    // Each file is shown as its result comes, with the count so far and
    // what differed.
    EXPECT_EQ(ShownItems(rec), 20u);
    EXPECT_GE(rec.First("status", QStringLiteral("1 file verified")), 0);
    EXPECT_GE(rec.First("status", QStringLiteral("20 files verified")), 0);
    EXPECT_GE(rec.First("status", QStringLiteral("1 error")), 0);

    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].Status, psError);
    EXPECT_EQ(ends[0].Heading, QStringLiteral("Verification completed"));
    EXPECT_EQ(ends[0].Line1, QStringLiteral("20 files verified"));
    EXPECT_EQ(ends[0].Line2, QStringLiteral("1 error"));
    EXPECT_EQ(ends[0].Color, EndColorError);
}

// A verify that compared nothing proves nothing: one whose backup names
// no source to compare with, or holds no file, ends failed, in red, and
// its first line says "Verification failed" with the reason.
TEST_F(ToolProgressTest, AVerifyThatComparedNothingEndsFailedInRed)
{
    const QString empty = dir.filePath(QStringLiteral("empty"));
    ASSERT_TRUE(QDir().mkpath(empty));
    ASSERT_TRUE(QDir().mkpath(out));
    const struct {
        const char* what;
        TVerifyTask task;
        const char* line1;
    } cases[] = {
        {"no source named", [&] {
             TVerifyTask t = VerifyAgainstOut(backup);
             t.Origin = true;
             return t;
         }(), "Verification failed - No information found concerning with which source the files are to be compared!"},
        {"no file", VerifyAgainstOut(empty), "Verification failed - No files found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ends.clear();
        Recorder rec;
        TRunControl control;
        auto services = ServicesFor<TVerifyServices>(control, rec);
        QString msg;
        RunVerifyTask(c.task, QString(), iaPrompt, services, msg);
        ASSERT_EQ(ends.size(), 1u) << msg.toStdString();
        EXPECT_EQ(ends[0].Status, psError);
        EXPECT_EQ(ends[0].Heading, QStringLiteral("Verification completed"));
        EXPECT_EQ(ends[0].Line1, QLatin1String(c.line1));
        EXPECT_EQ(ends[0].Color, EndColorError);
    }
}

// A verify against the wrong folder finds every file missing: the terminal
// is told the first hundred by name and how many more there are, the log
// names them all.
TEST_F(ToolProgressTest, AVerifyWithManyMissingFilesNamesTheFirstAndCountsTheRest)
{
    const QString many = dir.filePath(QStringLiteral("many"));
    const int files = TVerifyWalk::MaxNotFoundLines + 30;
    for (int i = 0; i < files; ++i)
        ASSERT_TRUE(PutBytes(many + QStringLiteral("/f%1.txt").arg(i, 4, 10, QLatin1Char('0')), "x"));
    ASSERT_TRUE(QDir().mkpath(out));
    const TVerifyTask task = VerifyAgainstOut(many);
    Recorder rec;
    TRunControl control;
    auto services = ServicesFor<TVerifyServices>(control, rec);
    QStringList told;
    services.Console = [&told](const QString& line) { told << line; };
    QString msg;
    EXPECT_EQ(RunVerifyTask(task, QString(), iaPrompt, services, msg), brError) << msg.toStdString();

    QStringList named;
    for (const QString& line : told)
        if (line.endsWith(QStringLiteral(" (N)"))) named << line;
    EXPECT_EQ(named.size(), TVerifyWalk::MaxNotFoundLines);
    EXPECT_TRUE(named.value(0).contains(QStringLiteral("f0000.txt"))) << named.value(0).toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("... and 30 more, named in the log"))) << told.join('\n').toStdString();
    log->CloseLogFile(false);
    QFile logFile(env.DefaultLogName);
    ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
    const QString logText = QString::fromUtf8(logFile.readAll());
    for (int i = 0; i < files; ++i)
        EXPECT_TRUE(logText.contains(QStringLiteral("f%1.txt (N)").arg(i, 4, 10, QLatin1Char('0')))) << i;
}

// A server's backup is verified from a local copy of its folder: the log
// and the mail name the server's address, also for a folder of one drive
// found in it, never the copy, which is gone after the run.
TEST_F(ToolProgressTest, AVerifyOfAServersCopyNamesItsDriveFoldersOnTheServer)
{
    const QString copy = dir.filePath(QStringLiteral("stage/bk"));
    ASSERT_TRUE(QDir().mkpath(copy + QStringLiteral("/DrvRoot")));
    TVerifyTask task = NewVerifyTask();
    task.Source = copy;
    task.Origin = true;
    Recorder rec;
    TRunControl control;
    auto services = ServicesFor<TVerifyServices>(control, rec);
    services.ShownSource = QStringLiteral("ftp://host:21/bk");
    int status = 0;
    RunLocalVerify(task, QString(), iaPrompt, services, status);
    EXPECT_EQ(status, 0);
    log->CloseLogFile(false);
    QFile logFile(env.DefaultLogName);
    ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
    const QString logText = QString::fromUtf8(logFile.readAll());
    EXPECT_TRUE(logText.contains(QStringLiteral("Compare: ftp://host:21/bk/DrvRoot/"))) << logText.toStdString();
    EXPECT_FALSE(logText.contains(copy)) << logText.toStdString();
}

// What a verify counts before it begins is what it then verifies: the
// security copies, the files the filter or the age leaves out and the
// entries of other folders of an archive are in neither, so the bar ends
// full, in every layout.
TEST_F(ToolProgressTest, AVerifyCountsExactlyTheFilesItVerifies)
{
    const QString bk = dir.filePath(QStringLiteral("sel/bk")), ref = dir.filePath(QStringLiteral("sel/ref"));
    const QString stage = dir.filePath(QStringLiteral("sel/stage"));
    const QDateTime old(QDate(2001, 3, 1), QTime(12, 0));
    // A file's time: long ago (left out by the age) or now.
    const auto stamp = [&](const QString& path, bool aged) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(aged ? old : QDateTime::currentDateTime(), QFileDevice::FileModificationTime));
    };
    const auto put = [&](const QString& path, bool aged) {
        ASSERT_TRUE(PutBytes(path, path.toUtf8()));
        ASSERT_NO_FATAL_FAILURE(stamp(path, aged));
    };
    // The reference and the backup's copy of a file.
    const auto both = [&](const QString& name, const QString& copyIn, bool aged) {
        ASSERT_NO_FATAL_FAILURE(put(ref + QLatin1Char('/') + name, aged));
        ASSERT_TRUE(PutBytes(copyIn + QLatin1Char('/') + name, corvasta::testing::ReadBytes(ref + QLatin1Char('/') + name)));
        ASSERT_NO_FATAL_FAILURE(stamp(copyIn + QLatin1Char('/') + name, aged));
    };
    // The archive named data.zip in the folder rel of the backup, of the
    // given entries, each from the same folder of the reference (a name
    // with a folder part from the stage, which is no reference).
    const auto archive = [&](const QString& rel, const QList<std::pair<QString, bool>>& entries) {
        const QString folder = rel.isEmpty() ? bk : bk + QLatin1Char('/') + rel;
        ASSERT_TRUE(QDir().mkpath(folder));
        TZipWrite zip(folder + QStringLiteral("/data.zip"), folder);
        for (const auto& [name, aged] : entries) {
            const QString from = (name.contains(QLatin1Char('/')) ? stage : ref) + QLatin1Char('/') +
                                 (rel.isEmpty() ? QString() : rel + QLatin1Char('/')) + name;
            ASSERT_NO_FATAL_FAILURE(put(from, aged));
            zip.AddFile(from, name, true);
        }
        zip.WriteDirectory();
    };

    const struct {
        const char* what;
        int mode;
        std::function<void()> make;
        uint32_t verified;
    } cases[] = {
        {"separated copies", vmSeparated,
         [&] {
             both(QStringLiteral("a.txt"), bk, false);
             both(QStringLiteral("b.txt"), bk, false);
             both(QStringLiteral("sub/c.txt"), bk, false);
             // Security copies: a file and a folder of them.
             put(bk + QStringLiteral("/a.txt.bak"), false);
             put(bk + QStringLiteral("/~bak-2024-03-01/a.txt"), false);
             put(bk + QStringLiteral("/~bak-2024-03-01/b.txt"), false);
             // Left out by the filter and by the age.
             both(QStringLiteral("x.log"), bk, false);
             both(QStringLiteral("sub/y.log"), bk, false);
             both(QStringLiteral("old.txt"), bk, true);
             // A packed copy made today of a file of long ago: its header
             // tells the file's time.
             put(ref + QStringLiteral("/g.txt"), true);
             QProcess gzip;
             gzip.setStandardOutputFile(bk + QStringLiteral("/g.txt.gz"));
             gzip.start(QStringLiteral("gzip"), {QStringLiteral("-c"), ref + QStringLiteral("/g.txt")});
             ASSERT_TRUE(gzip.waitForFinished(10000) && gzip.exitCode() == 0) << "gzip: " << gzip.errorString().toStdString();
         },
         3},
        {"archives per folder", vmZipPerDir,
         [&] {
             archive(QString(), {{QStringLiteral("a.txt"), false},
                                 {QStringLiteral("x.log"), false},
                                 {QStringLiteral("old.txt"), true},
                                 {QStringLiteral("deep/d.txt"), false}});
             archive(QStringLiteral("sub"), {{QStringLiteral("b.txt"), false}});
             archive(QStringLiteral("~bak-2024-03-01"), {{QStringLiteral("c.txt"), false}});
         },
         2},
        {"one archive", vmOneZip,
         [&] {
             archive(QString(), {{QStringLiteral("a.txt"), false},
                                 {QStringLiteral("x.log"), false},
                                 {QStringLiteral("old.txt"), true},
                                 {QStringLiteral("b.txt"), false}});
         },
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QDir(dir.filePath(QStringLiteral("sel"))).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(bk));
        ASSERT_NO_FATAL_FAILURE(c.make());
        TVerifyTask task = NewVerifyTask();
        task.VerifyMode = c.mode;
        task.Source = c.mode == vmSeparated ? bk : bk + QStringLiteral("/data.zip");
        task.Origin = false;
        task.Dest = ref;
        task.FilterMode = fmExclude;
        task.Filter = QStringLiteral("*.log");
        task.AgeMode = 2;  // since the date
        task.Date = EncodeDate(2010, 1, 1);
        Recorder rec;
        TRunControl control;
        auto services = ServicesFor<TVerifyServices>(control, rec);
        ends.clear();
        QString msg;
        EXPECT_EQ(RunVerifyTask(task, QString(), iaPrompt, services, msg), brOK) << msg.toStdString();
        ASSERT_EQ(ends.size(), 1u);
        EXPECT_EQ(ends[0].Line1.toStdString(), VerifiedText(c.verified).toStdString());
        if (c.mode != vmOneZip) {
            // The count came first and named as many.
            QString found;
            for (const auto& r : rec.Of("status"))
                if (r.Text.startsWith(QStringLiteral("Found: "))) found = r.Text;
            EXPECT_EQ(found.toStdString(), FoundText(static_cast<int>(c.verified)).toStdString());
        }
        const auto totals = rec.Of("total");
        ASSERT_FALSE(totals.empty());
        EXPECT_EQ(totals.back().Value, 100);
    }
}

TEST_F(ToolProgressTest, ACleanupTellsItsFindsAndTheShareDeleted)
{
    TCleanupTask task = NewCleanupTask();
    task.Directory = backup;
    task.AgeMode = 0;
    Recorder rec;
    TRunControl control;
    auto services = ServicesFor<TCleanupServices>(control, rec);
    QString msg;
    EXPECT_EQ(RunCleanupTask(task, QString(), iaPrompt, services, msg), brOK) << msg.toStdString();
    EXPECT_FALSE(QFileInfo::exists(backup + QStringLiteral("/d0/f0.bin")));

    ASSERT_NO_FATAL_FAILURE(ExpectStatusBeforeTotal(rec, QStringLiteral("Found: 20 files")));
    ExpectTotalsRiseTo100(rec);
    // Each file deleted is shown, with the count so far.
    EXPECT_EQ(ShownItems(rec), 20u);
    EXPECT_GE(rec.First("status", QStringLiteral("1 file deleted")), 0);
    EXPECT_GE(rec.First("status", QStringLiteral("20 files deleted")), 0);
    EXPECT_FALSE(rec.Of("elapsed").empty());
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].Status, psOK);
    EXPECT_EQ(ends[0].Heading, QStringLiteral("Cleanup completed"));
    // A file clean-up counts its files; the folders it emptied are named in
    // the long log, not counted here.
    EXPECT_EQ(ends[0].Line1, QStringLiteral("20 files deleted"));
}

// A clean-up's closing display says how it ended under its one heading: a
// clean-up cancelled before its list was through is a cancel's display and
// says so; the files are counted in it and in the log's status, whether
// the folders they leave empty go or stay.
TEST_F(ToolProgressTest, ACleanupEndsSayingHowItEndedAndTheFilesItDeleted)
{
    // Cancels the run as soon as it shows its first deleted file.
    class TCancelAtFirst : public Recorder {
    public:
        TRunControl* Control = nullptr;
        void Prompt(TSourceSelection kind, const QString& hint, const QString& path, int64_t size) override
        {
            Recorder::Prompt(kind, hint, path, size);
            if (Control && kind != ssDir) Control->Cancel(false);
        }
    };
    const struct {
        const char* what;
        bool keepFolders;
        bool cancel;
        TResultStatus status;
        const char* heading;
        const char* line1;
        const char* logged;
    } cases[] = {
        {"emptied folders removed", false, false, psOK, "Cleanup completed", "20 files deleted",
         "Status: OK (20 files deleted)"},
        {"emptied folders kept", true, false, psOK, "Cleanup completed", "20 files deleted",
         "Status: OK (20 files deleted)"},
        {"cancelled", false, true, psCancel, "Cleanup completed", "Canceled by user - ", "Status: Canceled by user ("},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ends.clear();
        // The files one level down: the root folders stay (EmptyRoot off),
        // the folders below them go once emptied.
        const QString folder = dir.filePath(QStringLiteral("old-%1").arg(c.what).replace(QLatin1Char(' '), QLatin1Char('-')));
        for (int i = 0; i < 20; ++i)
            ASSERT_TRUE(PutBytes(folder + QStringLiteral("/d%1/sub/f%2.bin").arg(i % 3).arg(i), "x"));
        TCleanupTask task = NewCleanupTask();
        task.Directory = folder;
        task.AgeMode = 0;
        task.EmptyDirs = !c.keepFolders;
        task.EmptyRoot = false;
        TCancelAtFirst rec;
        TRunControl control;
        if (c.cancel) rec.Control = &control;
        auto services = ServicesFor<TCleanupServices>(control, rec);
        QString msg;
        RunCleanupTask(task, QString(), iaPrompt, services, msg);
        ASSERT_EQ(ends.size(), 1u) << msg.toStdString();
        EXPECT_EQ(ends[0].Status, c.status);
        EXPECT_EQ(ends[0].Heading, QLatin1String(c.heading));
        EXPECT_TRUE(ends[0].Line1.startsWith(QLatin1String(c.line1))) << ends[0].Line1.toStdString();
        if (!c.cancel) {
            EXPECT_EQ(ends[0].Line1, QLatin1String(c.line1));
        }
        EXPECT_EQ(ends[0].Color, c.status == psOK ? EndColorNormal : EndColorError);
        const QString logged = QString::fromUtf8(corvasta::testing::ReadBytes(env.DefaultLogName));
        EXPECT_TRUE(logged.contains(QLatin1String(c.logged))) << logged.toStdString();
        EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/d0")));
        if (!c.cancel) {
            EXPECT_EQ(QFileInfo::exists(folder + QStringLiteral("/d0/sub")), c.keepFolders);
        }
    }
}

}  // namespace
