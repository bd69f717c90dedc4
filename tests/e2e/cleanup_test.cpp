// Clean-ups with the built program: "/clean" on hand-written task files
// against backup folders staged here (or written by the program itself),
// checking that exactly the expected entries went, the rest byte for byte
// as it was, and that doubt (an unreachable source, a damaged task, a
// root or home folder) deletes nothing.
#include "tool_task_support.h"
#include "support/file_fixtures.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QRegularExpression>

#include <map>
#include <set>
#include <vector>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utime.h>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

constexpr int64_t Day = 86400;

void SetMTime(const QString& path, int64_t secs)
{
    const struct utimbuf t{static_cast<time_t>(secs), static_cast<time_t>(secs)};
    ::utime(QFile::encodeName(path).constData(), &t);
}

std::map<QString, QByteArray> Without(std::map<QString, QByteArray> tree, const std::set<QString>& gone)
{
    for (const QString& g : gone) tree.erase(g);
    return tree;
}

class CleanupE2E : public ::testing::Test, public ToolTaskFixture {
protected:
    void SetUp() override
    {
        bk = Path(QStringLiteral("bk"));
        now = QDateTime::currentSecsSinceEpoch();
    }

    // A file of the backup, its age in days.
    void Stage(const QString& rel, const QByteArray& data, int ageDays)
    {
        Write(QStringLiteral("bk/") + rel, data);
        SetMTime(Path(QStringLiteral("bk/") + rel), now - ageDays * Day);
    }

    QString CleanTask(const QString& body, const QString& name = QStringLiteral("c.cuj"))
    {
        return ToolTask(QStringLiteral("Cleanup"), 131, QStringLiteral("clean.log"), body, name);
    }

    ProgramRun Clean(const QString& body)
    {
        return RunTool(QStringLiteral("/clean"), CleanTask(body), QStringLiteral("clean.log"));
    }

    std::string CleanLog() const { return ReadFile(Path(QStringLiteral("clean.log"))).toStdString(); }

    QString TrashFiles() const { return Path(QStringLiteral("home/.local/share/Trash/files")); }

    QString bk;
    int64_t now = 0;
};

TEST_F(CleanupE2E, ByAgeDeletesOnlyOlderFilesForGoodOrIntoTheTrash)
{
    for (const bool trash : {false, true}) {
        SCOPED_TRACE(trash ? "trash" : "for good");
        QDir(bk).removeRecursively();
        QDir(TrashFiles()).removeRecursively();
        Stage(QStringLiteral("old.txt"), "old", 40);
        Stage(QStringLiteral("fresh.txt"), "fresh", 2);
        Stage(QStringLiteral("a/deep/old.bin"), QByteArray(5000, 'x'), 100);
        Stage(QStringLiteral("b/old.txt"), "b-old", 31);
        Stage(QStringLiteral("b/new.txt"), "b-new", 29);
        const auto before = TreeBelow(bk);
        const ProgramRun run =
            Clean(QStringLiteral("Directory=%1\nMode=1\nTimeCount=30\nUseRecycler=%2\n").arg(bk).arg(trash ? 1 : 0));
        ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << CleanLog();
        // The emptied folders a/deep and a went with their last file.
        EXPECT_EQ(TreeBelow(bk), Without(before, {QStringLiteral("old.txt"), QStringLiteral("a/deep/old.bin"),
                                             QStringLiteral("a/deep"), QStringLiteral("a"),
                                             QStringLiteral("b/old.txt")}));
        EXPECT_NE(CleanLog().find("Status: OK (3 files deleted)"), std::string::npos) << CleanLog();
        if (trash) {
            EXPECT_EQ(ReadFile(TrashFiles() + QStringLiteral("/old.bin")), QByteArray(5000, 'x'));
            EXPECT_EQ(QDir(TrashFiles()).entryList(QDir::Files | QDir::NoDotAndDotDot).size(), 3);
            EXPECT_NE(CleanLog().find("File was moved to the trash: \"a/deep/old.bin\""), std::string::npos);
        } else {
            EXPECT_FALSE(QFileInfo::exists(TrashFiles()));
        }
    }
}

