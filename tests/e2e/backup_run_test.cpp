/*
 * Runs the program on saved task files and judges each backup by its exit code, its log and the
 * files it leaves. The fixture lays out a small source tree before each test; a test then adjusts
 * a task, saves it, passes the task file to the program and looks for the copies where the task's
 * layout should put them. Source, destination and log belong to the fixture, so a test that runs
 * several cases clears the destination itself. Inode numbers show whether a second run replaced a
 * copy or left it alone, which content alone could not tell.
 */
#include "e2e_support.h"

#include "engine/aes_stream.h"
#include "engine/restore_threads.h"
#include "run/time_stamp_file.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFileInfo>
#include <QThread>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

// Gives 0 when the file cannot be examined. A file newly created and moved over a name brings its
// own inode, while an untouched one keeps its number, so comparing the values before and after a
// run tells the two apart.
ino_t Inode(const QString& file)
{
    // The word struct is needed because stat also names the function called on the next line.
    struct stat st{};
    return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? st.st_ino : 0;
}

class BackupRunE2E : public ::testing::Test, public ProgramFixture {
protected:
    void SetUp() override
    {
        Write(QStringLiteral("src/a.txt"), "alpha");
        Write(QStringLiteral("src/b.txt"), "bravo bravo");
        // A file of no bytes must still arrive as a copy, though there is nothing to read from it.
        Write(QStringLiteral("src/empty.txt"), QByteArray());
        // The content is one repeated byte, so a long run of x is certain to be in the plain file.
        // The encryption test relies on that.
        Write(QStringLiteral("src/sub/deep.bin"), QByteArray(300000, 'x'));
        Write(QStringLiteral("src/sub/two/c.txt"), "charlie");
        src = Path(QStringLiteral("src"));
        dst = Path(QStringLiteral("dst"));
    }

    // Where a layout puts the copy of src.
    QString CopyFolder(TDestMode mode) const
    {
        // Where src is appended directly, it brings its own leading slash. With src /w/src and dst
        // /w/dst, dmOrigin gives /w/dst/w/src, dmDrives gives /w/dst/DrvRoot/w/src, dmOneDir gives
        // /w/dst itself, and dmRoot, through the default, gives /w/dst/src.
        switch (mode) {
        case dmDrives: return dst + QStringLiteral("/DrvRoot") + src;
        case dmOrigin: return dst + src;
        case dmOneDir: return dst;
        default: return dst + QStringLiteral("/src");
        }
    }

    QString src, dst;
};

