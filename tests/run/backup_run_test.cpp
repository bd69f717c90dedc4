// Runs of the headless engine on temporary folders.
#include "run/run_fixture.h"

#include "engine/aes_stream.h"
#include "engine/restore_threads.h"
#include "foundation/file_attributes.h"
#include "foundation/lock_file.h"
#include "platform/archive_bit.h"
#include "run/time_stamp_file.h"
#include "support/ordinary_user.h"

#include <QElapsedTimer>
#include <QProcess>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/types.h>

#include <thread>

namespace corvasta::testing {
namespace {

using BackupRunTest = RunFixture;

// A copy read back by a restore-side worker.
QByteArray Restore(std::unique_ptr<TCopyThread> worker, const QString& out)
{
    // The worker writes on a thread of its own, so neither its error code nor the output is final
    // before WaitUntilDone returns. The error is only recorded here; the caller's comparison still
    // runs.
    worker->Start();
    worker->WaitUntilDone();
    EXPECT_EQ(worker->ErrorCode(), 0) << worker->SysErrorMsg().toStdString();
    return ReadBytes(out);
}

// Each file gets its own modification time, 100 seconds apart, so a time put on the wrong copy
// would show.
TEST_F(BackupRunTest, FirstBackupCopiesTheTreeWithTimesAndAttributes)
{
    MakeFile(QStringLiteral("a.txt"), "alpha", 1700000000);
    MakeFile(QStringLiteral("sub/b.txt"), "beta", 1700000100);
    MakeFile(QStringLiteral("sub/deep/c.bin"), QByteArray(100000, 'c'), 1700000200);
    const QString ro = MakeFile(QStringLiteral("readonly.txt"), "keep", 1700000300);
    // Made read-only only after its content is written. The copy must carry both this mark and the
    // old time.
    chmod(QFile::encodeName(ro).constData(), 0444);

    const TRunOutcome o = Run(NewTask(dmOneDir));
    EXPECT_EQ(o.ExitCode, 0) << LogText().toStdString();
    EXPECT_TRUE(o.CompletedWithoutErrors);
    EXPECT_EQ(o.Result, brOK);
    EXPECT_EQ(o.FinalText, QStringLiteral("OK"));
    // Files only: a.txt, b.txt, c.bin and readonly.txt make 4, and the two folders are not
    // counted.
    EXPECT_EQ(o.Counters.CopiedFiles, 4);
    EXPECT_EQ(o.Sources.at(0).ICount, 4);
    EXPECT_EQ(ReadBytes(dst + QLatin1String("/a.txt")), QByteArray("alpha"));
    EXPECT_EQ(ReadBytes(dst + QLatin1String("/sub/b.txt")), QByteArray("beta"));
    EXPECT_EQ(ReadBytes(dst + QLatin1String("/sub/deep/c.bin")), QByteArray(100000, 'c'));
    EXPECT_EQ(StatOf(dst + QLatin1String("/sub/b.txt")).st_mtime, 1700000100);
    EXPECT_EQ(StatOf(dst + QLatin1String("/readonly.txt")).st_mtime, 1700000300);
    EXPECT_EQ(FileGetAttr(dst + QLatin1String("/readonly.txt")) & faReadOnly, faReadOnly);
    EXPECT_FALSE(Exists(dst + QLatin1String("/") + QLatin1String(TimeStampFileName)))
        << "an update run keeps no time-stamp file unless asked";
    EXPECT_TRUE(LogText().contains(QStringLiteral("Copied: \"sub/b.txt\"")));
    // An unattended run that succeeds leaves no entry in the system log; the failing and cancelled
    // runs below leave one.
    EXPECT_TRUE(events.isEmpty());
}

// Three files remain at the source for the second run: one untouched, one changed and one added.
// All are processed, but only the last two are copied.
TEST_F(BackupRunTest, SecondRunCopiesOnlyWhatChanged)
{
    MakeFile(QStringLiteral("keep.txt"), "same", 1700000000);
    const QString changed = MakeFile(QStringLiteral("sub/changed.txt"), "old", 1700000000);
    const QString gone = MakeFile(QStringLiteral("gone.txt"), "bye", 1700000000);
    TTaskSettings task = NewTask(dmOneDir);
    ASSERT_EQ(Run(task).ExitCode, 0);

    // Both the content and the time change, so the test does not depend on which of them the run
    // compares.
    MakeFile(QStringLiteral("sub/changed.txt"), "new content", 1700000500);
    MakeFile(QStringLiteral("added.txt"), "fresh", 1700000600);
    QFile::remove(gone);
    // A new recorder, as the fixture's observer already holds the copies of the first run.
    RecordingObserver fresh;
    observer.OnCopy = nullptr;
    ClearLog();
    TRunRequest r = Request(task);
    TRunServices s = Services();
    s.Observer = &fresh;
    // Starting the run by hand, to put in the other observer, means that the log has to be opened
    // and closed around it here.
    log->OpenLogFile(task.LogFile, root + QLatin1String("/logs/run.log"), false);
    const TRunOutcome o = RunBackup(r, s);
    log->CloseLogFile(false);

    EXPECT_EQ(o.ExitCode, 0) << LogText().toStdString();
    QStringList copies = fresh.Copies();
    // The order in which the copies are made is not part of what is tested, so the list is sorted
    // before it is compared.
    copies.sort();
    EXPECT_EQ(copies, (QStringList{src + QLatin1String("/added.txt"), changed}));
    EXPECT_EQ(o.Counters.CopiedFiles, 2);
    EXPECT_EQ(o.Counters.ProcessedFiles, 3);
    EXPECT_EQ(ReadBytes(dst + QLatin1String("/sub/changed.txt")), QByteArray("new content"));
    EXPECT_TRUE(Exists(dst + QLatin1String("/gone.txt"))) << "without synchronisation old copies stay";
    EXPECT_TRUE(LogText().contains(QStringLiteral("Copied: \"sub/changed.txt\" (U)")));
}

// The full run clears the archive mark of what it copied. Afterwards only b.txt is written again
// and so marked again, and the incremental run must copy that file alone.
TEST_F(BackupRunTest, FullThenIncrementalByArchiveBits)
{
    const QString a = MakeFile(QStringLiteral("a.txt"), "a", 1700000000);
    MakeFile(QStringLiteral("b.txt"), "b", 1700000000);
    {
        // The archive bit needs user extended attributes at the source.
        TPosixStat st;
        // A trial: clear the mark and read it back. If it is still set, the file system cannot
        // store it and the test is skipped, since the runs below could not work as expected.
        ASSERT_EQ(ClearArchiveBit(a, true), ERROR_SUCCESS);
        PosixStat(a, true, st);
        if (ArchiveBitSet(a, st, true)) GTEST_SKIP() << "no user extended attributes on " << qPrintable(src);
        // Undoes the trial, so that a.txt enters the full backup marked, as b.txt does.
        SetArchiveBit(a, true);
    }
    TTaskSettings task = NewTask(dmOneDir);
    // The placeholder becomes the folder name of the run's mode: SpecMode 1 writes to "Full" and
    // SpecMode 3 to "Incr", so the two runs cannot overwrite each other's copies.
    task.Destination = dst + QLatin1String("/%mode%");
    TRunRequest full = Request(task);
    full.Cmd.SpecMode = 1;
    const TRunOutcome f = Run(full);
    ASSERT_EQ(f.ExitCode, 0) << LogText().toStdString();
    EXPECT_TRUE(Exists(dst + QLatin1String("/Full/a.txt")));
    EXPECT_TRUE(Exists(dst + QLatin1String("/Full/b.txt")));
    EXPECT_FALSE(FileGetAttr(a) & faArchive) << "the full backup resets the archive bits";

    MakeFile(QStringLiteral("b.txt"), "b changed", 1700000100);
    TRunRequest incr = Request(task);
    incr.Cmd.SpecMode = 3;
    const TRunOutcome i = Run(incr);
    ASSERT_EQ(i.ExitCode, 0) << LogText().toStdString();
    EXPECT_FALSE(Exists(dst + QLatin1String("/Incr/a.txt")));
    EXPECT_EQ(ReadBytes(dst + QLatin1String("/Incr/b.txt")), QByteArray("b changed"));
    EXPECT_EQ(i.Counters.CopiedFiles, 1);
    // An incremental destination is cleared before the run, so it keeps the
    // time-stamp file of its start.
    EXPECT_EQ(ReadTimeStamp(dst + QLatin1String("/Incr")), i.StartTime);
}

TEST_F(BackupRunTest, EachSeparateFilesLayout)
{
    MakeFile(QStringLiteral("docs/a.txt"), "a");
    // Without its leading slash the path can be joined below the destination: a source
    // "/tmp/x/src" becomes "tmp/x/src", and dmDrives then puts it at "DrvRoot/tmp/x/src".
    const QString below = src.mid(1);  // the source below the root of the local tree
    struct Case {
        int mode;
        QString file;
    } cases[] = {
        {dmDrives, dst + QLatin1String("/DrvRoot/") + below + QLatin1String("/docs/a.txt")},
        {dmOrigin, dst + QLatin1Char('/') + below + QLatin1String("/docs/a.txt")},
        {dmOneDir, dst + QLatin1String("/docs/a.txt")},
        {dmRoot, dst + QLatin1String("/src/docs/a.txt")},
    };
    // The layouts differ in how much of the source path they keep: dmOneDir keeps none, dmRoot the
    // last folder name, and the other two the whole path.
    for (const Case& c : cases) {
        // Emptied for each layout, so that a file found there was written by this run.
        QDir(dst).removeRecursively();
        const TRunOutcome o = Run(NewTask(c.mode));
        EXPECT_EQ(o.ExitCode, 0) << c.mode << LogText().toStdString();
        EXPECT_EQ(ReadBytes(c.file), QByteArray("a")) << c.mode;
    }
}

// The destination is not cleared between the runs. Each change of settings therefore also checks
// that the copy in its earlier form goes away: ".gz" gives way to ".enc", and that to ".gze".
TEST_F(BackupRunTest, CompressedAndEncryptedCopiesReadBack)
{
    // Repetitive and 90000 bytes long, 18 * 5000, so it compresses well and spans more than one
    // 65536-byte block.
    const QByteArray text = QByteArray("compressible text ").repeated(5000);
    MakeFile(QStringLiteral("doc.txt"), text, 1700000000);
    MakeFile(QStringLiteral("photo.jpg"), "not compressed", 1700000000);

    // gzip: read back by gzip itself.
    TTaskSettings gz = NewTask(dmOneDir);
    gz.Compress = true;
    TRunOutcome o = Run(gz);
    ASSERT_EQ(o.ExitCode, 0) << LogText().toStdString();
    const QString gzName = dst + QLatin1String("/doc.txt.gz");
    // The exit code is 0 only if gzip could be started and found the file intact, so this test
    // needs gzip, and further down unzip, on the machine.
    EXPECT_EQ(QProcess::execute(QStringLiteral("gzip"), {QStringLiteral("-t"), gzName}), 0);
    QProcess gunzip;
    gunzip.start(QStringLiteral("gzip"), {QStringLiteral("-dc"), gzName});
    ASSERT_TRUE(gunzip.waitForFinished(10000));
    EXPECT_EQ(gunzip.readAllStandardOutput(), text);
    EXPECT_TRUE(Exists(dst + QLatin1String("/photo.jpg"))) << "a type never compressed is copied plain";
    EXPECT_TRUE(LogText().contains(QStringLiteral("%)"))) << "the ratio is in the log";

    // Encrypted single files and encrypted gzip copies, read back by the
    // restore-side workers with the same password.
    TTaskSettings enc = NewTask(dmOneDir);
    enc.Encrypt = 3;
    enc.FixPassword = true;
    enc.Password = QStringLiteral("a long secret passphrase");
    o = Run(enc);
    ASSERT_EQ(o.ExitCode, 0) << LogText().toStdString();
    EXPECT_FALSE(Exists(dst + QLatin1String("/doc.txt.gz"))) << "the gzip form of the earlier run is gone";
    // The mode 3 and the password must agree with enc.Encrypt and enc.Password above, or the
    // workers cannot read the copies.
    auto key = std::make_shared<TEncryption>(PasswordBytes(enc.Password), 3, 65536);
    const QString out = root + QLatin1String("/restored");
    EXPECT_EQ(Restore(std::make_unique<TDecryptThread>(dst + QLatin1String("/doc.txt.enc"), out, key, 65536), out), text);

    enc.Compress = true;
    o = Run(enc);
    ASSERT_EQ(o.ExitCode, 0) << LogText().toStdString();
    // Both restores expect the same text, so the first output has to go before it could pass for
    // the second.
    QFile::remove(out);
    // The copy is compressed and encrypted; given the key, this worker undoes both in one pass.
    EXPECT_EQ(Restore(std::make_unique<TGUnZipThread>(dst + QLatin1String("/doc.txt.gze"), out, key, 65536), out), text);
    EXPECT_FALSE(Exists(dst + QLatin1String("/doc.txt.enc")));

    // Single-file zips: read by unzip.
    TTaskSettings zip = NewTask(dmOneDir);
    zip.Compress = true;
    zip.CompressAsZip = true;
    o = Run(zip);
    ASSERT_EQ(o.ExitCode, 0) << LogText().toStdString();
    QProcess unzip;
    // With -p unzip writes only the content to standard output, which can be compared as it is.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), dst + QLatin1String("/doc.txt.zip")});
    ASSERT_TRUE(unzip.waitForFinished(10000));
    EXPECT_EQ(unzip.readAllStandardOutput(), text);
}

TEST_F(BackupRunTest, CancelFromAnotherThreadStopsTheRun)
{
    MakeFile(QStringLiteral("big.bin"), QByteArray(4 << 20, 'x'));
    MakeFile(QStringLiteral("later.txt"), "never reached");
    TTaskSettings task = NewTask(dmOneDir);
    // 4 MiB at 256 kByte/s take about 16 seconds, so finishing within the 8 seconds allowed below
    // shows that the cancel cut the copy short.
    task.Speed = 256;  // kByte/s: the copy would take many seconds
    task.BufferSize = 65536;
    std::thread canceller;
    observer.OnCopy = [&](const QString&, const QString&) {
        // Assigning to a std::thread that is still joinable ends the program, so only the first
        // copy may start the canceller.
        if (!canceller.joinable())
            canceller = std::thread([this] {
                // Gives the copy time to get under way, so that the cancel hits it in the middle.
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                control.Cancel();
            });
    };
    QElapsedTimer timer;
    timer.start();
    const TRunOutcome o = Run(task);
    // The thread uses the fixture's control and must have ended before the test does. Had no copy
    // started, there would be nothing to join and this would throw.
    canceller.join();
    EXPECT_LT(timer.elapsed(), 8000);
    EXPECT_EQ(o.ExitCode, 5);
    EXPECT_EQ(o.Status, bsCanceled);
    EXPECT_EQ(o.Result, brError);
    EXPECT_FALSE(o.CompletedWithoutErrors);
    EXPECT_EQ(o.EndAction, brOK) << "no end action was chosen";
    EXPECT_FALSE(Exists(dst + QLatin1String("/big.bin"))) << "no partial copy under the real name";
    EXPECT_TRUE(LogText().contains(QStringLiteral("Status: Canceled by user")));
    EXPECT_EQ(events.size(), 1) << "an unattended run that was cancelled is in the system log";
}

TEST_F(BackupRunTest, APausedCopyDoesNotTimeOut)
{
    MakeFile(QStringLiteral("big.bin"), QByteArray(1 << 20, 'x'));
    TTaskSettings task = NewTask(dmOneDir);
    task.Timeout = 1;
    task.Speed = 2048;
    task.BufferSize = 65536;
    std::thread pauser;
    // There is no joinable check here because a single source file means a single copy. A second
    // file would assign to a running thread and end the program.
    observer.OnCopy = [&](const QString&, const QString&) {
        control.Pause(true);
        // The pause has to be lifted from another thread, since the run itself is what waits.
        pauser = std::thread([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            control.Pause(false);
        });
    };
    const TRunOutcome o = Run(task);
    pauser.join();
    EXPECT_EQ(o.ExitCode, 0) << LogText().toStdString();
    EXPECT_EQ(ReadBytes(dst + QLatin1String("/big.bin")).size(), 1 << 20);
}

// slow.bin can never finish within the time-out, while z.txt is small enough to pass at once. That
// shows whether the run went on after giving up the first file.
TEST_F(BackupRunTest, AStalledCopyIsLetGoAfterTheTimeout)
{
    MakeFile(QStringLiteral("slow.bin"), QByteArray(512 << 10, 's'));
    MakeFile(QStringLiteral("z.txt"), "after");
    TTaskSettings task = NewTask(dmOneDir);
    task.Timeout = 1;
    task.Speed = 1;  // one block would need minutes
    task.BufferSize = 256 << 10;
    QElapsedTimer timer;
    timer.start();
    TRunOutcome o = Run(task);
    // The whole file would need 512 seconds at this speed, so even a slow machine stays well on
    // the right side of this limit.
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_EQ(o.ExitCode, 4) << LogText().toStdString();
    EXPECT_EQ(o.Counters.ErrorCount, 1);
    EXPECT_FALSE(Exists(dst + QLatin1String("/slow.bin")));
    EXPECT_TRUE(Exists(dst + QLatin1String("/z.txt"))) << "the run goes on after one time-out";

    // With one time-out allowed the unattended run stops there, failed
    // rather than cancelled: nobody cancelled it.
    QDir(dst).removeRecursively();
    // The limit is reached with the first time-out, so z.txt is never copied. Without a limit the
    // run above carried on and ended with the same exit code, but not with bsTimeout.
    task.TimeoutMax = 1;
    o = Run(task);
    EXPECT_EQ(o.ExitCode, 4);
    EXPECT_EQ(o.Status, bsTimeout);
    EXPECT_EQ(o.FinalText, QStringLiteral("Timeout error on copying file"));
    EXPECT_EQ(o.Result, brError);
    EXPECT_FALSE(Exists(dst + QLatin1String("/z.txt")));
}

TEST_F(BackupRunTest, MissingSourceGivesExitThreeAndTheOthersRun)
{
    MakeFile(QStringLiteral("a.txt"), "a");
    TTaskSettings task = NewTask(dmRoot);
    TExtensionList missing = task.Sources.front();
    missing.SPath = root + QLatin1String("/nowhere");
    // Put in front, so the missing source is met first and the good one, now at index 1, shows
    // that the run goes on.
    task.Sources.insert(task.Sources.begin(), missing);
    const TRunOutcome o = Run(task);
    EXPECT_EQ(o.ExitCode, 3) << LogText().toStdString();
    EXPECT_FALSE(o.CompletedWithoutErrors);
    EXPECT_FALSE(o.Sources.at(0).IsAvailable);
    EXPECT_TRUE(o.Sources.at(1).Processed);
    EXPECT_TRUE(Exists(dst + QLatin1String("/src/a.txt")));
    EXPECT_TRUE(LogText().contains(QStringLiteral("nowhere")));
    EXPECT_TRUE(observer.Events().contains(QStringLiteral("source 0 missing")));
}

// An unreadable folder counts as a missing source, exit code 3, but its message has to give the
// cause. The second part checks the opposite: a folder that does not exist is reported without any
// further reason.
TEST_F(BackupRunTest, AnUnreadableSourceFolderIsToldWithTheSystemsReason)
{
    MakeFile(QStringLiteral("a.txt"), "a");
    const QString locked = root + QLatin1String("/locked");
    QDir().mkpath(locked);
    ASSERT_TRUE(WriteBytes(locked + QLatin1String("/secret.txt"), "s"));
    TTaskSettings task = NewTask(dmRoot);
    TExtensionList unreadable = task.Sources.front();
    unreadable.SPath = unreadable.VPath = locked;
    task.Sources.insert(task.Sources.begin(), unreadable);
    TRunRequest r = Request(task);
    // Error boxes are examined below, so the run has to be one that may show them.
    r.Interaction = iaPrompt;
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0), 0);
    TRunOutcome o;
    // Root may read a folder whatever its permissions, so the run is made as an ordinary user. The
    // permissions are put back right afterwards, before any check can leave the test, so the
    // temporary folder can still be removed.
    AsOrdinaryUser([&] { o = Run(r); });
    ::chmod(QFile::encodeName(locked).constData(), 0755);
    EXPECT_EQ(o.ExitCode, 3) << LogText().toStdString();
    EXPECT_FALSE(o.Sources.at(0).IsAvailable);
    EXPECT_TRUE(Exists(dst + QLatin1String("/src/a.txt"))) << "the other sources still run";
    const QStringList boxes = interaction.Asked.filter(QStringLiteral("error "));
    // Exactly one box, and the next lines read its text, so any other number ends the test here.
    ASSERT_EQ(boxes.size(), 1) << interaction.Asked.join(QLatin1String(" | ")).toStdString();
    // The box names the folder and why it could not be read.
    EXPECT_TRUE(boxes.front().contains(locked)) << boxes.front().toStdString();
    EXPECT_TRUE(boxes.front().contains(QStringLiteral("denied"), Qt::CaseInsensitive)) << boxes.front().toStdString();
    const QString logText = LogText();
    EXPECT_TRUE(logText.contains(locked)) << logText.toStdString();
    EXPECT_TRUE(logText.contains(QStringLiteral("denied"), Qt::CaseInsensitive)) << logText.toStdString();

