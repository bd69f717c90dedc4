// Synchronisation of destinations holding every kind of entry: what the
// source no longer has goes once, whatever it is, and what it still has
// stays, in every log level.
#include "run/run_fixture.h"

#include "run/destination_sync.h"
#include "task/sec_copy_settings.h"

#include <QDir>
#include <QDirIterator>

#include <sys/stat.h>

namespace corvasta::testing {
namespace {

class SyncEntriesTest : public RunFixture {
protected:
    QStringList DestEntries() const
    {
        QStringList r;
        QDirIterator it(dst, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) r << it.next().mid(dst.size() + 1);
        r.sort();
        return r;
    }
    void Put(const QString& rel, const QByteArray& data = "x") const
    {
        const QString p = dst + QLatin1Char('/') + rel;
        QDir().mkpath(QFileInfo(p).path());
        WriteBytes(p, data);
    }
    QString D(const char* rel) const { return dst + QLatin1Char('/') + QLatin1String(rel); }

    // A source of a file, a folder, a link to a file and a link to a
    // folder, backed up once; then a destination with one leftover of every
    // kind beside the copies. Returns how many files the leftovers hold.
    int Prepare(const TTaskSettings& task)
    {
        QDir(src).removeRecursively();
        QDir(dst).removeRecursively();
        QDir().mkpath(src);
        const QString outside = root + QLatin1String("/outside");
        QDir(outside).removeRecursively();
        QDir().mkpath(outside);
        WriteBytes(outside + QLatin1String("/target.txt"), "target");
        MakeFile(QStringLiteral("keep.txt"), "keep");
        MakeFile(QStringLiteral("Readme.TXT"), "readme");
        MakeFile(QStringLiteral("keepdir/inner.txt"), "inner");
        EXPECT_TRUE(QFile::link(outside + QLatin1String("/target.txt"), src + QLatin1String("/linkfile")));
        EXPECT_TRUE(QFile::link(outside, src + QLatin1String("/linkdir")));
        const TRunOutcome first = Run(task);
        EXPECT_EQ(first.ExitCode, 0) << LogText().toStdString();

        Put(QStringLiteral("readme.txt"));            // differs from a source name only in case
        Put(QStringLiteral("linkdir/x.txt"));         // a folder where the source has a link to one
        Put(QStringLiteral("gone.txt"));
        Put(QStringLiteral("gonedir/a.txt"));
        Put(QStringLiteral("gonedir/deeper/b.txt"));
        Put(QStringLiteral("keepdir/extra.txt"));
        EXPECT_TRUE(QFile::link(outside + QLatin1String("/target.txt"), D("gone-link")));
        EXPECT_TRUE(QFile::link(root + QLatin1String("/nowhere"), D("gone-dangling")));
        EXPECT_TRUE(QFile::link(outside, D("gone-dirlink")));
        EXPECT_EQ(mkfifo(QFile::encodeName(D("gone-fifo")).constData(), 0644), 0);
        return 10;
    }
    void ExpectOutsideUntouched() const
    {
        EXPECT_EQ(ReadBytes(root + QLatin1String("/outside/target.txt")), QByteArray("target"));
        EXPECT_EQ(QDir(root + QLatin1String("/outside")).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("target.txt")});
    }
};

TEST_F(SyncEntriesTest, EveryKindOfLeftoverGoesExactlyOnce)
{
    for (const int logMode : {1, 2, 3}) {
        SCOPED_TRACE(logMode);
        TTaskSettings task = NewTask(dmOneDir);
        task.SyncMode = syAll;
        task.LogFile = logMode;
        SetDefaultBakSec(task.BakSec);
        SetDefaultSyncSec(task.SyncSec);
        const int leftovers = Prepare(task);
        const QStringList copies = [&] {
            QStringList c = DestEntries();
            for (const char* n : {"readme.txt", "linkdir", "linkdir/x.txt", "gone.txt", "gonedir", "gonedir/a.txt",
                                  "gonedir/deeper", "gonedir/deeper/b.txt", "keepdir/extra.txt", "gone-link",
                                  "gone-dangling", "gone-dirlink", "gone-fifo"})
                c.removeAll(QLatin1String(n));
            return c;
        }();
        EXPECT_TRUE(copies.contains(QStringLiteral("Readme.TXT")));
        EXPECT_TRUE(copies.contains(QStringLiteral("linkfile")));

        ClearLog();
        TRunOutcome o = Run(task);
        ASSERT_EQ(o.ExitCode, 0) << LogText().toStdString();
        EXPECT_EQ(o.Counters.SyncDeleted, leftovers) << LogText().toStdString();
        EXPECT_EQ(DestEntries(), copies) << LogText().toStdString();
        EXPECT_TRUE(LogText().contains(QStringLiteral("=> Status: 10 files deleted"))) << LogText().toStdString();
        // The verbose log names each source file a copy was kept for.
        EXPECT_EQ(LogText().contains(QStringLiteral("Existing source file: \"") + src + QLatin1String("/keep.txt\"")),
                  logMode == 3)
            << LogText().toStdString();
        ExpectOutsideUntouched();

        // Nothing is left to go the second time.
        o = Run(task);
        ASSERT_EQ(o.ExitCode, 0) << LogText().toStdString();
        EXPECT_EQ(o.Counters.SyncDeleted, 0);
        EXPECT_EQ(DestEntries(), copies);
    }
}

TEST_F(SyncEntriesTest, EveryKindOfLeftoverIsKeptOnceAsASecurityCopy)
{
    TTaskSettings task = NewTask(dmOneDir);
    task.SyncMode = syAll;
    SetDefaultBakSec(task.BakSec);
    SetDefaultSyncSec(task.SyncSec);
    task.SyncFiles = true;
    const int leftovers = Prepare(task);
    const QStringList before = DestEntries();

    ClearLog();
    TRunOutcome o = Run(task);
    ASSERT_EQ(o.ExitCode, 0) << LogText().toStdString();
    EXPECT_EQ(o.Counters.SyncDeleted, leftovers) << LogText().toStdString();
    const QStringList kept = DestEntries();
    // Each leftover is under a new name; the copies of the source stay.
    for (const char* n : {"readme.txt", "linkdir", "gone.txt", "gonedir", "keepdir/extra.txt", "gone-link",
                          "gone-dangling", "gone-dirlink", "gone-fifo"})
        EXPECT_FALSE(kept.contains(QLatin1String(n))) << n;
    for (const char* n : {"keep.txt", "Readme.TXT", "linkfile", "keepdir/inner.txt"})
        EXPECT_TRUE(kept.contains(QLatin1String(n))) << n;
    EXPECT_EQ(kept.size(), before.size()) << kept.join(QLatin1Char(' ')).toStdString();
    ExpectOutsideUntouched();

    // The security copies are never moved again.
    o = Run(task);
    ASSERT_EQ(o.ExitCode, 0) << LogText().toStdString();
    EXPECT_EQ(o.Counters.SyncDeleted, 0);
    EXPECT_EQ(DestEntries(), kept);
}

}  // namespace
}  // namespace corvasta::testing
