/*
 * Checks the file that marks a running backup: its bytes, who may create or remove it, and how one
 * left by a killed run is read back and deleted. A process holds one lock at a time, so cases that
 * need a rival owner fork a child, wait on a pipe for its report, and then kill or release it. In
 * the test process itself a successful CreateLockFile is paired with ReleaseLockFile, since a lock
 * still held would make the create of a later case in the same process fail.
 */
#include "foundation/lock_file.h"

#include "foundation/date_format.h"
#include "foundation/file_times.h"
#include "foundation/qstring_print.h"
#include "support/file_fixtures.h"
#include "support/ordinary_user.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

QString TaskName()
{
    return QStringLiteral("/home/ux/daily.buj");  // 18 characters
}

// A second process that takes the lock with the program's own code and holds
// it until told to release it or to die as a crashed run would.
class LockHolder {
public:
    // The values are the bytes sent down the pipe. The child tests for Crash alone, so Release, or
    // a pipe that closes without a byte, leads to the normal release.
    enum Ending : char { Release = 'r', Crash = 'c' };

    // Returns once the child has reported whether it got the lock, so Created() is settled from
    // then on. If a pipe cannot be made, pid_ stays -1, Created() is false and End() does nothing.
    LockHolder(const QString& dir, const QString& text)
    {
        int up[2], down[2];
        if (pipe(up) != 0 || pipe(down) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(up[0]);
            // Without this the child would itself keep the write end open, and its read below
            // would not end if the test process went away.
            close(down[1]);
            // Runs after the fork, so that the lock is taken by the child and the test process
            // holds none.
            const char created = CreateLockFile(dir, text) ? 'y' : 'n';
            (void)!write(up[1], &created, 1);
            char ending = 0;
            (void)!read(down[0], &ending, 1);
            // SIGKILL cannot be caught, so no cleanup code runs and the file stays behind for the
            // system to unlock.
            if (ending == Crash) raise(SIGKILL);
            ReleaseLockFile();
            (void)!write(up[1], "d", 1);
            // Keeps the child from returning into the test body and from running the exit handlers
            // it inherited from the test process.
            _exit(0);
        }
        // With the parent's copy of the write end closed, a child that dies before it reports ends
        // the read below with 0 bytes instead of blocking it.
        close(up[1]);
        close(down[0]);
        toChild_ = down[1];
        fromChild_ = up[0];
        char created = 0;
        created_ = read(fromChild_, &created, 1) == 1 && created == 'y';
    }
    // A case that has not ended the child gets a crash; after an explicit End() this does nothing.
    ~LockHolder() { End(Crash); }

    bool Created() const { return created_; }

    void End(Ending ending)
    {
        if (pid_ <= 0) return;
        const char c = ending;
        (void)!write(toChild_, &c, 1);
        int status = 0;
        // Once the child is reaped its descriptors are closed and its lock is gone, so the checks
        // that follow do not race with it.
        waitpid(pid_, &status, 0);
        close(toChild_);
        // Closed after the wait, so that the child's last write still has a reader and raises no
        // SIGPIPE.
        close(fromChild_);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
    bool created_ = false;
};

// A run of an earlier build, which named its lock file "Vellbrin.lock": a
// child that writes and locks it the same way and is killed as a crashed
// run would be.
class EarlierBuildRun {
public:
    // Uses plain system calls instead of CreateLockFile, because the file must carry the other
    // name. The text comes as finished UTF-16 bytes and is written unchanged.
    EarlierBuildRun(const QString& dir, const QByteArray& utf16Text)
    {
        const QByteArray name = QFile::encodeName(dir + QStringLiteral("Vellbrin.lock"));
        int up[2];
        if (pipe(up) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(up[0]);
            const int fd = open(name.constData(), O_RDWR | O_CREAT | O_EXCL, 0644);
            // The zeroed fields matter: the range starts at offset 0 of the file, and F_OFD_SETLK
            // demands that l_pid be 0.
            struct flock fl {};
            fl.l_type = F_WRLCK;
            fl.l_len = 10;
            // The lock is taken before the text is written, and "y" is sent only if opening,
            // locking and the complete write succeeded. F_OFD_SETLK does not wait, so a conflict
            // shows as a failure and not as a hang.
            const bool ok = fd >= 0 && fcntl(fd, F_OFD_SETLK, &fl) == 0 &&
                            write(fd, utf16Text.constData(), utf16Text.size()) == utf16Text.size();
            (void)!write(up[1], ok ? "y" : "n", 1);
            // The lock belongs to the open file description, so it lasts as long as the child
            // lives with fd open.
            for (;;) pause();
        }
        close(up[1]);
        char c = 0;
        running_ = read(up[0], &c, 1) == 1 && c == 'y';
        close(up[0]);
    }
    ~EarlierBuildRun() { Crash(); }