    // A folder that is not there says so, without a second cause.
    interaction.Asked.clear();
    ClearLog();
    // Changes the request's own task, whose first source is the one that was locked.
    r.Task.Sources.front().SPath = root + QLatin1String("/nowhere");
    o = Run(r);
    const QStringList missing = interaction.Asked.filter(QStringLiteral("error "));
    ASSERT_EQ(missing.size(), 1);
    // Compared as a whole, so an added system reason would fail the test.
    EXPECT_EQ(missing.front(), QStringLiteral("error Directory \"%1/nowhere\" not found!").arg(root));
}

TEST_F(BackupRunTest, UnreadableSourceFileGivesExitFour)
{
    MakeFile(QStringLiteral("good.txt"), "good");
    TRunRequest r = Request(NewTask(dmOneDir));
    // The end action must be handed back in EndAction although the run fails, while Result tells
    // of the failure.
    r.Cmd.BuAction = 1;  // shut down afterwards
    // A link whose target is gone cannot be read, whoever runs the backup.
    ASSERT_EQ(symlink("/nonexistent/target", QFile::encodeName(src + QLatin1String("/dangling.txt")).constData()), 0);
    const TRunOutcome o = Run(r);
    EXPECT_EQ(o.ExitCode, 4) << LogText().toStdString();
    EXPECT_EQ(o.Counters.ErrorCount, 1);
    EXPECT_TRUE(o.FinalText.contains(QStringLiteral("1 error")));
    EXPECT_EQ(o.Result, brError) << "a run with errors is no success";
    EXPECT_EQ(o.EndAction, brShutdown) << "the end action is carried apart";
    EXPECT_TRUE(Exists(dst + QLatin1String("/good.txt")));
    EXPECT_FALSE(Exists(dst + QLatin1String("/dangling.txt")));
    EXPECT_EQ(events.size(), 1);
}

