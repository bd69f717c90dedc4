// Uploads watched as local copies are, by the built program against
// pyftpdlib: a cancel ends the upload under way, a server that stops
// taking data is given up on after the task's time-out, and the task's
// speed limit holds an upload.
#include "ftp_e2e_support.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QElapsedTimer>
#include <QThread>

#include <csignal>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class FtpSupervisionE2E : public FtpE2EFixture<> {
protected:
    // The files below dir whose names begin with prefix.
    static QStringList FilesLike(const QString& dir, const QString& prefix)
    {
        QStringList found;
        QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            if (it.fileName().startsWith(prefix)) found << it.fileName();
        }
        return found;
    }

    // Waits until the server holds part of an upload of the file name
    // (under whatever name); false when none appears.
    static bool UploadUnderWay(const QString& dir, const QString& name)
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 60000) {
            QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                it.next();
                if (it.fileName().startsWith(name) && it.fileInfo().size() > 0) return true;
            }
            QThread::msleep(20);
        }
        return false;
    }
};

// A signal in the middle of an upload ends it there: the file is neither
// completed nor left half under its name or any other, and the run ends as
// cancelled.
TEST_F(FtpSupervisionE2E, ACancelEndsTheUploadUnderWay)
{
    PyFtpServer server({});
    ASSERT_GT(server.Port(), 0);
    WriteSource(QStringLiteral("big.bin"), Pattern(8 << 20), 0);
    TTaskSettings t = FtpTask(server.Port());
    // The whole file would take 16 s; the cancel comes long before.
    t.Speed = 512;
    const QString copies = server.Root() + QStringLiteral("/backup");
    for (const int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        QDir(copies).removeRecursively();
        bool underWay = false;
        const ProgramRun run = RunProgram({QStringLiteral("/force"), Save(t)}, [&](QProcess& p) {
            underWay = UploadUnderWay(copies, QStringLiteral("big.bin"));
            ::kill(static_cast<pid_t>(p.processId()), sig);
        });
        ASSERT_TRUE(underWay) << Log().toStdString();
        EXPECT_EQ(run.ExitCode, 5) << run.Output.toStdString() << Log().toStdString();
        EXPECT_EQ(FilesLike(copies, QStringLiteral("big.bin")), QStringList()) << Log().toStdString();
        EXPECT_FALSE(Log().contains(QStringLiteral("Copied: \"big.bin\""))) << Log().toStdString();
    }
}

// A server that keeps the data connection open but takes nothing more:
// the upload ends by the task's time-out (long before the client's own
// reply time-out) with the FTP time-out error, leaves nothing of the file
// on the server, and the run goes on with the next file.
TEST_F(FtpSupervisionE2E, AStalledUploadEndsByTheTasksTimeout)
{
    PyFtpServer server({});
    ASSERT_GT(server.Port(), 0);
    CutRelay relay(server.Port(), {"--cut", "stall", "--after", "300000", "--sessions", "1"});
    ASSERT_GT(relay.Port(), 0);
    WriteSource(QStringLiteral("big.bin"), Pattern(4 << 20), 0);
    WriteSource(QStringLiteral("sub/z.txt"), "after", 0);
    TTaskSettings t = FtpTask(relay.Port());
    t.Timeout = 2;
    t.FtpPar.ResponseTimeOut = 100000;
    const ProgramRun run = Force(t);
    const QString copies = server.Root() + QStringLiteral("/backup");
    EXPECT_EQ(run.ExitCode, 4) << run.Output.toStdString() << Log().toStdString();
    EXPECT_TRUE(Log().contains(QStringLiteral("Timeout error on copying file via FTP: big.bin"))) << Log().toStdString();
    EXPECT_EQ(FilesLike(copies, QStringLiteral("big.bin")), QStringList()) << Log().toStdString();
    EXPECT_EQ(ReadAll(copies + QStringLiteral("/src/sub/z.txt")), "after") << Log().toStdString();

    // With one time-out allowed the run stops there, as a failure.
    t.TimeoutMax = 1;
    QDir(copies).removeRecursively();
    CutRelay again(server.Port(), {"--cut", "stall", "--after", "300000", "--sessions", "1"});
    ASSERT_GT(again.Port(), 0);
    t.FtpPar.Port = again.Port();
    const ProgramRun stopped = Force(t);
    EXPECT_EQ(stopped.ExitCode, 4) << Log().toStdString();
    EXPECT_TRUE(Log().contains(QStringLiteral("Status: Timeout error on copying file via FTP"))) << Log().toStdString();
    EXPECT_FALSE(Log().contains(QStringLiteral("Canceled by user"))) << Log().toStdString();
}

