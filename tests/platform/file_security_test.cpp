/*
 * Checks how CopyPosixPermissions carries permission bits and the access ACL from one file to
 * another. The fixture makes two small files in a folder that takes extended attributes; a test
 * prepares one or both with chmod or a raw ACL value, copies, then reads the destination back with
 * XattrGet or StatOf. Where the file system can't hold the attributes or the ACL, tests are
 * skipped instead of failing.
 */
#include "platform/file_security.h"

#include "platform/extended_attributes.h"

#include "support/file_fixtures.h"

#include <gtest/gtest.h>

#include <QtEndian>

#include <sys/stat.h>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

// The kernel's form of a POSIX ACL in "system.posix_acl_access": a version
// word, then (tag, permissions, id) entries.
QByteArray AclValue(std::initializer_list<std::tuple<uint16_t, uint16_t, uint32_t>> entries)
{
    // Four bytes of version, then eight per entry, little-endian on any host: the five entries
    // used below give 44 bytes.
    QByteArray value;
    auto put32 = [&](uint32_t v) { v = qToLittleEndian(v); value.append(reinterpret_cast<const char*>(&v), 4); };
    auto put16 = [&](uint16_t v) { v = qToLittleEndian(v); value.append(reinterpret_cast<const char*>(&v), 2); };
    put32(2);
    for (const auto& [tag, perm, id] : entries) {
        put16(tag);
        put16(perm);
        put32(id);
    }
    return value;
}

// Entry tags, listed in the ascending order the kernel wants them in. Only a User entry names
// somebody, so the others carry Undefined as their id.
constexpr uint16_t UserObj = 0x01, User = 0x02, GroupObj = 0x04, Mask = 0x10, Other = 0x20;
constexpr uint32_t Undefined = 0xFFFFFFFF;

class FileSecurityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip here returns from SetUp and gtest then leaves the test body out, so the tests may
        // use dir without checking it.
        dir = XattrTempDir();
        if (!dir) GTEST_SKIP() << "no folder with extended attributes";
        source = dir->filePath(QStringLiteral("source"));
        dest = dir->filePath(QStringLiteral("dest"));
        ASSERT_TRUE(WriteBytes(source, "s"));
        ASSERT_TRUE(WriteBytes(dest, "d"));
    }

    std::unique_ptr<QTemporaryDir> dir;
    QString source, dest;
};

}  // namespace

TEST_F(FileSecurityTest, CopiesPermissionBitsAndTheAcl)
{
    // With an ACL the group bits of the mode show the mask, so the source will read 0660. Starting
    // the destination at 0666 makes a copy that did nothing show up.
    chmod(QFile::encodeName(dest).constData(), 0666);
    const QByteArray acl = AclValue({{UserObj, 6, Undefined}, {User, 6, 12345}, {GroupObj, 4, Undefined},
                                     {Mask, 6, Undefined}, {Other, 0, Undefined}});
    if (XattrSet(source, "system.posix_acl_access", acl, true) != ERROR_SUCCESS)
        GTEST_SKIP() << "this file system keeps no POSIX ACLs";

    ASSERT_EQ(CopyPosixPermissions(source, dest), ERROR_SUCCESS);
    QByteArray copied;
    ASSERT_EQ(XattrGet(dest, "system.posix_acl_access", true, copied), ERROR_SUCCESS);
    EXPECT_EQ(copied, acl);
    EXPECT_EQ(StatOf(dest).st_mode & 0777, StatOf(source).st_mode & 0777);
}

TEST_F(FileSecurityTest, AnAclTheSourceLacksIsRemoved)
{
    // The destination's ACL makes its mode 0775. Setting 0640 alone would not do: while an ACL is
    // there, chmod's group bits only change the mask, and the entry for user 12345 would stay.
    chmod(QFile::encodeName(source).constData(), 0640);
    const QByteArray acl = AclValue({{UserObj, 7, Undefined}, {User, 7, 12345}, {GroupObj, 5, Undefined},
                                     {Mask, 7, Undefined}, {Other, 5, Undefined}});
    if (XattrSet(dest, "system.posix_acl_access", acl, true) != ERROR_SUCCESS)
        GTEST_SKIP() << "this file system keeps no POSIX ACLs";

    ASSERT_EQ(CopyPosixPermissions(source, dest), ERROR_SUCCESS);
    QByteArray left;
    EXPECT_EQ(XattrGet(dest, "system.posix_acl_access", true, left), ERROR_NOT_FOUND);
    EXPECT_EQ(StatOf(dest).st_mode & 07777, 0640u);
}

TEST_F(FileSecurityTest, SetUserIdIsNeverCopied)
{
    // The mask 07777 in the check below takes in the set-user-ID bit, so 04755 has to arrive as
    // plain 0755.
    chmod(QFile::encodeName(source).constData(), 04755);
    ASSERT_EQ(CopyPosixPermissions(source, dest), ERROR_SUCCESS);
    EXPECT_EQ(StatOf(dest).st_mode & 07777, 0755u);
    EXPECT_EQ(CopyPosixPermissions(dir->filePath(QStringLiteral("missing")), dest), ERROR_FILE_NOT_FOUND);
}
