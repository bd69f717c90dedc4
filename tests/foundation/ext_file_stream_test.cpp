/*
 * Exercises a file stream and the file copies, covering contents, times, permissions, links and
 * failures. The stream and CopyFileBuffered raise exceptions that carry a code, while
 * CopyFileContents and some stream overloads return the code directly. Tests work in a temporary
 * folder of their own, and several list that folder afterwards to prove that a copy left nothing
 * behind. Running out of room is brought about in two ways: by a process-wide limit on file size
 * and by a small mounted file system.
 */
#include "foundation/ext_file_stream.h"

#include "foundation/file_attributes.h"
#include "foundation/file_times.h"

#include "support/file_fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

// GoogleTest builds a new fixture object for each test, so no test sees another's files. The
// folder is removed when the object is destroyed.
class ExtFileStreamTest : public ::testing::Test {
protected:
    QString Path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
    QStringList Entries() const
    {
        // Hidden and system entries are included so that a leftover with a dot name, or a broken
        // link, would show up. Sorting by name lets the result be compared with a fixed list.
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }
    QTemporaryDir dir;
};

// The term i * 7 alone repeats every 256 bytes. Adding i / 251 shifts the sequence, so byte 0 is
// 0, byte 256 is 1 and byte 4096 is 16. A copy that repeats, drops or swaps a buffer therefore
// yields different data.
QByteArray Pattern(int size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) data[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return data;
}

// Files may grow no larger than limit bytes while it lives: a write beyond
// fails with EFBIG, as a full medium would fail it.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t limit)
    {
        getrlimit(RLIMIT_FSIZE, &old_);
        // The default action of SIGXFSZ ends the process. It has to be ignored before the limit is
        // lowered, or the oversized write would kill the test instead of returning an error.
        oldHandler_ = signal(SIGXFSZ, SIG_IGN);
        rlimit lim = old_;
        // Lowering just the soft limit keeps the hard one, which lets an ordinary user raise the
        // limit again in the destructor.
        lim.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~ScopedFileSizeLimit()
    {
        // The limit goes back first, so the old handler is not in force while the low limit still
        // applies.
        setrlimit(RLIMIT_FSIZE, &old_);
        signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit old_{};
    sighandler_t oldHandler_;
};

}  // namespace

TEST_F(ExtFileStreamTest, OpenAndCreateFailuresCarryTheCode)
{
    try {
        TExtFileStream s(Path("missing"), fmOpenRead | fmShareDenyNone);
        FAIL() << "opened a missing file";
    } catch (const EExtFileStreamError& e) {
        EXPECT_EQ(e.ErrorCode(), ERROR_FILE_NOT_FOUND);
        // The message holds the full path and the system's text for the code.
        EXPECT_EQ(e.Message(), QStringLiteral("Cannot open file \"%1\". No such file or directory.")
                                   .arg(Path("missing")));
    }
    ASSERT_TRUE(WriteBytes(Path("there"), "x"));
    try {
        // With fmExclusive an existing file is an error, and the check after the block shows that
        // its content was not truncated.
        TExtFileStream s(Path("there"), fmCreate | fmExclusive);
        FAIL() << "replaced an existing file";
    } catch (const EExtFileStreamError& e) {
        EXPECT_EQ(e.ErrorCode(), ERROR_FILE_EXISTS);
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Cannot create file \"")));
    }
    EXPECT_EQ(ReadBytes(Path("there")), QByteArray("x"));

    // A plain open of a FIFO waits until the other end is opened, so the stream must refuse it
    // with a code; otherwise this test would hang.
    const QString fifo = Path("fifo");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The two ERROR_INVALID_PARAMETER rows name a file that exists, so it is the mode that is
    // refused. A missing parent folder gives ERROR_PATH_NOT_FOUND, whereas a missing file in an
    // existing folder gave ERROR_FILE_NOT_FOUND above.
    const struct {
        QString path;
        uint16_t mode;
        SysError code;
    } cases[] = {
        {fifo, fmOpenRead | fmShareDenyNone, ERROR_NOT_SUPPORTED},
        {fifo, fmCreate, ERROR_NOT_SUPPORTED},
        {dir.path(), fmOpenRead, ERROR_ACCESS_DENIED},
        {Path("there"), 0x50, ERROR_INVALID_PARAMETER},
        {Path("there"), fmOpenRead | 3, ERROR_INVALID_PARAMETER},
        {Path("no/such/folder/f"), fmCreate, ERROR_PATH_NOT_FOUND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        try {
            TExtFileStream s(c.path, c.mode);
            // ADD_FAILURE lets the loop go on to the remaining cases; FAIL would return from the
            // test.
            ADD_FAILURE() << "opened";
        } catch (const EExtFileStreamError& e) {
            EXPECT_EQ(e.ErrorCode(), c.code);
        }
    }
}

