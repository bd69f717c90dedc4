// A symbolic link to a folder elsewhere, planted inside a backup destination
// or a restore folder, is never written or deleted through: backups (plain
// update and synchronising) and restores (plain and synchronising) leave the
// folder it points to untouched, name the link and end with an error. A
// destination that is itself a link, as the user set it, stays a
// destination.
#include "restore_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

// The first three tests share one pattern: Victim() fills a folder elsewhere, Link() plants a link
// to it where the program expects a folder, the program runs as its own process, and
// ExpectUntouched() compares the folder with what Victim() wrote. Those two helpers belong
// together: a file added to one must be added to the other, along with the count of entries.
class PlantedLinksE2E : public ::testing::Test, public ToolTaskFixture {
protected:
    void SetUp() override
    {
        // One file at the top and two below sub, because sub is the folder a link mostly stands in
        // for: a.txt then lies beside the link and can show that the run still did the rest of its
        // work.
        Write(QStringLiteral("src/a.txt"), "alpha");
        Write(QStringLiteral("src/sub/b.txt"), "bravo");
        Write(QStringLiteral("src/sub/deep/c.txt"), "charlie");
        src = Path(QStringLiteral("src"));
    }

    // The folder a planted link points to: files of the same names as the
    // source's, and one the source does not have.
    QString Victim(const QString& name)
    {
        // The first two names match those below src/sub, so a copy through the link would replace
        // their contents. The third has no counterpart in the source, so a synchronising run that
        // followed the link would delete it.
        Write(name + QStringLiteral("/b.txt"), "victim's own");
        Write(name + QStringLiteral("/deep/c.txt"), "victim's deep");
        Write(name + QStringLiteral("/only-here.txt"), "victim's only");
        return Path(name);
    }

    void ExpectUntouched(const QString& name)
    {
        EXPECT_EQ(Read(name + QStringLiteral("/b.txt")), QByteArray("victim's own"));
        EXPECT_EQ(Read(name + QStringLiteral("/deep/c.txt")), QByteArray("victim's deep"));
        EXPECT_EQ(Read(name + QStringLiteral("/only-here.txt")), QByteArray("victim's only"));
        // Counts the top level only: b.txt, deep and only-here.txt make 3. Hidden entries are
        // included so that a dot file left there counts too.
        EXPECT_EQ(QDir(Path(name)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 3)
            << "something was written into the folder behind the link";
    }

    // Nothing may exist at the link's place yet, since symlink() fails on a name already taken.
    // The assertion inside returns from this helper only; the calling test goes on, marked as
    // failed.
    static void Link(const QString& target, const QString& at)
    {
        // symlink() makes no parent folders. For a link directly inside a destination this also
        // creates the destination itself.
        QDir().mkpath(QFileInfo(at).path());
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0);
    }

    QString src;
};

