// A synchronisation whose source lost a folder, while the backup's copy of
// that folder holds another file system bound somewhere inside: the folder
// is neither deleted, nor moved into the trash, nor kept aside, and the
// error names the mount; once the mount is gone the folder goes as usual.
#include "e2e_support.h"
#include "support/file_fixtures.h"

#include <gtest/gtest.h>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

// Each way of disposing of a lost folder takes one saved task through three runs: a first backup,
// a synchronisation while another folder is bound inside the backup's copy, and the same
// synchronisation without it. The bind exists only in the middle run's own mount namespace, so
// nothing here unmounts it. A listing of the backup taken before that run must match the one after
// it, and the last run shows that the mount alone held the folder back.
class SynchronisedMountsE2E : public ::testing::Test, public ProgramFixture {
};

TEST_F(SynchronisedMountsE2E, AFolderWithAMountInsideStaysAndTheMountIsNamed)
{
    if (!OwnMountsPossible()) GTEST_SKIP() << "needs root and unshare for a private mount namespace";
    const QString src = Path(QStringLiteral("src"));
    const QString bk = Path(QStringLiteral("bk"));
    const QString mountPoint = bk + QStringLiteral("/gone/sub/m");
    const QString trash = Path(QStringLiteral("home/.local/share/Trash/files"));
    // The file lies one level down, so a listing of the mount point's top shows just "deep".
    Write(QStringLiteral("elsewhere/deep/own.txt"), "not the backup's");
    const struct {
        const char* what;
        bool trash;
        bool keptAside;
    } ways[] = {
        {"deleted", false, false},
        {"into the trash", true, false},
        {"kept aside as a security copy", false, true},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.what);
        // Leftovers of an earlier way would spoil the next: a "gone" still in the trash from the
        // second would fail the third's check that none is there.
        QDir(src).removeRecursively();
        QDir(bk).removeRecursively();
        QDir(trash).removeRecursively();
        Write(QStringLiteral("src/keep/k.txt"), "kept");
        Write(QStringLiteral("src/gone/x.txt"), "x");
        Write(QStringLiteral("src/gone/sub/y.txt"), "y");
        TTaskSettings t = Task(bk, {src});
        t.DestMode = dmOneDir;
        t.SyncMode = syAll;
        t.UseRecycler = w.trash;
        t.SyncFiles = w.keptAside;
        // With this prefix and no suffix, "gone" is kept as "old-gone" beside its old place.
        t.SyncSec.DirMode = sdNone;
        t.SyncSec.DirPrefix = QStringLiteral("old-");
        t.SyncSec.DirSuffix = QString();
        const QString task = Save(t);
        const ProgramRun first = RunProgram({QStringLiteral("/force"), task});
        ASSERT_EQ(first.ExitCode, 0) << first.Output.toStdString() << Log().toStdString();
        ASSERT_EQ(Read(QStringLiteral("bk/gone/sub/y.txt")), "y");

        QDir(src + QStringLiteral("/gone")).removeRecursively();
        // A bind needs an existing directory to cover, and this one is made in the backup alone,
        // before the listing, so it counts as part of the expected tree.
        ASSERT_TRUE(QDir().mkpath(mountPoint));
        const auto before = TreeBelow(bk);
        // The log checks below must see the second run's lines only.
        QFile::remove(Path(QStringLiteral("task.log")));
        const ProgramRun run = RunInOwnMounts(
            QStringLiteral("mount --bind '%1' '%2'").arg(Path(QStringLiteral("elsewhere")), mountPoint),
            {QStringLiteral("/force"), task},
            QStringLiteral("ls -A '%1' > '%2'").arg(mountPoint, Path(QStringLiteral("still-bound"))));
        EXPECT_NE(run.ExitCode, 0) << run.Output.toStdString() << Log().toStdString();
        // The listing is taken inside the namespace; a mount point no longer covered would be
        // empty and give no "deep".
        EXPECT_EQ(Read(QStringLiteral("still-bound")), "deep\n") << "the mount did not stay in place";
        EXPECT_EQ(Read(QStringLiteral("elsewhere/deep/own.txt")), "not the backup's");
        EXPECT_EQ(TreeBelow(bk), before) << Log().toStdString();
        EXPECT_FALSE(QFileInfo::exists(trash + QStringLiteral("/gone"))) << Log().toStdString();
        EXPECT_TRUE(Log().contains(QStringLiteral("mounted inside it at \"%1\"").arg(mountPoint))) << Log().toStdString();
        EXPECT_FALSE(Log().contains(QStringLiteral("deleted)"))) << Log().toStdString();

        // Without the mount the folder goes the way the task says.
        const ProgramRun free = RunProgram({QStringLiteral("/force"), task});
        EXPECT_EQ(free.ExitCode, 0) << free.Output.toStdString() << Log().toStdString();
        EXPECT_FALSE(QFileInfo::exists(bk + QStringLiteral("/gone"))) << Log().toStdString();
        EXPECT_EQ(Read(QStringLiteral("bk/keep/k.txt")), "kept");
        // A file two levels down shows that the folder went with its contents.
        if (w.trash) {
            EXPECT_EQ(ReadFile(trash + QStringLiteral("/gone/sub/y.txt")), "y");
        }
        if (w.keptAside) {
            EXPECT_EQ(Read(QStringLiteral("bk/old-gone/sub/y.txt")), "y");
        }
    }
}

}  // namespace
