/*
 * Creates and writes files, encrypts and deflates onto a file system that fills up, and copies
 * between streams on a background thread, comparing the bytes and error codes that come out.
 * Errors reach a test in several forms: creating a stream throws, and a helper turns the exception
 * into a code, while the AES stream and the copy thread keep a code to be asked for afterwards. A
 * copy's results are read only once the thread reports that it is done. Its streams are declared
 * before it, so they outlive it.
 */
#include "engine/write_streams.h"

#include "engine/aes_stream.h"
#include "engine/compression_streams.h"

#include "support/not_applicable.h"
#include "support/tiny_fs.h"
#include "support/file_fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

// A file that cannot be opened gives a marker text, so a comparison with empty contents cannot
// pass for a missing file.
QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray("<missing>");
    return f.readAll();
}

void WriteFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Gives 0 when nothing is thrown. A stream built inside the callback is gone again on return, so
// the next check finds the file closed. Exceptions of other types pass through and fail the test.
SysError CreateCode(const std::function<void()>& create)
{
    try {
        create();
    } catch (const EWriteFileStreamError& e) {
        return e.ErrorCode();
    } catch (const EStreamError& e) {
        return e.ErrorCode();
    }
    return 0;
}

// Polls for at least five seconds, then returns the state as it is, so a copy that never ends is
// reported as false instead of being waited for without limit.
bool WaitDone(const TCopyStreamThread& t)
{
    for (int i = 0; i < 5000 && !t.Done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return t.Done();
}

}  // namespace

TEST(WriteStreams, CreateRespectsOverwriteAndRefusesWhatIsNoFile)
{
    QTemporaryDir tmp;
    const QString existing = tmp.filePath(QStringLiteral("existing.bin"));
    WriteFile(existing, "old contents");

    EXPECT_EQ(CreateCode([&] { TWriteFileStream s(existing, false); }), ERROR_FILE_EXISTS);
    EXPECT_EQ(ReadFile(existing), QByteArray("old contents")) << "a refused create leaves the file alone";
    try {
        TWriteFileStream s(existing, false);
    } catch (const EWriteFileStreamError& e) {
        // 0x50 is 80, the value of ERROR_FILE_EXISTS: the message ends with the same code the
        // exception carries, as eight hex digits.
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("System error: "))) << e.what();
        EXPECT_TRUE(e.Message().endsWith(QStringLiteral("(0x00000050)"))) << e.what();
    }

    {
        TWriteFileStream s(existing, true, wfSequentialScan | wfWriteThrough);
        EXPECT_EQ(s.Size(), 0) << "overwrite empties the file";
        s.WriteBuffer("new", 3);
        EXPECT_EQ(s.Close(), 0u);
        // A second Close reports success again, and the destructor then meets a stream that is
        // already closed.
        EXPECT_EQ(s.Close(), 0u);
    }
    EXPECT_EQ(ReadFile(existing), QByteArray("new"));

    const QString fresh = tmp.filePath(QStringLiteral("Grüße.bin"));
    {
        // No Close here: the destructor alone must leave the three bytes in the file, under a name
        // that is not plain ASCII.
        TWriteFileStream s(fresh, false);
        s.WriteBuffer("abc", 3);
    }
    EXPECT_EQ(ReadFile(fresh), QByteArray("abc"));

    // Opening a FIFO for writing normally waits for a reader, and this one has none, so a plain
    // open would hang the test.
    ASSERT_EQ(mkfifo(QFile::encodeName(tmp.filePath(QStringLiteral("fifo"))).constData(), 0600), 0);
    const struct {
        QString name;
        bool overwrite;
    } refused[] = {
        {tmp.path(), true},                                   // a folder
        {tmp.filePath(QStringLiteral("fifo")), true},         // must not block
        {QStringLiteral("/dev/null"), true},                  // a device
        {tmp.filePath(QStringLiteral("missing/x.bin")), true},
        {QString(), true},
    };
    for (const auto& r : refused)
        EXPECT_NE(CreateCode([&] { TWriteFileStream s(r.name, r.overwrite); }), 0u) << r.name.toStdString();
    // A folder and a device are told apart by code; the loop above only asks that each create
    // fails.
    EXPECT_EQ(CreateCode([&] { TWriteFileStream s(tmp.path(), true); }), ERROR_ACCESS_DENIED);
    EXPECT_EQ(CreateCode([&] { TWriteFileStream s(QStringLiteral("/dev/null"), true); }), ERROR_NOT_SUPPORTED);
}