TEST_F(CleanupE2E, EmptyFoldersStayWhenTheTaskKeepsThem)
{
    Stage(QStringLiteral("a/old.txt"), "old", 40);
    Stage(QStringLiteral("keep.txt"), "k", 1);
    const ProgramRun run = Clean(QStringLiteral("Directory=%1\nMode=1\nTimeCount=30\nEmptyDirs=0\n").arg(bk));
    ASSERT_EQ(run.ExitCode, 0) << CleanLog();
    EXPECT_TRUE(QFileInfo(bk + QStringLiteral("/a")).isDir());
    EXPECT_FALSE(QFileInfo::exists(bk + QStringLiteral("/a/old.txt")));
}

TEST_F(CleanupE2E, ALongCleanUpDeletesEachFolderWholeAndLogsEachFileOnceInTheScansOrder)
{
    // Far more files than the run holds before it deletes beside its scan:
    // each of a folder's old files goes, its fresh ones stay, the emptied
    // folders go at the end, and the log tells every file once, a folder's
    // files together and a folder before the one inside it.
    std::set<QString> goneFiles;
    std::set<QString> gone;
    for (int d = 0; d < 150; ++d) {
        const QString top = QStringLiteral("f%1").arg(d, 3, 10, QLatin1Char('0'));
        const bool allOld = d % 10 == 0;
        for (int f = 0; f < 40; ++f) {
            const QString rel = top + QStringLiteral("/n%1.dat").arg(f);
            const bool old = allOld || f % 2 == 0;
            Stage(rel, rel.toUtf8(), old ? 40 : 2);
            if (old) goneFiles.insert(rel);
        }
        for (int f = 0; f < 40; ++f) {
            const QString rel = top + QStringLiteral("/sub/o%1.dat").arg(f);
            Stage(rel, rel.toUtf8(), 40);
            goneFiles.insert(rel);
        }
        gone.insert(top + QStringLiteral("/sub"));
        if (allOld) gone.insert(top);
    }
    gone.insert(goneFiles.begin(), goneFiles.end());
    const auto before = TreeBelow(bk);
    const ProgramRun run = Clean(QStringLiteral("Directory=%1\nMode=1\nTimeCount=30\n").arg(bk));
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString();
    EXPECT_EQ(TreeBelow(bk), Without(before, gone));

    const QString log = QString::fromStdString(CleanLog());
    EXPECT_EQ(log.count(QStringLiteral("Mode: ")), 1);
    // The status counts the files; each emptied folder removed is named in
    // the verbose log.
    EXPECT_TRUE(log.contains(QStringLiteral("Status: OK (%1 files deleted)").arg(goneFiles.size())))
        << log.toStdString().substr(0, 2000);
    EXPECT_EQ(static_cast<size_t>(log.count(QStringLiteral("Empty directory was deleted: "))),
              gone.size() - goneFiles.size());
    static const QRegularExpression deleted(QStringLiteral("File was deleted: \"([^\"]+)\""));
    std::vector<QString> told;
    for (auto it = deleted.globalMatch(log); it.hasNext();) told.push_back(it.next().captured(1));
    EXPECT_EQ(std::set<QString>(told.begin(), told.end()), goneFiles);
    EXPECT_EQ(told.size(), goneFiles.size());
    std::map<QString, size_t> runOf;  // folder -> its place among the runs of one folder's files
    QString current;
    for (const QString& f : told) {
        const QString folder = QFileInfo(f).path();
        if (folder == current) continue;
        EXPECT_EQ(runOf.count(folder), 0u) << "the files of " << folder.toStdString() << " were told apart";
        runOf.emplace(folder, runOf.size());
        current = folder;
    }
    for (const auto& [folder, at] : runOf) {
        if (folder.endsWith(QStringLiteral("/sub"))) {
            EXPECT_LT(runOf.at(QFileInfo(folder).path()), at) << folder.toStdString();
        }
    }
    // The emptied folders are looked for once every file was told.
    const qsizetype empties = log.indexOf(QStringLiteral("Delete empty directories"));
    EXPECT_GT(empties, log.lastIndexOf(QStringLiteral("File was deleted:")));
    EXPECT_EQ(log.count(QStringLiteral("Delete empty directories")), 1);
}

TEST_F(CleanupE2E, FileCleanUpKeepsSecurityCopiesAndTheirFolders)
{
    Stage(QStringLiteral("doc.txt"), "d", 400);
    Stage(QStringLiteral("doc.txt.bak"), "backup copy", 400);
    Stage(QStringLiteral("~bak-2020/doc.txt"), "old version", 400);
    const auto before = TreeBelow(bk);
    const ProgramRun run = Clean(QStringLiteral("Directory=%1\nMode=0\nBakFiles=1\nBakSuffix=bak\nBakDirs=1\n"
                                                "BakPrefix=~bak\n")
                                     .arg(bk));
    ASSERT_EQ(run.ExitCode, 0) << CleanLog();
    EXPECT_EQ(TreeBelow(bk), Without(before, {QStringLiteral("doc.txt")}));
}

