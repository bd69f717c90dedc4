/*
 * Follows the archive bit on real files: set on a new file, unset after ClearArchiveBit, and set
 * again by SetArchiveBit or by a change to the file. The fixture supplies a ten-byte file in a
 * folder that keeps user attributes, and its tests read the bit through IsSet. The last test does
 * without the fixture and runs on /proc, where no mark can be stored.
 */
#include "platform/archive_bit.h"

#include "platform/extended_attributes.h"

#include "support/file_fixtures.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class ArchiveBitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = XattrTempDir();
        if (!dir) GTEST_SKIP() << "no folder with user extended attributes (tried /dev/shm and /tmp)";
        file = dir->filePath(QStringLiteral("data.bin"));
        ASSERT_TRUE(WriteBytes(file, "0123456789"));
        SetMtime(file, 1600000000);  // a file last written long ago
    }

    // ArchiveBitSet is handed the caller's stat, so a fresh one is taken on each call; an older
    // one could describe the file before the change under test. The same follow goes to both
    // calls, so that both look at the link or both at its target.
    bool IsSet(const QString& path, bool follow = true)
    {
        TPosixStat st;
        EXPECT_EQ(PosixStat(path, follow, st), ERROR_SUCCESS);
        return ArchiveBitSet(path, st, follow);
    }

    std::unique_ptr<QTemporaryDir> dir;
    QString file;
};

}  // namespace

TEST_F(ArchiveBitTest, ANewFileReadsSetAndClearingSticks)
{
    EXPECT_TRUE(IsSet(file));
    ASSERT_EQ(ClearArchiveBit(file, true), ERROR_SUCCESS);
    EXPECT_FALSE(IsSet(file));
    ASSERT_EQ(SetArchiveBit(file, true), ERROR_SUCCESS);
    EXPECT_TRUE(IsSet(file));
}

TEST_F(ArchiveBitTest, EveryKindOfChangeSetsTheBitAgain)
{
    // Each case gives the change away by something different. The rewrite keeps the size at 10
    // bytes, the truncation puts the time back but leaves 5 bytes, the replacement has the old
    // size and time but is another inode, and the last leaves the content alone.
    const struct {
        const char* what;
        std::function<void()> change;
    } changes[] = {
        {"rewritten with the same size", [&] { WriteBytes(file, "abcdefghij"); }},
        {"truncated, old time put back", [&] { WriteBytes(file, "01234"); SetMtime(file, 1600000000); }},
        {"replaced by another file, old time put back",
         [&] {
             const QString other = dir->filePath(QStringLiteral("other"));
             WriteBytes(other, "0123456789");
             SetMtime(other, 1600000000);
             rename(QFile::encodeName(other).constData(), QFile::encodeName(file).constData());
         }},
        {"only its time changed", [&] { SetMtime(file, 1600000001); }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        // Each round inherits the file the previous one left. The time is set before clearing,
        // because a time change after it sets the bit again, as the last case shows.
        SetMtime(file, 1600000000);
        ASSERT_EQ(ClearArchiveBit(file, true), ERROR_SUCCESS);
        ASSERT_FALSE(IsSet(file));
        c.change();
        EXPECT_TRUE(IsSet(file));
    }
}

TEST_F(ArchiveBitTest, AWriteRightAfterClearingIsNeverMissed)
{
    // The file was written a moment ago: a second write within the same
    // clock tick keeps the same last-write time and size. Whatever the
    // timestamp granularity, the bit must read set after that write.
    for (int round = 0; round < 50; ++round) {
        // Both texts are ten bytes long, so the size cannot reveal the second write.
        ASSERT_TRUE(WriteBytes(file, "first data"));
        ASSERT_EQ(ClearArchiveBit(file, true), ERROR_SUCCESS);
        ASSERT_TRUE(WriteBytes(file, "other data"));
        ASSERT_TRUE(IsSet(file)) << "round " << round;
    }
}

TEST_F(ArchiveBitTest, AReadOnlyFileCanBeClearedAndKeepsItsMode)
{
    // Linux wants write permission on a file to set a user attribute, which mode 0444 denies to an
    // ordinary owner.
    ASSERT_EQ(chmod(QFile::encodeName(file).constData(), 0444), 0);
    EXPECT_EQ(ClearArchiveBit(file, true), ERROR_SUCCESS);
    EXPECT_FALSE(IsSet(file));
    EXPECT_EQ(StatOf(file).st_mode & 07777, 0444u);
    EXPECT_EQ(SetArchiveBit(file, true), ERROR_SUCCESS);
    EXPECT_TRUE(IsSet(file));
    EXPECT_EQ(StatOf(file).st_mode & 07777, 0444u);
}

TEST_F(ArchiveBitTest, TheMarkIsKeptOutOfTheStreams)
{
    ASSERT_EQ(ClearArchiveBit(file, true), ERROR_SUCCESS);
    ASSERT_EQ(XattrSet(file, "user.comment", "hello", true), ERROR_SUCCESS);
    QList<QByteArray> names;
    ASSERT_EQ(ListUserStreams(file, names), ERROR_SUCCESS);
    EXPECT_EQ(names, QList<QByteArray>{QByteArray("user.comment")});
}

TEST_F(ArchiveBitTest, LinksThemselvesAndSpecialFilesAlwaysReadSet)
{
    const QString link = dir->filePath(QStringLiteral("link"));
    ASSERT_EQ(symlink("data.bin", QFile::encodeName(link).constData()), 0);
    // Linux allows user attributes on regular files and folders only, so a link or a fifo cannot
    // carry the mark: clearing reports success and the bit still reads set.
    EXPECT_EQ(ClearArchiveBit(link, false), ERROR_SUCCESS);
    EXPECT_TRUE(IsSet(link, false));
    // Through the link the file itself is cleared.
    EXPECT_EQ(ClearArchiveBit(link, true), ERROR_SUCCESS);
    EXPECT_FALSE(IsSet(file));

    const QString fifo = dir->filePath(QStringLiteral("fifo"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(ClearArchiveBit(fifo, true), ERROR_SUCCESS);
    EXPECT_TRUE(IsSet(fifo));
}

TEST(ArchiveBitWithoutXattrs, ReadsSetAndClearingChangesNothing)
{
    // /proc keeps no extended attributes (and this file is the test's own, so
    // permissions do not get in first): a full copy every time, never a
    // missed change.
    const QString path = QStringLiteral("/proc/self/comm");
    TPosixStat st;
    ASSERT_EQ(PosixStat(path, true, st), ERROR_SUCCESS);
    EXPECT_TRUE(ArchiveBitSet(path, st, true));
    EXPECT_EQ(ClearArchiveBit(path, true), ERROR_SUCCESS);
    EXPECT_TRUE(ArchiveBitSet(path, st, true));
}
