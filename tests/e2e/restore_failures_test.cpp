// Restores that must not end as a success: a backup folder that holds no
// backup, compressed copies whose headers are damaged; and the system-log
// entry a failed run leaves.
#include "restore_support.h"

#include <gtest/gtest.h>

#include <QStandardPaths>
#include "support/build_paths.h"

using namespace corvasta;
using namespace corvasta::testing;

namespace {

// Runs restores that have to fail, with one successful run for comparison, and judges them by exit
// code, logs and the files at the destination. A run that finds nothing to restore ends with 3
// here; one that restores the rest but fails on a single copy ends with 4. The fixture supplies a
// source tree of four files, which the second and third tests back up first. The third runs the
// program under strace and reads its system calls from the trace.
TEST_F(RestoreE2E, ABackupFolderWithoutABackupIsNoSuccessAndSynchronisesNothing)
{
    QDir().mkpath(Path(QStringLiteral("unplugged")));
    Write(QStringLiteral("out/mine.txt"), "mine");
    // mine.txt has no counterpart in the backup, so a synchronising run that took the empty folder
    // for a valid backup could delete it.
    for (const int sync : {0, 1}) {
        SCOPED_TRACE(sync);
        const ProgramRun run = Restore(RestoreTask(QStringLiteral("Source=%1\nDestDir=%2\nSyncMode=%3\n")
                                                       .arg(Path(QStringLiteral("unplugged")), Path(QStringLiteral("out")))
                                                       .arg(sync)));
        EXPECT_EQ(run.ExitCode, 3) << RestoreLog().toStdString();
        EXPECT_TRUE(RestoreLog().contains(QStringLiteral("No backed-up files found"))) << RestoreLog().toStdString();
        EXPECT_FALSE(RestoreLog().contains(QStringLiteral("Status: OK"))) << RestoreLog().toStdString();
        EXPECT_EQ(Read(QStringLiteral("out/mine.txt")), QByteArray("mine"));
    }
}

TEST_F(RestoreE2E, ACompressedCopyWithADamagedHeaderFailsAndAPlainGzFileIsRestored)
{
    Backup([](TTaskSettings& t) { t.Compress = true; });
    const QString copy = bk + src + QStringLiteral("/a.txt.gz");
    // Twelve bytes hold little more than the ten fixed bytes of a gzip header, so the copy still
    // begins like gzip but breaks off right after them.
    ASSERT_TRUE(QFile::resize(copy, 12));
    // A file of the user's that only ends in ".gz" is no copy of ours.
    Write(QStringLiteral("bk") + src + QStringLiteral("/notes.gz"), "just text");
    // An a.txt already at the destination shows whether the failed restore harms the file it was
    // to replace.
    Write(QStringLiteral("out/a.txt"), "mine");
    const ProgramRun run = Restore(RestoreTask(
        QStringLiteral("Source=%1%2\nDestDir=%3\nOverwrite=0\n").arg(bk, src, Path(QStringLiteral("out")))));
    EXPECT_EQ(run.ExitCode, 4) << RestoreLog().toStdString();
    EXPECT_EQ(Read(QStringLiteral("out/a.txt")), QByteArray("mine"));
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("out/a.txt.gz"))));
    EXPECT_EQ(Read(QStringLiteral("out/notes.gz")), QByteArray("just text"));
    EXPECT_EQ(Read(QStringLiteral("out/sub/b.txt")), QByteArray(70000, 'b'));
    const QString log = RestoreLog();
    EXPECT_TRUE(log.contains(QStringLiteral("The header of the compressed copy cannot be read: \"%1\"").arg(copy)))
        << log.toStdString();
    // Five copies are tried: a.txt fails, while b.txt, tool.sh, .hidden and notes.gz come back,
    // hence 4 restored beside 1 error.
    EXPECT_TRUE(log.contains(QStringLiteral("Status: 1 error(s) during restore (4 files restored)"))) << log.toStdString();
    // The program's error log tells the failed run as a restore's.
    const QString errors = QString::fromUtf8(ReadFile(Path(QStringLiteral("home/.local/state/corvasta/QxErrors.log"))));
    EXPECT_TRUE(errors.contains(QStringLiteral("*** Errors during restore!"))) << errors.toStdString();
    EXPECT_FALSE(errors.contains(QStringLiteral("Errors during backup"))) << errors.toStdString();
}

TEST_F(RestoreE2E, AFailedRunWritesToTheSystemLogASuccessfulOneDoesNot)
{
    if (QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty()) GTEST_SKIP() << "no strace here";
    Backup([](TTaskSettings&) {});
    QDir().mkpath(Path(QStringLiteral("unplugged")));
    const struct {
        const char* what;
        QString task;
        int exitCode;
        bool entry;
    } cases[] = {
        {"restored", QStringLiteral("Source=%1%2\nDestDir=%3\n").arg(bk, src, Path(QStringLiteral("out"))), 0, false},
        {"no backup", QStringLiteral("Source=%1\nDestDir=%2\n").arg(Path(QStringLiteral("unplugged")), Path(QStringLiteral("out"))), 3, true},
        {"no backup folder", QStringLiteral("Source=%1/none\nDestDir=%2\n").arg(bk, Path(QStringLiteral("out"))), 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString trace = Path(QStringLiteral("trace.txt"));
        QFile::remove(trace);
        // The -f option follows child processes and threads, and -s 400 raises the default limit
        // of 32 characters per printed string, which would cut the entry's text short. strace ends
        // with the exit code of the program it traces, so the check below sees the restore's own
        // code.
        const ProgramRun run = RunProgramAs(
            QStringLiteral("strace"), TracedEnvironment(),
            {QStringLiteral("-f"), QStringLiteral("-s"), QStringLiteral("400"), QStringLiteral("-o"), trace,
             QStringLiteral("-e"), QStringLiteral("trace=connect,sendto,sendmsg,writev"), ProgramFile(),
             QStringLiteral("/restore"), RestoreTask(c.task)});
        EXPECT_EQ(run.ExitCode, c.exitCode) << run.Output.toStdString();
        const QString calls = QString::fromUtf8(ReadFile(trace));
        // Where a system log listens, the entry itself is seen on its way.
        EXPECT_EQ(calls.contains(QStringLiteral("\"/dev/log\"")), c.entry) << calls.toStdString();
        // Where no system log listens, the attempt to connect to /dev/log fails but is still
        // traced, so the check above holds. The entry's text can be looked for only if something
        // was sent.
        if (c.entry && calls.contains(QStringLiteral("sendto("))) {
            EXPECT_TRUE(calls.contains(QStringLiteral("Corvasta")));
        }
    }
}

}  // namespace