TEST_F(BackupRunE2E, FirstBackupCopiesTheTreeWithItsTimesAndATimeStampFile)
{
    // Read and write for the owner alone differs from what new files usually get, so a copy that
    // did not take over the permissions would show below.
    QFile::setPermissions(Path(QStringLiteral("src/a.txt")), QFile::ReadOwner | QFile::WriteOwner);
    TTaskSettings t = Task(dst, {src});
    t.TimestampFile = true;
    const QString task = Save(t);
    const ProgramRun run = RunProgram({QStringLiteral("/force"), task});
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << Log().toStdString();

    // Tests that leave DestMode as Task() sets it look for their copies under dmOrigin.
    const QString copy = CopyFolder(dmOrigin);
    for (const char* name : {"a.txt", "b.txt", "empty.txt", "sub/deep.bin", "sub/two/c.txt"}) {
        const QString rel = QString::fromLatin1(name);
        EXPECT_EQ(ReadFile(copy + QLatin1Char('/') + rel), Read(QStringLiteral("src/") + rel)) << name;
        const QFileInfo original(src + QLatin1Char('/') + rel), backup(copy + QLatin1Char('/') + rel);
        // QDateTime compares to the millisecond, so a copy whose time was cut to whole seconds
        // would fail here.
        EXPECT_EQ(backup.lastModified(), original.lastModified()) << name;
    }
    // The mask keeps Qt's bits for user, group and others and drops the separate owner bits at
    // 0x7000: 0x6600 becomes 0x0600 on both sides.
    EXPECT_EQ(QFileInfo(copy + QStringLiteral("/a.txt")).permissions() & 0x0FFF,
              QFileInfo(src + QStringLiteral("/a.txt")).permissions() & 0x0FFF);

    const QByteArray stamp = Read(QStringLiteral("dst/") + QLatin1String(TimeStampFileName));
    ASSERT_EQ(stamp.size(), 8);
    EXPECT_GT(ReadTimeStamp(dst), 40000.0);  // a date of this century

    const QString log = Log();
    EXPECT_TRUE(log.contains(QStringLiteral("  ==> Start: "))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Status: OK"))) << log.toStdString();
}

TEST_F(BackupRunE2E, BothOptionFormsAndAllFourLayouts)
{
    // Each option spelling is paired with one layout, so four runs cover both lists without trying
    // every combination.
    const struct {
        TDestMode mode;
        const char* option;
    } cases[] = {{dmDrives, "/force"}, {dmOrigin, "-force"}, {dmOneDir, "--force"}, {dmRoot, "-f"}};
    for (const auto& c : cases) {
        // Emptying the destination makes every case a first backup, with no copies from the case
        // before it.
        QDir(dst).removeRecursively();
        TTaskSettings t = Task(dst, {src});
        t.DestMode = c.mode;
        const QString task = Save(t);
        const ProgramRun run = RunProgram({QString::fromLatin1(c.option), task});
        ASSERT_EQ(run.ExitCode, 0) << c.option << " " << run.Output.toStdString() << Log().toStdString();
        const QString copy = CopyFolder(c.mode);
        EXPECT_TRUE(QFileInfo::exists(copy + QStringLiteral("/sub/two/c.txt"))) << int(c.mode) << copy.toStdString();
    }
}

TEST_F(BackupRunE2E, AnUpdateRunCopiesOnlyWhatChanged)
{
    const QString task = Save(Task(dst, {src}));
    ASSERT_EQ(RunProgram({QStringLiteral("/force"), task}).ExitCode, 0) << Log().toStdString();
    const QString copy = CopyFolder(dmOrigin);
    // Both inodes are taken between the two runs; the second run must keep this one and replace
    // the other.
    const ino_t untouched = Inode(copy + QStringLiteral("/sub/deep.bin"));
    const ino_t changedBefore = Inode(copy + QStringLiteral("/a.txt"));

    // Changed, added and deleted at the source.
    Write(QStringLiteral("src/a.txt"), "alpha, changed");
    QFile f(Path(QStringLiteral("src/a.txt")));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // The time is set after the write, which would otherwise reset it to now. A minute ahead puts
    // it clearly past the first copy's time, even for a comparison that tolerates a few seconds.
    // ReadWrite opens the file without truncating it.
    f.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
    f.close();
    Write(QStringLiteral("src/sub/new.txt"), "new");
    QFile::remove(Path(QStringLiteral("src/b.txt")));

    const ProgramRun second = RunProgram({QStringLiteral("/force"), task});
    ASSERT_EQ(second.ExitCode, 0) << second.Output.toStdString() << Log().toStdString();
    EXPECT_EQ(Read(QStringLiteral("src/a.txt")), QByteArray("alpha, changed"));
    QFile copied(copy + QStringLiteral("/a.txt"));
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), QByteArray("alpha, changed"));
    // A new inode means the changed file was put in place as a new file, not written into the old
    // copy.
    EXPECT_NE(Inode(copy + QStringLiteral("/a.txt")), changedBefore);
    EXPECT_TRUE(QFileInfo::exists(copy + QStringLiteral("/sub/new.txt")));
    // Unchanged files are left alone; without synchronisation the copy of a
    // deleted file stays.
    EXPECT_EQ(Inode(copy + QStringLiteral("/sub/deep.bin")), untouched);
    EXPECT_TRUE(QFileInfo::exists(copy + QStringLiteral("/b.txt")));
    // The two are a.txt, which changed, and new.txt, which was added.
    EXPECT_TRUE(Log().contains(QStringLiteral("2 of "))) << Log().toStdString();
}