// Linux file names are plain bytes. A name that is no valid UTF-8 must survive the copy, the move
// to the trash and the trash record without being changed or lost on its way through Qt's strings.
TEST_F(BackupRunTest, ANameThatIsNotUtf8IsCopiedAndTrashedUnderItsOwnBytes)
{
    const QString home = root + QLatin1String("/xdg");
    const QByteArray oldHome = qgetenv("XDG_DATA_HOME");
    // The trash lies below this folder, so the test moves files into its own temporary folder and
    // not into the user's trash.
    qputenv("XDG_DATA_HOME", QFile::encodeName(home));
    MakeFile(QStringLiteral("good.txt"), "good");
    // The byte 0xFF occurs nowhere in valid UTF-8. The path is put together as bytes and the file
    // made with open(), so that no conversion can alter the name before the run sees it.
    const QByteArray bad = QFile::encodeName(src) + "/bad\xff.txt";
    const int fd = ::open(bad.constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "odd", 3), 3);
    ::close(fd);
    TTaskSettings task = NewTask(dmOneDir);
    task.DeleteFile = true;
    const TRunOutcome o = Run(task);
    // Restored before the checks, as a failed ASSERT would leave the test and the changed value
    // would reach later tests. A null array means the variable was not set at all, which differs
    // from set but empty.
    if (oldHome.isNull()) qunsetenv("XDG_DATA_HOME");
    else qputenv("XDG_DATA_HOME", oldHome);
    EXPECT_EQ(o.ExitCode, 0) << LogText().toStdString();
    EXPECT_EQ(o.Counters.ErrorCount, 0);
    EXPECT_EQ(ReadBytes(dst + QLatin1String("/good.txt")), QByteArray("good"));
    struct stat st {};
    EXPECT_EQ(::lstat((QFile::encodeName(dst) + "/bad\xff.txt").constData(), &st), 0);
    EXPECT_EQ(st.st_size, 3);
    // The source name must be gone, as the file was moved and not merely copied.
    EXPECT_NE(::lstat(bad.constData(), &st), 0);
    const QByteArray trashed = QFile::encodeName(home) + "/Trash/files/bad\xff.txt";
    EXPECT_EQ(::lstat(trashed.constData(), &st), 0) << "never deleted for good";
    const QByteArray infoFile = QFile::encodeName(home) + "/Trash/info/bad\xff.txt.trashinfo";
    const int infoFd = ::open(infoFile.constData(), O_RDONLY);
    ASSERT_GE(infoFd, 0);
    // Zeroed and read one byte short of its size, so the text stays terminated when it is printed
    // in a failure message.
    char text[512] = {};
    const ssize_t n = ::read(infoFd, text, sizeof text - 1);
    ::close(infoFd);
    // Trash records store the path percent-encoded, so the byte 0xFF appears as "%FF". A failed
    // read gives an empty text, which fails the check.
    EXPECT_TRUE(QByteArray(text, n > 0 ? n : 0).contains("/bad%FF.txt\n")) << text;
    ::unlink(trashed.constData());
    ::unlink(infoFile.constData());
}

