// A local copy of a server's folder is named by the server's address: the
// copy's paths and mentions of them in texts, and the roots of a list.
#include "tools/shown_place.h"

#include "tools/file_transfer_list.h"

#include <gtest/gtest.h>

using namespace corvasta;

TEST(ShownPlace, PathsInTheCopyTakeTheServersAddress)
{
    const TShownPlace place{QStringLiteral("/tmp/Qx-0/ftp-AbC123/bk"), QStringLiteral("ftp://host:21/bk")};
    const TShownPlace root{QStringLiteral("/tmp/Qx-0/ftp-AbC123"), QStringLiteral("ftp://host:21/")};
    const struct {
        const TShownPlace& place;
        const char* path;
        const char* shown;
    } cases[] = {
        {place, "/tmp/Qx-0/ftp-AbC123/bk", "ftp://host:21/bk"},
        {place, "/tmp/Qx-0/ftp-AbC123/bk/", "ftp://host:21/bk/"},
        {place, "/tmp/Qx-0/ftp-AbC123/bk/sub/a.txt", "ftp://host:21/bk/sub/a.txt"},
        // Only the folder itself and what lies in it.
        {place, "/tmp/Qx-0/ftp-AbC123/bk2/a.txt", "/tmp/Qx-0/ftp-AbC123/bk2/a.txt"},
        {place, "/home/me/a.txt", "/home/me/a.txt"},
        {place, "sub/a.txt", "sub/a.txt"},
        // The server's root folder: one slash between address and name.
        {root, "/tmp/Qx-0/ftp-AbC123/a.txt", "ftp://host:21/a.txt"},
        {root, "/tmp/Qx-0/ftp-AbC123", "ftp://host:21/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.place.Path(QString::fromLatin1(c.path)), QString::fromLatin1(c.shown)) << c.path;
    EXPECT_EQ(place.Text(QStringLiteral("Error reading \"/tmp/Qx-0/ftp-AbC123/bk/a.txt\" (/tmp/Qx-0/ftp-AbC123/bk)")),
              QStringLiteral("Error reading \"ftp://host:21/bk/a.txt\" (ftp://host:21/bk)"));
    // A run on a local backup has nothing to rename.
    const TShownPlace local{QStringLiteral("/backup"), QString()};
    EXPECT_EQ(local.Path(QStringLiteral("/backup/a.txt")), QStringLiteral("/backup/a.txt"));
    EXPECT_EQ(local.Text(QStringLiteral("in /backup")), QStringLiteral("in /backup"));
}

TEST(ShownPlace, OnlyTheListsRootsInTheCopyAreRenamed)
{
    const TShownPlace place{QStringLiteral("/tmp/Qx-0/ftp-AbC123/bk"), QStringLiteral("ftp://host:21/bk")};
    const QString copy = QStringLiteral("/tmp/Qx-0/ftp-AbC123/bk");
    TFileTransferList list;
    list.AddItem(QStringLiteral("/tmp/.../bk"), ftRoot, copy, QStringLiteral("/home/me"), 0, 0);
    list.AddAndSelectItem(QStringLiteral("./"), ftDir, copy, QStringLiteral("/home/me"), 0, 0);
    list.AddItem(QStringLiteral("/tmp/.../sub"), ftSubRoot, copy + QStringLiteral("/sub"), QStringLiteral("/home/me/sub"), 0, 0);
    list.AddItem(QStringLiteral("/home/me"), ftRoot, QStringLiteral("/home/me"), QString(), 0, 0);
    ShowListRootsAt(list, place);
    EXPECT_EQ(list.Text(0), QStringLiteral("ftp://host:21/bk"));
    EXPECT_EQ(list.Text(1), QStringLiteral("./"));
    EXPECT_EQ(list.Text(2), QStringLiteral("ftp://host:21/bk/sub"));
    EXPECT_EQ(list.Text(3), QStringLiteral("/home/me"));
    // What the run acts on stays the copy.
    EXPECT_EQ(list.GetFileTransferInfo(2).FSource, copy + QStringLiteral("/sub"));
}
