// Runs of the headless engine on temporary folders.
#include "run/run_fixture.h"

#include "foundation/file_attributes.h"
#include "run/time_stamp_file.h"

namespace corvasta::testing {
namespace {

using BackupRunTest = RunFixture;

TEST_F(BackupRunTest, FirstBackupCopiesTheTreeWithTimes)
{
    MakeFile(QStringLiteral("a.txt"), "alpha", 1700000000);
    MakeFile(QStringLiteral("sub/b.txt"), "beta", 1700000100);
    MakeFile(QStringLiteral("sub/deep/c.bin"), QByteArray(100000, 'c'), 1700000200);

    const TRunOutcome o = Run(NewTask(dmOneDir));
    EXPECT_EQ(o.ExitCode, 0) << LogText().toStdString();
    EXPECT_TRUE(o.CompletedWithoutErrors);
    EXPECT_EQ(o.Result, brOK);
    EXPECT_EQ(o.Counters.CopiedFiles, 3);
    EXPECT_EQ(ReadBytes(dst + QLatin1String("/a.txt")), QByteArray("alpha"));
    EXPECT_EQ(ReadBytes(dst + QLatin1String("/sub/b.txt")), QByteArray("beta"));
    EXPECT_EQ(ReadBytes(dst + QLatin1String("/sub/deep/c.bin")), QByteArray(100000, 'c'));
    EXPECT_EQ(StatOf(dst + QLatin1String("/sub/b.txt")).st_mtime, 1700000100);
}

}  // namespace
}  // namespace corvasta::testing