// The ordinary case of the test above: the source disappears only after its copy, and its content
// can still be found in the trash.
TEST_F(BackupRunTest, SourcesDeletedAfterTheirCopyGoToTheTrash)
{
    const QString home = root + QLatin1String("/xdg");
    const QByteArray oldHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(home));
    const QString a = MakeFile(QStringLiteral("a.txt"), "a");
    TTaskSettings task = NewTask(dmOneDir);
    task.DeleteFile = true;  // verification is implied
    const TRunOutcome o = Run(task);
    // Put back before the first check, for the same reason as in the test above.
    if (oldHome.isNull()) qunsetenv("XDG_DATA_HOME");
    else qputenv("XDG_DATA_HOME", oldHome);
    EXPECT_EQ(o.ExitCode, 0) << LogText().toStdString();
    EXPECT_EQ(ReadBytes(dst + QLatin1String("/a.txt")), QByteArray("a"));
    EXPECT_FALSE(Exists(a));
    EXPECT_EQ(ReadBytes(home + QLatin1String("/Trash/files/a.txt")), QByteArray("a")) << "never deleted for good";
    EXPECT_TRUE(LogText().contains(QStringLiteral("Source deleted")));
}

TEST_F(BackupRunTest, EmptyFoldersAreNotKeptWithEmptyDirs)
{
    MakeFile(QStringLiteral("full/a.txt"), "a");
    MakeFile(QStringLiteral("skipped/b.tmp"), "b");
    // The folder exists, empty, on both sides. It must still go from the destination, so being
    // present in the source does not protect it.
    QDir().mkpath(dst + QLatin1String("/stale"));
    TTaskSettings task = NewTask(dmOneDir);
    // Despite its name, setting this leaves empty folders out.
    task.EmptyDirs = true;
    // Given in capitals, yet it has to exclude "b.tmp". That leaves "skipped" with no selected
    // file, so it counts as empty.
    task.Sources.front().Exclude.Add(QStringLiteral("TMP"));
    QDir().mkpath(src + QLatin1String("/stale"));
    const TRunOutcome o = Run(task);
    EXPECT_EQ(o.ExitCode, 0) << LogText().toStdString();
    EXPECT_TRUE(Exists(dst + QLatin1String("/full/a.txt")));
    EXPECT_FALSE(Exists(dst + QLatin1String("/skipped"))) << "no folder for a folder without selected files";
    EXPECT_FALSE(Exists(dst + QLatin1String("/stale"))) << "an empty folder of an earlier run goes";
}