TEST(WriteStreams, ZipStreamCreatesOpensAndResizes)
{
    QTemporaryDir tmp;
    const QString name = tmp.filePath(QStringLiteral("a.zip"));
    EXPECT_EQ(CreateCode([&] { TZipStream s(name, fmOpenRead); }), ERROR_FILE_NOT_FOUND);
    {
        TZipStream s(name, fmCreate);
        s.WriteBuffer("0123456789", 10);
        // Position 2 of the ten digits is the '2', so three bytes read from there are "234": a
        // created stream can be read as well as written.
        s.SetPosition(2);
        char buf[3];
        s.ReadBuffer(buf, 3);
        EXPECT_EQ(QByteArray(buf, 3), QByteArray("234"));
    }
    {
        TZipStream s(name, fmOpenReadWrite | fmShareDenyNone);
        // Ten digits and "ab" make 12 bytes; SetSize(5) then cuts the file to "01234", dropping
        // old and new bytes alike.
        s.Seek(0, TSeekOrigin::soEnd);
        s.WriteBuffer("ab", 2);
        s.SetSize(5);
        EXPECT_EQ(s.Size(), 5);
    }
    TZipStream r(name, fmOpenRead);
    char buf[16];
    // Sixteen bytes are asked for and five exist: Read returns the short count and does not throw.
    EXPECT_EQ(r.Read(buf, sizeof buf), 5);
    EXPECT_EQ(QByteArray(buf, 5), QByteArray("01234"));
    EXPECT_THROW(r.Write("x", 1), EWriteFileStreamError);
}

TEST(WriteStreams, FullDiskIsItsOwnError)
{
    QTemporaryDir tmp;
    const QString dir = tmp.path();
    // Random bytes do not shrink under deflate, so 300000 of them overrun the 262144 bytes of room
    // with or without compression.
    const QByteArray random = RandomBytes(300000, 21);

    // The callback's result names the step that failed, 1 to 9, or is 0 when all passed; -1 is
    // left for a file system that could not be mounted.
    const int result = InTinyFileSystem(dir, 256, [&]() -> int {
        const QString file = dir + QStringLiteral("/copy.bin");
        // The write stream: the system's code, not a short count.
        try {
            TWriteFileStream s(file, true);
            s.WriteBuffer(random.constData(), random.size());
            return 1;
        } catch (const EWriteFileStreamError& e) {
            if (e.ErrorCode() != ERROR_DISK_FULL) return 2;
        }
        // Deflate: four full buffers (256 KiB) fit, the rest comes with
        // Finish(), which must report the full disk.
        try {
            // Overwriting empties the file left by the step before, which gives its room back;
            // without that, this step would start on a full disk.
            TWriteFileStream s(file, true);
            TZCompressionStream z(s, TZCompressionLevel::zcDefault, -15);
            z.WriteBuffer(random.constData(), random.size());
            if (s.Size() != 4 * TCustomZStream::BufferSize) return 3;
            z.Finish();
            return 4;
        } catch (const EWriteFileStreamError& e) {
            if (e.ErrorCode() != ERROR_DISK_FULL) return 5;
        }
        // The AES stream keeps the code for its caller.
        {
            TWriteFileStream s(file, true);
            TMemoryStream source(random);
            TEncryption enc(QByteArray("pw"), 3, 65536);
            if (enc.EncryptStreamEx(source, s, false) != orError) return 6;
            if (enc.LastErrorCode() != ERROR_DISK_FULL) return 7;
        }
        // The copy thread reports "low disk space".
        {
            TWriteFileStream s(file, true);
            TMemoryStream source(random);
            TCopyStreamThread t(source, s, random.size(), false, false, 65536);
            if (!WaitDone(t)) return 8;
            if (t.ErrorCode() != 0x1007) return 9;
        }
        return 0;
    });
    if (result == -1) GTEST_SKIP() << "no private tmpfs can be mounted here";
    EXPECT_EQ(result, 0);
}

