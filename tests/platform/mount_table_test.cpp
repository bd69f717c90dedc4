/*
 * Feeds hand-written mount tables, fstab text, label links and network source strings to the
 * parsers of platform/mount_table.h and compares the results with literal expectations. The text
 * of a table becomes entries in line order, and MountOf, AtMountPoint and FirstMountBelow then
 * answer from those entries. The cases work on text alone and need no mounts, except that the
 * label case builds its links in a temporary folder and one case reads the table of the running
 * system. Tests that loop over an array of cases stream the input into the failure message,
 * because the source line alone would not tell which row failed.
 */
#include "platform/mount_table.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace corvasta;

TEST(MountTable, ParsesFieldsOptionalTagsAndEscapes)
{
    // Three lines survive. "garbage" has too few fields, 38 has a device that is no pair of
    // numbers, 39 a relative mount point, and 40 no lone "-" to end the optional tags. The kept
    // lines carry one, two and no tags, so the type and source have to be found from the dash and
    // not at a fixed column.
    const MountTable table = MountTable::Parse(
        "27 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw,discard\n"
        "36 27 8:17 /sub\\134dir /media/u/My\\040Stick\\011tab rw,nosuid shared:9 master:2 - vfat /dev/sdb1 rw,uid=1000\n"
        "37 27 0:40 / /mnt/x rw - cifs //nas/data\\040set rw\n"
        "garbage\n"
        "38 27 x:1 / /bad rw - ext4 /dev/x rw\n"
        "39 27 8:1 / relative rw - ext4 /dev/y rw\n"
        "40 27 8:2 / /no-dash rw ext4 /dev/z rw extra\n");
    // Must stop the test on a mismatch, since entries 1 and 2 are indexed below.
    ASSERT_EQ(table.Entries().size(), 3);
    const MountEntry& stick = table.Entries()[1];
    EXPECT_EQ(stick.mountId, 36);
    EXPECT_EQ(stick.parentId, 27);
    EXPECT_EQ(stick.major, 8u);
    EXPECT_EQ(stick.minor, 17u);
    // The table holds the text \134, octal for 1*64 + 3*8 + 4 = 92, the backslash. The root field
    // is decoded like the mount point.
    EXPECT_EQ(stick.root, QStringLiteral("/sub\\dir"));
    EXPECT_EQ(stick.mountPoint, QStringLiteral("/media/u/My Stick\ttab"));
    EXPECT_EQ(stick.fsType, QStringLiteral("vfat"));
    EXPECT_EQ(stick.source, QStringLiteral("/dev/sdb1"));
    EXPECT_EQ(stick.superOptions, QStringLiteral("rw,uid=1000"));
    EXPECT_EQ(table.Entries()[2].source, QStringLiteral("//nas/data set"));
}

TEST(MountTable, DecodesOnlyCompleteOctalEscapes)
{
    EXPECT_EQ(DecodeMountField("a\\040b"), QStringLiteral("a b"));
    EXPECT_EQ(DecodeMountField("a\\012b"), QStringLiteral("a\nb"));
    // Only two digits follow the backslash before the text ends, so the characters stay as they
    // are and nothing is read past the end.
    EXPECT_EQ(DecodeMountField("end\\04"), QStringLiteral("end\\04"));
    EXPECT_EQ(DecodeMountField("\\xyz"), QStringLiteral("\\xyz"));
    // Names are bytes in the system's encoding.
    EXPECT_EQ(DecodeMountField("/media/J\xc3\xbcrgen"), QStringLiteral("/media/J\u00fcrgen"));
}