// Opening a pipe for reading waits until somebody writes to it, so a run that opened this one
// would hang instead of failing. Leaving it out is no error: the exit code stays 0.
TEST_F(BackupRunTest, SpecialFilesAreNeverOpened)
{
    MakeFile(QStringLiteral("good.txt"), "good");
    ASSERT_EQ(mkfifo(QFile::encodeName(src + QLatin1String("/pipe")).constData(), 0644), 0);
    const TRunOutcome o = Run(NewTask(dmOneDir));
    EXPECT_EQ(o.ExitCode, 0) << LogText().toStdString();
    EXPECT_FALSE(Exists(dst + QLatin1String("/pipe")));
    EXPECT_TRUE(Exists(dst + QLatin1String("/good.txt")));
}

TEST_F(BackupRunTest, UnreachableDestinationGivesExitTwo)
{
    MakeFile(QStringLiteral("a.txt"), "a");
    // A plain file in the middle of the path makes the destination folder impossible to create,
    // also for root, which missing permissions would not.
    WriteBytes(root + QLatin1String("/plainfile"), "x");
    TTaskSettings task = NewTask(dmOneDir);
    task.Destination = root + QLatin1String("/plainfile/backup");
    const TRunOutcome o = Run(task);
    EXPECT_EQ(o.ExitCode, 2) << LogText().toStdString();
    // The run ends before any source file is looked at.
    EXPECT_EQ(o.Counters.ProcessedFiles, 0);
    EXPECT_FALSE(o.CompletedWithoutErrors);
    EXPECT_TRUE(LogText().contains(QStringLiteral("not available for backup")));
    EXPECT_EQ(events.size(), 1);
    EXPECT_FALSE(LockFileExists(root + QLatin1String("/settings/"))) << "the lock is released";
}

