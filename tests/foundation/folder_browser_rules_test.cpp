#include "foundation/folder_browser_rules.h"

#include "foundation/qstring_print.h"
#include "support/file_fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace corvasta;

TEST(FolderBrowserRules, HistoryKeepsFifteenNewestFirst)
{
    QStringList history;
    for (int i = 1; i <= 16; ++i) AddDirToHistory(history, QStringLiteral("/d%1").arg(i));
    EXPECT_EQ(history.size(), 15);
    EXPECT_EQ(history.first(), QStringLiteral("/d16"));
    EXPECT_EQ(history.last(), QStringLiteral("/d2"));
    AddDirToHistory(history, QStringLiteral("/d9"));
    EXPECT_EQ(history.first(), QStringLiteral("/d9"));
    EXPECT_EQ(history.count(QStringLiteral("/d9")), 1);
    AddDirToHistory(history, QStringLiteral("/D9"));  // another folder on Linux
    EXPECT_EQ(history.size(), 15);
    EXPECT_EQ(history[1], QStringLiteral("/d9"));
    AddDirToHistory(history, QString());
    EXPECT_EQ(history.first(), QStringLiteral("/D9"));
}

TEST(FolderBrowserRules, SettingsRoundTripAndDamagedEntriesDropAlone)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("settings.ini"));
    TDirDialogSettings none;
    none.Left = 7;
    EXPECT_FALSE(LoadDirDialogSettings(ini, QStringLiteral("Directories"), none));
    EXPECT_EQ(none.Left, 7);

    TDirDialogSettings saved;
    saved.History = {QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c")};
    saved.Top = 40;
    saved.Left = 30;
    saved.Height = 500;
    saved.DirWidth = 300;
    saved.FileWidth = 200;
    saved.FileView = true;
    SaveDirDialogSettings(ini, QStringLiteral("Directories"), saved);
    {
        TMemIniFile file(ini);
        file.WriteString(QStringLiteral("Directories"), QStringLiteral("History1"), QStringLiteral("   "));
        file.WriteString(QStringLiteral("Directories"), QStringLiteral("Height"), QStringLiteral("tall"));
        file.UpdateFile();
    }
    TDirDialogSettings back;
    back.Height = 333;
    ASSERT_TRUE(LoadDirDialogSettings(ini, QStringLiteral("Directories"), back));
    EXPECT_EQ(back.History, (QStringList{"/a", "/c"}));
    EXPECT_EQ(back.Top, 40);
    EXPECT_EQ(back.Height, 333);  // unreadable: the current value stays
    EXPECT_EQ(back.DirWidth, 300);
    EXPECT_TRUE(back.FileView);

    // A shorter history later leaves no key of the longer one behind.
    saved.History = {QStringLiteral("/z")};
    SaveDirDialogSettings(ini, QStringLiteral("Directories"), saved);
    ASSERT_TRUE(LoadDirDialogSettings(ini, QStringLiteral("Directories"), back));
    EXPECT_EQ(back.History, QStringList{QStringLiteral("/z")});
}

TEST(FolderBrowserRules, NamesAndFoldersThatMayNotBeTouched)
{
    for (const char* bad : {"", ".", "..", "a/b", "../x"}) EXPECT_FALSE(ValidNewFolderName(QString::fromLatin1(bad)));
    EXPECT_TRUE(ValidNewFolderName(QStringLiteral("new folder")));

    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("work/sub")));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("work")), dir.filePath(QStringLiteral("link"))));
    EXPECT_TRUE(FolderMayBeDeleted(dir.filePath(QStringLiteral("work/sub"))));
    EXPECT_TRUE(FolderMayBeDeleted(dir.filePath(QStringLiteral("link"))));
    EXPECT_FALSE(FolderMayBeDeleted(dir.filePath(QStringLiteral("work/sub/.."))));
    EXPECT_FALSE(FolderMayBeDeleted(dir.filePath(QStringLiteral("missing"))));
    EXPECT_FALSE(FolderMayBeDeleted(QStringLiteral("/")));
    EXPECT_FALSE(FolderMayBeDeleted(QDir::homePath()));
    EXPECT_FALSE(FolderMayBeDeleted(QStringLiteral("relative/path")));
}

namespace {

bool WriteTreeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

}  // namespace