    bool Running() const { return running_; }

    void Crash()
    {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        int status = 0;
        // Waiting for the child to be gone makes sure its lock is dropped before the test looks
        // for a left-over.
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    bool running_ = false;
};

// Runs ReadLockFile in a child process; its result and the text it read.
std::pair<bool, QString> ReadInChild(const QString& dir)
{
    int up[2];
    if (pipe(up) != 0) return {false, QStringLiteral("<no pipe>")};
    const pid_t pid = fork();
    if (pid == 0) {
        close(up[0]);
        QString text;
        TDateTime time = 0;
        const bool ok = ReadLockFile(dir, text, time);
        // The first byte is the result and the rest is the text in UTF-8, so a bare "0" means
        // false with an empty text.
        const QByteArray reply = (ok ? "1" : "0") + text.toUtf8();
        (void)!write(up[1], reply.constData(), reply.size());
        _exit(0);
    }
    // The loop below ends at end of file, which does not come while the parent still holds a write
    // end.
    close(up[1]);
    QByteArray reply;
    char buffer[256];
    ssize_t n;
    while ((n = read(up[0], buffer, sizeof buffer)) > 0) reply.append(buffer, n);
    close(up[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return {reply.startsWith('1'), QString::fromUtf8(reply.mid(1))};
}

}  // namespace

TEST(LockFile, ContentAndLifecycle)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString dir = tmp.path() + QLatin1Char('/');
    const QString lock = dir + QStringLiteral("corvasta.lock");

    EXPECT_FALSE(LockFileExists(dir));
    ASSERT_TRUE(CreateLockFile(dir, TaskName()));
    EXPECT_TRUE(LockFileExists(dir));
    const QByteArray bytes = ReadBytes(lock);
    // 18 characters of two bytes each. A byte-order mark or a closing zero character would make it
    // 38.
    ASSERT_EQ(bytes.size(), 36);
    EXPECT_EQ(bytes[0], '/');  // the first character's low byte: no byte-order mark
    EXPECT_EQ(bytes[1], '\0');
    // Low byte first. The length is given because the literal holds a zero byte.
    EXPECT_EQ(bytes.right(2), QByteArray("j\0", 2));
    // Nothing is left beside it.
    EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"corvasta.lock"});

    // One lock per process.
    QTemporaryDir other;
    // The folder is a different one, so it is the lock already held by this process that refuses,
    // and the refusal leaves no file there.
    EXPECT_FALSE(CreateLockFile(other.path() + QLatin1Char('/'), TaskName()));
    EXPECT_FALSE(LockFileExists(other.path() + QLatin1Char('/')));

    ReleaseLockFile();
    EXPECT_FALSE(Exists(lock));
    ReleaseLockFile();  // nothing held: nothing happens

    // Non-ASCII names survive the round trip.
    const QString name = QStringLiteral("/home/jürgen/Sicherung €.buj");
    // Works in the same folder again because the release gave up both the file and the process's
    // hold on it.
    ASSERT_TRUE(CreateLockFile(dir, name));
    ReleaseLockFile();
    EXPECT_FALSE(Exists(lock));
}

TEST(LockFile, AnExistingFileIsNeverOverwritten)
{
    QTemporaryDir tmp;
    const QString dir = tmp.path() + QLatin1Char('/');
    const QString lock = dir + QStringLiteral("corvasta.lock");
    ASSERT_TRUE(WriteBytes(lock, QByteArray("o\0l\0d\0", 6)));
    EXPECT_FALSE(CreateLockFile(dir, TaskName()));
    // The same six bytes, so the refused attempt neither emptied nor rewrote the file.
    EXPECT_EQ(ReadBytes(lock), QByteArray("o\0l\0d\0", 6));
    // Releasing after the failed attempt leaves the other run's file alone.
    ReleaseLockFile();
    EXPECT_TRUE(Exists(lock));

    // A dangling link in its place counts as well.
    QTemporaryDir linked;
    const QString linkDir = linked.path() + QLatin1Char('/');
    ASSERT_TRUE(QFile::link(linkDir + QStringLiteral("nowhere"), linkDir + QStringLiteral("corvasta.lock")));
    EXPECT_FALSE(CreateLockFile(linkDir, TaskName()));
    // The create did not go through the link and make its target.
    EXPECT_FALSE(Exists(linkDir + QStringLiteral("nowhere")));
}