// The speed limit holds the upload between its blocks: at 1 kByte/s the
// first block alone outlasts a time-out of one second, which a run
// without the limit never meets.
TEST_F(FtpSupervisionE2E, TheSpeedLimitHoldsAnUpload)
{
    PyFtpServer server({});
    ASSERT_GT(server.Port(), 0);
    WriteSource(QStringLiteral("slow.bin"), Pattern(512 << 10), 0);
    TTaskSettings t = FtpTask(server.Port());
    t.Timeout = 1;
    const QString copies = server.Root() + QStringLiteral("/backup/src");
    ProgramRun run = Force(t);
    ASSERT_EQ(run.ExitCode, 0) << Log().toStdString();
    EXPECT_EQ(ReadAll(copies + QStringLiteral("/slow.bin")), Pattern(512 << 10));

    QDir(copies).removeRecursively();
    t.Speed = 1;
    run = Force(t);
    EXPECT_EQ(run.ExitCode, 4) << Log().toStdString();
    EXPECT_TRUE(Log().contains(QStringLiteral("Timeout error on copying file via FTP: slow.bin"))) << Log().toStdString();
    EXPECT_EQ(FilesLike(copies, QStringLiteral("slow.bin")), QStringList());
}

// Files of one folder go up together; the one whose line stalls is given
// up by the task's time-out as a single upload is, the others arrive whole.
TEST_F(FtpSupervisionE2E, AStalledUploadAmongOthersEndsByTheTasksTimeout)
{
    PyFtpServer server({});
    ASSERT_GT(server.Port(), 0);
    // Only the first login stalls: the connection the run started with.
    CutRelay relay(server.Port(), {"--cut", "stall", "--after", "300000", "--sessions", "1"});
    ASSERT_GT(relay.Port(), 0);
    const QStringList names = {QStringLiteral("a.bin"), QStringLiteral("b.bin"), QStringLiteral("c.bin")};
    for (int i = 0; i < names.size(); ++i) WriteSource(names[i], Pattern((4 << 20) + i), 0);
    TTaskSettings t = FtpTask(relay.Port());
    t.Timeout = 2;
    t.FtpPar.ResponseTimeOut = 100000;
    const ProgramRun run = Force(t);
    const QString copies = server.Root() + QStringLiteral("/backup/src");
    EXPECT_EQ(run.ExitCode, 4) << run.Output.toStdString() << Log().toStdString();
    int whole = 0;
    for (int i = 0; i < names.size(); ++i) {
        const QStringList there = FilesLike(copies, names[i]);
        const bool timedOut = Log().contains(QStringLiteral("Timeout error on copying file via FTP: ") + names[i]);
        EXPECT_EQ(timedOut, there.isEmpty()) << names[i].toStdString() << Log().toStdString();
        if (there.isEmpty()) continue;
        // Nothing but the whole copy under its name, no part file beside it.
        EXPECT_EQ(there, QStringList{names[i]});
        EXPECT_EQ(ReadAll(copies + QLatin1Char('/') + names[i]), Pattern((4 << 20) + i));
        ++whole;
    }
    EXPECT_EQ(whole, 2) << Log().toStdString();
}

}  // namespace
