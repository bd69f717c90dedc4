// A restore from an FTP server (pyftpdlib on 127.0.0.1) into a folder on a
// volume that is not mounted, run as root in a mount namespace of its own:
// refused before anything is fetched, and nothing is made in the empty
// mount point, as for a restore from a local folder.
#include "../restore_support.h"
#include "../../services/ftp_test_support.h"

#include <gtest/gtest.h>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class FtpRestoreTargetE2E : public RestoreE2E {};

TEST_F(FtpRestoreTargetE2E, ARestoreFromAServerOntoAVolumeThatIsNotThereIsRefused)
{
    CORVASTA_REQUIRE(PyFtpdlibAvailable(), "python3-pyftpdlib");
    CORVASTA_REQUIRE(OwnMountsPossible(), "root and unshare (a private mount namespace)");
    PyFtpServer server({});
    ASSERT_GT(server.Port(), 0);
    Backup([](TTaskSettings&) {});
    ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), bk, server.Root() + QStringLiteral("/bk")}),
              0);
    const QString disk = Path(QStringLiteral("disk"));
    QDir().mkpath(disk);
    Write(QStringLiteral("fstab"), QStringLiteral("LABEL=Disk %1 ext4 defaults,nofail 0 2\n").arg(disk).toUtf8());
    const QString target = disk + QStringLiteral("/restored");
    const QString task = RestoreTask(
        QStringLiteral("DestDir=%1\nFtpBackup=1\n[Ftp]\nHost=127.0.0.1\nPort=%2\nUsername=anna\nPassword=%3\n"
                       "SubDir=/bk%4\nChangeNames=0\n")
            .arg(target)
            .arg(server.Port())
            .arg(Stored(QStringLiteral("s3cret")), src));
    QFile::remove(Path(QStringLiteral("restore.log")));
    const ProgramRun run = RunInOwnMounts(
        QStringLiteral("mount --bind '%1' /etc/fstab").arg(Path(QStringLiteral("fstab"))),
        {QStringLiteral("/restore"), task},
        QStringLiteral("find '%1' -mindepth 1 | sort > '%2'").arg(disk, Path(QStringLiteral("after"))));
    EXPECT_EQ(run.ExitCode, 2) << run.Output.toStdString() << RestoreLog().toStdString();
    EXPECT_TRUE(Read(QStringLiteral("after")).isEmpty()) << Read(QStringLiteral("after")).toStdString();
    for (const QString& text : {run.Output, RestoreLog()}) {
        EXPECT_TRUE(text.contains(QStringLiteral("The volume of \"%1\" is not available!").arg(target))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("is on a volume that is not mounted (\"%1\")").arg(disk)))
            << text.toStdString();
    }
    EXPECT_TRUE(QDir(disk).isEmpty());
}

}  // namespace