TEST(LockFile, LeftOversAreReadOnceInLocalTime)
{
    QTemporaryDir tmp;
    const QString dir = tmp.path() + QLatin1Char('/');
    const QString lock = dir + QStringLiteral("corvasta.lock");
    QString text = QStringLiteral("stale");
    TDateTime time = 0;

    // With no file to read, the text is cleared and the time is set to the present; the two clock
    // readings bracket it.
    const TDateTime before = Now();
    EXPECT_FALSE(ReadLockFile(dir, text, time));
    EXPECT_EQ(text, QString());
    EXPECT_GE(time, before);
    EXPECT_LE(time, Now());

    // POSIX zone strings count westward, so -3 means UTC+3.
    ScopedTimeZone zone("XST-3");  // three hours east of UTC
    // Nine characters in 18 bytes; the byte added next makes 19, of which the last has no partner.
    QByteArray content("d\0a\0i\0l\0y\0.\0b\0u\0j\0", 18);
    content.append('x');  // a trailing odd byte is no character
    ASSERT_TRUE(WriteBytes(lock, content));
    SetMtime(lock, 1767225600);  // 2026-01-01 00:00:00 UTC
    EXPECT_TRUE(ReadLockFile(dir, text, time));
    EXPECT_EQ(text, QStringLiteral("daily.buj"));
    // The start time is the file's modification time: midnight UTC plus three hours gives 03:00.
    EXPECT_EQ(FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), time), QStringLiteral("2026-01-01 03:00:00"));
    // Reading a left-over removes it, which is why the second call finds nothing.
    EXPECT_FALSE(Exists(lock));
    EXPECT_FALSE(ReadLockFile(dir, text, time));

    EXPECT_EQ(CatchUpQuestion(QStringLiteral("/t/daily.buj"), EncodeDateTime(2026, 1, 1, 3, 0, 0, 0)),
              QStringLiteral("Due to a system error, the following backup could not be completed:\r\n/t/daily.buj\r\n"
                             "Start time: 2026-01-01 03:00:00\r\nDo you want to catch up on this backup now?"));
}

TEST(LockFile, ALockHeldByAnotherProcessStays)
{
    QTemporaryDir tmp;
    const QString dir = tmp.path() + QLatin1Char('/');
    const QString lock = dir + QStringLiteral("corvasta.lock");
    {
        LockHolder holder(dir, TaskName());
        ASSERT_TRUE(holder.Created());
        QString text;
        TDateTime time = 0;
        EXPECT_FALSE(ReadLockFile(dir, text, time));
        EXPECT_EQ(text, QString());
        EXPECT_TRUE(Exists(lock));
        EXPECT_TRUE(LockFileExists(dir));
        // This process holds nothing, so here it is the other process's lock that refuses, and the
        // release that follows must not remove that file.
        EXPECT_FALSE(CreateLockFile(dir, QStringLiteral("/home/u/other.buj")));
        ReleaseLockFile();
        EXPECT_TRUE(Exists(lock));
        EXPECT_EQ(ReadBytes(lock).size(), 36);

        // The run breaks off: the system drops its lock, the file stays ...
        holder.End(LockHolder::Crash);
    }
    EXPECT_TRUE(Exists(lock));
    // ... and the next logon start finds it.
    QString text;
    TDateTime time = 0;
    // The same call failed above while the holder lived. The difference is the lock, not the file,
    // which has stayed as it was.
    EXPECT_TRUE(ReadLockFile(dir, text, time));
    EXPECT_EQ(text, TaskName());
    EXPECT_FALSE(Exists(lock));

    // A run that ends normally removes its file.
    LockHolder normal(dir, TaskName());
    ASSERT_TRUE(normal.Created());
    normal.End(LockHolder::Release);
    EXPECT_FALSE(Exists(lock));
}

TEST(LockFile, OtherProcessesSeeThisProcesssLock)
{
    QTemporaryDir tmp;
    const QString dir = tmp.path() + QLatin1Char('/');
    ASSERT_TRUE(CreateLockFile(dir, TaskName()));
    const auto [read, text] = ReadInChild(dir);
    EXPECT_FALSE(read);
    EXPECT_EQ(text, QString());
    EXPECT_TRUE(LockFileExists(dir));
    // The same process reading at a logon start does not take its own lock for a left-over.
    QString own;
    TDateTime time = 0;
    // Checked apart from the child because classic fcntl locks do not conflict within one process.
    EXPECT_FALSE(ReadLockFile(dir, own, time));
    EXPECT_TRUE(LockFileExists(dir));
    ReleaseLockFile();
    EXPECT_FALSE(LockFileExists(dir));
}

