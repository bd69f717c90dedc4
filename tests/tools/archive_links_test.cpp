#include "tools/archive_links.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace corvasta;

// Which link targets a restore makes: only those that cannot lead out of
// the folder the archive goes into, whatever other links lie on the way.
TEST(ArchiveLinks, TargetsThatStayInsideTheRestoreFolder)
{
    const struct {
        const char* entry;
        const char* target;
        bool made;
    } cases[] = {
        {"a", "b", true},
        {"a", "./b/./c", true},
        {"a", "sub/", true},
        {"d/e/a", "../../b", true},
        {"d/e/a", "..//..//b", true},
        {"./d/a", "../b", true},
        {"a", "..", false},
        {"a", "../b", false},
        {"d/a", "../../b", false},
        {"d/e/a", "../../../b", false},
        {"d/a", "x/../b", false},      // x may be a link to a deeper folder
        {"d/a", "x/../../../b", false},
        {"a", "/etc/passwd", false},
        {"a", "//server/share", false},
        {"a", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ArchiveLinkRefusal(QString::fromUtf8(c.entry), QByteArray(c.target)).isEmpty(), c.made)
            << c.entry << " -> " << c.target;
    EXPECT_FALSE(ArchiveLinkRefusal(QStringLiteral("a"), QByteArray("b\0c", 3)).isEmpty());
}

TEST(ArchiveLinks, OnlyTheLinkTypeOfAUnixModeIsALink)
{
    EXPECT_TRUE(IsLinkMode(S_IFLNK | 0777));
    EXPECT_FALSE(IsLinkMode(S_IFREG | 0777));
    EXPECT_FALSE(IsLinkMode(S_IFDIR | 0755));
    EXPECT_FALSE(IsLinkMode(0));
    // A socket shares bits with the link type.
    EXPECT_FALSE(IsLinkMode(S_IFSOCK | 0755));
}