TEST_F(BackupRunTest, InvalidTasksAreRefusedWithExitSix)
{
    MakeFile(QStringLiteral("a.txt"), "a");
    // Each entry spoils one setting of an otherwise valid task, so the refusal can only come from
    // that setting.
    std::vector<std::pair<const char*, std::function<void(TTaskSettings&)>>> cases = {
        {"no destination", [](TTaskSettings& t) { t.Destination.clear(); }},
        {"no source", [](TTaskSettings& t) { t.Sources.clear(); }},
        {"no source selected", [](TTaskSettings& t) { t.Sources.front().Selected = false; }},
        {"FTP server", [](TTaskSettings& t) { t.FtpBackup = true; }},
    };
    for (auto& [what, change] : cases) {
        // Without this the message of the row before would satisfy the check of the log.
        ClearLog();
        TTaskSettings task = NewTask(dmOneDir);
        change(task);
        const TRunOutcome o = Run(task);
        EXPECT_EQ(o.ExitCode, 6) << what;
        EXPECT_EQ(o.Result, brError) << what;
        EXPECT_TRUE(LogText().contains(QStringLiteral("Invalid task configuration"))) << what;
        EXPECT_FALSE(Exists(dst + QLatin1String("/a.txt"))) << what;
    }
}

// The same task is run twice. Unattended, it must be refused at once instead of waiting for an
// answer; interactive, it asks and then encrypts with what was typed.
TEST_F(BackupRunTest, EncryptionWithoutPasswordNeverWaitsInAnUnattendedRun)
{
    MakeFile(QStringLiteral("a.txt"), "a");
    TTaskSettings task = NewTask(dmOneDir);
    task.Encrypt = 1;
    TRunOutcome o = Run(task);
    // A configuration the task editor must complete, not a cancel.
    EXPECT_EQ(o.ExitCode, 6);
    EXPECT_TRUE(LogText().contains(QStringLiteral("\"Password\" in section [Global]"))) << LogText().toStdString();
    EXPECT_EQ(o.Result, brError);
    EXPECT_TRUE(interaction.Asked.isEmpty()) << "nobody is asked";
    EXPECT_FALSE(Exists(dst + QLatin1String("/a.txt")));
    EXPECT_FALSE(Exists(dst + QLatin1String("/a.txt.enc")));
    EXPECT_EQ(events.size(), 1);

    // Asked in an interactive run.
    TRunRequest r = Request(task);
    r.Interaction = iaPrompt;
    // The answer the fixture gives when the run asks for a password.
    interaction.Password = QStringLiteral("typed secret");
    o = Run(r);
    EXPECT_EQ(o.ExitCode, 0) << LogText().toStdString();
    EXPECT_TRUE(o.Heading.contains(QStringLiteral("(Encrypted)")));
    EXPECT_TRUE(Exists(dst + QLatin1String("/a.txt.enc")));
}

// In lower case both names become "report.txt". The second file must be refused and counted as an
// error, as it would otherwise silently replace the copy of the first. The test needs a file
// system that tells the two names apart.
TEST_F(BackupRunTest, TwoSourceNamesForOneCopyAreAnError)
{
    MakeFile(QStringLiteral("Report.txt"), "upper");
    MakeFile(QStringLiteral("report.txt"), "lower");
    TTaskSettings task = NewTask(dmOneDir);
    task.ChangeNames = TTextChange::tcLower;
    const TRunOutcome o = Run(task);
    EXPECT_EQ(o.ExitCode, 4) << LogText().toStdString();
    EXPECT_EQ(o.Counters.ErrorCount, 1);
    EXPECT_EQ(o.Counters.CopiedFiles, 1);
    EXPECT_TRUE(LogText().contains(QStringLiteral("Two files would be saved as")));
    // "Report.txt" has to be the one visited first, so this also relies on the order in which the
    // run takes the files.
    EXPECT_EQ(ReadBytes(dst + QLatin1String("/report.txt")), QByteArray("upper")) << "the first one kept its copy";
}

TEST_F(BackupRunTest, AnotherFilesCopyIsNoOldFormOfACopy)
{
    // "q.zip" looks like a zip copy of "q" from other settings, but it is
    // the copy of "Q.zip" (names in lower case): a new copy of "q" must
    // leave it alone, as it leaves the copy of a source named "q.zip".
    for (const bool lower : {true, false}) {
        SCOPED_TRACE(lower);
        // The source is emptied too, or the "Q.zip" of the first pass would still be there when
        // "q.zip" is created.
        QDir(src).removeRecursively();
        QDir(dst).removeRecursively();
        const QString other = lower ? QStringLiteral("Q.zip") : QStringLiteral("q.zip");
        MakeFile(other, "the other file");
        MakeFile(QStringLiteral("q"), "q");
        TTaskSettings task = NewTask(dmOneDir);
        if (lower) task.ChangeNames = TTextChange::tcLower;
        ASSERT_EQ(Run(task).ExitCode, 0) << LogText().toStdString();
        // Content and time both change, so "q" is copied again. Removing its supposed old forms is
        // part of that copy, which is when "q.zip" would be in danger.
        MakeFile(QStringLiteral("q"), "q changed", 1700000500);
        ClearLog();
        const TRunOutcome o = Run(task);
        EXPECT_EQ(o.ExitCode, 0) << LogText().toStdString();
        // Only "q" is copied. The archive is unchanged, so if it were deleted in this run nothing
        // would bring it back.
        EXPECT_EQ(o.Counters.CopiedFiles, 1);
        EXPECT_EQ(ReadBytes(dst + QLatin1String("/q.zip")), QByteArray("the other file")) << LogText().toStdString();
        EXPECT_EQ(ReadBytes(dst + QLatin1String("/q")), QByteArray("q changed"));
    }
}