TEST_F(CleanupE2E, DatedSecurityCopiesOlderThanTheLimitGo)
{
    // Six months back from today: a copy of 2020 is older, one of
    // tomorrow's date is not, and a name whose date is no date never is.
    const QString recent = QDateTime::currentDateTime().addDays(1).toString(QStringLiteral("yyyy-MM-dd"));
    Stage(QStringLiteral("doc.txt"), "live", 1);
    Stage(QStringLiteral("doc.txt.2020-01-05"), "old copy", 1);
    Stage(QStringLiteral("doc.txt.") + recent, "new copy", 1);
    Stage(QStringLiteral("doc.txt.2020-13-05"), "not a date", 1);
    Stage(QStringLiteral("sub/~sync-2019-03-01/x.txt"), "expired folder", 1);
    Stage(QStringLiteral("sub/~sync-") + recent + QStringLiteral("/y.txt"), "recent folder", 1);
    const auto before = TreeBelow(bk);
    const ProgramRun run = Clean(QStringLiteral("Directory=%1\nSubject=2\nMode=0\nSecOptions=%2\nBakFiles=1\n"
                                                "BakSuffix=%bdate%\nSyncDirs=1\nSyncPrefix=~sync\n")
                                     .arg(bk)
                                     .arg(65536 + 4096 + 6));
    ASSERT_EQ(run.ExitCode, 0) << CleanLog();
    EXPECT_EQ(TreeBelow(bk), Without(before, {QStringLiteral("doc.txt.2020-01-05"), QStringLiteral("sub/~sync-2019-03-01"),
                                         QStringLiteral("sub/~sync-2019-03-01/x.txt")}))
        << CleanLog();
}

TEST_F(CleanupE2E, FreeSpaceTakesTheOldestFilesUntilTheSizeIsFree)
{
    // On a volume of its own, so the space the run frees can be measured.
    QDir().mkpath(Path(QStringLiteral("vol")));
    ScopedTmpfs vol(Path(QStringLiteral("vol")), 2048);
    if (!vol.Mounted()) GTEST_SKIP() << vol.Reason();
    bk = Path(QStringLiteral("vol/bk"));
    const auto stage = [&](const QString& name, int kib, int age) {
        Write(QStringLiteral("vol/bk/") + name, QByteArray(kib * 1024, 'z'));
        SetMTime(bk + QLatin1Char('/') + name, now - age * Day);
    };
    stage(QStringLiteral("oldest"), 200, 50);
    stage(QStringLiteral("d/older"), 200, 40);
    stage(QStringLiteral("old"), 200, 30);
    stage(QStringLiteral("recent"), 200, 20);
    stage(QStringLiteral("newest"), 200, 10);
    const auto before = TreeBelow(bk);
    struct statvfs s1{}, s2{};
    ::statvfs(QFile::encodeName(bk).constData(), &s1);
    // 450 KiB: 400 are not yet more, so the third oldest goes too.
    const ProgramRun run =
        Clean(QStringLiteral("Directory=%1\nMode=0\nFreeSpace=1\nSpaceSize=%2\n").arg(bk).arg(450 * 1024));
    ASSERT_EQ(run.ExitCode, 0) << CleanLog();
    ::statvfs(QFile::encodeName(bk).constData(), &s2);
    EXPECT_EQ(TreeBelow(bk), Without(before, {QStringLiteral("oldest"), QStringLiteral("d/older"), QStringLiteral("d"),
                                         QStringLiteral("old")}));
    EXPECT_GE(static_cast<int64_t>(s2.f_bavail - s1.f_bavail) * static_cast<int64_t>(s1.f_frsize), 450 * 1024);
}