TEST(MountTable, MountOfTakesTheVisibleMountOnWholeComponents)
{
    // Order matters in this table: entry 4 covers the folder that entry 3 stands in, and entry 6
    // names entry 5 as its parent, so it lies on top of it on the same folder.
    const MountTable table = MountTable::Parse(
        "1 0 254:0 / / rw - ext4 /dev/vda rw\n"
        "2 1 8:1 / /media/a rw - vfat /dev/sdb1 rw\n"
        "3 1 8:2 / /media/u/X rw - vfat /dev/sdc1 rw\n"
        "4 1 0:30 / /media/u rw - tmpfs tmpfs rw\n"
        "5 1 8:3 / /srv rw - ext4 /dev/sdd1 rw\n"
        "6 5 8:4 / /srv rw - xfs /dev/sde1 rw\n");
    const struct {
        const char* path;
        const char* mountPoint;
    } cases[] = {
        {"/media/a/file", "/media/a"},
        {"/media/ab/file", "/"},       // "/media/a" is no parent of "/media/ab"
        {"/media/a", "/media/a"},
        {"/media/u/X/file", "/media/u"},  // the later tmpfs on /media/u hides X
        {"/srv/x", "/srv"},
        {"/", "/"},
    };
    for (const auto& c : cases) {
        const MountEntry* m = table.MountOf(QString::fromUtf8(c.path));
        // The result is dereferenced next. The mount on "/" catches a path that no deeper mount
        // holds, so each case has an answer.
        ASSERT_NE(m, nullptr) << c.path;
        EXPECT_EQ(m->mountPoint, QString::fromUtf8(c.mountPoint)) << c.path;
    }
    // Two mounts on /srv: the later one is on top.
    EXPECT_EQ(table.MountOf(QStringLiteral("/srv/x"))->fsType, QStringLiteral("xfs"));
    // The device of an existing path settles a table listed out of order.
    EXPECT_EQ(table.MountOf(QStringLiteral("/srv/x"), std::make_pair(8u, 3u))->fsType, QStringLiteral("ext4"));
    // Entry 3 is still in the table, but the later tmpfs on /media/u hides it, so a lookup by its
    // exact mount point finds nothing either.
    EXPECT_EQ(table.AtMountPoint(QStringLiteral("/media/u/X")), nullptr);
    EXPECT_NE(table.AtMountPoint(QStringLiteral("/media/a")), nullptr);
    // Without a root entry there is nothing to fall back to, so callers have to expect null.
    EXPECT_EQ(MountTable().MountOf(QStringLiteral("/x")), nullptr);
}