TEST(LockFile, AFailedWriteLeavesNoFile)
{
    QTemporaryDir tmp;
    const QString mount = tmp.path() + QStringLiteral("/small");
    ASSERT_TRUE(QDir().mkpath(mount));
    ScopedTmpfs fs(mount, 4);
    if (!fs.Mounted()) GTEST_SKIP() << fs.Reason();
    const QString dir = mount + QLatin1Char('/');
    // The name takes 80,000 bytes in UTF-16, meant to be more than the small file system can hold.
    EXPECT_FALSE(CreateLockFile(dir, QString(40000, QLatin1Char('x'))));
    // A partly written file would pass for the left-over of a broken run at the next start.
    EXPECT_TRUE(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    // The failed attempt must not leave the process believing that it holds a lock.
    EXPECT_TRUE(CreateLockFile(dir, TaskName()));
    ReleaseLockFile();
}

TEST(LockFile, AFolderThatCannotBeWrittenGivesFalse)
{
    QTemporaryDir tmp;
    const QByteArray path = QFile::encodeName(tmp.path());
    ASSERT_EQ(chmod(path.constData(), 0500), 0);
    // Root may write in spite of the mode bits, so the attempt has to be made as an ordinary user.
    AsOrdinaryUser([&] {
        EXPECT_FALSE(CreateLockFile(tmp.path() + QLatin1Char('/'), TaskName()));
        EXPECT_FALSE(LockFileExists(tmp.path() + QLatin1Char('/')));
    });
    // Write permission is needed again for the create below and for removing the temporary folder.
    chmod(path.constData(), 0700);
    EXPECT_TRUE(CreateLockFile(tmp.path() + QLatin1Char('/'), TaskName()));
    ReleaseLockFile();
}

// While builds that named the lock file differently may still run, their
// lock counts as a running backup, and their left-over is caught up too.
TEST(LockFile, AnEarlierBuildsLockIsRespected)
{
    QTemporaryDir tmp;
    const QString dir = tmp.path() + QLatin1Char('/');
    const QString earlier = dir + QStringLiteral("Vellbrin.lock");
    {
        EarlierBuildRun run(dir, QByteArray("o\0l\0d\0.\0b\0u\0j\0", 14));
        ASSERT_TRUE(run.Running());
        EXPECT_TRUE(LockFileExists(dir));
        EXPECT_FALSE(CreateLockFile(dir, TaskName()));
        EXPECT_FALSE(Exists(dir + QStringLiteral("corvasta.lock")));
        QString text;
        TDateTime time = 0;
        // The holder lives, so the file under the earlier name is no left-over yet and has to
        // stay.
        EXPECT_FALSE(ReadLockFile(dir, text, time));
        EXPECT_TRUE(Exists(earlier));
        run.Crash();
    }
    QString text;
    TDateTime time = 0;
    EXPECT_TRUE(ReadLockFile(dir, text, time));
    EXPECT_EQ(text, QStringLiteral("old.buj"));
    EXPECT_FALSE(Exists(earlier));
    EXPECT_FALSE(LockFileExists(dir));

    // Our own left-over comes first; the earlier one waits for the next start.
    ASSERT_TRUE(WriteBytes(earlier, QByteArray("o\0l\0d\0", 6)));
    ASSERT_TRUE(WriteBytes(dir + QStringLiteral("corvasta.lock"), QByteArray("n\0e\0w\0", 6)));
    // One call consumes one left-over: first "new", then "old", then nothing.
    EXPECT_TRUE(ReadLockFile(dir, text, time));
    EXPECT_EQ(text, QStringLiteral("new"));
    EXPECT_TRUE(ReadLockFile(dir, text, time));
    EXPECT_EQ(text, QStringLiteral("old"));
    EXPECT_FALSE(ReadLockFile(dir, text, time));
}

TEST(LockFile, BothNamesAreLockFilesInAnyCase)
{
    for (const char* name : {"corvasta.lock", "CORVASTA.LOCK", "Vellbrin.lock", "vellbrin.Lock"})
        EXPECT_TRUE(IsLockFileName(QString::fromLatin1(name))) << name;
    // The whole name has to match: a suffix, a missing extension, another stem or a leading dot is
    // enough to fail.
    for (const char* name : {"corvasta.lock.bak", "corvasta", "x.lock", ".corvasta.lock"})
        EXPECT_FALSE(IsLockFileName(QString::fromLatin1(name))) << name;
}
