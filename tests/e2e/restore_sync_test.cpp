// Restores that also synchronise or empty their destination: what goes is
// exactly what the backup lacks below each restored folder, never what the
// run restored, never the backup, a root or the home folder.
#include "restore_support.h"

#include <gtest/gtest.h>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

QStringList Entries(const QString& root)
{
    QStringList names;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) names << QDir(root).relativeFilePath(it.next());
    names.sort();
    return names;
}

TEST_F(RestoreE2E, SynchronisingDeletesWhatTheBackupLacksAndTheFoldersLeftEmpty)
{
    Backup([](TTaskSettings&) {});
    // A file the backup holds only as a security copy: restored, so kept.
    Write(QStringLiteral("bk") + src + QStringLiteral("/sub/~bak/only-old.txt"), "old");
    Write(QStringLiteral("out/extra.txt"), "x");
    Write(QStringLiteral("out/sub/extra.txt"), "x");
    Write(QStringLiteral("out/gone/deeper/extra.txt"), "x");
    Write(QStringLiteral("out/sub/b.txt.keep"), "x");
    Write(QStringLiteral("out/sub/b.txt"), "older, replaced");
    const ProgramRun run = Restore(RestoreTask(
        QStringLiteral("Source=%1%2\nDestDir=%3\nOverwrite=0\nSyncMode=1\nSecurityCopies=1\nBakDirs=0\n")
            .arg(bk, src, Path(QStringLiteral("out")))));
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << RestoreLog().toStdString();
    EXPECT_EQ(Entries(Path(QStringLiteral("out"))),
              (QStringList{QStringLiteral(".hidden"), QStringLiteral("a.txt"), QStringLiteral("sub"),
                           QStringLiteral("sub/b.txt"), QStringLiteral("sub/deep"), QStringLiteral("sub/deep/tool.sh"),
                           QStringLiteral("sub/only-old.txt")}));
    EXPECT_EQ(Read(QStringLiteral("out/sub/only-old.txt")), QByteArray("old"));
    EXPECT_TRUE(RestoreLog().contains(QStringLiteral("Status: OK (5 files restored - 4 files deleted)")))
        << RestoreLog().toStdString();
}

TEST_F(RestoreE2E, NothingIsSynchronisedThatHoldsTheBackupOrIsARoot)
{
    Backup([](TTaskSettings& t) { t.DestMode = dmDrives; });
    Write(QStringLiteral("bystander.txt"), "must stay");
    const auto before = Entries(Path(QString()));
    const struct {
        const char* what;
        QString task;
    } cases[] = {
        // The pair is the drive folder and "/".
        {"a root", QStringLiteral("Source=%1\nOrigin=1\nDriveId=Drv?\nOverwrite=2\nSyncMode=1\n").arg(bk)},
        // The destination holds the backup and this test's files.
        {"the folder holding the backup",
         QStringLiteral("Source=%1/DrvRoot%2\nDestDir=%3\nOverwrite=2\nSyncMode=1\n").arg(bk, src, Path(QString()))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ProgramRun run = Restore(RestoreTask(c.task));
        EXPECT_EQ(run.ExitCode, 4) << run.Output.toStdString() << RestoreLog().toStdString();
        EXPECT_TRUE(RestoreLog().contains(QStringLiteral("Not synchronized"))) << RestoreLog().toStdString();
        EXPECT_EQ(Read(QStringLiteral("bystander.txt")), QByteArray("must stay"));
        EXPECT_TRUE(QFileInfo::exists(bk + QStringLiteral("/DrvRoot") + src + QStringLiteral("/a.txt")));
    }
}

// A folder of the backup that /etc/fstab expects a volume on, while that
// volume is not mounted, is an empty folder: the files restored from it
// earlier are not what the backup lacks. Nothing is deleted anywhere, and
// the run ends with the backup's code (3) and says why.
TEST_F(RestoreE2E, SynchronisingAgainstAnUnmountedBackupFolderDeletesNothing)
{
    if (!OwnMountsPossible()) GTEST_SKIP() << "needs root and unshare for a private mount namespace";
    Backup([](TTaskSettings&) {});
    const QString mountPoint = bk + src + QStringLiteral("/sub");
    QDir(mountPoint).removeRecursively();
    QDir().mkpath(mountPoint);
    Write(QStringLiteral("fstab"), QStringLiteral("LABEL=Old %1 ext4 defaults,nofail 0 2\n").arg(mountPoint).toUtf8());
    Write(QStringLiteral("out/extra.txt"), "x");
    Write(QStringLiteral("out/sub/b.txt"), "restored before");
    Write(QStringLiteral("out/sub/deep/tool.sh"), "restored before");
    const QStringList before = Entries(Path(QStringLiteral("out")));
    const ProgramRun run = RunInOwnMounts(
        QStringLiteral("mount --bind '%1' /etc/fstab").arg(Path(QStringLiteral("fstab"))),
        {QStringLiteral("/restore"),
         RestoreTask(QStringLiteral("Source=%1%2\nDestDir=%3\nOverwrite=2\nSyncMode=1\n")
                         .arg(bk, src, Path(QStringLiteral("out"))))});
    EXPECT_EQ(run.ExitCode, 3) << run.Output.toStdString() << RestoreLog().toStdString();
    QStringList expected = before;
    expected << QStringLiteral(".hidden") << QStringLiteral("a.txt");
    expected.sort();
    EXPECT_EQ(Entries(Path(QStringLiteral("out"))), expected) << RestoreLog().toStdString();
    EXPECT_EQ(Read(QStringLiteral("out/sub/b.txt")), QByteArray("restored before"));
    EXPECT_TRUE(RestoreLog().contains(QStringLiteral("not mounted"))) << RestoreLog().toStdString();
    EXPECT_TRUE(run.Output.contains(QStringLiteral("not mounted"))) << run.Output.toStdString();
}

}  // namespace
