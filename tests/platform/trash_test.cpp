#include "platform/trash.h"
#include "support/env_override.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <optional>

using namespace corvasta;

namespace {

// The user's trash lives in XDG_DATA_HOME, here a temporary folder on the
// same volume as the files, so the home trash is the one used.
class TrashTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        dataHome.emplace("XDG_DATA_HOME", root.filePath(QStringLiteral("data")).toLocal8Bit());
        QDir().mkpath(root.filePath(QStringLiteral("data")));
    }

    static void Write(const QString& path, const QByteArray& data)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }

    QString TrashInfo(const QString& name) const
    {
        QFile file(root.filePath(QStringLiteral("data/Trash/info/") + name + QStringLiteral(".trashinfo")));
        if (!file.open(QIODevice::ReadOnly)) return QString();
        return QString::fromUtf8(file.readAll());
    }

    QTemporaryDir root;
    std::optional<corvasta::testing::EnvOverride> dataHome;
};

}  // namespace

TEST_F(TrashTest, FileAndFolderGoIntoTheTrashAndCanBeRestored)
{
    const QString file = root.filePath(QStringLiteral("report 2024.txt"));
    Write(file, "contents");
    const QString folder = root.filePath(QStringLiteral("old"));
    QDir().mkpath(folder + QStringLiteral("/sub"));
    Write(folder + QStringLiteral("/sub/a.txt"), "a");

    ASSERT_EQ(MoveToTrash(file), 0u);
    ASSERT_EQ(MoveToTrash(folder), 0u);
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_FALSE(QFile::exists(folder));

    const QString trashed = root.filePath(QStringLiteral("data/Trash/files/report 2024.txt"));
    QFile back(trashed);
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), QByteArray("contents"));
    back.close();
    EXPECT_TRUE(QFile::exists(root.filePath(QStringLiteral("data/Trash/files/old/sub/a.txt"))));

    // The info file names the original place, so the trash can put it back.
    // The path is written URI-escaped, as every trash reader expects.
    const QString info = TrashInfo(QStringLiteral("report 2024.txt"));
    EXPECT_TRUE(info.startsWith(QStringLiteral("[Trash Info]\nPath=") + QString::fromUtf8(QUrl::toPercentEncoding(file, "/")) +
                                QStringLiteral("\nDeletionDate=")))
        << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("report%202024.txt")));
    ASSERT_TRUE(QFile::rename(trashed, file));
    EXPECT_TRUE(QFile::exists(file));
}

TEST_F(TrashTest, ALinkGoesItselfNotItsTarget)
{
    const QString target = root.filePath(QStringLiteral("target.txt"));
    Write(target, "keep");
    const QString link = root.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(target, link));
    const QString dangling = root.filePath(QStringLiteral("dangling"));
    ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("gone")), dangling));

    EXPECT_EQ(MoveToTrash(link), 0u);
    EXPECT_EQ(MoveToTrash(dangling), 0u);
    EXPECT_TRUE(QFile::exists(target));
    EXPECT_FALSE(QFileInfo(link).isSymLink());
}

TEST_F(TrashTest, SameNamesGetTheirOwnEntries)
{
    for (int i = 0; i < 3; ++i) {
        const QString file = root.filePath(QStringLiteral("same.txt"));
        Write(file, QByteArray::number(i));
        ASSERT_EQ(MoveToTrash(file), 0u);
    }
    const QString files = root.filePath(QStringLiteral("data/Trash/files/"));
    for (const char* name : {"same.txt", "same.txt.2", "same.txt.3"}) {
        EXPECT_TRUE(QFile::exists(files + QLatin1String(name))) << name;
        EXPECT_FALSE(TrashInfo(QLatin1String(name)).isEmpty()) << name;
    }
}

TEST_F(TrashTest, MissingFileIsAnError)
{
    EXPECT_EQ(MoveToTrash(root.filePath(QStringLiteral("nothing"))), ERROR_FILE_NOT_FOUND);
}

// What a caller listed as a file or a link goes into the trash only while it
// is no folder: a folder found at its name stays whole where it is, and no
// note of it is left in the trash.
TEST_F(TrashTest, AnEntryListedAsNoFolderIsMovedOnlyWhileItIsNone)
{
    const QString file = root.filePath(QStringLiteral("a.txt"));
    Write(file, "a");
    const QString link = root.filePath(QStringLiteral("to-folder"));
    const QString folder = root.filePath(QStringLiteral("folder"));
    QDir().mkpath(folder);
    Write(folder + QStringLiteral("/kept.txt"), "kept");
    ASSERT_TRUE(QFile::link(folder, link));

    EXPECT_EQ(MoveToTrash(file, QString(), TTrashItem::NotFolder), 0u);
    EXPECT_EQ(MoveToTrash(link, QString(), TTrashItem::NotFolder), 0u);
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_NE(MoveToTrash(folder, QString(), TTrashItem::NotFolder), 0u);
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/kept.txt")));
    EXPECT_TRUE(TrashInfo(QStringLiteral("folder")).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(root.filePath(QStringLiteral("data/Trash/files/folder"))));
}