// A destination that keeps the source's times to the nanosecond holds a
// copy with its source's time exactly: a rewrite of the same size within
// the second of that time is a change, copied on the next run, plain or
// compressed, with each comparison by time; an unchanged file is still
// left alone. (The tolerance in whole seconds is for coarser destinations.)
TEST_F(BackupRunE2E, ARewriteWithinTheSecondOfItsCopyIsCopiedAgain)
{
    // Built from whole seconds, so 100 ms and 600 ms added to it are sure to fall in the same
    // second. It lies 100 seconds back, so neither time is in the future.
    const QDateTime second = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() - 100);
    // Must be called after Write, which gives the file the current time. The result is false if
    // the file could not be opened or its time not set.
    const auto stamp = [&](int ms) {
        QFile f(Path(QStringLiteral("src/a.txt")));
        return f.open(QIODevice::ReadWrite) && f.setFileTime(second.addMSecs(ms), QFileDevice::FileModificationTime);
    };
    const struct {
        bool compress;
        TCompareMode mode;
    } cases[] = {{false, cmNewer}, {true, cmNewer}, {false, cmExact}, {false, cmTimeSize}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "compressed " << c.compress << ", mode " << int(c.mode));
        QDir(dst).removeRecursively();
        Write(QStringLiteral("src/a.txt"), "alpha");
        ASSERT_TRUE(stamp(100));
        TTaskSettings t = Task(dst, {src});
        t.Compress = c.compress;
        t.CompareMode = c.mode;
        const QString task = Save(t);
        const QString copy = CopyFolder(dmOrigin) + (c.compress ? QStringLiteral("/a.txt.gz") : QStringLiteral("/a.txt"));
        // Reads the copy as plain text in either form. A failed gzip yields a text of its own,
        // which cannot pass for the expected content.
        const auto content = [&] {
            if (!c.compress) return ReadFile(copy);
            QProcess gzip;
            gzip.start(QStringLiteral("gzip"), {QStringLiteral("-dc"), copy});
            return gzip.waitForFinished(30000) && gzip.exitCode() == 0 ? gzip.readAllStandardOutput() : QByteArray("gzip failed");
        };
        ASSERT_EQ(RunProgram({QStringLiteral("/force"), task}).ExitCode, 0) << Log().toStdString();
        const ino_t first = Inode(copy);
        // Without this check, a copy missing after both runs would give 0 twice and pass as
        // unchanged.
        ASSERT_NE(first, 0u) << Log().toStdString();
        ASSERT_EQ(RunProgram({QStringLiteral("/force"), task}).ExitCode, 0) << Log().toStdString();
        EXPECT_EQ(Inode(copy), first) << "an unchanged file is not copied again";

        // As long as "alpha", five bytes, so the size gives no hint and only the 500 ms between
        // the two times can reveal the change.
        Write(QStringLiteral("src/a.txt"), "omega");
        ASSERT_TRUE(stamp(600));
        ASSERT_EQ(RunProgram({QStringLiteral("/force"), task}).ExitCode, 0) << Log().toStdString();
        EXPECT_EQ(content(), QByteArray("omega")) << Log().toStdString();
        // The copy must carry the new time to the millisecond, compressed or not, since the next
        // comparison depends on it.
        EXPECT_EQ(QFileInfo(copy).lastModified(), second.addMSecs(600));
    }
}

TEST_F(BackupRunE2E, CompressedCopiesOpenWithGzip)
{
    TTaskSettings t = Task(dst, {src});
    t.Compress = true;
    ASSERT_EQ(RunProgram({QStringLiteral("/force"), Save(t)}).ExitCode, 0) << Log().toStdString();
    const QString gz = CopyFolder(dmOrigin) + QStringLiteral("/sub/deep.bin.gz");
    ASSERT_TRUE(QFileInfo::exists(gz)) << Log().toStdString();
    QProcess gzip;
    // An independent tool unpacks the copy to its standard output, so the check does not depend on
    // the program's own reading code.
    gzip.start(QStringLiteral("gzip"), {QStringLiteral("-dc"), gz});
    ASSERT_TRUE(gzip.waitForFinished(30000));
    EXPECT_EQ(gzip.exitCode(), 0);
    EXPECT_EQ(gzip.readAllStandardOutput(), Read(QStringLiteral("src/sub/deep.bin")));
}