TEST_F(ExtFileStreamTest, ReadsFillTheBufferUntilTheEnd)
{
    const QByteArray data = Pattern(100000);
    {
        TExtFileStream out(Path("f"), fmCreate);
        EXPECT_EQ(out.Write(data.constData(), data.size()), data.size());
        EXPECT_EQ(out.Size(), data.size());
        EXPECT_EQ(out.Close(), ERROR_SUCCESS);
    }
    TExtFileStream in(Path("f"), fmOpenRead | fmShareDenyNone);
    EXPECT_EQ(in.FileName(), Path("f"));
    QByteArray got(60000, '\0');
    int64_t n = 0;
    // The overload with n returns a code and puts the count in n; the one without returns the
    // count itself. The 100000 bytes arrive as 60000, then 40000, then 0.
    EXPECT_EQ(in.Read(got.data(), got.size(), n), ERROR_SUCCESS);
    EXPECT_EQ(n, 60000);
    EXPECT_EQ(in.Read(got.data(), got.size()), 40000);  // the end of the file
    EXPECT_EQ(got.left(40000), data.mid(60000));
    // Reading at the end is a success with a count of 0, not an error.
    EXPECT_EQ(in.Read(got.data(), got.size(), n), ERROR_SUCCESS);
    EXPECT_EQ(n, 0);
    // Writing to a stream opened for reading fails with a code, never silently.
    EXPECT_NE(in.Write("x", 1, n), ERROR_SUCCESS);
    // A count of -1 sets a failed call apart from one that moved 0 bytes.
    EXPECT_EQ(n, -1);
    EXPECT_THROW(in.Write("x", 1), EWriteError);
    // From 99990 there are 10 bytes left of 100000, so a request for 100 is cut short.
    in.SetPosition(99990);
    EXPECT_EQ(in.Read(got.data(), 100), 10);
}

TEST_F(ExtFileStreamTest, CreateUtf8FileWritesOnlyTheByteOrderMark)
{
    // The old content is longer than the three bytes of the mark, so a file that was not truncated
    // would show its remains.
    ASSERT_TRUE(WriteBytes(Path("log.txt"), "an old log that is much longer"));
    EXPECT_EQ(CreateUtf8File(Path("log.txt")), ERROR_SUCCESS);
    EXPECT_EQ(ReadBytes(Path("log.txt")), QByteArray("\xEF\xBB\xBF"));
    EXPECT_EQ(CreateUtf8File(Path("missing/log.txt")), ERROR_PATH_NOT_FOUND);
}

