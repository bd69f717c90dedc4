// Links on the way from a destination folder to the folders below it.
#include "platform/folder_handles.h"
#include "platform/folder_links.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

using namespace corvasta;

namespace {

TEST(FolderLinks, ALinkBelowTheRootIsFoundAndNamedAndTheRootMayBeOne)
{
    QTemporaryDir tmp;
    const QString t = tmp.path();
    QDir().mkpath(t + "/real/a/b");
    QDir().mkpath(t + "/elsewhere/x");
    QFile f(t + "/real/file");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const auto link = [](const QString& target, const QString& at) {
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0);
    };
    link(t + "/elsewhere", t + "/real/a/planted");
    link(t + "/real", t + "/root-link");
    link("../../elsewhere", t + "/real/relative");

    const struct {
        const char* root;
        const char* path;
        SysError expected;
        const char* linkAt;
    } cases[] = {
        {"/real", "/real", ERROR_SUCCESS, ""},
        {"/real", "/real/a/b", ERROR_SUCCESS, ""},
        {"/real/", "/real/a/b/", ERROR_SUCCESS, ""},
        {"/real", "/real/a/b/not/yet/made", ERROR_SUCCESS, ""},
        {"/root-link", "/root-link/a/b", ERROR_SUCCESS, ""},
        {"/real", "/elsewhere/x", ERROR_SUCCESS, ""},  // not below the root: not judged
        {"/missing", "/missing/a", ERROR_SUCCESS, ""},
        {"/real", "/real/a/planted", ERROR_CANT_RESOLVE_FILENAME, "/real/a/planted"},
        {"/real", "/real/a/planted/x/new", ERROR_CANT_RESOLVE_FILENAME, "/real/a/planted"},
        {"/root-link", "/root-link/a/planted/x", ERROR_CANT_RESOLVE_FILENAME, "/root-link/a/planted"},
        {"/real", "/real/relative/x", ERROR_CANT_RESOLVE_FILENAME, "/real/relative"},
        {"/real", "/real/file/x", ERROR_DIRECTORY, ""},
        {"/real", "/real/a/../../elsewhere", ERROR_INVALID_NAME, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.root) + " -> " + c.path);
        QString linkAt = "stale";
        EXPECT_EQ(CheckFolderBelow(t + c.root, t + c.path, linkAt), c.expected);
        EXPECT_EQ(linkAt, *c.linkAt ? t + c.linkAt : QString());
    }
}

}  // namespace

// A folder held open keeps the writes below it: swapped for a link after it
// was opened, the writes still land in the folder that was checked.
TEST(FolderHandles, AHeldFolderIsWrittenThroughWhateverItsPathBecomes)
{
    QTemporaryDir tmp;
    const QString t = tmp.path();
    QDir().mkpath(t + "/root/a");
    QDir().mkpath(t + "/elsewhere");
    TFolderHandlePtr root;
    ASSERT_EQ(OpenFolder(t + "/root", root), ERROR_SUCCESS);

    TFolderHandlePtr a;
    QString linkAt;
    bool made = true;
    ASSERT_EQ(OpenFolderBelow(*root, t + "/root", {"a"}, false, {}, a, linkAt, &made), ERROR_SUCCESS);
    EXPECT_FALSE(made);
    // The folder is moved away and a link to elsewhere put in its place.
    ASSERT_TRUE(QDir().rename(t + "/root/a", t + "/root/moved"));
    ASSERT_EQ(::symlink(QFile::encodeName(t + "/elsewhere").constData(), QFile::encodeName(t + "/root/a").constData()), 0);
    QFile f(a->Anchored("file.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    EXPECT_TRUE(QFile::exists(t + "/root/moved/file.txt"));
    EXPECT_TRUE(QDir(t + "/elsewhere").isEmpty());
    EXPECT_EQ(RenameAt(*a, "file.txt", *a, "renamed.txt", false), ERROR_SUCCESS);
    EXPECT_TRUE(QFile::exists(t + "/root/moved/renamed.txt"));
    EXPECT_EQ(RemoveAt(*a, "renamed.txt", false), ERROR_SUCCESS);
    EXPECT_TRUE(QDir(t + "/root/moved").isEmpty());

    // Now the link is found, named, and nothing is made through it.
    TFolderHandlePtr through;
    EXPECT_EQ(OpenFolderBelow(*root, t + "/root", {"a", "new"}, true, {}, through, linkAt), ERROR_CANT_RESOLVE_FILENAME);
    EXPECT_EQ(linkAt, t + "/root/a");
    EXPECT_FALSE(through);
    EXPECT_TRUE(QDir(t + "/elsewhere").isEmpty());

    // Missing levels are made, with the rights asked for; one that is there
    // already (made by another run) is taken.
    TFolderHandlePtr deep;
    ASSERT_EQ(OpenFolderBelow(*root, t + "/root", {"x", "y"}, true, [](int) { return std::optional<uint32_t>(0700); },
                              deep, linkAt, &made),
              ERROR_SUCCESS);
    EXPECT_TRUE(made);
    EXPECT_TRUE(QFileInfo(t + "/root/x/y").isDir());
    EXPECT_EQ(QFileInfo(t + "/root/x/y").permissions() & 0x0077, QFileDevice::Permissions());
    EXPECT_EQ(MakeFolderAt(*deep, "z"), ERROR_SUCCESS);
    EXPECT_EQ(MakeFolderAt(*deep, "z"), ERROR_SUCCESS);
    EXPECT_EQ(::symlink("/", QFile::encodeName(t + "/root/x/y/l").constData()), 0);
    EXPECT_EQ(MakeFolderAt(*deep, "l"), ERROR_ALREADY_EXISTS);

    // The root held is told from what its path now leads to.
    EXPECT_TRUE(StillAt(*root, t + "/root"));
    ASSERT_TRUE(QDir().rename(t + "/root", t + "/old-root"));
    QDir().mkpath(t + "/root");
    EXPECT_FALSE(StillAt(*root, t + "/root"));
}