TEST_F(BackupRunTest, AFilesOwnOldFormGoesAlsoWhenItsNameIsChanged)
{
    // "Doc.txt" was copied plain as "doc.txt" (or as "Doc.txt"); compressed
    // now, its copy ends in ".gz" and the plain one is its own old form,
    // which a restore would otherwise find beside the new copy.
    const struct {
        const char* what;
        TTextChange change;
        const char* plain;
    } cases[] = {{"name kept", TTextChange::tcNone, "/Doc.txt"}, {"name lowered", TTextChange::tcLower, "/doc.txt"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(dst).removeRecursively();
        MakeFile(QStringLiteral("Doc.txt"), "doc");
        TTaskSettings task = NewTask(dmOneDir);
        task.ChangeNames = c.change;
        ASSERT_EQ(Run(task).ExitCode, 0) << LogText().toStdString();
        // Makes sure that the plain copy was there; otherwise its absence at the end would prove
        // nothing.
        ASSERT_TRUE(Exists(dst + QLatin1String(c.plain)));
        // The source stays as it is. Only the form of the copy changes, and that alone must lead
        // to a new copy.
        task.Compress = true;
        ClearLog();
        const TRunOutcome o = Run(task);
        EXPECT_EQ(o.ExitCode, 0) << LogText().toStdString();
        EXPECT_TRUE(Exists(dst + QLatin1String(c.plain) + QLatin1String(".gz")));
        EXPECT_FALSE(Exists(dst + QLatin1String(c.plain))) << LogText().toStdString();
    }
}

// By default a linked folder is saved as a small text file that records its target; with
// AllowJunctions its content is copied as if it were a real folder. Only the second way can run in
// circles.
TEST_F(BackupRunTest, LinkedFoldersAsLinkFilesOrFollowed)
{
    MakeFile(QStringLiteral("a.txt"), "a");
    const QString outside = root + QLatin1String("/outside");
    QDir().mkpath(outside);
    WriteBytes(outside + QLatin1String("/o.txt"), "o");
    ASSERT_EQ(symlink(QFile::encodeName(outside).constData(), QFile::encodeName(src + QLatin1String("/linked")).constData()), 0);
    // A link back to the source itself.
    ASSERT_EQ(symlink(QFile::encodeName(src).constData(), QFile::encodeName(src + QLatin1String("/loop")).constData()), 0);

    TTaskSettings task = NewTask(dmOneDir);
    task.IgnoreJunctions = false;
    TRunOutcome o = Run(task);
    EXPECT_EQ(o.ExitCode, 0) << LogText().toStdString();
    // The file starts with a UTF-8 byte order mark and its lines end in CR LF, compared byte for
    // byte. The target stands in the second line.
    EXPECT_EQ(ReadBytes(dst + QLatin1String("/linked.qxlink")),
              QByteArray("\xEF\xBB\xBF# Junction\r\n") + QFile::encodeName(outside) + "\r\n1\r\n");
    EXPECT_FALSE(Exists(dst + QLatin1String("/linked/o.txt")));

    // Removes the link files of the first run, so that the second one starts from an empty
    // destination.
    QDir(dst).removeRecursively();
    task.AllowJunctions = true;
    o = Run(task);
    EXPECT_EQ(o.ExitCode, 0) << LogText().toStdString();
    EXPECT_EQ(ReadBytes(dst + QLatin1String("/linked/o.txt")), QByteArray("o"));
    // Following "loop" would enter the source again and never end. The run notes it in the log and
    // skips it, without counting an error.
    EXPECT_FALSE(Exists(dst + QLatin1String("/loop/a.txt"))) << "a link into the walk is not followed";
    EXPECT_TRUE(LogText().contains(QStringLiteral("recursive (skipped)")));
}

// A source folder each file of which was backed up and lost its archive
// mark loses its own, also where its copies end after the walk went on and,
// for archives, once the archive is in place. A folder with a file that
// could not be read keeps its mark, as does the source folder itself.
TEST_F(BackupRunTest, AFolderLosesItsArchiveMarkOnceAllItsFilesDid)
{
    const struct {
        const char* what;
        int mode;
    } layouts[] = {{"separate files", dmOneDir}, {"one archive", dmOneZip}, {"an archive per folder", dmZipDir}};
    // A run with every right first leaves its copy threads waiting for the
    // next run, which must not read with rights its owner lacks.
    MakeFile(QStringLiteral("first.txt"), "first");
    ASSERT_EQ(Run(NewTask(dmOneDir)).ExitCode, 0) << LogText().toStdString();
    for (const auto& l : layouts) {
        SCOPED_TRACE(l.what);
        // The sources are rebuilt for each layout, as the run before has cleared marks that this
        // one must find set.
        QDir(src).removeRecursively();
        QDir(dst).removeRecursively();
        // Eight files of different size and content, enough for copies to be still under way while
        // the walk moves on to other folders.
        for (int i = 0; i < 8; ++i)
            MakeFile(QStringLiteral("done/f%1.txt").arg(i), QByteArray(40000 + i, static_cast<char>('a' + i)));
        MakeFile(QStringLiteral("done/deep/b.txt"), "b");
        const QString readable = MakeFile(QStringLiteral("failed/c.txt"), "c");
        const QString unreadable = MakeFile(QStringLiteral("failed/d.txt"), "d");
        const QString done = src + QLatin1String("/done"), deep = done + QLatin1String("/deep"),
                      failed = src + QLatin1String("/failed");
        // Older than any mark written now, as folders left alone are.
        for (const QString& folder : {src, done, deep, failed}) {
            // Done after all files are made, because adding a file to a folder renews the folder's
            // time.
            SetMtime(folder, 1700000000);
            // Without the mark at the start, the checks for a cleared mark below would pass for
            // nothing.
            ASSERT_TRUE(FileGetAttr(folder) & faArchive) << folder.toStdString();
        }
        TTaskSettings task = NewTask(l.mode);
        task.LogFile = 1;  // copies in flight while the walk goes on
        task.ArchBit = true;
        task.ZipName = QStringLiteral("Backup");
        ASSERT_EQ(::chmod(QFile::encodeName(unreadable).constData(), 0), 0);
        TRunOutcome o;
        // For root the file would stay readable even with no permissions, so the failure this test
        // needs would not occur.
        AsOrdinaryUser([&] { o = Run(task); });
        ::chmod(QFile::encodeName(unreadable).constData(), 0644);
        EXPECT_EQ(o.ExitCode, 4) << LogText().toStdString();
        // Eight files in "done", one in "deep" and the readable one in "failed" make 10; the
        // unreadable one is the single failure.
        EXPECT_EQ(o.Counters.CopiedFiles, 10) << LogText().toStdString();
        EXPECT_FALSE(FileGetAttr(done) & faArchive) << LogText().toStdString();
        EXPECT_FALSE(FileGetAttr(deep) & faArchive);
        // The readable file loses its own mark although its folder keeps one: a failure beside it
        // holds back the folder only.
        EXPECT_FALSE(FileGetAttr(readable) & faArchive);
        EXPECT_TRUE(FileGetAttr(unreadable) & faArchive);
        EXPECT_TRUE(FileGetAttr(failed) & faArchive) << "a file in it was not backed up";
        EXPECT_TRUE(FileGetAttr(src) & faArchive) << "the source folder itself keeps its mark";
    }
}

TEST_F(BackupRunTest, ClearedDestinationGetsTheTimeStampFile)
{
    MakeFile(QStringLiteral("a.txt"), "a");
    // With dmRoot the copies go to "src" below the destination, so the old file lies exactly where
    // this run writes.
    QDir().mkpath(dst + QLatin1String("/src"));
    WriteBytes(dst + QLatin1String("/src/old.txt"), "from an earlier run");
    TTaskSettings task = NewTask(dmRoot);
    task.ClearDest = true;
    task.ArchBit = true;  // "Full (new)"
    const TRunOutcome o = Run(task);
    ASSERT_EQ(o.ExitCode, 0) << LogText().toStdString();
    EXPECT_FALSE(Exists(dst + QLatin1String("/src/old.txt")));
    EXPECT_TRUE(Exists(dst + QLatin1String("/src/a.txt")));
    const QString ts = dst + QLatin1Char('/') + QLatin1String(TimeStampFileName);
    // The file holds the start of the run, not the moment at which it was written.
    EXPECT_EQ(ReadBytes(ts), TimeStampBytes(o.StartTime));
    // Its modification time is the start as well. One second is allowed because the start is a
    // floating-point date while the file time here is in whole seconds.
    EXPECT_NEAR(static_cast<double>(StatOf(ts).st_mtime),
                static_cast<double>(FileTimeToUnixTime(LocalDateTimeToFileTime(o.StartTime))), 1.0);
}

// Records what the run hands over and deletes nothing. It reports 2 deletions, a number that can
// only have come from here when it turns up in the run's counters.
class RecordingSync : public IDestinationSync {
public:
    QStringList Calls;
    bool SyncSource(const TTaskSettings&, int index, const QString& sourceDir, const QString& destDir,
                    int& deleted) override
    {
        Calls << QStringLiteral("%1 %2 %3").arg(index).arg(sourceDir, destDir);
        deleted = 2;
        return true;
    }
};

TEST_F(BackupRunTest, SynchronisationIsAServiceOfItsOwn)
{
    MakeFile(QStringLiteral("a.txt"), "a");
    TTaskSettings task = NewTask(dmRoot);
    task.SyncMode = syAll;
    RecordingSync sync;
    TRunServices s = Services();
    s.Sync = &sync;
    // Run() would use the fixture's own services, so this run is started by hand, with the log
    // opened and closed around it.
    log->OpenLogFile(task.LogFile, root + QLatin1String("/logs/run.log"), false);
    const TRunOutcome o = RunBackup(Request(task), s);
    log->CloseLogFile(false);
    EXPECT_EQ(o.ExitCode, 0);
    ASSERT_EQ(sync.Calls.size(), 1);
    // The source folder arrives with a trailing slash and the destination folder without one; the
    // destination is already the source's own folder, not the root of the backup.
    EXPECT_EQ(sync.Calls.front(), QStringLiteral("0 %1/ %2/src").arg(src, dst));
    EXPECT_EQ(o.Counters.SyncDeleted, 2);
    EXPECT_TRUE(o.Heading.endsWith(QStringLiteral(" (S)")));

    // Without a service of its own the run synchronises by itself.
    WriteBytes(dst + QLatin1String("/src/gone.txt"), "left over");
    // This run uses the fixture's services again. The one file without a source is removed and
    // counted, while a.txt, which still has its source, stays.
    const TRunOutcome plain = Run(task);
    EXPECT_EQ(plain.ExitCode, 0) << LogText().toStdString();
    EXPECT_EQ(plain.Counters.SyncDeleted, 1);
    EXPECT_FALSE(Exists(dst + QLatin1String("/src/gone.txt")));
    EXPECT_TRUE(Exists(dst + QLatin1String("/src/a.txt")));
}

// The slot's schedule, not the task, chooses the kind of backup. The mode is differential, but
// step 1 of the cycle is a full backup, as the "F" in the folder "BD01F" and the "(F)" in the
// heading show.
TEST_F(BackupRunTest, AnAutomaticSlotRunsItsCycleStep)
{
    MakeFile(QStringLiteral("a.txt"), "a");
    TRunRequest r = Request(NewTask(dmOneDir));
    // The number appears in the heading, which then reads "Automatic backup 2: daily".
    r.Nr = 2;
    TRunSlot slot;
    slot.TaskName = QStringLiteral("daily");
    slot.Schedule.StepMode = 1;
    slot.Schedule.SchedMode = smDiff;
    slot.Schedule.NumZyk = 5;
    slot.Schedule.AktZyk = 1;
    r.Ctx.Slot = slot;
    const TRunOutcome o = Run(r);
    ASSERT_EQ(o.ExitCode, 0) << LogText().toStdString();
    EXPECT_TRUE(o.Heading.startsWith(QStringLiteral("Automatic backup 2: daily")));
    EXPECT_TRUE(o.Heading.endsWith(QStringLiteral(" (F)")));
    EXPECT_TRUE(Exists(dst + QLatin1String("/BD01F/a.txt")));
    EXPECT_EQ(ReadTimeStamp(dst + QLatin1String("/BD01F")), o.StartTime) << "a cycle keeps its time stamps";
    // The outcome carries the updated schedule back, with the step just run as the last one.
    // ASSERT, because the next line dereferences it.
    ASSERT_TRUE(o.SlotSchedule.has_value());
    EXPECT_EQ(o.SlotSchedule->LastZyk, 1);
    EXPECT_EQ(o.SlotLastTime, o.StartTime);
}

// The lock is looked for from inside a copy, the one moment at which the run is surely under way,
// and again after its end. The flag starts as false, so a run that copied nothing would fail the
// test too.
TEST_F(BackupRunTest, TheLockFileLastsAsLongAsTheRun)
{
    MakeFile(QStringLiteral("a.txt"), "a");
    bool lockedDuringCopy = false;
    observer.OnCopy = [&](const QString&, const QString&) {
        lockedDuringCopy = LockFileExists(root + QLatin1String("/settings/"));
    };
    const TRunOutcome o = Run(NewTask(dmOneDir));
    EXPECT_EQ(o.ExitCode, 0);
    EXPECT_TRUE(lockedDuringCopy);
    EXPECT_FALSE(LockFileExists(root + QLatin1String("/settings/")));
}

}  // namespace
}  // namespace corvasta::testing
