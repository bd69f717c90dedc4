/*
 * Checks where the per-user private temp folder is put and that its owner and mode hold. OwnName
 * builds the expected path and IsPrivateFolder reads the result back from disk, so the returned
 * string is never taken as proof. The tests work in throwaway base folders, and the last one
 * reaches the same path through TMPDIR.
 */
#include "foundation/program_folders.h"

#include "support/file_fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

// For base /tmp and effective user 1000 this gives /tmp/Qx-1000, without the closing slash that
// PrivateTempDir adds.
QString OwnName(const QString& base)
{
    return base + QStringLiteral("/Qx-") + QString::number(geteuid());
}

// The mask 07777 keeps the setuid, setgid and sticky bits in the comparison, so 01700 fails just
// as 0755 does.
bool IsPrivateFolder(const QString& dir)
{
    const struct stat st = StatOf(dir, false);
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 07777) == 0700;
}

}  // namespace

TEST(ProgramFolders, PrivateTempFolderIsMadeAndKeptPrivate)
{
    QTemporaryDir base;
    const QString dir = PrivateTempDir(base.path());
    EXPECT_EQ(dir, OwnName(base.path()) + QLatin1Char('/'));
    EXPECT_TRUE(IsPrivateFolder(dir));

    // Loosened by hand: made private again. Removed (a cleaner of old
    // temporary files): made again.
    ASSERT_EQ(chmod(QFile::encodeName(dir).constData(), 0755), 0);
    EXPECT_EQ(PrivateTempDir(base.path()), dir);
    EXPECT_TRUE(IsPrivateFolder(dir));
    ASSERT_TRUE(QDir(dir).removeRecursively());
    EXPECT_EQ(PrivateTempDir(base.path()), dir);
    EXPECT_TRUE(IsPrivateFolder(dir));
}

TEST(ProgramFolders, ANameTakenByALinkOrAFileIsNotUsed)
{
    for (const bool link : {true, false}) {
        SCOPED_TRACE(link);
        QTemporaryDir base;
        QTemporaryDir elsewhere;
        const QString own = OwnName(base.path());
        if (link) ASSERT_TRUE(QFile::link(elsewhere.path(), own));
        else ASSERT_TRUE(WriteBytes(own, "x"));
        const QString dir = PrivateTempDir(base.path());
        ASSERT_FALSE(dir.isEmpty());
        EXPECT_TRUE(dir.startsWith(own + QLatin1Char('-'))) << dir.toStdString();
        EXPECT_TRUE(IsPrivateFolder(dir));
        EXPECT_EQ(PrivateTempDir(base.path()), dir) << "the same fallback for the life of the process";
        EXPECT_TRUE(QDir(elsewhere.path()).isEmpty()) << "nothing is written through the link";
    }
}

TEST(ProgramFolders, GetProgramTempDirFollowsTmpdir)
{
    QTemporaryDir base;
    // A null value means the variable was unset, which differs from set but empty; the restore
    // below depends on that difference.
    const QByteArray old = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(base.path()));
    const QString dir = GetProgramTempDir();
    if (old.isNull()) qunsetenv("TMPDIR");
    else qputenv("TMPDIR", old);
    EXPECT_EQ(dir, OwnName(base.path()) + QLatin1Char('/'));
}
