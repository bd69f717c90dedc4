#include "platform/posix_file.h"
#include "platform/file_locks.h"
#include "platform/own_marks.h"

#include "support/file_fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <thread>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class PosixFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString Path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
};

}  // namespace

TEST(PosixReadFully, KeepsReadingAfterShortReadsUntilTheEnd)
{
    // A pipe hands over what the writer has written so far: every read()
    // returns one chunk. The reader must still get everything.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::thread writer([w = fds[1]] {
        for (const char* chunk : {"first-", "second-", "third"}) {
            (void)!write(w, chunk, strlen(chunk));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        close(w);
    });
    char buffer[64] = {};
    int64_t done = 0;
    const SysError err = PosixReadFully(fds[0], buffer, sizeof buffer, done);
    writer.join();
    close(fds[0]);
    EXPECT_EQ(err, ERROR_SUCCESS);
    EXPECT_EQ(QByteArray(buffer, static_cast<int>(done)), QByteArray("first-second-third"));
}

TEST(PosixWriteFully, AFullDeviceIsDiskFull)
{
    const int fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (fd < 0) GTEST_SKIP() << "/dev/full is not available here";
    int64_t done = -1;
    EXPECT_EQ(PosixWriteFully(fd, "abc", 3, done), ERROR_DISK_FULL);
    close(fd);
}

TEST_F(PosixFileTest, ALargeWriteArrivesWholeAndInOrder)
{
    // Written in several calls: each piece must land after the one before.
    QByteArray data(3 * 1024 * 1024 + 12345, Qt::Uninitialized);
    for (qsizetype i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 7 + i / 4096) & 0xFF);
    const QString path = Path("large");
    const int fd = open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    int64_t done = 0;
    EXPECT_EQ(PosixWriteFully(fd, data.constData(), data.size(), done), ERROR_SUCCESS);
    close(fd);
    EXPECT_EQ(done, data.size());
    QFile back(path);
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_TRUE(back.readAll() == data);
}