TEST(CopyStreamThread, CopiesTheGivenLength)
{
    const QByteArray data = RandomBytes(100000, 22);
    // The lengths lie around the block size: nothing, less than a block, exactly one, one byte
    // more, and many blocks with a short last one. From position 1, a length of 99999 ends exactly
    // at the end of the 100000 bytes.
    const struct {
        int64_t length;
        int bufSize;
    } cases[] = {{0, 4096}, {1, 4096}, {4096, 4096}, {4097, 4096}, {99999, 1000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        TMemoryStream source(data), dest;
        source.SetPosition(1);
        std::vector<int64_t> reports;
        // Created waiting for Start, so that OnProgress is set before the thread can call it.
        TCopyStreamThread t(source, dest, c.length, true, true, c.bufSize);
        t.OnProgress = [&](TFileAction action, int64_t count, bool speedLimit) {
            EXPECT_EQ(action, acCopy);
            EXPECT_TRUE(speedLimit);
            reports.push_back(count);
        };
        t.Start();
        ASSERT_TRUE(WaitDone(t));
        EXPECT_EQ(t.ErrorCode(), 0);
        EXPECT_EQ(dest.Data(), data.mid(1, c.length));
        EXPECT_EQ(source.Position(), 1 + c.length);
        // Blocks rounded up: 4097 bytes in blocks of 4096 give 8192 / 4096 = 2 reports, 99999 in
        // blocks of 1000 give 100, and a length of 0 gives none.
        EXPECT_EQ(reports.size(), static_cast<size_t>((c.length + c.bufSize - 1) / c.bufSize));
        if (!reports.empty()) {
            // Reports carry the running total, not the size of the last block.
            EXPECT_EQ(reports.back(), c.length);
        }
    }
}

TEST(CopyStreamThread, FailuresCarryTheirCodes)
{
    // A source shorter than the length.
    {
        TMemoryStream source(QByteArray(5000, 'x')), dest;
        // The second block wants 3904 bytes and finds 904. With false as the fourth argument the
        // copy runs without a call to Start.
        TCopyStreamThread t(source, dest, 8000, false, false, 4096);
        ASSERT_TRUE(WaitDone(t));
        EXPECT_EQ(t.ErrorCode(), 0x1004);
        EXPECT_TRUE(t.SysErrorMsg().startsWith(QStringLiteral("System error: "))) << t.SysErrorMsg().toStdString();
        EXPECT_EQ(dest.Size(), 4096) << "the first block was copied, the short one not";
    }
    // A destination that refuses to be written.
    {
        QTemporaryDir tmp;
        const QString name = tmp.filePath(QStringLiteral("ro.zip"));
        WriteFile(name, "x");
        TZipStream readOnly(name, fmOpenRead);
        TMemoryStream source(QByteArray(100, 'y'));
        TCopyStreamThread t(source, readOnly, 100, false, false, 4096);
        ASSERT_TRUE(WaitDone(t));
        EXPECT_EQ(t.ErrorCode(), 0x1005);
        EXPECT_FALSE(t.SysErrorMsg().isEmpty());
    }
}

TEST(CopyStreamThread, PauseHoldsTheCopyAndItsEnd)
{
    TMemoryStream source(QByteArray(10000, 'p')), dest;
    TCopyStreamThread t(source, dest, 10000, true, false, 1000);
    // Paused before Start, so not even the first block can slip through before the checks below.
    t.SetPaused(true);
    EXPECT_TRUE(t.Paused());
    t.Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(t.Done());
    EXPECT_EQ(dest.Size(), 0);
    t.SetPaused(false);
    ASSERT_TRUE(WaitDone(t));
    EXPECT_EQ(dest.Size(), 10000);
    t.SetPaused(true);
    EXPECT_FALSE(t.Paused()) << "ignored once done";
}

TEST(CopyStreamThread, DestroyingAPausedCopyDoesNotHang)
{
    TMemoryStream source(QByteArray(10000, 'p')), dest;
    {
        TCopyStreamThread t(source, dest, 10000, true, false, 1000);
        t.SetPaused(true);
        t.Start();
    }
    // The end waits for the copy, resumed: the destination holds it all.
    EXPECT_EQ(dest.Data(), QByteArray(10000, 'p'));
}

// The copy runs at the priority it was given: a segment copy of a backup
// lowered to the background must not run at normal priority. Nor may a
// "lower" copy run above a program started below normal priority (a
// scheduler's nice 12, say), as it would where nice values may be lowered.
TEST(CopyStreamThread, RunsAtTheGivenPriorityNeverAboveItsStarter)
{
    // The tests themselves may start below normal priority.
    const int started = CurrentThreadNice();
    const QByteArray data(10000, 'p');
    // An unprivileged thread may raise its nice value but usually not lower it, so the second
    // starter is never below the value the tests began with.
    for (const int starter : {started, std::max(started, 12)}) {
        // On Linux setpriority with a thread id changes that thread alone, so a thread of its own
        // keeps the lowered priority away from the tests that follow.
        std::thread owner([&] {
            setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), starter);
            ASSERT_EQ(CurrentThreadNice(), starter);
            for (const TThreadPriority priority : {tpLower, tpLowest, tpIdle}) {
                SCOPED_TRACE(::testing::Message() << "starter nice " << starter << ", priority " << int(priority));
                TMemoryStream source(data), dest;
                // Nice values run from -20 to 19, so -100 left in place shows that no progress was
                // reported.
                std::atomic<int> seen{-100};
                TCopyStreamThread t(source, dest, data.size(), true, false, 4096, priority);
                // Progress is called on the copy thread, which makes this the place to read the
                // nice value the copy really runs at.
                t.OnProgress = [&](TFileAction, int64_t, bool) { seen = CurrentThreadNice(); };
                t.Start();
                ASSERT_TRUE(WaitDone(t));
                EXPECT_EQ(t.ErrorCode(), 0);
                // The larger nice value wins: under a starter at 12, a priority with a smaller
                // nice value still runs at 12, and one with a larger value goes down to its own.
                EXPECT_EQ(seen.load(), std::max(starter, ThreadPriorityNice(priority)));
            }
        });
        owner.join();
    }
}
