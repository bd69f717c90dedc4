#include "foundation/deletion_guard.h"

#include "foundation/links_and_folders.h"
#include "foundation/system_errors.h"

#include "support/file_fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <unistd.h>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class DeletionGuardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(Path("dest/data")) && QDir().mkpath(Path("dest/old")));
        ASSERT_TRUE(WriteBytes(Path("dest/data/keep.txt"), "precious"));
        ASSERT_TRUE(WriteBytes(Path("dest/old/copy.txt"), "copy"));
        ASSERT_EQ(symlink(QFile::encodeName(Path("dest")).constData(), QFile::encodeName(Path("alias")).constData()),
                  0);
    }
    QString Path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
    bool SourceWhole() const { return QFileInfo::exists(Path("dest/data/keep.txt")); }
    QTemporaryDir dir;
};

}  // namespace

// While a run protects its source "dest/data", nothing that holds it is
// deleted or emptied, whatever name it is reached by; the rest may go.
TEST_F(DeletionGuardTest, NoDeleteTakesAProtectedSourceWhileTheScopeLasts)
{
    {
        TDeletionGuardScope guard({Path("dest/data")});
        guard.SetDestination(Path("dest"));
        const struct {
            const char* path;
            bool deleteBase;
        } refused[] = {
            {"dest/data", false}, {"dest/data", true}, {"dest", false}, {"dest", true}, {"alias", false},
            {"alias/data", false}, {"dest/../dest/data", false}, {"", false},
        };
        for (const auto& c : refused) {
            const QString path = c.path[0] ? Path(c.path) : dir.path();
            const TTreeDeletion done = DeleteDirectory(path, c.deleteBase);
            EXPECT_EQ(done.Failures, 1) << c.path;
            // Refused as a whole, and said so of the folder asked for.
            EXPECT_EQ(done.FirstFailure, path + QStringLiteral(": ") + SystemErrorMessage(ERROR_ACCESS_DENIED)) << c.path;
            EXPECT_TRUE(SourceWhole()) << c.path;
        }
        EXPECT_TRUE(DeleteDirectory(Path("dest/old"), true).Done());
        EXPECT_FALSE(QFileInfo::exists(Path("dest/old")));
    }
    EXPECT_TRUE(DeleteDirectory(Path("dest"), true).Done());
    EXPECT_FALSE(QFileInfo::exists(Path("dest")));
}

// The destination itself may be emptied for a new backup, but neither it
// nor a folder above it removed.
TEST_F(DeletionGuardTest, TheDestinationMayBeEmptiedButNotRemoved)
{
    ASSERT_TRUE(QDir().mkpath(Path("source")));
    ASSERT_TRUE(WriteBytes(Path("source/a.txt"), "a"));
    TDeletionGuardScope guard({Path("source")});
    guard.SetDestination(Path("dest/old"));
    EXPECT_TRUE(DeletionForbidden(Path("dest/old"), false));
    EXPECT_TRUE(DeletionForbidden(Path("dest"), false));
    EXPECT_FALSE(DeletionForbidden(Path("dest/old/sub"), false));
    EXPECT_TRUE(DeleteDirectory(Path("dest/old"), false).Done());
    EXPECT_TRUE(QFileInfo::exists(Path("dest/old")));
    EXPECT_FALSE(QFileInfo::exists(Path("dest/old/copy.txt")));
    // A folder that does not exist yet is judged by the path it will have.
    EXPECT_TRUE(DeletionForbidden(Path("source/new/../"), true));
    EXPECT_FALSE(DeletionForbidden(Path("sourcex"), false));
}