TEST_F(BackupRunE2E, EncryptedCopiesDecryptWithTheTasksPassword)
{
    TTaskSettings t = Task(dst, {src});
    t.Encrypt = 3;
    t.FixPassword = true;
    t.Password = QStringLiteral("correct horse");
    ASSERT_EQ(RunProgram({QStringLiteral("/force"), Save(t)}).ExitCode, 0) << Log().toStdString();
    const QString enc = CopyFolder(dmOrigin) + QStringLiteral("/sub/deep.bin.enc");
    ASSERT_TRUE(QFileInfo::exists(enc)) << Log().toStdString();
    // The source is nothing but x, so any stretch left unencrypted would contain 64 of them in a
    // row, while encrypted data practically never does.
    EXPECT_EQ(ReadFile(enc).indexOf(QByteArray(64, 'x')), -1);

    const QString restored = Path(QStringLiteral("restored.bin"));
    // The key is made afresh from the password's text, so the copy has to open without anything
    // kept from the backup run.
    auto key = std::make_shared<TEncryption>(PasswordBytes(QStringLiteral("correct horse")), 0, 65536);
    TDecryptThread restore(enc, restored, key, 65536);
    restore.Start();
    // The error code and the restored file are looked at only once the thread is done.
    restore.WaitUntilDone();
    EXPECT_EQ(restore.ErrorCode(), 0);
    EXPECT_EQ(Read(QStringLiteral("restored.bin")), Read(QStringLiteral("src/sub/deep.bin")));
}

TEST_F(BackupRunE2E, ExitCodesTellWhatWentWrong)
{
    // 1: the task file is missing.
    EXPECT_EQ(RunProgram({QStringLiteral("/force"), Path(QStringLiteral("missing.buj"))}).ExitCode, 1);

    // 2: the destination's volume is not there.
    EXPECT_EQ(RunProgram({QStringLiteral("/force"), Save(Task(QStringLiteral(":NoSuchVolume:/backup"), {src}))}).ExitCode, 2)
        << Log().toStdString();

    // 3: a source folder is missing; the others are still backed up.
    const ProgramRun missing =
        RunProgram({QStringLiteral("/force"), Save(Task(dst, {Path(QStringLiteral("gone")), src}))});
    // The missing folder is listed first, so the copy of a.txt found next proves that the run went
    // on to the source after it.
    EXPECT_EQ(missing.ExitCode, 3) << Log().toStdString();
    EXPECT_TRUE(QFileInfo::exists(CopyFolder(dmOrigin) + QStringLiteral("/a.txt")));

    // 4: a source file cannot be read (a link to nothing).
    QDir(dst).removeRecursively();
    // The first argument is the link's target, the second the link itself. The target does not
    // exist, so the name is listed in the folder but cannot be opened.
    ASSERT_TRUE(QFile::link(Path(QStringLiteral("nowhere")), Path(QStringLiteral("src/dangling.txt"))));
    EXPECT_EQ(RunProgram({QStringLiteral("/force"), Save(Task(dst, {src}))}).ExitCode, 4) << Log().toStdString();
    QFile::remove(Path(QStringLiteral("src/dangling.txt")));

    // 6: a task without a destination.
    EXPECT_EQ(RunProgram({QStringLiteral("/force"), Save(Task(QString(), {src}))}).ExitCode, 6);

    // A missing option file is an error of the start, not an interactive start.
    EXPECT_EQ(RunProgram({QStringLiteral("/force"), QStringLiteral("@") + Path(QStringLiteral("none.txt"))}).ExitCode, 1);
}