TEST_F(ExtFileStreamTest, CopyFileBufferedCases)
{
    const QString src = Path("src");
    const QString dst = Path("dst");
    // The sizes sit at the edges of the read loop: nothing at all, 12288 bytes as three full
    // buffers with an empty remainder, 4097 as one buffer and a single byte, and 600000 as two
    // buffers of 262144 and a rest of 75712.
    const struct {
        const char* what;
        int size;
        int bufSize;
    } sizes[] = {{"empty", 0, 4096}, {"exact multiple of the buffer", 3 * 4096, 4096}, {"one byte over", 4097, 4096},
                 {"larger than the default buffer", 600000, 0x40000}};
    for (const auto& c : sizes) {
        SCOPED_TRACE(c.what);
        const QByteArray data = Pattern(c.size);
        ASSERT_TRUE(WriteBytes(src, data));
        // A time far in the past cannot be mistaken for the moment of copying, so equal times
        // prove that the time was carried over.
        SetMtime(src, 1600000000);
        // Without this, later rounds would replace an existing file instead of creating one.
        QFile::remove(dst);
        CopyFileBuffered(src, dst, -1, c.bufSize);
        EXPECT_EQ(ReadBytes(dst), data);
        EXPECT_EQ(GetFileLastWriteTime(dst), GetFileLastWriteTime(src));
        EXPECT_EQ(FileGetAttr(dst) & faReadOnly, FileGetAttr(src) & faReadOnly);
    }
    EXPECT_EQ(Entries(), (QStringList{QStringLiteral("dst"), QStringLiteral("src")}));  // no temporary left
}

TEST_F(ExtFileStreamTest, CopyOverAReadOnlyDestinationAppliesTheSourceAttributes)
{
    const QString src = Path("src"), dst = Path("dst");
    ASSERT_TRUE(WriteBytes(src, "new"));
    chmod(QFile::encodeName(src).constData(), 0444);
    ASSERT_TRUE(WriteBytes(dst, "old content"));
    // Mode 0400 denies a plain open for writing to an ordinary user, so the copy has to replace
    // the file in spite of it.
    chmod(QFile::encodeName(dst).constData(), 0400);
    CopyFileBuffered(src, dst);
    EXPECT_EQ(ReadBytes(dst), QByteArray("new"));
    EXPECT_NE(FileGetAttr(dst) & faReadOnly, 0);
    // The destination's own permissions were kept; read-only took the writes.
    EXPECT_EQ(StatOf(dst).st_mode & 0777, 0400u);

    // A private destination stays private when a readable file is copied over it.
    chmod(QFile::encodeName(src).constData(), 0644);
    chmod(QFile::encodeName(dst).constData(), 0600);
    CopyFileBuffered(src, dst);
    EXPECT_EQ(StatOf(dst).st_mode & 0777, 0600u);
}

TEST_F(ExtFileStreamTest, FutureTimesBecomeNow)
{
    const QString src = Path("src"), dst = Path("dst");
    ASSERT_TRUE(WriteBytes(src, "x"));
    const int64_t now = time(nullptr);
    SetMtime(src, now + 2 * 86400);
    CopyFileBuffered(src, dst);
    // The five seconds allow for the time between reading the clock and copying.
    EXPECT_LE(std::abs(StatOf(dst).st_mtim.tv_sec - now), 5);
    SetMtime(src, now + 23 * 3600);
    CopyFileBuffered(src, dst);
    // 48 hours ahead was changed to now, but 23 hours ahead is kept to the second.
    EXPECT_EQ(StatOf(dst).st_mtim.tv_sec, now + 23 * 3600);
}

TEST_F(ExtFileStreamTest, CopyingAFileOntoItselfDoesNothing)
{
    const QString src = Path("a.txt");
    ASSERT_TRUE(WriteBytes(src, "keep me"));
    // The hard link and the symbolic link lead to the same file under other names, so comparing
    // path strings would not notice it. Opening such a destination with truncation would empty the
    // source before it was read.
    ASSERT_EQ(link(QFile::encodeName(src).constData(), QFile::encodeName(Path("hard")).constData()), 0);
    ASSERT_EQ(symlink("a.txt", QFile::encodeName(Path("soft")).constData()), 0);
    for (const char* other : {"a.txt", "hard", "soft"}) {
        CopyFileBuffered(src, Path(other));
        EXPECT_EQ(CopyFileContents(src, Path(other)), ERROR_SUCCESS);
        EXPECT_EQ(ReadBytes(src), QByteArray("keep me")) << other;
    }
    // A name differing only in case is another file here.
    CopyFileBuffered(src, Path("A.txt"));
    EXPECT_EQ(ReadBytes(Path("A.txt")), QByteArray("keep me"));
}