// A tree deleted for good goes whole, read-only parts included; links in it
// go as links, and what they point to outside the tree stays, also when the
// chosen folder is itself a link.
TEST(FolderBrowserRules, DeletingATreeForGoodStaysInsideIt)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QDir dir(root.path());
    for (const char* folder : {"tree/a/deep/er", "tree/b", "tree/empty", "outside/keep"})
        ASSERT_TRUE(dir.mkpath(QString::fromLatin1(folder)));
    for (const char* file : {"tree/top.txt", "tree/a/one", "tree/a/deep/two", "tree/a/deep/er/three", "tree/b/ro",
                             "outside/keep/precious.txt", "outside/file.txt"})
        ASSERT_TRUE(WriteTreeFile(dir.filePath(QString::fromLatin1(file)), "data"));
    ASSERT_TRUE(QFile::setPermissions(dir.filePath(QStringLiteral("tree/b/ro")), QFile::ReadOwner));
    // A folder of the user's own that is read-only to them.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.filePath(QStringLiteral("tree/a/deep"))).constData(), 0555), 0);
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("outside/keep")), dir.filePath(QStringLiteral("tree/a/to-folder"))));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("outside/file.txt")), dir.filePath(QStringLiteral("tree/to-file"))));
    ASSERT_TRUE(QFile::link(QStringLiteral("../../outside"), dir.filePath(QStringLiteral("tree/b/relative"))));

    const TTreeDeletion done = DeleteFolderTree(dir.filePath(QStringLiteral("tree")));
    EXPECT_EQ(done.Failures, 0) << done.FirstFailure.toStdString();
    // tree, a, deep, er, b, empty; the files and the three links.
    EXPECT_EQ(done.Folders, 6);
    EXPECT_EQ(done.Files, 8);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("tree"))));
    for (const char* kept : {"outside/keep/precious.txt", "outside/file.txt"})
        EXPECT_TRUE(QFileInfo(dir.filePath(QString::fromLatin1(kept))).isFile()) << kept;

    // The chosen folder is a link: the link goes alone.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("outside")), dir.filePath(QStringLiteral("shown"))));
    const TTreeDeletion link = DeleteFolderTree(dir.filePath(QStringLiteral("shown")));
    EXPECT_EQ(link.Failures, 0) << link.FirstFailure.toStdString();
    EXPECT_EQ(link.Folders, 1);
    EXPECT_EQ(link.Files, 0);
    EXPECT_FALSE(QFileInfo(dir.filePath(QStringLiteral("shown"))).isSymLink());
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("outside/keep/precious.txt"))).isFile());

    const TTreeDeletion missing = DeleteFolderTree(dir.filePath(QStringLiteral("missing")));
    EXPECT_EQ(missing.Failures, 1);
    EXPECT_TRUE(missing.FirstFailure.startsWith(dir.filePath(QStringLiteral("missing")) + QStringLiteral(": ")))
        << missing.FirstFailure.toStdString();
}

// A volume mounted inside the tree is another file system: nothing on it
// goes, and it keeps the folders above it, while the rest of the tree goes.
TEST(FolderBrowserRules, DeletingATreeLeavesAVolumeMountedInIt)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QDir dir(root.path());
    ASSERT_TRUE(dir.mkpath(QStringLiteral("tree/holds/volume")));
    ASSERT_TRUE(dir.mkpath(QStringLiteral("tree/other")));
    ASSERT_TRUE(WriteTreeFile(dir.filePath(QStringLiteral("tree/other/x")), "x"));
    TTreeDeletion done;
    {
        corvasta::testing::ScopedTmpfs volume(dir.filePath(QStringLiteral("tree/holds/volume")), 64);
        ASSERT_TRUE(volume.Mounted()) << volume.Reason();
        ASSERT_TRUE(WriteTreeFile(dir.filePath(QStringLiteral("tree/holds/volume/on-volume")), "v"));
        done = DeleteFolderTree(dir.filePath(QStringLiteral("tree")));
        EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("tree/holds/volume/on-volume"))).isFile());
    }
    EXPECT_EQ(done.Failures, 1);
    EXPECT_TRUE(done.FirstFailure.startsWith(dir.filePath(QStringLiteral("tree/holds/volume")) + QStringLiteral(": ")))
        << done.FirstFailure.toStdString();
    EXPECT_EQ(done.Folders, 1);  // other
    EXPECT_EQ(done.Files, 1);
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("tree/holds"))).isDir());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("tree/other"))));
}

TEST(FolderBrowserRules, PlacesAndFreeSpace)
{
    const QList<TUserPlace> places = UserPlaces();
    ASSERT_GE(places.size(), 2);
    EXPECT_EQ(places.first().Path, QDir::homePath());
    bool root = false;
    for (const TUserPlace& p : places) root = root || p.Path == QLatin1String("/");
    EXPECT_TRUE(root);
    EXPECT_TRUE(FreeSpaceText(QDir::tempPath()).contains(QStringLiteral(" free of ")));
    EXPECT_EQ(FreeSpaceText(QStringLiteral("/no/such/folder")), QString());
}