TEST_F(PosixFileTest, SpecialFilesAreNeverOpened)
{
    // Opening a FIFO for reading would block until a writer appears; a
    // socket or a device must not be read as a file either.
    const QString fifo = Path("fifo");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    const QString socketPath = Path("sock");
    const int s = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray raw = QFile::encodeName(socketPath);
    ASSERT_LT(static_cast<size_t>(raw.size()), sizeof addr.sun_path);
    memcpy(addr.sun_path, raw.constData(), static_cast<size_t>(raw.size()));
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

    const QString link = Path("link-to-fifo");
    ASSERT_EQ(symlink(QFile::encodeName(fifo).constData(), QFile::encodeName(link).constData()), 0);

    const struct {
        QString path;
        SysError expected;
    } cases[] = {
        {fifo, ERROR_NOT_SUPPORTED},
        {socketPath, ERROR_NOT_SUPPORTED},
        {link, ERROR_NOT_SUPPORTED},
        {QStringLiteral("/dev/null"), ERROR_NOT_SUPPORTED},
        {dir.path(), ERROR_ACCESS_DENIED},
        {Path("missing"), ERROR_FILE_NOT_FOUND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        int fd = -1;
        EXPECT_EQ(PosixOpenFile(c.path, 0, fd), c.expected);
        EXPECT_EQ(fd, -1);
        if (c.expected == ERROR_NOT_SUPPORTED) {
            EXPECT_EQ(PosixOpenFile(c.path, 1, fd), c.expected);
            EXPECT_EQ(PosixCreateFile(c.path, false, 0, fd), c.expected);
        }
    }
    close(s);
}

TEST_F(PosixFileTest, CreateEmptiesOrRefusesAnExistingFile)
{
    const QString file = Path("a.txt");
    ASSERT_TRUE(WriteBytes(file, "old content"));
    int fd = -1;
    EXPECT_EQ(PosixCreateFile(file, true, 0, fd), ERROR_FILE_EXISTS);
    EXPECT_EQ(ReadBytes(file), QByteArray("old content"));
    ASSERT_EQ(PosixCreateFile(file, false, 0, fd), ERROR_SUCCESS);
    EXPECT_EQ(PosixClose(fd), ERROR_SUCCESS);
    EXPECT_EQ(ReadBytes(file), QByteArray());
}

TEST_F(PosixFileTest, AFileSeenRegularIsOpenedOnlyWhileItStillIsOne)
{
    // The name was a regular file when the caller looked; what it stands
    // for by the time of the open is refused as PosixOpenFile refuses it.
    const QString file = Path("f.bin");
    ASSERT_TRUE(WriteBytes(file, "12345"));
    const QString fifo = Path("fifo");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const struct {
        QString path;
        SysError expected;
    } cases[] = {
        {file, ERROR_SUCCESS},
        {fifo, ERROR_NOT_SUPPORTED},
        {QStringLiteral("/dev/null"), ERROR_NOT_SUPPORTED},
        {dir.path(), ERROR_ACCESS_DENIED},
        {Path("missing"), ERROR_FILE_NOT_FOUND},
        {Path("missing/f.bin"), ERROR_PATH_NOT_FOUND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        int fd = -1;
        TPosixStat st;
        EXPECT_EQ(PosixOpenRegularFile(c.path, fd, st), c.expected);
        if (c.expected != ERROR_SUCCESS) {
            EXPECT_EQ(fd, -1);
            continue;
        }
        EXPECT_EQ(st.Size, 5);
        EXPECT_TRUE(st.IsRegular());
        char buffer[8] = {};
        int64_t done = 0;
        EXPECT_EQ(PosixReadFully(fd, buffer, sizeof buffer, done), ERROR_SUCCESS);
        EXPECT_EQ(done, 5);
        EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "reads block as on any other descriptor";
        EXPECT_EQ(PosixClose(fd), ERROR_SUCCESS);
    }
}

TEST_F(PosixFileTest, AnExclusiveCreateNeverOpensWhatIsThere)
{
    // Whatever holds the name (a folder, a link, even one to nowhere) is
    // left alone, and a link's target is never created through it.
    ASSERT_TRUE(QDir().mkdir(Path("folder")));
    const QString target = Path("target");
    ASSERT_EQ(symlink(QFile::encodeName(target).constData(), QFile::encodeName(Path("dangling")).constData()), 0);
    for (const char* name : {"folder", "dangling"}) {
        SCOPED_TRACE(name);
        int fd = -1;
        EXPECT_EQ(PosixCreateFile(Path(name), true, 0, fd), ERROR_FILE_EXISTS);
        EXPECT_EQ(fd, -1);
    }
    EXPECT_FALSE(QFileInfo::exists(target));
    int fd = -1;
    EXPECT_EQ(PosixCreateFile(Path("missing/new"), true, 0, fd), ERROR_PATH_NOT_FOUND);
    ASSERT_EQ(PosixCreateFile(Path("new"), true, 0600, fd), ERROR_SUCCESS);
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_EQ(PosixClose(fd), ERROR_SUCCESS);
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(StatOf(Path("new")).st_mode & 07777, 0600u & ~mask);
}

TEST_F(PosixFileTest, RenameNeverReplacesAnExistingTarget)
{
    const QString a = Path("a"), b = Path("b"), c = Path("c");
    ASSERT_TRUE(WriteBytes(a, "A"));
    ASSERT_TRUE(WriteBytes(b, "B"));
    EXPECT_EQ(PosixRenameNoReplace(a, b), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(ReadBytes(a), QByteArray("A"));
    EXPECT_EQ(ReadBytes(b), QByteArray("B"));

    // Folders alike, an empty target folder included.
    ASSERT_TRUE(QDir().mkdir(Path("d1")));
    ASSERT_TRUE(QDir().mkdir(Path("d2")));
    EXPECT_EQ(PosixRenameNoReplace(Path("d1"), Path("d2")), ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(Exists(Path("d1")));

    EXPECT_EQ(PosixRenameNoReplace(a, c), ERROR_SUCCESS);
    EXPECT_FALSE(Exists(a));
    EXPECT_EQ(ReadBytes(c), QByteArray("A"));
    EXPECT_EQ(PosixRenameNoReplace(Path("missing"), Path("x")), ERROR_FILE_NOT_FOUND);
}

TEST_F(PosixFileTest, TempFilesAreUniqueHiddenAndBesideTheTarget)
{
    const QString longName = QString(300, QLatin1Char('n'));  // longer than a name may be
    int fd1 = -1, fd2 = -1;
    QString p1, p2;
    ASSERT_EQ(PosixCreateTempFile(dir.path(), QStringLiteral("report.txt"), fd1, p1), ERROR_SUCCESS);
    ASSERT_EQ(PosixCreateTempFile(dir.path(), longName, fd2, p2), ERROR_SUCCESS);
    // Held by its writer while open, so that no run sweeping the folder
    // takes it for a leftover; free once closed.
    EXPECT_TRUE(PosixWriteLockHeld(p1));
    PosixClose(fd1);
    PosixClose(fd2);
    EXPECT_FALSE(PosixWriteLockHeld(p1));
    EXPECT_NE(p1, p2);
    EXPECT_TRUE(p1.startsWith(dir.path() + QStringLiteral("/.report.txt.")));
    EXPECT_TRUE(p1.endsWith(QStringLiteral(".tmp")));
    EXPECT_TRUE(Exists(p1));
    EXPECT_TRUE(Exists(p2));
    // A later run must know them for what they are, the long name cut too.
    EXPECT_TRUE(IsOwnTempFileName(QFileInfo(p1).fileName())) << p1.toStdString();
    EXPECT_TRUE(IsOwnTempFileName(QFileInfo(p2).fileName()));
    // A user's file of the same form lacks the mark; so do the forms the
    // program named its temporaries by before: neither is ever its own.
    const QString name = QFileInfo(p1).fileName();
    QString forged = name;
    forged[forged.size() - 5] = forged[forged.size() - 5] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    for (const QString& other : {forged, QStringLiteral(".report.txt.0123456789abcdef.tmp"),
                                 QStringLiteral(".report.txt.Ab3dEf9h.tmp"), QStringLiteral(".report.txt.k3j2x9a0b.tmp"),
                                 name.toUpper(), name.mid(1), name + QLatin1Char('~')})
        EXPECT_FALSE(IsOwnTempFileName(other)) << other.toStdString();
    // Another user's (or another key's) temporary is not this one's.
    const QByteArray kept = OwnMarkKey();
    SetOwnMarkKey(QByteArray(32, 'k'));
    EXPECT_FALSE(IsOwnTempFileName(name));
    EXPECT_TRUE(IsOwnTempFileName(OwnTempFileName(QStringLiteral("report.txt"))));
    SetOwnMarkKey(kept);
}

TEST(FileNameCodec, EveryByteSequenceGoesBothWaysAndOnlyTextWithABytesFormIsEncoded)
{
    const struct {
        QByteArray raw;
        std::u16string text;
    } names[] = {
        {"plain.txt", u"plain.txt"},
        {"caf\xc3\xa9", u"caf\u00e9"},
        {"\xf0\x9f\x98\x80", u"\U0001F600"},
        {"bad-\xff-name", u"bad-\xdcff-name"},
        {"latin-caf\xe9", u"latin-caf\xdce9"},
        {"cut-\xc3", u"cut-\xdcc3"},
        // Overlong, encoded surrogate, beyond U+10FFFF: byte by byte.
        {"\xc0\xaf", u"\xdcc0\xdcaf"},
        {"\xed\xa0\x80", u"\xdced\xdca0\xdc80"},
        {"\xf4\x90\x80\x80", u"\xdcf4\xdc90\xdc80\xdc80"},
    };
    for (const auto& n : names) {
        const QString text = QString::fromStdU16String(n.text);
        QString decoded;
        EXPECT_TRUE(DecodeFileName(n.raw, decoded));
        EXPECT_EQ(decoded, text) << n.raw.toHex().toStdString();
        EXPECT_EQ(EncodeFileName(text), n.raw) << n.raw.toHex().toStdString();
    }
    // No bytes of their own: a lone surrogate that stands for no byte, and
    // escaped bytes that would read back as other text.
    for (const std::u16string& text : {std::u16string(u"x\xd800"), std::u16string(u"x\xdc7f"),
                                       std::u16string(u"\xdcc3\xdca9")})
        EXPECT_TRUE(EncodeFileName(QString::fromStdU16String(text)).isEmpty());
}

TEST_F(PosixFileTest, NamesThatAreNotUtf8AreAddressedByTheirText)
{
    const QByteArray raw = QFile::encodeName(dir.path()) + "/bad-\xff-name";
    const int fd = open(raw.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    close(fd);

    TPosixDir d;
    ASSERT_EQ(d.Open(dir.path(), false), ERROR_SUCCESS);
    TPosixDirEntry entry;
    SysError err;
    QString name;
    while (d.Next(entry, err))
        if (entry.RawName == QByteArray("bad-\xff-name")) name = entry.Name;
    ASSERT_FALSE(name.isEmpty());
    const QString path = dir.path() + QLatin1Char('/') + name;
    TPosixStat st;
    EXPECT_EQ(PosixStat(path, false, st), ERROR_SUCCESS);
    EXPECT_EQ(PosixRenameNoReplace(path, path + QStringLiteral(".moved")), ERROR_SUCCESS);
    struct stat moved {};
    EXPECT_EQ(lstat((raw + ".moved").constData(), &moved), 0);
}

TEST_F(PosixFileTest, AFolderIsListedWholeOnceEachWithWhatItsEntriesAre)
{
    // Far more than one read of the folder takes, names of every length up
    // to the longest a file system allows among them.
    std::map<QByteArray, TPosixEntryType> wanted;
    const QByteArray base = QFile::encodeName(dir.path()) + '/';
    for (int i = 0; i < 700; ++i) {
        QByteArray name = QByteArray::number(i) + '-';
        name += QByteArray(i % 256 == 255 ? 255 - name.size() : i % 60, 'n');
        const int fd = open((base + name).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << name.constData();
        close(fd);
        wanted[name] = peFile;
    }
    ASSERT_EQ(mkdir((base + "sub").constData(), 0755), 0);
    ASSERT_EQ(symlink("sub", (base + "link").constData()), 0);
    ASSERT_EQ(mkfifo((base + "fifo").constData(), 0644), 0);
    wanted["sub"] = peDirectory;
    wanted["link"] = peSymlink;
    wanted["fifo"] = peOther;

    TPosixDir d;
    ASSERT_EQ(d.Open(dir.path(), false), ERROR_SUCCESS);
    std::map<QByteArray, TPosixEntryType> listed;
    TPosixDirEntry entry;
    SysError err = ERROR_SUCCESS;
    while (d.Next(entry, err)) {
        EXPECT_TRUE(listed.emplace(entry.RawName, entry.Type).second) << "twice: " << entry.RawName.constData();
        EXPECT_TRUE(entry.NameValid);
        EXPECT_EQ(QFile::encodeName(entry.Name), entry.RawName);
    }
    EXPECT_EQ(err, ERROR_SUCCESS);
    EXPECT_EQ(listed, wanted);
    // The end stays the end.
    EXPECT_FALSE(d.Next(entry, err));
    EXPECT_EQ(err, ERROR_SUCCESS);

    // A folder removed while it is read ends its listing without an error.
    TPosixDir gone;
    ASSERT_EQ(gone.Open(Path("sub"), false), ERROR_SUCCESS);
    ASSERT_EQ(rmdir((base + "sub").constData()), 0);
    EXPECT_FALSE(gone.Next(entry, err));
    EXPECT_EQ(err, ERROR_SUCCESS);

    d.Close();
    EXPECT_FALSE(d.IsOpen());
    EXPECT_FALSE(d.Next(entry, err));
    EXPECT_EQ(err, ERROR_INVALID_HANDLE);
    // A folder that is not there, or a file in its place.
    EXPECT_EQ(d.Open(Path("sub"), false), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(d.Open(Path("fifo"), false), ERROR_DIRECTORY);
    EXPECT_FALSE(d.IsOpen());
}

TEST_F(PosixFileTest, DirectoryHandlesDoNotFollowLinks)
{
    ASSERT_TRUE(QDir().mkdir(Path("real")));
    ASSERT_EQ(symlink("real", QFile::encodeName(Path("link")).constData()), 0);
    TPosixDir d;
    EXPECT_EQ(d.Open(Path("link"), false), ERROR_DIRECTORY);
    EXPECT_EQ(d.Open(Path("link"), true), ERROR_SUCCESS);
    TPosixDir top, sub;
    ASSERT_EQ(top.Open(dir.path(), false), ERROR_SUCCESS);
    EXPECT_EQ(sub.OpenAt(top, "link"), ERROR_DIRECTORY);
    EXPECT_EQ(sub.OpenAt(top, "real"), ERROR_SUCCESS);
}

TEST_F(PosixFileTest, StatReportsLinksAndTimes)
{
    const QString file = Path("f");
    ASSERT_TRUE(WriteBytes(file, "12345"));
    SetMtime(file, 1700000000, 123456789);
    ASSERT_EQ(symlink("f", QFile::encodeName(Path("l")).constData()), 0);
    TPosixStat st;
    ASSERT_EQ(PosixStat(Path("l"), true, st), ERROR_SUCCESS);
    EXPECT_TRUE(st.IsRegular());
    EXPECT_EQ(st.Size, 5);
    EXPECT_EQ(st.WriteTimeNs, int64_t{1700000000123456789});
    ASSERT_EQ(PosixStat(Path("l"), false, st), ERROR_SUCCESS);
    EXPECT_TRUE(st.IsSymlink());
    EXPECT_EQ(PosixStat(Path("nothing/below"), false, st), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(PosixStat(file + QStringLiteral("/below"), false, st), ERROR_PATH_NOT_FOUND);
}
