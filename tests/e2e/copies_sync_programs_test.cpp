// The built program run with /force on task files that keep security copies,
// synchronise their destination, and run a program before the backup.
#include "e2e_support.h"

#include "task/sec_copy_settings.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDirIterator>
#include <QStringDecoder>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class FeaturesE2E : public ::testing::Test, public ProgramFixture {
protected:
    void SetUp() override
    {
        src = Path(QStringLiteral("src"));
        dst = Path(QStringLiteral("dst"));
        QDir().mkpath(src);
    }

    // A source file with a write time of its own, one minute apart per
    // version, so that each version is a change.
    void Source(const QString& name, const QByteArray& data)
    {
        Write(QStringLiteral("src/") + name, data);
        QFile f(src + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.setFileTime(QDateTime::fromSecsSinceEpoch(1700000000 + 60 * ++version_), QFileDevice::FileModificationTime);
    }

    TTaskSettings OneFolderTask() const
    {
        TTaskSettings t = Task(dst, {src});
        t.DestMode = dmOneDir;
        return t;
    }

    ProgramRun Force(const QString& task) const { return RunProgram({QStringLiteral("/force"), task}); }

    QStringList DestFiles() const
    {
        QStringList r;
        QDirIterator it(dst, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) r << it.next().mid(dst.size() + 1);
        r.sort();
        return r;
    }

    QString src, dst;
    int version_ = 0;
};

TEST_F(FeaturesE2E, AReplacedFileLeavesItsSecurityCopyAndTheOldestBeyondTheLimitGoes)
{
    TTaskSettings t = OneFolderTask();
    t.BakFiles = true;
    t.BakSec.FileSuffix = QStringLiteral("bak-#");
    t.BakSec.MaxHist = 2;
    const QString task = Save(t);

    for (const char* v : {"v1", "v2", "v3"}) {
        Source(QStringLiteral("report.txt"), v);
        const ProgramRun run = Force(task);
        ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << Log().toStdString();
    }
    EXPECT_EQ(DestFiles(), (QStringList{QStringLiteral("report.bak-1.txt"), QStringLiteral("report.bak-2.txt"),
                                        QStringLiteral("report.txt")}));
    EXPECT_EQ(ReadFile(dst + QStringLiteral("/report.txt")), QByteArray("v3"));
    EXPECT_EQ(ReadFile(dst + QStringLiteral("/report.bak-1.txt")), QByteArray("v2"));
    EXPECT_EQ(ReadFile(dst + QStringLiteral("/report.bak-2.txt")), QByteArray("v1"));

    Source(QStringLiteral("report.txt"), "v4");
    const ProgramRun run = Force(task);
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << Log().toStdString();
    EXPECT_EQ(ReadFile(dst + QStringLiteral("/report.bak-1.txt")), QByteArray("v3"));
    EXPECT_EQ(ReadFile(dst + QStringLiteral("/report.bak-2.txt")), QByteArray("v2"));
    EXPECT_EQ(DestFiles().size(), 3) << "v1, the oldest beyond the limit, is gone";
}

TEST_F(FeaturesE2E, SynchronisationRemovesWhatWasDeletedAndKeepsARealDatabaseBak)
{
    Source(QStringLiteral("database.bak"), "the real database backup");
    Source(QStringLiteral("report.txt"), "r1");
    Source(QStringLiteral("old.txt"), "deleted later");
    TTaskSettings t = OneFolderTask();
    t.SyncMode = syAll;
    t.BakFiles = true;
    const QString task = Save(t);
    ProgramRun run = Force(task);
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << Log().toStdString();

    QFile::remove(src + QStringLiteral("/old.txt"));
    Source(QStringLiteral("report.txt"), "r2");
    run = Force(task);
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << Log().toStdString();
    EXPECT_EQ(DestFiles(), (QStringList{QStringLiteral("database.bak"), QStringLiteral("report.bak.txt"),
                                        QStringLiteral("report.txt")}));
    EXPECT_EQ(ReadFile(dst + QStringLiteral("/database.bak")), QByteArray("the real database backup"));
    EXPECT_TRUE(Log().contains(QStringLiteral("Synchronization: 1 file deleted"))) << Log().toStdString();

    // What the walk examined is kept, so the next run shows its progress
    // against it instead of walking the destination once more to count:
    // the two copies of the first run and the old one of report.txt.
    TTaskSettings after;
    ASSERT_TRUE(ReadTaskFile(task, after).Ok);
    ASSERT_EQ(after.Sources.size(), 1u);
    EXPECT_EQ(after.Sources[0].SyncCount, 4u);
}

TEST_F(FeaturesE2E, AProgramBeforeTheBackupFailingWithAHighErrorLevelStopsTheRun)
{
    Source(QStringLiteral("a.txt"), "a");
    Write(QStringLiteral("pre.sh"), "#!/bin/sh\nexit 9\n");
    TTaskSettings t = OneFolderTask();
    t.PreCmd.Command = QLatin1Char('"') + Path(QStringLiteral("pre.sh")) + QLatin1Char('"');
    t.PreCmd.Wait = epEnabled;
    t.PreCmd.ErrorLevel = 5;
    const ProgramRun run = Force(Save(t));
    EXPECT_EQ(run.ExitCode, 4) << run.Output.toStdString() << Log().toStdString();
    EXPECT_FALSE(QFile::exists(dst + QStringLiteral("/a.txt")));
    const QString log = Log();
    EXPECT_TRUE(log.contains(QStringLiteral("Error executing: ") + t.PreCmd.Command)) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Returned errorlevel = 9")));
    EXPECT_TRUE(log.contains(QStringLiteral("==> End")));
}

TEST_F(FeaturesE2E, ACommandStoredEncryptedRunsAndIsNeverShown)
{
    Source(QStringLiteral("a.txt"), "a");
    Write(QStringLiteral("secret-post.sh"), "#!/bin/sh\necho \"$1\" > \"$2\"\n");
    TTaskSettings t = OneFolderTask();
    t.EncryptCommands = 1;
    t.PostCmd.Command = QLatin1Char('"') + Path(QStringLiteral("secret-post.sh")) + QLatin1String("\" %status% ") +
                        Path(QStringLiteral("status.txt"));
    t.PostCmd.Wait = epEnabled;
    t.PostCmd.ErrorLevel = epSkipAlwaysSet;
    const QString task = Save(t);
    const QByteArray stored = Read(QStringLiteral("daily.buj"));
    const QString text = QStringDecoder(QStringDecoder::Utf16LE).decode(stored);
    ASSERT_TRUE(text.contains(QStringLiteral("EncryptCommands"))) << "the task file reads as text";
    EXPECT_FALSE(text.contains(QStringLiteral("secret-post"))) << "stored encrypted";

    const ProgramRun run = Force(task);
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << Log().toStdString();
    EXPECT_EQ(Read(QStringLiteral("status.txt")), QByteArray("0\n"));
    const QString log = Log();
    EXPECT_TRUE(log.contains(QStringLiteral("External program was successful: Hidden command line"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("secret-post")));
}

}  // namespace