// A folder holds a mount when a mount point lies strictly below it, on
// whole components: a mount on the folder itself or beside it is none.
TEST(MountTable, FirstMountBelowAFolder)
{
    // Entry 2 has the same device number as the root mount, 254:0, as a bind mount does. Only its
    // mount point gives it away; comparing device numbers would miss it.
    const MountTable table = MountTable::Parse(
        "1 0 254:0 / / rw - ext4 /dev/vda rw\n"
        "2 1 254:0 /data /bk/old/sub/m rw - ext4 /dev/vda rw\n"
        "3 1 8:1 / /bk/keep rw - vfat /dev/sdb1 rw\n"
        "4 1 0:30 / /bk/older\\040one/t rw - tmpfs tmpfs rw\n");
    const struct {
        const char* folder;
        const char* mount;
    } cases[] = {
        {"/bk/old", "/bk/old/sub/m"},
        {"/bk/old/sub", "/bk/old/sub/m"},
        {"/bk/old/sub/m", ""},  // the mount point itself
        {"/bk/keep", ""},
        {"/bk/ol", ""},         // "/bk/ol" is no parent of "/bk/old"
        {"/bk/older one", "/bk/older one/t"},
        {"/bk/older", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(table.FirstMountBelow(QString::fromUtf8(c.folder)), QString::fromUtf8(c.mount)) << c.folder;
}

TEST(MountTable, ReadsTheRunningSystemsTable)
{
    // The content differs from machine to machine, so the test relies on the root mount alone.
    const MountTable table = MountTable::ReadCurrent();
    ASSERT_FALSE(table.IsEmpty());
    const MountEntry* root = table.MountOf(QStringLiteral("/"));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->mountPoint, QStringLiteral("/"));
}

TEST(Fstab, ListsFolderMountPointsOnly)
{
    // Swap is dropped in two ways: "none" is no folder path, and /mnt/swaparea is one but has the
    // type swap. The usb line checks leading blanks, a tab as separator and an escaped space.
    const QStringList points = ParseFstabMountPoints(
        "# comment\n"
        "\n"
        "UUID=1 / ext4 defaults 0 1\n"
        "  /dev/sdb1\t/mnt/usb\\040disk   vfat noauto 0 0\n"
        "/swapfile none swap sw 0 0\n"
        "/dev/sdc1 /mnt/swaparea swap sw 0 0\n"
        "tmpfs /tmp/ tmpfs defaults 0 0\n"
        "broken-line\n");
    // The points keep the order of the lines. "/tmp/" loses its trailing slash, while "/" has to
    // keep its own.
    EXPECT_EQ(points, (QStringList{"/", "/mnt/usb disk", "/tmp"}));
}

TEST(LabelFolder, DecodesUdevNamesAndResolvesTargets)
{
    // Escapes stand for bytes, not characters: \xc3 and \xbc together make one letter, so the
    // bytes must be gathered before they are read as UTF-8. Incomplete or non-hex escapes stay as
    // written.
    const struct {
        const char* link;
        const char* label;
    } names[] = {
        {"Backup\\x20disk", "Backup disk"},
        {"a\\x2fb", "a/b"},
        {"J\\xc3\\xbcrgen", "J\u00fcrgen"},
        {"plain_NAME-1.0", "plain_NAME-1.0"},
        {"odd\\xZZ", "odd\\xZZ"},
        {"tail\\x2", "tail\\x2"},
    };
    for (const auto& n : names) EXPECT_EQ(DecodeLabelLinkName(QString::fromUtf8(n.link)), QString::fromUtf8(n.label)) << n.link;

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The temporary folder may itself lie behind a symbolic link. The devices are expected as
    // resolved paths, so the prefix they are compared with must be resolved too.
    const QString root = QDir(dir.path()).canonicalPath();
    QDir().mkpath(root + "/dev/disk/by-label");
    QFile(root + "/dev/sdb1").open(QIODevice::WriteOnly);
    // A relative target counts from the folder of the link: two levels up from dev/disk/by-label
    // is dev, which gives dev/sdb1.
    ASSERT_TRUE(QFile::link("../../sdb1", root + "/dev/disk/by-label/Backup\\x20disk"));
    ASSERT_TRUE(QFile::link("../../sdz9", root + "/dev/disk/by-label/Gone"));  // device node missing
    QFile(root + "/dev/disk/by-label/not-a-link").open(QIODevice::WriteOnly);
    // An absolute target through a link of its own; a label may begin with a dot.
    ASSERT_TRUE(QFile::link(root + "/dev/sdb1", root + "/dev/sdb1-alias"));
    // The target is a link again, so the expected device is the end of the chain, sdb1, and not
    // the alias.
    ASSERT_TRUE(QFile::link(root + "/dev/sdb1-alias", root + "/dev/disk/by-label/.dot"));

    const QList<LabelLink> links = ReadLabelFolder(root + "/dev/disk/by-label");
    // Four names are in the folder, but the plain file is no link and is left out. The links come
    // back sorted by name, not in the order they were made.
    ASSERT_EQ(links.size(), 3);
    EXPECT_EQ(links[0].label, QStringLiteral(".dot"));
    EXPECT_EQ(links[0].device, root + "/dev/sdb1");
    EXPECT_EQ(links[1].label, QStringLiteral("Backup disk"));
    EXPECT_EQ(links[1].device, root + "/dev/sdb1");
    EXPECT_EQ(links[2].label, QStringLiteral("Gone"));
    // A link whose device is gone is still listed, with the path its target would have.
    EXPECT_EQ(links[2].device, root + "/dev/sdz9");
    EXPECT_TRUE(ReadLabelFolder(root + "/no/such/folder").isEmpty());
}

TEST(NetworkMounts, ServerAndShareFromTheSource)
{
    // The server ends at the first separator after it, and the rest is the share without its outer
    // slashes: "//nas/backup/daily/" gives "nas" and "backup/daily". A user name before "@" is
    // dropped, and the colons inside the brackets of an IPv6 address do not end the server.
    // "srv.example.org:/" is a network source with an empty share, but "//" names no server and is
    // none.
    const struct {
        const char* type;
        const char* source;
        const char* server;  // nullptr: not a network source
        const char* share;
    } cases[] = {
        {"cifs", "//nas/backup", "nas", "backup"},
        {"cifs", "//nas/backup/daily/", "nas", "backup/daily"},
        {"smb3", "//192.168.1.5/data", "192.168.1.5", "data"},
        {"nfs4", "srv:/export/home", "srv", "export/home"},
        {"nfs", "srv.example.org:/", "srv.example.org", ""},
        {"nfs4", "[fe80::1]:/export", "fe80::1", "export"},
        {"fuse.sshfs", "me@host:/srv/data", "host", "srv/data"},
        {"fuse.sshfs", "host:backups", "host", "backups"},
        {"davfs", "https://cloud.example.org/remote.php/dav/", "cloud.example.org", "remote.php/dav"},
        {"fuse.gvfsd-fuse", "gvfsd-fuse", nullptr, nullptr},
        {"ext4", "/dev/sda1", nullptr, nullptr},
        {"cifs", "//", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        const auto share = ParseNetworkSource(QString::fromUtf8(c.type), QString::fromUtf8(c.source));
        if (!c.server) {
            EXPECT_FALSE(share.has_value()) << c.source;
            // Such a row has no share text either, and the empty optional must not be dereferenced
            // below.
            continue;
        }
        ASSERT_TRUE(share.has_value()) << c.source;
        EXPECT_EQ(share->server, QString::fromUtf8(c.server)) << c.source;
        EXPECT_EQ(share->share, QString::fromUtf8(c.share)) << c.source;
    }
    EXPECT_TRUE(IsNetworkFsType(QStringLiteral("cifs")));
    EXPECT_TRUE(IsNetworkFsType(QStringLiteral("fuse.sshfs")));
    // fuseblk begins like fuse.sshfs but serves local block devices, so the prefix "fuse" alone
    // must not decide.
    EXPECT_FALSE(IsNetworkFsType(QStringLiteral("fuseblk")));
    EXPECT_FALSE(IsNetworkFsType(QStringLiteral("ext4")));
}

TEST(NetworkMounts, GvfsFolderNames)
{
    auto smb = ParseGvfsFolderName(QStringLiteral("smb-share:server=nas,share=data"));
    ASSERT_TRUE(smb);
    EXPECT_EQ(smb->server, QStringLiteral("nas"));
    EXPECT_EQ(smb->share, QStringLiteral("data"));
    // The key that names the server depends on the scheme: "server" for smb-share, "host" for sftp
    // and dav.
    auto sftp = ParseGvfsFolderName(QStringLiteral("sftp:host=h.example,user=me"));
    ASSERT_TRUE(sftp);
    EXPECT_EQ(sftp->server, QStringLiteral("h.example"));
    EXPECT_EQ(sftp->share, QString());
    // The prefix is percent-encoded: %2Fremote.php%2Fdav decodes to /remote.php/dav, and the
    // leading slash is then dropped as for other shares.
    auto dav = ParseGvfsFolderName(QStringLiteral("dav:host=cloud,ssl=true,prefix=%2Fremote.php%2Fdav"));
    ASSERT_TRUE(dav);
    EXPECT_EQ(dav->share, QStringLiteral("remote.php/dav"));
    // A scheme and colon are not enough; without a server there is no result.
    EXPECT_FALSE(ParseGvfsFolderName(QStringLiteral("trash:")));
    EXPECT_FALSE(ParseGvfsFolderName(QStringLiteral("no-colon")));
}