TEST_F(PlantedLinksE2E, BackupsNeverWriteOrDeleteThroughALinkInTheDestination)
{
    const struct {
        const char* what;
        TSyncMode sync;
        bool syncBefore;
        bool clear;
        bool above;  // the link stands above the source's folder in the destination
    } cases[] = {
        {"update", syOff, false, false, false},
        {"update, synchronised after", syAll, false, false, false},
        {"update, synchronised before", syAll, true, false, false},
        {"update, link above the source's folder", syAll, false, false, true},
        {"full, link above the source's folder", syOff, false, true, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A number of its own for each case (victim1, bk1 and b1.buj for the first) keeps one
        // case's results out of the next.
        const QString tag = QString::number(++n);
        const QString victim = Victim(QStringLiteral("victim") + tag);
        const QString bk = Path(QStringLiteral("bk") + tag);
        TTaskSettings t = Task(bk, {src});
        // With dmOneDir the source's contents lie directly in the destination, so the link takes
        // the place of sub. With dmOrigin the source's whole path is rebuilt there, so the link
        // can stand further up: for a source /tmp/x/src, section 0 is the empty text before the
        // first slash and section 1 is "tmp", which puts the fourth case's link at bk4/tmp.
        t.DestMode = c.above ? dmOrigin : dmOneDir;
        t.SyncMode = c.sync;
        t.SyncBefore = c.syncBefore;
        t.ClearDest = c.clear;
        // The first component of the source's path below the destination.
        const QString planted = c.above ? bk + QLatin1Char('/') + src.section(QLatin1Char('/'), 1, 1)
                                        : bk + QStringLiteral("/sub");
        Link(victim, planted);
        const QString task = Save(t, QStringLiteral("b%1.buj").arg(tag));
        const ProgramRun run = RunProgram({QStringLiteral("/force"), task});
        EXPECT_NE(run.ExitCode, 0) << run.Output.toStdString() << Log().toStdString();
        ExpectUntouched(QStringLiteral("victim") + tag);
        // Needed besides the check of the victim, which would also pass if the program had removed
        // the link and made a real folder in its place.
        EXPECT_TRUE(QFileInfo(planted).isSymLink()) << "the link was not left alone";
        EXPECT_TRUE(Log().contains(QStringLiteral("Symbolic link in place of a folder, left alone: \"%1\"").arg(planted)))
            << Log().toStdString();
        // Only here does a.txt have a place beside the link. With the link above the source's
        // folder, all of the source would lie behind it, so no copy is expected.
        if (!c.above) {
            EXPECT_EQ(Read(QStringLiteral("bk%1/a.txt").arg(tag)), QByteArray("alpha"));
        }
    }
}

TEST_F(PlantedLinksE2E, RestoresNeverWriteOrDeleteThroughALinkInTheRestoreFolder)
{
    const QString bk = Path(QStringLiteral("bk"));
    // Made once, while src/sub is still a real folder; both passes below restore from it. The
    // dmOneDir layout puts sub at the top of the backup, so it would be restored to just where the
    // link is planted.
    BackupInto(bk, {src}, [](TTaskSettings& t) { t.DestMode = dmOneDir; });
    for (const bool sync : {false, true}) {
        SCOPED_TRACE(sync ? "with synchronisation" : "plain");
        const QString tag = sync ? QStringLiteral("s") : QStringLiteral("p");
        const QString victim = Victim(QStringLiteral("victim") + tag);
        const QString out = Path(QStringLiteral("out") + tag);
        // Creates the restore folder and gives the synchronising pass something beside the link
        // that the backup does not hold.
        Write(QStringLiteral("out") + tag + QStringLiteral("/gone.txt"), "not in the backup");
        Link(victim, out + QStringLiteral("/sub"));
        const ProgramRun run = RunTool(
            QStringLiteral("/restore"),
            ToolTask(QStringLiteral("Restore"), 131, QStringLiteral("restore.log"),
                     QStringLiteral("Source=%1\nDestDir=%2\nOverwrite=0\nSyncMode=%3\n").arg(bk, out).arg(sync ? 1 : 0),
                     QStringLiteral("r%1.rsj").arg(tag)),
            QStringLiteral("restore.log"));
        const QString log = QString::fromUtf8(Read(QStringLiteral("restore.log")));
        EXPECT_NE(run.ExitCode, 0) << log.toStdString();
        ExpectUntouched(QStringLiteral("victim") + tag);
        EXPECT_TRUE(QFileInfo(out + QStringLiteral("/sub")).isSymLink());
        EXPECT_TRUE(log.contains(QStringLiteral("Symbolic link in place of a folder, left alone: \"%1/sub\"").arg(out)))
            << log.toStdString();
        EXPECT_EQ(Read(QStringLiteral("out") + tag + QStringLiteral("/a.txt")), QByteArray("alpha"));
    }
}

// Seen: with the source's subfolder replaced by a link to a folder
// elsewhere, a restore to the places of origin overwrote every file there
// and ended "OK".
TEST_F(PlantedLinksE2E, ARestoreToThePlacesOfOriginNeverWritesThroughALinkWhereTheBackupHoldsAFolder)
{
    const QString bk = Path(QStringLiteral("bk"));
    // This layout keeps the source's full path below DrvRoot, which the restore task names as its
    // source further down: a source /tmp/x/src is read from bk/DrvRoot/tmp/x/src.
    BackupInto(bk, {src}, [](TTaskSettings& t) { t.DestMode = dmDrives; });
    const QString victim = Victim(QStringLiteral("victim"));
    // The order matters: the backup must already hold the real sub, and sub must be gone before
    // the link can take its name. Removing a.txt as well means that its later presence can only
    // come from the restore.
    QDir(src + QStringLiteral("/sub")).removeRecursively();
    QFile::remove(src + QStringLiteral("/a.txt"));
    Link(victim, src + QStringLiteral("/sub"));
    const ProgramRun run = RunTool(QStringLiteral("/restore"),
                                   ToolTask(QStringLiteral("Restore"), 131, QStringLiteral("restore.log"),
                                            QStringLiteral("Source=%1/DrvRoot%2\nOrigin=1\nOverwrite=0\nDriveId=Drv?\n")
                                                .arg(bk, src),
                                            QStringLiteral("r.rsj")),
                                   QStringLiteral("restore.log"));
    const QString log = QString::fromUtf8(Read(QStringLiteral("restore.log")));
    EXPECT_NE(run.ExitCode, 0) << log.toStdString();
    ExpectUntouched(QStringLiteral("victim"));
    EXPECT_TRUE(QFileInfo(src + QStringLiteral("/sub")).isSymLink()) << "the link was not left alone";
    const QString told = QStringLiteral("Symbolic link in place of a folder, left alone: \"%1/sub\"").arg(src);
    EXPECT_TRUE(log.contains(told)) << log.toStdString();
    // The message has to reach the program's output as well as the log file.
    EXPECT_TRUE(run.Output.contains(told)) << run.Output.toStdString();
    // What lies beside the link is restored.
    EXPECT_EQ(Read(QStringLiteral("src/a.txt")), QByteArray("alpha")) << log.toStdString();
}

// The user's own choice: a destination or restore folder that is a link.
TEST_F(PlantedLinksE2E, ADestinationThatIsItselfALinkIsWrittenThrough)
{
    // The real folders come first, so that both links lead to existing folders when the program
    // meets them.
    QDir().mkpath(Path(QStringLiteral("real/bk")));
    QDir().mkpath(Path(QStringLiteral("real/out")));
    Link(Path(QStringLiteral("real/bk")), Path(QStringLiteral("bk")));
    Link(Path(QStringLiteral("real/out")), Path(QStringLiteral("out")));
    TTaskSettings t = Task(Path(QStringLiteral("bk")), {src});
    t.DestMode = dmOneDir;
    t.SyncMode = syAll;
    const ProgramRun run = RunProgram({QStringLiteral("/force"), Save(t)});
    // Stops the test here on failure, as the restore below needs this backup.
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << Log().toStdString();
    // Read by the real path, not through the link, which shows that the files arrived in the
    // folder behind it.
    EXPECT_EQ(Read(QStringLiteral("real/bk/sub/deep/c.txt")), QByteArray("charlie"));

    // The source is given by its real path, so the restore folder is the only link set in this
    // task.
    const ProgramRun restore = RunTool(
        QStringLiteral("/restore"),
        ToolTask(QStringLiteral("Restore"), 131, QStringLiteral("restore.log"),
                 QStringLiteral("Source=%1\nDestDir=%2\nSyncMode=1\n").arg(Path(QStringLiteral("real/bk")),
                                                                            Path(QStringLiteral("out"))),
                 QStringLiteral("r.rsj")),
        QStringLiteral("restore.log"));
    ASSERT_EQ(restore.ExitCode, 0) << Read(QStringLiteral("restore.log")).toStdString();
    EXPECT_EQ(Read(QStringLiteral("real/out/sub/deep/c.txt")), QByteArray("charlie"));
}

}  // namespace
