#include "services/network_shares.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace corvasta;

namespace {

QByteArray ReadAll(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

}  // namespace

TEST(NetworkShares, ShareUriOfPaths)
{
    const struct {
        const char* path;
        const char* uri;
        const char* rest;
    } cases[] = {
        {"//nas/data", "smb://nas/data/", ""},
        {"//nas/data/backup/daily/", "smb://nas/data/", "backup/daily"},
        {"smb://nas:4450/data/backup", "smb://nas:4450/data/", "backup"},
        {"SMB://nas/data", "smb://nas/data/", ""},
        {"//nas", "", ""},
        {"/mnt/nas/data", "", ""},
        {"relative/path", "", ""},
    };
    for (const auto& c : cases) {
        QString rest = QStringLiteral("junk");
        EXPECT_EQ(ShareUri(QString::fromLatin1(c.path), &rest), QString::fromLatin1(c.uri)) << c.path;
        EXPECT_EQ(rest, QString::fromLatin1(c.rest)) << c.path;
    }
}

TEST(NetworkShares, TestWriteAccessNeverTouchesAFileOfTheProbesName)
{
    // Every probe name but one is a file of the user's: the test finds the
    // free name, and each file keeps its content.
    QTemporaryDir dir;
    for (int i = 0; i < 1000; ++i) {
        if (i == 417) continue;
        QFile f(dir.filePath(QStringLiteral("test-%1.tmp").arg(i, 3, 10, QLatin1Char('0'))));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep " + QByteArray::number(i));
    }
    EXPECT_EQ(TestWriteAccess(dir.path()), ERROR_SUCCESS);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 999);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("test-417.tmp"))));
    for (int i : {0, 7, 99, 416, 418, 999})
        EXPECT_EQ(ReadAll(dir.filePath(QStringLiteral("test-%1.tmp").arg(i, 3, 10, QLatin1Char('0')))),
                  "keep " + QByteArray::number(i));

    // All names taken: not writable as far as the test can tell, and still
    // nothing touched.
    QFile last(dir.filePath(QStringLiteral("test-417.tmp")));
    ASSERT_TRUE(last.open(QIODevice::WriteOnly));
    last.write("mine");
    last.close();
    EXPECT_NE(TestWriteAccess(dir.path()), ERROR_SUCCESS);
    EXPECT_EQ(ReadAll(last.fileName()), "mine");
}

// Two runs into one new folder test it at once: neither removes a folder
// the other may be writing into.
TEST(NetworkShares, TestWriteAccessMakesTheMissingFoldersAndLeavesOnlyThem)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("a/b/c"));
    EXPECT_EQ(TestWriteAccess(missing), ERROR_SUCCESS);
    EXPECT_TRUE(QFileInfo(missing).isDir());
    EXPECT_TRUE(QDir(missing).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

// A file where the folder should be, at the end of the path or above it,
// is the reason, told as such; the file is left as it was and nothing is
// made beside it.
TEST(NetworkShares, TestWriteAccessNamesAFileInPlaceOfTheFolder)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("mine");
    file.close();
    for (const char* below : {"", "/sub", "/sub/deeper"}) {
        SCOPED_TRACE(below);
        EXPECT_EQ(TestWriteAccess(file.fileName() + QLatin1String(below)), ERROR_DIRECTORY);
        EXPECT_EQ(ReadAll(file.fileName()), "mine");
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("plain")});
    }
}