TEST_F(ExtFileStreamTest, CopyFailuresRaiseWithTheirCode)
{
    try {
        CopyFileBuffered(Path("missing"), Path("dst"));
        FAIL();
    } catch (const ECopyError& e) {
        EXPECT_EQ(e.ErrorCode(), ERROR_FILE_NOT_FOUND);
        // A missing source has its own wording, different from the "Error opening" used for a
        // source that exists but can't be opened.
        EXPECT_EQ(e.Message(), QStringLiteral("File not found: \"%1\"").arg(Path("missing")));
    }
    ASSERT_TRUE(WriteBytes(Path("src"), "x"));
    EXPECT_THROW(CopyFileBuffered(Path("src"), QString()), ECopyError);

    const QString fifo = Path("fifo");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    try {
        CopyFileBuffered(fifo, Path("dst"));  // must not block
        FAIL();
    } catch (const ECopyError& e) {
        EXPECT_EQ(e.ErrorCode(), ERROR_NOT_SUPPORTED);
        EXPECT_EQ(e.Message(), QStringLiteral("Error opening \"%1\"").arg(fifo));
    }
    try {
        CopyFileBuffered(Path("src"), Path("no/such/dir/dst"));
        FAIL();
    } catch (const ECopyError& e) {
        EXPECT_EQ(e.ErrorCode(), ERROR_PATH_NOT_FOUND);
        // The verb and the path in the message tell which side failed: "opening" names the source,
        // "creating" the destination.
        EXPECT_EQ(e.Message(), QStringLiteral("Error creating \"%1\"").arg(Path("no/such/dir/dst")));
    }
    // A folder as destination is an error; the file is not copied into it.
    ASSERT_TRUE(QDir().mkdir(Path("folder")));
    EXPECT_THROW(CopyFileBuffered(Path("src"), Path("folder")), ECopyError);

    EXPECT_EQ(CopyFileContents(Path("missing"), Path("dst2")), ERROR_FILE_NOT_FOUND);
    // A source that can't be opened must not leave an empty destination.
    EXPECT_FALSE(Exists(Path("dst2")));
}

TEST_F(ExtFileStreamTest, ACopyThatFailsPartWayLeavesTheOldFile)
{
    const QString src = Path("src"), dst = Path("dst");
    ASSERT_TRUE(WriteBytes(src, Pattern(1 << 20)));
    ASSERT_TRUE(WriteBytes(dst, "the previous good copy"));
    {
        // The limit holds for the whole process, so the inner scope ends it before the results are
        // examined. 64 KiB hold four buffers of 16 KiB while the source has 1 MiB, so the copy is
        // bound to fail well before its end.
        ScopedFileSizeLimit limit(64 * 1024);
        try {
            CopyFileBuffered(src, dst, -1, 16 * 1024);
            FAIL() << "the copy should have failed";
        } catch (const ECopyError& e) {
            EXPECT_EQ(e.ErrorCode(), ERROR_FILE_TOO_LARGE);
            // The message names the destination the caller asked for.
            EXPECT_EQ(e.Message(), QStringLiteral("Error writing to \"%1\"").arg(dst));
        }
        EXPECT_EQ(CopyFileContents(src, dst, 16 * 1024), ERROR_FILE_TOO_LARGE);
    }
    EXPECT_EQ(ReadBytes(dst), QByteArray("the previous good copy"));
    EXPECT_EQ(Entries(), (QStringList{QStringLiteral("dst"), QStringLiteral("src")}));
}

