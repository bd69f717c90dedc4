// A run with a short log keeps several copies running while it finishes
// earlier ones: each result must stay with its own file, and pause, cancel
// and the archive bit must reach every copy.
#include "run/run_fixture.h"

#include "foundation/file_attributes.h"
#include "platform/archive_bit.h"

#include <QDir>
#include <QDirIterator>

#include <thread>
#include <sys/stat.h>
#include <unistd.h>

namespace corvasta::testing {
namespace {

using CopiesInFlightTest = RunFixture;

// The number in front keeps two contents apart even when their letters match, as the letter
// repeats every 26. Content(5) is "5:" and then 1000 times 'f', 1002 bytes in all, so size counts
// only the letters.
QByteArray Content(int i, int size = 1000)
{
    QByteArray data(size, static_cast<char>('a' + i % 26));
    data.prepend(QByteArray::number(i) + ':');
    return data;
}

// Works on a copy, so the base task keeps its own log setting and a test can change further fields
// of the result.
TTaskSettings ShortLogTask(const TTaskSettings& base)
{
    TTaskSettings task = base;
    task.LogFile = 1;
    return task;
}

// Picks out lines marked "***" or holding "rror", which matches both "Error" and "error". A line
// with both marks is still added once.
QStringList ErrorLines(const QString& log)
{
    QStringList lines;
    for (const QString& line : log.split(QLatin1Char('\n')))
        if (line.contains(QLatin1String("***")) || line.contains(QLatin1String("rror"))) lines << line;
    return lines;
}

TEST_F(CopiesInFlightTest, AFailingFileAmongGoodOnesIsReportedForItself)
{
    for (int i = 0; i < 12; ++i) {
        if (i == 5) continue;
        // Each file has its own text and a time one second after the one before, so a result given
        // to the wrong file shows up in either check. The number is padded to two digits, as in
        // f05.txt.
        MakeFile(QStringLiteral("d/f%1.txt").arg(i, 2, 10, QLatin1Char('0')), Content(i), 1700000000 + i);
    }
    // A link whose target is gone cannot be read, whoever runs the backup.
    ASSERT_EQ(symlink("/nonexistent/target", QFile::encodeName(src + QLatin1String("/d/f05.txt")).constData()), 0);

    const TRunOutcome o = Run(ShortLogTask(NewTask(dmOneDir)));
    EXPECT_EQ(o.ExitCode, 4) << LogText().toStdString();
    EXPECT_EQ(o.Counters.ErrorCount, 1);
    EXPECT_EQ(o.Counters.CopiedFiles, 11);
    // The failed file counts as processed but not as copied: 11 copies and 1 error make 12.
    EXPECT_EQ(o.Counters.ProcessedFiles, 12);
    // A window's status line counts them, though the short log names none.
    EXPECT_EQ(observer.LastStatus(1), QStringLiteral("11 files copied - 1 error"));
    for (int i = 0; i < 12; ++i) {
        const QString copy = dst + QStringLiteral("/d/f%1.txt").arg(i, 2, 10, QLatin1Char('0'));
        SCOPED_TRACE(copy.toStdString());
        // The failed copy must leave nothing under its final name, not even an empty file.
        if (i == 5) {
            EXPECT_FALSE(Exists(copy));
            continue;
        }
        EXPECT_EQ(ReadBytes(copy), Content(i));
        EXPECT_EQ(StatOf(copy).st_mtime, 1700000000 + i) << "each copy gets its own source's time";
    }
    // The one error line of a file names that file.
    QStringList fileErrors;
    // Error lines that name no file are left out here, so that only lines about single files are
    // counted.
    for (const QString& line : ErrorLines(LogText()))
        if (line.contains(QLatin1String(".txt"))) fileErrors << line;
    // This has to be an ASSERT, as the next line reads the first element and an empty list has
    // none.
    ASSERT_EQ(fileErrors.size(), 1) << LogText().toStdString();
    EXPECT_TRUE(fileErrors[0].contains(QLatin1String("f05.txt"))) << fileErrors[0].toStdString();
}

TEST_F(CopiesInFlightTest, ChangedFilesReplaceTheirCopiesWithTheirNewTimesAndNoNameLeftBehind)
{
    // Copies of changed files replace the old ones while other copies are
    // still running; files that did not change are not touched.
    constexpr int files = 16;
    const auto name = [](int i) { return QStringLiteral("d/f%1.txt").arg(i, 2, 10, QLatin1Char('0')); };
    for (int i = 0; i < files; ++i) MakeFile(name(i), Content(i), 1700000000 + i);
    const TTaskSettings task = ShortLogTask(NewTask(dmOneDir));
    ASSERT_EQ(Run(task).ExitCode, 0) << LogText().toStdString();

    // Only the even files change, in text, size and time. File 2 becomes Content(102, 3002) with
    // the time 1710000002, while file 3 keeps what the first run copied.
    for (int i = 0; i < files; i += 2) MakeFile(name(i), Content(i + 100, 3000 + i), 1710000000 + i);
    // File 4 is one of the changed files, so its copy is replaced in the second run and has to
    // take over the mode as well. The mode is set after MakeFile has written the new text.
    ASSERT_EQ(chmod(QFile::encodeName(src + QLatin1Char('/') + name(4)).constData(), 0444), 0);
    const TRunOutcome o = Run(task);
    EXPECT_EQ(o.ExitCode, 0) << LogText().toStdString();
    EXPECT_EQ(o.Counters.CopiedFiles, files / 2);
    QStringList expected;
    for (int i = 0; i < files; ++i) {
        const QString copy = dst + QLatin1Char('/') + name(i);
        SCOPED_TRACE(copy.toStdString());
        expected << QStringLiteral("f%1.txt").arg(i, 2, 10, QLatin1Char('0'));
        const bool changed = i % 2 == 0;
        EXPECT_EQ(ReadBytes(copy), changed ? Content(i + 100, 3000 + i) : Content(i));
        EXPECT_EQ(StatOf(copy).st_mtime, (changed ? 1710000000 : 1700000000) + i);
        // 0200 is the owner's write bit. It must be missing from copy 4 and present on the others,
        // so a mode given to the wrong copy fails too.
        EXPECT_EQ((StatOf(copy).st_mode & 0200) == 0, i == 4) << "the read-only source's copy is read-only";
    }
    // Hidden entries are listed too, so a leftover working name fails the comparison whatever it
    // looks like. Sorting by name gives the order of the expected list because the numbers are
    // padded: f02 comes before f10.
    EXPECT_EQ(QDir(dst + QLatin1String("/d")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              expected);
}

TEST_F(CopiesInFlightTest, ACancelLeavesOnlyCompleteCopiesWithTheirTimes)
{
    constexpr int files = 10;
    for (int i = 0; i < files; ++i)
        MakeFile(QStringLiteral("big%1.bin").arg(i), Content(i, 3 << 20), 1700000000 + i);
    int started = 0;
    // The cancel comes from inside the fourth call, which is already counted by then. A fifth call
    // would raise the count to 5 and fail the check below.
    observer.OnCopy = [&](const QString&, const QString&) {
        if (++started == 4) control.Cancel();
    };
    const TRunOutcome o = Run(ShortLogTask(NewTask(dmOneDir)));
    EXPECT_EQ(o.ExitCode, 5) << LogText().toStdString();
    EXPECT_EQ(o.Status, bsCanceled);
    EXPECT_EQ(started, 4) << "no copy starts after the cancel";
    int complete = 0;
    // Hidden and System entries are included so that a half-written file under an unusual name is
    // found as well.
    QDirIterator it(dst, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = it.fileName();
        ASSERT_TRUE(name.startsWith(QLatin1String("big")) && name.endsWith(QLatin1String(".bin")))
            << "nothing but complete copies: " << path.toStdString();
        // Takes the number from between "big" (3 characters) and ".bin" (4 characters), hence the
        // 7. For "big7.bin", 8 characters long, one character is left: 7. The ASSERT above makes
        // sure the name has this shape.
        const int i = name.mid(3, name.size() - 7).toInt();
        EXPECT_EQ(ReadBytes(path), Content(i, 3 << 20)) << path.toStdString();
        EXPECT_EQ(StatOf(path).st_mtime, 1700000000 + i) << path.toStdString();
        ++complete;
    }
    // How many copies were done at the cancel depends on timing, so the test asks only that some
    // are missing and, below, that the counter agrees with the files found.
    EXPECT_LT(complete, files);
    EXPECT_EQ(o.Counters.CopiedFiles, complete) << "every copy in place was counted, no other";
}

TEST_F(CopiesInFlightTest, APauseHoldsEveryCopyAndTheRunCompletesAfterIt)
{
    for (int i = 0; i < 8; ++i) MakeFile(QStringLiteral("p%1.bin").arg(i), Content(i, 1 << 20), 1700000000 + i);
    std::thread resumer;
    int started = 0;
    observer.OnCopy = [&](const QString&, const QString&) {
        // Only the third call pauses the run. A second pass would assign to a thread that may
        // still be joinable, which ends the program.
        if (++started != 3) return;
        control.Pause(true);
        // Run gives its outcome only when the run is over, so the pause has to be lifted from
        // another thread.
        resumer = std::thread([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            control.Pause(false);
        });
    };
    // Paused longer than the time-out: no copy, waited for or behind the
    // one waited for, counts as stalled.
    TTaskSettings task = ShortLogTask(NewTask(dmOneDir));
    task.Timeout = 1;
    const TRunOutcome o = Run(task);
    // The thread uses the fixture's control and must be joined before its variable goes out of
    // scope, as destroying a joinable std::thread ends the program.
    resumer.join();
    EXPECT_EQ(o.ExitCode, 0) << LogText().toStdString();
    EXPECT_EQ(o.Counters.CopiedFiles, 8);
    for (int i = 0; i < 8; ++i) {
        const QString copy = dst + QStringLiteral("/p%1.bin").arg(i);
        EXPECT_EQ(ReadBytes(copy), Content(i, 1 << 20)) << copy.toStdString();
        EXPECT_EQ(StatOf(copy).st_mtime, 1700000000 + i) << copy.toStdString();
    }
}

TEST_F(CopiesInFlightTest, ACopyNeverWritesANameAnotherCopyInFlightUses)
{
    // Each "xN" replaces its old copy through the name "xN.tmp", which the
    // next source file's copy is called. Several pairs: the copies of one
    // pair may or may not overlap in time.
    constexpr int pairs = 6;
    for (int i = 0; i < pairs; ++i) MakeFile(QStringLiteral("x%1").arg(i), "old", 1700000000);
    const TTaskSettings task = ShortLogTask(NewTask(dmOneDir));
    ASSERT_EQ(Run(task).ExitCode, 0) << LogText().toStdString();
    for (int i = 0; i < pairs; ++i) {
        // The sizes grow from 100000 to 600000 letters, so the pairs differ in how long the first
        // copy is busy while the small second one is made.
        MakeFile(QStringLiteral("x%1").arg(i), Content(i, 100000 * (i + 1)), 1700000100);
        MakeFile(QStringLiteral("x%1.tmp").arg(i), Content(i + 10, 1000), 1700000200);
    }
    const TRunOutcome o = Run(task);
    EXPECT_EQ(o.ExitCode, 0) << LogText().toStdString();
    EXPECT_EQ(o.Counters.CopiedFiles, 2 * pairs);
    for (int i = 0; i < pairs; ++i) {
        const QString copy = dst + QStringLiteral("/x%1").arg(i);
        EXPECT_EQ(ReadBytes(copy), Content(i, 100000 * (i + 1))) << copy.toStdString();
        // Had both copies written to the same name, one text would stand in the other's place or
        // be missing. The numbers i and i + 10 tell them apart.
        EXPECT_EQ(ReadBytes(copy + QLatin1String(".tmp")), Content(i + 10, 1000)) << copy.toStdString();
        EXPECT_EQ(StatOf(copy + QLatin1String(".tmp")).st_mtime, 1700000200) << copy.toStdString();
    }
}

// The walk leaves a folder while copies into it are still running: the
// folder's own end (its times, the removal of an emptied source folder)
// must wait for them, as a copy put in place changes its folder.
TEST_F(CopiesInFlightTest, FoldersGetTheirTimesAfterTheCopiesIntoThem)
{
    // The shape of an everyday run: one changed file in each of many
    // folders, so every folder is left with its copy in flight.
    constexpr int folders = 40;
    const auto file = [](int i) { return QStringLiteral("d%1/sub/f.txt").arg(i, 2, 10, QLatin1Char('0')); };
    // Must be called after the files are made, since adding an entry to a folder changes its time.
    // The two bases lie 1000 apart and there are 40 folders, so no folder shares its time with
    // another or with a "sub".
    const auto folderTimes = [&] {
        for (int i = 0; i < folders; ++i) {
            const QString d = src + QStringLiteral("/d%1").arg(i, 2, 10, QLatin1Char('0'));
            SetMtime(d + QLatin1String("/sub"), 1600000000 + i);
            SetMtime(d, 1600001000 + i);
        }
    };
    for (int i = 0; i < folders; ++i) MakeFile(file(i), Content(i, 20000), 1700000000);
    folderTimes();
    const TTaskSettings task = ShortLogTask(NewTask(dmOneDir));
    // The first run creates the folders and their files; the second replaces files in folders that
    // already exist. Both ways of putting a copy in place change the folder's time.
    for (const int run : {1, 2}) {
        SCOPED_TRACE(run);
        if (run == 2) {
            for (int i = 0; i < folders; ++i) MakeFile(file(i), Content(i + 1, 30000), 1700000500);
            folderTimes();
        }
        const TRunOutcome o = Run(task);
        ASSERT_EQ(o.ExitCode, 0) << LogText().toStdString();
        EXPECT_EQ(o.Counters.CopiedFiles, folders);
        for (int i = 0; i < folders; ++i) {
            const QString d = dst + QStringLiteral("/d%1").arg(i, 2, 10, QLatin1Char('0'));
            EXPECT_EQ(ReadBytes(dst + QLatin1Char('/') + file(i)), Content(run == 1 ? i : i + 1, run == 1 ? 20000 : 30000));
            EXPECT_EQ(StatOf(d + QLatin1String("/sub")).st_mtime, 1600000000 + i) << d.toStdString();
            EXPECT_EQ(StatOf(d).st_mtime, 1600001000 + i) << d.toStdString();
        }
    }
}

TEST_F(CopiesInFlightTest, EmptiedSourceFoldersLeaveOnlyAfterTheirFilesWereMoved)
{
    // Moves the user's data home, where the desktop trash lies by standard, into the test's own
    // root while source files are being deleted.
    const QString home = root + QLatin1String("/xdg");
    const QByteArray oldHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(home));
    constexpr int folders = 20;
    for (int i = 0; i < folders; ++i)
        for (int k = 0; k < 2; ++k) MakeFile(QStringLiteral("m%1/f%2.bin").arg(i).arg(k), Content(i + k, 50000));
    TTaskSettings task = ShortLogTask(NewTask(dmOneDir));
    task.DeleteFile = true;
    task.DeleteDirs = 1;
    const TRunOutcome o = Run(task);
    // A null value means the variable was not set, which differs from set but empty, so it is
    // removed again. This comes before the checks, so the old value is back whatever they find.
    if (oldHome.isNull()) qunsetenv("XDG_DATA_HOME");
    else qputenv("XDG_DATA_HOME", oldHome);
    EXPECT_EQ(o.ExitCode, 0) << LogText().toStdString();
    EXPECT_EQ(o.Counters.CopiedFiles, 2 * folders);
    for (int i = 0; i < folders; ++i) {
        for (int k = 0; k < 2; ++k)
            EXPECT_EQ(ReadBytes(dst + QStringLiteral("/m%1/f%2.bin").arg(i).arg(k)), Content(i + k, 50000));
        // A folder can be removed only once it is empty, so both of its files must have left
        // before its turn comes.
        EXPECT_FALSE(Exists(src + QStringLiteral("/m%1").arg(i))) << "emptied by the move, and removed";
    }
    EXPECT_TRUE(Exists(src)) << "the source folder itself stays";
}

TEST_F(CopiesInFlightTest, ArchiveBitsOfEveryCopiedFileAreCleared)
{
    QStringList sources;
    for (int i = 0; i < 10; ++i) sources << MakeFile(QStringLiteral("m%1.txt").arg(i), Content(i));
    {
        TPosixStat st;
        // Tries out whether the file system can store a cleared bit. If the bit still reads as set
        // after clearing, the check at the end could not succeed, and the test is skipped.
        ASSERT_EQ(ClearArchiveBit(sources[0], true), ERROR_SUCCESS);
        PosixStat(sources[0], true, st);
        if (ArchiveBitSet(sources[0], st, true)) GTEST_SKIP() << "no user extended attributes on " << qPrintable(src);
        // Undoes the trial, so that the first file goes into the run with its bit set.
        SetArchiveBit(sources[0], true);
    }
    TTaskSettings task = ShortLogTask(NewTask(dmOneDir));
    task.ArchBit = true;
    const TRunOutcome o = Run(task);
    EXPECT_EQ(o.ExitCode, 0) << LogText().toStdString();
    EXPECT_EQ(o.Counters.CopiedFiles, 10);
    // Looks at the sources, not the copies, and at each one, so a bit left set by any of the ten
    // copies is reported with its file's name.
    for (const QString& s : sources) EXPECT_FALSE(FileGetAttr(s) & faArchive) << s.toStdString();
}

}  // namespace
}  // namespace corvasta::testing
