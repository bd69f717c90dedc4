// The folder scan of a backup run with every log mode: the attributes it
// gives each file (the archive mark read only where it is used) must lead
// to the same copies, attributes and log lines as a full look at each file.
#include "run/run_fixture.h"

#include "foundation/file_attributes.h"
#include "platform/archive_bit.h"

#include <sys/stat.h>

namespace corvasta::testing {
namespace {

using FileScanTest = RunFixture;

// Tells whether the file system of the probe can store the archive mark, by clearing the mark and
// reading it back. A successful clear alone is not taken as proof. The probe must exist, and its
// mark is set again once the answer is known.
bool SourceKeepsMarks(const QString& probe)
{
    // Filled after the clear, so the check below works with the state the clear left behind.
    TPosixStat st;
    if (ClearArchiveBit(probe, true) != ERROR_SUCCESS || PosixStat(probe, true, st) != ERROR_SUCCESS) return false;
    const bool kept = !ArchiveBitSet(probe, st, true);
    SetArchiveBit(probe, true);
    return kept;
}

TEST_F(FileScanTest, AttributesOfCopiedAndChangedFilesInEveryLogMode)
{
    for (const int logMode : {1, 2, 3}) {
        SCOPED_TRACE(logMode);
        // Both trees are removed for each log mode; otherwise the copies of the round before would
        // make the first run find nothing to do.
        QDir(src).removeRecursively();
        QDir(dst).removeRecursively();
        QDir().mkpath(src);
        MakeFile(QStringLiteral("plain.txt"), "plain");
        MakeFile(QStringLiteral(".hidden"), "hidden");
        MakeFile(QStringLiteral("sub/empty.txt"), QByteArray());
        const QString ro = MakeFile(QStringLiteral("ro.txt"), "read only");
        chmod(QFile::encodeName(ro).constData(), 0444);
        // A pipe is no regular file and must be passed over: opening it for reading would block
        // with no writer at the other end. It is also not counted, so four copies are expected
        // from five entries.
        ASSERT_EQ(mkfifo(QFile::encodeName(src + QLatin1String("/pipe")).constData(), 0644), 0);
        TTaskSettings task = NewTask(dmOneDir);
        task.LogFile = logMode;

        ClearLog();
        const TRunOutcome first = Run(task);
        ASSERT_EQ(first.ExitCode, 0) << LogText().toStdString();
        EXPECT_EQ(first.Counters.CopiedFiles, 4);
        EXPECT_EQ(ReadBytes(dst + QLatin1String("/.hidden")), QByteArray("hidden"));
        EXPECT_TRUE(Exists(dst + QLatin1String("/sub/empty.txt")));
        EXPECT_FALSE(Exists(dst + QLatin1String("/pipe")));
        EXPECT_EQ(FileGetAttr(dst + QLatin1String("/ro.txt")) & faReadOnly, faReadOnly);

        // Writable again with its time unchanged: only the copy's
        // attributes follow, and the log names the source's attributes,
        // archive bit included (no mark was ever written).
        chmod(QFile::encodeName(ro).constData(), 0644);
        ClearLog();
        const TRunOutcome second = Run(task);
        ASSERT_EQ(second.ExitCode, 0) << LogText().toStdString();
        EXPECT_EQ(second.Counters.CopiedFiles, 0);
        EXPECT_EQ(second.Counters.ProcessedFiles, 4);
        EXPECT_FALSE(FileGetAttr(dst + QLatin1String("/ro.txt")) & faReadOnly);
        const QString changed = QLatin1String("Attributes of \"") + dst +
                                QLatin1String("/ro.txt\" were changed to -a--");
        // Both sides are truth values: the line must be there in modes 2 and 3 and must be missing
        // in mode 1.
        EXPECT_EQ(LogText().contains(changed), logMode >= 2) << LogText().toStdString();
    }
}

TEST_F(FileScanTest, ArchiveBitTasksSeeTheMarksInEveryLogMode)
{
    const QString a = MakeFile(QStringLiteral("a.txt"), "a");
    // Without stored marks the checks for cleared marks could not hold, so the test is skipped
    // instead of failing.
    if (!SourceKeepsMarks(a)) GTEST_SKIP() << "no user extended attributes on " << qPrintable(src);
    const QString b = MakeFile(QStringLiteral("sub/b.txt"), "b");
    for (const int logMode : {1, 3}) {
        SCOPED_TRACE(logMode);
        // The backups of the round before have cleared the marks, so each round sets them again.
        SetArchiveBit(a, true);
        SetArchiveBit(b, true);
        QDir(dst).removeRecursively();
        TTaskSettings task = NewTask(dmOneDir);
        // %mode% gives each kind of backup its own folder, such as Incr, so a.txt in the full
        // backup cannot be mistaken for a copy made by the incremental one.
        task.Destination = dst + QLatin1String("/%mode%");
        task.LogFile = logMode;
        TRunRequest full = Request(task);
        full.Cmd.SpecMode = 1;
        ASSERT_EQ(Run(full).ExitCode, 0) << LogText().toStdString();
        EXPECT_FALSE(FileGetAttr(a) & faArchive) << "the full backup clears the marks";
        EXPECT_FALSE(FileGetAttr(b) & faArchive);

        const QByteArray changed = "b changed " + QByteArray::number(logMode);
        // Text and time both contain the log mode, so every round writes a version that differs
        // from the one before.
        MakeFile(QStringLiteral("sub/b.txt"), changed, 1700000100 + logMode);
        TRunRequest incr = Request(task);
        incr.Cmd.SpecMode = 3;
        const TRunOutcome i = Run(incr);
        ASSERT_EQ(i.ExitCode, 0) << LogText().toStdString();
        // a.txt lost its mark in the full backup and was not touched since, so only sub/b.txt is
        // left to copy.
        EXPECT_EQ(i.Counters.CopiedFiles, 1);
        EXPECT_FALSE(Exists(dst + QLatin1String("/Incr/a.txt")));
        EXPECT_EQ(ReadBytes(dst + QLatin1String("/Incr/sub/b.txt")), changed);
        EXPECT_FALSE(FileGetAttr(b) & faArchive) << "the incremental backup clears the mark of what it copied";
    }
}

TEST_F(FileScanTest, TimePeriodsSelectByTheFilesLocalTimes)
{
    // Days since 1899-12-30 of 2023-11-14 (mtime 1700000000) and a day later.
    const TDateTime oldDay = 1700000000 / 86400.0 + UnixDateDelta;
    MakeFile(QStringLiteral("old.txt"), "old", 1700000000);
    MakeFile(QStringLiteral("sub/new.txt"), "new", 1700000000 + 3 * 86400);
    TTimePeriod newer;
    newer.Mode = tmNewer;
    // The limit lies one day after old.txt and two days before new.txt. Both gaps are larger than
    // any time zone offset, so the result is the same wherever the test runs.
    newer.Dat1 = oldDay + 1;
    struct Case {
        const char* name;
        TTimeMode sourceMode;
        TTimeMode runMode;
        int copied;
    };
    // A period can come from the source or from the run. The first two cases switch on one of them
    // each and expect old.txt to be left out; the third uses neither and expects both files.
    for (const Case& c : {Case{"source period", tmNewer, tmOff, 1}, Case{"run period", tmAll, tmNewer, 1},
                          Case{"no period", tmAll, tmOff, 2}}) {
        SCOPED_TRACE(c.name);
        QDir(dst).removeRecursively();
        TTaskSettings task = NewTask(dmOneDir);
        task.LogFile = 1;
        task.Sources[0].TmPeriod = newer;
        // The dates stay in place and only the mode changes, so a period that is switched off must
        // be ignored although its limit is filled in.
        task.Sources[0].TmPeriod.Mode = c.sourceMode;
        TRunRequest r = Request(task);
        r.Cmd.CmdTmPeriod = newer;
        r.Cmd.CmdTmPeriod.Mode = c.runMode;
        const TRunOutcome o = Run(r);
        ASSERT_EQ(o.ExitCode, 0) << LogText().toStdString();
        EXPECT_EQ(o.Counters.CopiedFiles, c.copied);
        EXPECT_TRUE(Exists(dst + QLatin1String("/sub/new.txt")));
        // The count also says whether old.txt is expected: it is there only when both files were
        // copied.
        EXPECT_EQ(Exists(dst + QLatin1String("/old.txt")), c.copied == 2);
    }
}

}  // namespace
}  // namespace corvasta::testing