TEST_F(ExtFileStreamTest, ALinkAtTheDestinationIsReplacedNotWrittenThrough)
{
    QTemporaryDir outside;
    const QString victim = outside.filePath(QStringLiteral("settings"));
    ASSERT_TRUE(WriteBytes(victim, "precious"));
    ASSERT_EQ(symlink(QFile::encodeName(victim).constData(), QFile::encodeName(Path("dst")).constData()), 0);
    ASSERT_TRUE(WriteBytes(Path("src"), "copied"));
    CopyFileBuffered(Path("src"), Path("dst"));
    EXPECT_EQ(ReadBytes(victim), QByteArray("precious"));
    // Passing false looks at the entry itself. If the link were followed, S_ISLNK could not be
    // true and the check would prove nothing.
    EXPECT_FALSE(S_ISLNK(StatOf(Path("dst"), false).st_mode));
    EXPECT_EQ(ReadBytes(Path("dst")), QByteArray("copied"));

    // A link at the source is followed for its content.
    ASSERT_EQ(symlink(QFile::encodeName(victim).constData(), QFile::encodeName(Path("srclink")).constData()), 0);
    EXPECT_EQ(CopyFileContents(Path("srclink"), Path("copy")), ERROR_SUCCESS);
    EXPECT_EQ(ReadBytes(Path("copy")), QByteArray("precious"));
}

TEST_F(ExtFileStreamTest, AFullDiskIsDiskFullAndKeepsTheOldCopy)
{
    ASSERT_TRUE(QDir().mkdir(Path("small")));
    ScopedTmpfs disk(Path("small"), 64);
    // Mounting may not be permitted, in which case the test is skipped with the reason. Otherwise
    // the local disk object is destroyed before the fixture removes the folder that holds its
    // mount point.
    if (!disk.Mounted()) GTEST_SKIP() << disk.Reason();
    const QByteArray big = Pattern(1 << 20);

    {
        // The inner scope closes the stream, since the space of a removed file is not released
        // while it is still open.
        TExtFileStream out(Path("small/stream"), fmCreate);
        int64_t written = 0;
        EXPECT_EQ(out.Write(big.constData(), big.size(), written), ERROR_DISK_FULL);
        try {
            out.Write(big.constData(), big.size());
            ADD_FAILURE() << "the write did not fail";
        } catch (const EWriteError& e) {
            EXPECT_EQ(e.ErrorCode(), ERROR_DISK_FULL);
        }
    }
    // This frees the space that the stream used up, so that the old copy can be written below.
    QFile::remove(Path("small/stream"));

    ASSERT_TRUE(WriteBytes(Path("src"), big));
    ASSERT_TRUE(WriteBytes(Path("small/copy"), "the previous good copy"));
    try {
        CopyFileBuffered(Path("src"), Path("small/copy"));
        FAIL() << "the copy did not fail";
    } catch (const ECopyError& e) {
        EXPECT_EQ(e.ErrorCode(), ERROR_DISK_FULL);
        EXPECT_EQ(e.Message(), QStringLiteral("Error writing to \"%1\"").arg(Path("small/copy")));
    }
    EXPECT_EQ(ReadBytes(Path("small/copy")), QByteArray("the previous good copy"));
    // Hidden files are listed as well, because a partial file left here would go on using up the
    // small disk.
    EXPECT_EQ(QDir(Path("small")).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("copy")});
}

TEST_F(ExtFileStreamTest, ShorteningMovesThePositionToTheNewEnd)
{
    TExtFileStream out(Path("f"), fmCreate);
    out.WriteBuffer("0123456789", 10);
    // This cuts the file to "0123" while the position was 10. Had the position stayed there, "ab"
    // would land behind a gap of six zero bytes and the file would have 12 bytes instead of 6.
    out.SetSize(4);
    out.WriteBuffer("ab", 2);
    EXPECT_EQ(out.Close(), ERROR_SUCCESS);
    QFile f(Path("f"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("0123ab"));
}

TEST_F(ExtFileStreamTest, ANameWithoutAFileSystemFormIsRefusedNotReplaced)
{
    // A lone surrogate has no UTF-8 form; it must not become a file named "?".
    const QString bad = dir.path() + QStringLiteral("/a") + QChar(0xD800) + QStringLiteral(".txt");
    EXPECT_THROW(TExtFileStream(bad, fmCreate), EExtFileStreamError);
    EXPECT_TRUE(Entries().isEmpty()) << Entries().join(QLatin1Char(' ')).toStdString();
}
