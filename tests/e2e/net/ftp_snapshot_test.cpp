// A backup of separate copies to an FTP server that reads its source
// through a snapshot (a btrfs image of the test's own): the snapshot's
// descriptor goes to the server with the copies, where a local backup
// puts it.
#include "e2e/net/ftp_e2e_support.h"
#include "support/btrfs_volume.h"

#include <gtest/gtest.h>

#include <QDirIterator>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class FtpSnapshotE2E : public FtpE2EFixture<> {
protected:
    void SetUp() override
    {
        FtpE2EFixture::SetUp();
        if (IsSkipped()) return;
        volume_ = std::make_unique<BtrfsVolume>(Path(QStringLiteral("btrfs.img")), Path(QStringLiteral("mnt")));
        if (!volume_->Ready()) GTEST_SKIP() << volume_->Reason().toStdString();
    }
    void TearDown() override { volume_.reset(); }

    std::unique_ptr<BtrfsVolume> volume_;
};

TEST_F(FtpSnapshotE2E, TheSnapshotDescriptorGoesUpWithSeparateCopies)
{
    PyFtpServer server({});
    ASSERT_GT(server.Port(), 0);
    Write("mnt/data/a.txt", "alpha");
    const struct {
        TDestMode mode;
        const char* what;
    } layouts[] = {{dmRoot, "one folder per source"}, {dmDrives, "drive folders"}};
    for (const auto& l : layouts) {
        SCOPED_TRACE(l.what);
        QDir(server.Root() + "/backup").removeRecursively();
        TTaskSettings t = FtpTask(server.Port());
        t.Sources = Task(QString(), {Path("mnt/data")}).Sources;
        t.DestMode = l.mode;
        t.UseVss = true;
        const ProgramRun run = Force(t);
        ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << Log().toStdString();
        ASSERT_TRUE(Log().contains(QStringLiteral("Snapshot was created"))) << Log().toStdString();
        QStringList docs, copies;
        QDirIterator it(server.Root() + "/backup", QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            if (f.endsWith("/VssBackupDoc.xml")) docs << f;
            if (f.endsWith("/a.txt")) copies << f;
        }
        ASSERT_EQ(docs.size(), 1) << Log().toStdString();
        ASSERT_EQ(copies.size(), 1) << Log().toStdString();
        EXPECT_FALSE(ReadAll(docs.front()).isEmpty());
        // Where the local backup puts it: in the base folder, or in the
        // drive folder of the last source.
        const QString base = server.Root() + "/backup";
        if (l.mode == dmRoot) {
            EXPECT_EQ(docs.front(), base + "/VssBackupDoc.xml");
        } else {
            const QString driveFolder = copies.front().mid(base.size() + 1).section(QLatin1Char('/'), 0, 0);
            EXPECT_EQ(docs.front(), base + "/" + driveFolder + "/VssBackupDoc.xml");
        }
    }
}

}  // namespace