TEST_F(BackupRunE2E, ATerminatedRunEndsAsCancelled)
{
    // 4 MiB at 256 kB/s takes about 16 seconds, long enough for the run to be ended in the middle
    // of the copy.
    Write(QStringLiteral("src/big.bin"), QByteArray(4 << 20, 'y'));
    TTaskSettings t = Task(dst, {src});
    t.Speed = 256;  // kB/s: the big file takes seconds
    // The callback receives the process while it runs, which is what lets the test end it early.
    const ProgramRun run = RunProgram({QStringLiteral("/force"), Save(t)}, [](QProcess& p) { TerminateWhenHandled(p); });
    EXPECT_EQ(run.ExitCode, 5) << run.Output.toStdString() << Log().toStdString();
    // The file being copied never appears half-written under its name.
    const QString big = CopyFolder(dmOrigin) + QStringLiteral("/big.bin");
    // Depending on when the run was ended, the copy may be missing or complete, and both are
    // accepted; only a shorter file under this name is wrong.
    if (QFileInfo::exists(big)) {
        EXPECT_EQ(QFileInfo(big).size(), 4 << 20);
    }
    // A cancelled run does not advance the task's last-backup time.
    TTaskSettings after;
    // Reads back the file Save wrote, to compare what the program left there with the settings
    // still in memory.
    ReadTaskFile(Path(QStringLiteral("daily.buj")), after);
    EXPECT_EQ(after.LastBackup, t.LastBackup);
}

TEST_F(BackupRunE2E, ACopyGivenUpOnAfterItsTimeOutEndsTheProgramWithItsCode)
{
    // The worker of the stalled copy is still asleep when the program ends.
    Write(QStringLiteral("src/slow.bin"), QByteArray(512 << 10, 's'));
    // Present afterwards, this file shows that giving up on slow.bin did not end the whole run.
    Write(QStringLiteral("src/z.txt"), "after");
    TTaskSettings t = Task(dst, {src});
    t.Timeout = 1;
    t.Speed = 1;  // kB/s: one block would need minutes
    // A block of 256 KiB at 1 kB/s needs more than four minutes, so the first block alone outlasts
    // the time-out.
    t.BufferSize = 256 << 10;
    const ProgramRun run = RunProgram({QStringLiteral("/force"), Save(t)});
    EXPECT_EQ(run.ExitCode, 4) << run.Output.toStdString() << Log().toStdString();
    EXPECT_TRUE(QFileInfo::exists(CopyFolder(dmOrigin) + QStringLiteral("/z.txt")));
    // Nothing may stay under the final name of a copy that was given up.
    EXPECT_FALSE(QFileInfo::exists(CopyFolder(dmOrigin) + QStringLiteral("/slow.bin")));
    EXPECT_TRUE(Log().contains(QStringLiteral("slow.bin"))) << Log().toStdString();
}

// The set-up is that of the test before, except for TimeoutMax, which turns giving up on one file
// into stopping the run.
TEST_F(BackupRunE2E, RunStoppedByItsTimeOutsFailsAndSaysWhy)
{
    Write(QStringLiteral("src/slow.bin"), QByteArray(512 << 10, 's'));
    Write(QStringLiteral("src/z.txt"), "after");
    TTaskSettings t = Task(dst, {src});
    t.Timeout = 1;
    t.TimeoutMax = 1;  // the first time-out uses up the allowance
    t.Speed = 1;
    t.BufferSize = 256 << 10;
    const ProgramRun run = RunProgram({QStringLiteral("/force"), Save(t)});
    const QString log = Log();
    // The code is that of a failed copy, 4, and not the 5 of a cancelled run; the log lines
    // checked next must make the same distinction.
    EXPECT_EQ(run.ExitCode, 4) << run.Output.toStdString() << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Status: Timeout error on copying file - "))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Canceled by user"))) << log.toStdString();
    EXPECT_FALSE(QFileInfo::exists(CopyFolder(dmOrigin) + QStringLiteral("/z.txt"))) << "the run stopped there";
}

}  // namespace
