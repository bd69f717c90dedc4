/*
 * Checks that ListAltStreams reports a file's user extended attributes as streams, with "user."
 * dropped from the name, the value's length as the size and the program's own attribute left out.
 * The attributes are set with plain setxattr calls, so the expected result does not rest on the
 * program's code.
 */
#include "platform/alt_streams.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cerrno>

#include <sys/xattr.h>

using namespace corvasta;

TEST(AltStreams, UserAttributesExceptTheProgramsOwn)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("f"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QByteArray name = QFile::encodeName(path);
    if (setxattr(name.constData(), "user.comment", "hello", 5, 0) != 0 && errno == ENOTSUP)
        GTEST_SKIP() << "the temporary folder's file system has no user attributes";
    ASSERT_EQ(setxattr(name.constData(), "user.corvasta.archived", "x", 1, 0), 0);
    ASSERT_EQ(setxattr(name.constData(), "user.empty", "", 0, 0), 0);

    std::vector<AltStream> streams;
    ASSERT_EQ(ListAltStreams(path, streams), 0u);
    // The file system may list attributes in any order.
    std::sort(streams.begin(), streams.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0].name, QStringLiteral("comment"));
    EXPECT_EQ(streams[0].size, 5);
    EXPECT_EQ(streams[1].name, QStringLiteral("empty"));
    EXPECT_EQ(streams[1].size, 0);

    // The list still holds two entries here, so the empty check shows that a failed call clears
    // it.
    EXPECT_EQ(ListAltStreams(dir.filePath(QStringLiteral("missing")), streams), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(streams.empty());
}
