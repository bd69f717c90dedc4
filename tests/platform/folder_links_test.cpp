// Links on the way from a destination folder to the folders below it.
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
