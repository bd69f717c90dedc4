// A symbolic link to a file in the source is backed up as its target: the
// copy holds the target's content, and the next update run copies it again
// once the target changed, however old the link itself is. Verify and
// restore agree with the backup.
#include "restore_support.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <unistd.h>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

// Each run goes through the built program with a saved task file. The runs build on each other:
// first copy, copy after the change, idle run, then verify and restore of what those left behind.
class LinkedFilesE2E : public ::testing::Test, public ToolTaskFixture {
protected:
    ProgramRun RunBackup(const QString& task)
    {
        return RunProgram({QStringLiteral("/force"), task});
    }
};

TEST_F(LinkedFilesE2E, AChangedLinkTargetIsBackedUpAgainAndVerifiesAndRestores)
{
    // compress and suffix belong together, since the expected copy's path is built from the
    // suffix: link.txt for plain, link.txt.gz for gzip.
    const struct {
        const char* what;
        bool compress;
        const char* suffix;
    } kinds[] = {{"plain", false, ""}, {"gzip", true, ".gz"}};
    for (const auto& k : kinds) {
        // Names the kind in failures. A failed ASSERT leaves the whole test, so gzip is not tried
        // once plain fails one.
        SCOPED_TRACE(k.what);
        const QString root = QString::fromLatin1(k.what);
        // The target lies outside src, so the backup reaches it only through the link, and the
        // source counts two files: plain.txt and link.txt.
        const QString target = Path(root + QStringLiteral("/elsewhere/target.txt"));
        Write(root + QStringLiteral("/elsewhere/target.txt"), "first");
        Write(root + QStringLiteral("/src/plain.txt"), "plain");
        const QString src = Path(root + QStringLiteral("/src"));
        const QString link = src + QStringLiteral("/link.txt");
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
        // A fixed past time differs from the link's own, which is the moment it was created, so a
        // copy bearing it must have taken it from the target.
        SetMTime(target, 1'600'000'000);
        const QString bk = Path(root + QStringLiteral("/bk"));
        TTaskSettings t = Task(bk, {src});
        t.DestMode = dmOneDir;
        t.Compress = k.compress;
        const QString task = Save(t, root + QStringLiteral(".buj"));
        const QString copy = bk + QStringLiteral("/link.txt") + QString::fromLatin1(k.suffix);

        ProgramRun run = RunBackup(task);
        ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << Log().toStdString();
        // isFile() follows links and would also accept a copied link, hence the second condition.
        ASSERT_TRUE(QFileInfo(copy).isFile() && !QFileInfo(copy).isSymLink());
        // The gzip copy holds compressed bytes, so its content is compared only after the restore
        // below.
        if (!k.compress) {
            EXPECT_EQ(ReadFile(copy), QByteArray("first"));
            EXPECT_EQ(MTime(copy), 1'600'000'000) << "the copy does not carry the target's time";
        }

        // The target changes; the link itself does not.
        Write(root + QStringLiteral("/elsewhere/target.txt"), "second, longer");
        // Set after the write, which would otherwise leave the current time. The target is now
        // 100,000 seconds newer and grew from 5 to 14 bytes.
        SetMTime(target, 1'600'100'000);
        run = RunBackup(task);
        ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << Log().toStdString();
        // Only link.txt is copied; plain.txt is unchanged and must be skipped.
        EXPECT_TRUE(run.Output.contains(QStringLiteral("1 of 2 files copied"))) << run.Output.toStdString();
        if (!k.compress) {
            EXPECT_EQ(ReadFile(copy), QByteArray("second, longer")) << Log().toStdString();
            EXPECT_EQ(MTime(copy), 1'600'100'000);
        }
        // A third run finds it up to date.
        run = RunBackup(task);
        ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString();
        // A link judged changed on every run would show up here as 1 of 2.
        EXPECT_TRUE(run.Output.contains(QStringLiteral("0 of 2 files copied"))) << run.Output.toStdString();

        // The backup is checked against the live source, so this passes only while the last copy
        // matches the changed target.
        const QString verify = ToolTask(QStringLiteral("Verify"), 2, QStringLiteral("verify.log"),
                                        QStringLiteral("Source=%1\nOrigin=0\nDestDir=%2\nUnCompress=1\n").arg(bk, src),
                                        root + QStringLiteral(".vfj"));
        run = RunTool(QStringLiteral("/verify"), verify, QStringLiteral("verify.log"));
        const QString verifyLog = QString::fromUtf8(Read(QStringLiteral("verify.log")));
        EXPECT_EQ(run.ExitCode, 0) << verifyLog.toStdString();
        EXPECT_TRUE(verifyLog.contains(QStringLiteral("Status: OK (2 files verified)"))) << verifyLog.toStdString();

        const QString out = Path(root + QStringLiteral("/out"));
        const QString restore = ToolTask(QStringLiteral("Restore"), 131, QStringLiteral("restore.log"),
                                         QStringLiteral("Source=%1\nDestDir=%2\nUnCompress=3\n").arg(bk, out),
                                         root + QStringLiteral(".rsj"));
        run = RunTool(QStringLiteral("/restore"), restore, QStringLiteral("restore.log"));
        EXPECT_EQ(run.ExitCode, 0) << Read(QStringLiteral("restore.log")).toStdString();
        // Both kinds restore to link.txt without a suffix, with the target's content and time.
        EXPECT_EQ(Read(root + QStringLiteral("/out/link.txt")), QByteArray("second, longer"));
        EXPECT_EQ(MTime(out + QStringLiteral("/link.txt")), 1'600'100'000);
    }
}

}  // namespace