// A backup the program wrote (gzip copies, drive folders), pruned of what
// its source no longer has, by the drive folder and by a named folder.
TEST_F(CleanupE2E, SynchronisationDeletesOnlyCopiesWhoseSourceIsGone)
{
    const QString src = Path(QStringLiteral("src"));
    Write(QStringLiteral("src/keep.txt"), "keep");
    Write(QStringLiteral("src/report.doc"), "report");
    Write(QStringLiteral("src/sub/gone.txt"), "gone");
    Write(QStringLiteral("src/sub/stay.txt"), "stay");
    TTaskSettings t = Task(bk, {src});
    t.DestMode = dmDrives;
    t.Compress = true;
    const ProgramRun backup = RunProgram({QStringLiteral("/force"), Save(t)});
    ASSERT_EQ(backup.ExitCode, 0) << backup.Output.toStdString() << Log().toStdString();
    const QString copies = bk + QStringLiteral("/DrvRoot") + src;
    ASSERT_TRUE(QFileInfo::exists(copies + QStringLiteral("/report.doc.gz"))) << TreeBelow(bk).size();
    QFile::remove(src + QStringLiteral("/sub/gone.txt"));
    const auto before = TreeBelow(bk);
    const struct {
        const char* what;
        QString body;
    } cases[] = {
        // Not even "examine compressed single files" makes report.doc.gz an
        // orphan of report.doc.
        {"with the source by drive folder", QStringLiteral("Directory=%1\nMode=0\nSync=1\nCompressed=0\n").arg(bk)},
        {"with a named folder", QStringLiteral("Directory=%1\nMode=0\nSync=2\nSyncDir=%2\n").arg(copies, src)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(bk).removeRecursively();
        for (const auto& [rel, data] : before) {
            if (data == "<dir>") QDir().mkpath(bk + QLatin1Char('/') + rel);
            else Write(QStringLiteral("bk/") + rel, data);
        }
        const ProgramRun run = Clean(c.body);
        ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << CleanLog();
        std::set<QString> gone;
        for (const auto& [rel, data] : before)
            if (rel.endsWith(QStringLiteral("gone.txt.gz"))) gone.insert(rel);
        ASSERT_EQ(gone.size(), 1u);
        EXPECT_EQ(TreeBelow(bk), Without(before, gone)) << CleanLog();
    }
}

TEST_F(CleanupE2E, UnreachableSynchronisationSourceDeletesNothing)
{
    Stage(QStringLiteral("a.txt"), "a", 10);
    Stage(QStringLiteral("DrvNoSuchLabel/b.txt"), "b", 10);
    const auto before = TreeBelow(bk);
    const struct {
        const char* what;
        QString body;
        int exitCode;
    } cases[] = {
        {"missing folder", QStringLiteral("Directory=%1\nMode=0\nSync=2\nSyncDir=%2\n").arg(bk, Path("nowhere")), 3},
        {"empty folder field", QStringLiteral("Directory=%1\nMode=0\nSync=2\nSyncDir=\n").arg(bk), 6},
        {"volume not mounted", QStringLiteral("Directory=%1\nMode=0\nSync=1\n").arg(bk), 3},
        {"no drive folder", QStringLiteral("Directory=%1/DrvNoSuchLabel\nMode=0\nSync=1\nDriveId=Lw?\n").arg(bk), 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ProgramRun run = Clean(c.body);
        EXPECT_EQ(run.ExitCode, c.exitCode) << run.Output.toStdString() << CleanLog();
        EXPECT_EQ(TreeBelow(bk), before);
        EXPECT_NE(CleanLog().find("  *** "), std::string::npos) << CleanLog();
    }
}

TEST_F(CleanupE2E, RootHomeAndDamagedTasksAreRefused)
{
    Write(QStringLiteral("home/old.txt"), "mine");
    SetMTime(Path(QStringLiteral("home/old.txt")), now - 1000 * Day);
    Stage(QStringLiteral("old.txt"), "old", 100);
    const auto before = TreeBelow(bk);
    const struct {
        const char* what;
        QString body;
        int exitCode;
    } cases[] = {
        {"file-system root", QStringLiteral("Directory=/\nMode=1\nTimeCount=999\n"), 6},
        {"home folder", QStringLiteral("Directory=%1\nMode=0\n").arg(Path("home")), 6},
        {"age mode out of range", QStringLiteral("Directory=%1\nMode=9\n").arg(bk), 6},
        {"unreadable size", QStringLiteral("Directory=%1\nMode=0\nFreeSpace=1\nSpaceSize=lots\n").arg(bk), 6},
        {"missing folder", QStringLiteral("Directory=%1\nMode=0\n").arg(Path("nowhere")), 3},
        {"empty folder", QStringLiteral("Directory=\nMode=0\n"), 3},
        {"FTP folder without a server", QStringLiteral("Directory=%1\nMode=0\nFtpBackup=1\n").arg(bk), 3},
        {"FTP folder into the trash", QStringLiteral("Directory=%1\nMode=0\nFtpBackup=1\nUseRecycler=1\n").arg(bk), 6},
        {"FTP folder by free space", QStringLiteral("Directory=%1\nMode=0\nFtpBackup=1\nFreeSpace=1\n").arg(bk), 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ProgramRun run = Clean(c.body);
        EXPECT_EQ(run.ExitCode, c.exitCode) << run.Output.toStdString() << CleanLog();
        EXPECT_EQ(TreeBelow(bk), before);
        EXPECT_EQ(Read(QStringLiteral("home/old.txt")), "mine");
    }
    EXPECT_EQ(RunProgram({QStringLiteral("/clean"), Path(QStringLiteral("missing.cuj"))}).ExitCode, 1);
}

TEST_F(CleanupE2E, LinksAreNeverFollowed)
{
    // Old files outside the backup, reachable through links inside it.
    Write(QStringLiteral("outside/precious.txt"), "precious");
    SetMTime(Path(QStringLiteral("outside/precious.txt")), now - 500 * Day);
    Stage(QStringLiteral("old.txt"), "old", 100);
    Stage(QStringLiteral("dir/old.txt"), "old", 100);
    ::symlink(QFile::encodeName(Path(QStringLiteral("outside"))).constData(),
              QFile::encodeName(bk + QStringLiteral("/dir/linked")).constData());
    ::symlink(QFile::encodeName(Path(QStringLiteral("outside/precious.txt"))).constData(),
              QFile::encodeName(bk + QStringLiteral("/file-link")).constData());
    const auto outside = TreeBelow(Path(QStringLiteral("outside")));
    const ProgramRun run = Clean(QStringLiteral("Directory=%1\nMode=1\nTimeCount=1\n").arg(bk));
    ASSERT_EQ(run.ExitCode, 0) << CleanLog();
    EXPECT_EQ(TreeBelow(Path(QStringLiteral("outside"))), outside);
    // The folder holding a link is not empty: it stays, and that is no error.
    EXPECT_TRUE(QFileInfo(bk + QStringLiteral("/dir/linked")).isSymLink());
    EXPECT_TRUE(QFileInfo(bk + QStringLiteral("/file-link")).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(bk + QStringLiteral("/dir/old.txt")));
}

TEST_F(CleanupE2E, RootFoldersGoWholeButALinkedOneIsNotFollowed)
{
    Write(QStringLiteral("outside/precious.txt"), "precious");
    Stage(QStringLiteral("2020/a.txt"), "a", 10);
    Stage(QStringLiteral("2020/sub/b.txt"), "b", 10);
    Stage(QStringLiteral("2026/c.txt"), "c", 10);
    // A link to a read-only file outside goes as a file would; the file it
    // points to keeps its content and its rights.
    Write(QStringLiteral("outside/read-only.txt"), "kept");
    ASSERT_TRUE(QFile::setPermissions(Path(QStringLiteral("outside/read-only.txt")), QFileDevice::ReadOwner));
    ASSERT_EQ(::symlink(QFile::encodeName(Path(QStringLiteral("outside/read-only.txt"))).constData(),
                        QFile::encodeName(bk + QStringLiteral("/2020/sub/to-file")).constData()),
              0);
    ::utime(QFile::encodeName(bk + QStringLiteral("/2020")).constData(), nullptr);
    SetMTime(bk + QStringLiteral("/2020"), now - 400 * Day);
    SetMTime(bk + QStringLiteral("/2026"), now - 1 * Day);
    ::symlink(QFile::encodeName(Path(QStringLiteral("outside"))).constData(),
              QFile::encodeName(bk + QStringLiteral("/old-link")).constData());
    const QByteArray linkPath = QFile::encodeName(bk + QStringLiteral("/old-link"));
    const struct timespec old[2] = {{now - 400 * Day, 0}, {now - 400 * Day, 0}};
    ::utimensat(AT_FDCWD, linkPath.constData(), old, AT_SYMLINK_NOFOLLOW);
    const auto before = TreeBelow(bk);
    const ProgramRun run = Clean(QStringLiteral("Directory=%1\nSubject=1\nMode=3\nTimeCount=6\n").arg(bk));
    ASSERT_EQ(run.ExitCode, 0) << CleanLog();
    EXPECT_EQ(TreeBelow(bk), Without(before, {QStringLiteral("2020"), QStringLiteral("2020/a.txt"),
                                         QStringLiteral("2020/sub"), QStringLiteral("2020/sub/b.txt"),
                                         QStringLiteral("2020/sub/to-file")}));
    EXPECT_EQ(ReadFile(Path(QStringLiteral("outside/precious.txt"))), "precious");
    EXPECT_EQ(ReadFile(Path(QStringLiteral("outside/read-only.txt"))), "kept");
    EXPECT_EQ(QFile::permissions(Path(QStringLiteral("outside/read-only.txt"))) & QFileDevice::WriteOwner, 0);
    EXPECT_NE(CleanLog().find("1 directory deleted - 3 files deleted"), std::string::npos) << CleanLog();
}

// A source folder that /etc/fstab expects a volume on, while that volume is
// not mounted, is an empty folder: against it every copy below it would look
// orphaned. The run deletes nothing at all, ends with the source's code and
// says why (seen: "Status: OK (4 files deleted)", exit 0).
TEST_F(CleanupE2E, SynchronisationWithTheSourceOfAnUnmountedVolumeDeletesNothing)
{
    if (!OwnMountsPossible()) GTEST_SKIP() << "needs root and unshare for a private mount namespace";
    const QString vol = Path(QStringLiteral("vol"));
    const QString data = vol + QStringLiteral("/data");  // the mount point
    QDir().mkpath(data);
    QDir().mkpath(Path(QStringLiteral("plain")));
    Write(QStringLiteral("fstab"), QStringLiteral("LABEL=Data %1 ext4 defaults,nofail 0 2\n").arg(data).toUtf8());
    Stage(QStringLiteral("DrvRoot") + data + QStringLiteral("/a.txt"), "a", 10);
    Stage(QStringLiteral("DrvRoot") + data + QStringLiteral("/sub/b.txt"), "b", 10);
    Stage(QStringLiteral("DrvRoot") + data + QStringLiteral("/c.txt"), "c", 10);
    // A copy whose source really is gone, from a volume that is there.
    Stage(QStringLiteral("DrvRoot") + Path(QStringLiteral("plain/gone.txt")), "gone", 10);
    const auto before = TreeBelow(bk);
    const QString fstab = QStringLiteral("mount --bind '%1' /etc/fstab").arg(Path(QStringLiteral("fstab")));
    const struct {
        const char* what;
        QString body;
    } cases[] = {
        {"by the drive folders of the backup", QStringLiteral("Directory=%1\nMode=0\nSync=1\n").arg(bk)},
        {"inside a drive folder above the volume",
         QStringLiteral("Directory=%1/DrvRoot%2\nMode=0\nSync=1\n").arg(bk, vol)},
        {"with a named folder above the volume",
         QStringLiteral("Directory=%1/DrvRoot%2\nMode=0\nSync=2\nSyncDir=%2\n").arg(bk, vol)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(Path(QStringLiteral("clean.log")));
        const ProgramRun run = RunInOwnMounts(fstab, {QStringLiteral("/clean"), CleanTask(c.body)});
        EXPECT_EQ(run.ExitCode, 3) << run.Output.toStdString() << CleanLog();
        EXPECT_EQ(TreeBelow(bk), before) << run.Output.toStdString() << CleanLog();
        EXPECT_TRUE(run.Output.contains(QStringLiteral("not mounted"))) << run.Output.toStdString();
        EXPECT_NE(CleanLog().find("not mounted"), std::string::npos) << CleanLog();
    }

    // With the volume there, only the copy whose source is gone goes.
    QFile::remove(Path(QStringLiteral("clean.log")));
    const QString mounted = fstab + QStringLiteral("\nmount -t tmpfs tmpfs '%1'\nmkdir '%1/sub'\n"
                                                   "echo a > '%1/a.txt'\necho b > '%1/sub/b.txt'\necho c > '%1/c.txt'")
                                        .arg(data);
    const ProgramRun run =
        RunInOwnMounts(mounted, {QStringLiteral("/clean"),
                                 CleanTask(QStringLiteral("Directory=%1\nMode=0\nSync=1\nEmptyDirs=0\n").arg(bk))});
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << CleanLog();
    EXPECT_EQ(TreeBelow(bk), Without(before, {QStringLiteral("DrvRoot") + Path(QStringLiteral("plain/gone.txt"))}))
        << CleanLog();
}

// A folder to go as a whole with another file system bound somewhere inside
// stays whole, into the trash or not: the bound files are not the backup's,
// and a folder in the trash with a live mount inside loses them to the next
// emptying. The run says which mount kept it, counts nothing as deleted and
// does not end OK; the other old folder goes. (Seen: into the trash with
// the mount live inside, and without the trash emptied around the mount and
// counted as deleted with "OK".)
TEST_F(CleanupE2E, AFolderWithAMountInsideStaysAndTheMountIsNamed)
{
    if (!OwnMountsPossible()) GTEST_SKIP() << "needs root and unshare for a private mount namespace";
    Write(QStringLiteral("elsewhere/deep/own.txt"), "not the backup's");
    for (const bool trash : {false, true}) {
        SCOPED_TRACE(trash ? "into the trash" : "deleted");
        QDir(bk).removeRecursively();
        QDir(TrashFiles()).removeRecursively();
        Stage(QStringLiteral("2020/a.txt"), "a", 400);
        Stage(QStringLiteral("2020/sub/b.txt"), "b", 400);
        ASSERT_TRUE(QDir().mkpath(bk + QStringLiteral("/2020/sub/m")));
        Stage(QStringLiteral("2019/c.txt"), "c", 500);
        SetMTime(bk + QStringLiteral("/2020/sub"), now - 400 * Day);
        SetMTime(bk + QStringLiteral("/2020"), now - 400 * Day);
        SetMTime(bk + QStringLiteral("/2019"), now - 500 * Day);
        const auto before = TreeBelow(bk);
        const QString mountPoint = bk + QStringLiteral("/2020/sub/m");
        QFile::remove(Path(QStringLiteral("clean.log")));
        const ProgramRun run = RunInOwnMounts(
            QStringLiteral("mount --bind '%1' '%2'").arg(Path(QStringLiteral("elsewhere")), mountPoint),
            {QStringLiteral("/clean"),
             CleanTask(QStringLiteral("Directory=%1\nSubject=1\nMode=3\nTimeCount=6\nUseRecycler=%2\n")
                           .arg(bk)
                           .arg(trash ? 1 : 0))},
            QStringLiteral("ls -A '%1' > '%2'").arg(mountPoint, Path(QStringLiteral("still-bound"))));
        EXPECT_EQ(run.ExitCode, 4) << run.Output.toStdString() << CleanLog();
        EXPECT_EQ(Read(QStringLiteral("still-bound")), "deep\n") << "the mount did not stay in place";
        EXPECT_EQ(Read(QStringLiteral("elsewhere/deep/own.txt")), "not the backup's");
        EXPECT_EQ(TreeBelow(bk), Without(before, {QStringLiteral("2019"), QStringLiteral("2019/c.txt")})) << CleanLog();
        EXPECT_NE(CleanLog().find("mounted inside it at \"" + mountPoint.toStdString() + "\""), std::string::npos)
            << CleanLog();
        for (const char* gone : {"was deleted: \"2020\"", "moved to the trash: \"2020\""})
            EXPECT_EQ(CleanLog().find(gone), std::string::npos) << "the kept folder was told as gone\n" << CleanLog();
        EXPECT_NE(CleanLog().find("1 directory deleted - 1 file deleted"), std::string::npos) << CleanLog();
        if (trash) {
            EXPECT_FALSE(QFileInfo::exists(TrashFiles() + QStringLiteral("/2020"))) << CleanLog();
            EXPECT_TRUE(QFileInfo::exists(TrashFiles() + QStringLiteral("/2019/c.txt"))) << CleanLog();
        }
    }
}

// A root folder that cannot go whole (a link to a folder inside stays, and
// with it the folder holding it) is an error, never counted as deleted: the
// files beside the link went, the folder is still there. (Seen: "Directory
// is not empty" in the verbose log only, the folder counted as deleted and
// the run "OK".)
TEST_F(CleanupE2E, ARootFolderThatCannotGoWholeIsAnError)
{
    Write(QStringLiteral("outside/precious.txt"), "precious");
    Stage(QStringLiteral("2020/a.txt"), "a", 400);
    Stage(QStringLiteral("2020/sub/b.txt"), "b", 400);
    ASSERT_EQ(::symlink(QFile::encodeName(Path(QStringLiteral("outside"))).constData(),
                        QFile::encodeName(bk + QStringLiteral("/2020/sub/linked")).constData()),
              0);
    SetMTime(bk + QStringLiteral("/2020"), now - 400 * Day);
    const ProgramRun run = Clean(QStringLiteral("Directory=%1\nSubject=1\nMode=3\nTimeCount=6\n").arg(bk));
    EXPECT_EQ(run.ExitCode, 4) << run.Output.toStdString() << CleanLog();
    EXPECT_EQ(TreeBelow(bk), (std::map<QString, QByteArray>{
                            {QStringLiteral("2020"), "<dir>"},
                            {QStringLiteral("2020/sub"), "<dir>"},
                            {QStringLiteral("2020/sub/linked"), "-> " + Path(QStringLiteral("outside")).toUtf8()}}));
    EXPECT_EQ(ReadFile(Path(QStringLiteral("outside/precious.txt"))), "precious");
    EXPECT_NE(CleanLog().find("Error deleting directory: \"2020\""), std::string::npos) << CleanLog();
    EXPECT_EQ(CleanLog().find("Directory was deleted: \"2020\""), std::string::npos) << CleanLog();
    // Said once, and counted once.
    EXPECT_EQ(CleanLog().find("(2) C:"), std::string::npos) << CleanLog();
    EXPECT_NE(CleanLog().find("Status: 1 error(s) on deleting (No directory deleted - 2 files deleted)"),
              std::string::npos)
        << CleanLog();
}

// A size to free that even deleting every candidate cannot reach deletes
// nothing and says so (seen: "free 1 EiB" deleted every copy, exit 0).
TEST_F(CleanupE2E, FreeSpaceGoalBeyondReachDeletesNothing)
{
    Stage(QStringLiteral("oldest"), QByteArray(2000, 'o'), 50);
    Stage(QStringLiteral("d/older"), QByteArray(2000, 'd'), 40);
    Stage(QStringLiteral("newest"), QByteArray(2000, 'n'), 10);
    const auto before = TreeBelow(bk);
    const struct {
        const char* what;
        int64_t size;
    } cases[] = {{"one EiB", int64_t(1) << 60}, {"one byte more than all of them", 6001}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ProgramRun run = Clean(QStringLiteral("Directory=%1\nMode=0\nFreeSpace=1\nSpaceSize=%2\n").arg(bk).arg(c.size));
        EXPECT_NE(run.ExitCode, 0) << run.Output.toStdString() << CleanLog();
        EXPECT_EQ(TreeBelow(bk), before) << CleanLog();
        EXPECT_TRUE(run.Output.contains(QStringLiteral("nothing was deleted"))) << run.Output.toStdString();
        EXPECT_NE(CleanLog().find("nothing was deleted"), std::string::npos) << CleanLog();
    }
    // Exactly all of them is within reach.
    const ProgramRun all = Clean(QStringLiteral("Directory=%1\nMode=0\nFreeSpace=1\nSpaceSize=6000\n").arg(bk));
    ASSERT_EQ(all.ExitCode, 0) << all.Output.toStdString() << CleanLog();
    EXPECT_TRUE(TreeBelow(bk).empty()) << CleanLog();
}

// The newest copies of a history the task keeps (its minimum, "#5/8/2": the
// newest two) are never deleted for space, however old their files are.
TEST_F(CleanupE2E, FreeSpaceNeverTakesTheCopiesAHistoryKeeps)
{
    Stage(QStringLiteral("report.bak-1.txt"), QByteArray(100, '1'), 50);
    Stage(QStringLiteral("report.bak-2.txt"), QByteArray(100, '2'), 40);
    Stage(QStringLiteral("report.bak-3.txt"), QByteArray(100, '3'), 30);
    Stage(QStringLiteral("report.txt"), QByteArray(100, 'r'), 20);
    const auto before = TreeBelow(bk);
    const ProgramRun run = Clean(QStringLiteral("Directory=%1\nMode=0\nSubject=2\nBakFiles=1\nBakSuffix=bak-#5/8/2\n"
                                                "FreeSpace=1\nSpaceSize=50\n")
                                     .arg(bk));
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << CleanLog();
    EXPECT_EQ(TreeBelow(bk), Without(before, {QStringLiteral("report.bak-3.txt")})) << CleanLog();

    // When only kept copies are left, the goal is out of reach.
    const ProgramRun kept = Clean(QStringLiteral("Directory=%1\nMode=0\nSubject=2\nBakFiles=1\nBakSuffix=bak-#5/8/2\n"
                                                 "FreeSpace=1\nSpaceSize=50\n")
                                      .arg(bk));
    EXPECT_NE(kept.ExitCode, 0) << CleanLog();
    EXPECT_EQ(TreeBelow(bk), Without(before, {QStringLiteral("report.bak-3.txt")})) << CleanLog();
}

}  // namespace
